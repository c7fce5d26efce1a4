import ctypes
import json
import sys
import types

import pytest

import _tarnel
import tarnel

# Names in registration order; later areas append theirs here as they are registered.
EXPECTED_ALL = [
    "__version__", "PathData",
    "parse_path_json", "path_to_absolute", "path_to_relative", "transform_path", "path_to_cubics",
    "translate_2d", "scale_2d", "rotate_2d", "multiply_matrices", "transform_2d", "matrix_to_3x3",
    "identity",
    "rect_to_path", "line_to_path", "circle_to_path", "ellipse_to_path", "polyline_to_path",
    "polygon_to_path",
    "path_length", "path_bbox_json", "path_metrics_json", "point_at_length_json",
    "svg_metrics_json", "builtin_plugins_json", "optimize_svg",
    "validate_svg_json", "get_svg_info_json",
    "to_plain_svg", "sanitize_svg", "inline_styles_svg", "convert_shapes_svg", "flatten_svg",
    "set_viewbox_svg", "fit_viewbox_svg", "resize_svg",
    "trace_image", "trace_png", "trace_image_components_json", "trace_png_components_json",
    "trace_image_vtracer",
    "centerline_path_data_json", "centerline_svg_text",
    "cli_run",
]


def test_module_attributes():
    assert _tarnel.__version__ == "0.4.0"
    assert _tarnel.__doc__ == ""
    assert _tarnel.__all__ == EXPECTED_ALL
    assert tarnel.__version__ == "0.4.0"
    assert tarnel.__all__ == EXPECTED_ALL
    for name in EXPECTED_ALL:
        assert getattr(tarnel, name) is getattr(_tarnel, name)


@pytest.mark.parametrize("name,signature", [
    ("rect_to_path", "(x=0.0, y=0.0, width=0.0, height=0.0, rx=0.0, ry=None, decimals=20, minify=False)"),
    ("path_to_absolute", "(path_data, decimals=4, minify=False)"),
    ("path_length", "(path_data, error)"),
    ("identity", "(size)"),
])
def test_text_signatures_and_docs(name, signature):
    function = getattr(_tarnel, name)
    assert function.__text_signature__ == signature
    assert function.__name__ == name


def test_module_definition_and_exec_slot():
    # PyInit__tarnel hands back the definition; its one slot is the exec step, which must
    # refuse anything that is not a module before building.
    library = ctypes.PyDLL(_tarnel.__file__)
    library.PyInit__tarnel.restype = ctypes.c_void_p
    word = ctypes.sizeof(ctypes.c_void_p)
    definition = library.PyInit__tarnel()
    # PyModuleDef: five words of PyModuleDef_Base, then m_name, m_doc, m_size, m_methods, m_slots.
    field = lambda n, kind: kind.from_address(definition + n * word).value
    assert (field(5, ctypes.c_char_p), field(6, ctypes.c_char_p)) == (b"_tarnel", b"")
    assert (field(7, ctypes.c_ssize_t), field(8, ctypes.c_void_p)) == (0, None)

    class Slot(ctypes.Structure):
        _fields_ = [("slot", ctypes.c_int), ("value", ctypes.c_void_p)]

    slots = (Slot * 2).from_address(field(9, ctypes.c_void_p))
    assert [s.slot for s in slots] == [2, 0]  # Py_mod_exec, then the terminator
    exec_step = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(slots[0].value)
    with pytest.raises(TypeError) as info:
        exec_step(42)
    assert str(info.value) == "'int' object cannot be converted to 'PyModule'"

    class Module(types.ModuleType):
        pass

    module = Module("sub")
    assert exec_step(module) == 0
    assert module.__all__ == EXPECTED_ALL


def test_pathdata_class_shape():
    cls = _tarnel.PathData
    assert cls.__module__ == "tarnel"
    assert cls.__name__ == "PathData"
    # Built only by parse, and calling the class says so.
    for call in [lambda: cls(), lambda: cls("M0 0"), lambda: cls(path_data="M0 0")]:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == \
            "cannot create 'tarnel.PathData' instances; use PathData.parse(path_data)"
    assert cls.parse.__text_signature__ == "(path_data)"
    assert cls.to_string.__text_signature__ == "($self, decimals=4, minify=False)"
    assert cls.to_cubics.__text_signature__ == "($self)"
    with pytest.raises(TypeError):
        cls.to_string(1)


@pytest.mark.parametrize("call,message", [
    (lambda: _tarnel.path_length("M0 0L3 4"),
     "path_length() missing 1 required positional argument: 'error'"),
    (lambda: _tarnel.path_metrics_json("M0 0"),
     "path_metrics_json() missing 2 required positional arguments: 'decimals' and 'error'"),
    (lambda: _tarnel.path_to_absolute("M0 0", 1, False, 3),
     "path_to_absolute() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: _tarnel.identity(1, 2), "identity() takes 1 positional argument but 2 were given"),
    (lambda: _tarnel.identity(size=1, bogus=2), "identity() got an unexpected keyword argument 'bogus'"),
    (lambda: _tarnel.identity(1, size=1), "identity() got multiple values for argument 'size'"),
])
def test_call_shape_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize("call,error,param", [
    (lambda: _tarnel.path_to_absolute("M0 0", -1), ValueError, "decimals"),
    (lambda: _tarnel.path_to_absolute("M0 0", 2**64), OverflowError, "decimals"),
    (lambda: _tarnel.path_to_absolute("M0 0", 2.0), TypeError, "decimals"),
    (lambda: _tarnel.path_to_absolute("M0 0", None), TypeError, "decimals"),
    (lambda: _tarnel.path_to_absolute("M0 0", 2, 1), TypeError, "minify"),
    (lambda: _tarnel.path_to_absolute(b"M0 0"), TypeError, "path_data"),
    (lambda: _tarnel.path_to_absolute("M0 0\ud800"), UnicodeEncodeError, "path_data"),
    (lambda: _tarnel.transform_path("M0 0", "123456"), TypeError, "matrix"),
    (lambda: _tarnel.transform_path("M0 0", 5), TypeError, "matrix"),
    (lambda: _tarnel.transform_path("M0 0", [1, 0, 0, 1, 0, "x"]), TypeError, "matrix"),
    (lambda: _tarnel.translate_2d(1, 10**400), OverflowError, "ty"),
])
def test_conversion_errors_name_the_parameter(call, error, param):
    with pytest.raises(error) as info:
        call()
    assert f"while processing '{param}'" in getattr(info.value, "__notes__", [])


def test_flags_accept_numpy_bool():
    numpy = pytest.importorskip("numpy")
    assert _tarnel.path_to_absolute("M0 0.5", 4, numpy.bool_(True)) == "M0 .5"


def test_positional_and_keyword_forms_agree():
    positional = _tarnel.path_to_absolute("M1 2", 2, True)
    assert positional == _tarnel.path_to_absolute(minify=True, path_data="M1 2", decimals=2)
    assert positional == _tarnel.path_to_absolute(decimals=2, minify=True, path_data="M1 2")


def test_value_error_carries_message_unchanged():
    with pytest.raises(ValueError) as info:
        _tarnel.PathData.parse("")
    assert info.value.args == ("No SVG path tokens found",)


def test_number_parameters_accept_ints_and_index_objects():
    class Index:
        def __index__(self):
            return 3

    assert _tarnel.translate_2d(1, 2) == [1.0, 0.0, 0.0, 1.0, 1.0, 2.0]
    assert _tarnel.path_to_absolute("M1.23456 0", Index()) == "M1.235 0"


def raised(function, *args):
    with pytest.raises(ValueError) as info:
        function(*args)
    return str(info.value)


def test_file_messages_name_the_file(tmp_path, monkeypatch):
    # Python functions that take a path and the command line say alike which file failed.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "folder").mkdir()
    (tmp_path / "bad.svg").write_bytes(b"<svg>\xff</svg>")
    missing = "Could not read 'missing.png': No such file or directory"
    rows = [
        (lambda: raised(tarnel.trace_png, "missing.png", None), missing),
        (lambda: raised(tarnel.trace_png_components_json, "missing.png", None), missing),
        (lambda: raised(tarnel.trace_image_vtracer, "missing.png", None), missing),
        (lambda: raised(tarnel.trace_png, "folder", None),
         "Could not read 'folder': Is a directory"),
        (lambda: json.loads(tarnel.validate_svg_json("bad.svg", False))["error"],
         "Could not read 'bad.svg': stream did not contain valid UTF-8"),
        (lambda: json.loads(tarnel.get_svg_info_json("folder"))["error"],
         "Could not read 'folder': Is a directory"),
        (lambda: tarnel.cli_run(["trace", "-i", "missing.png"])[2], missing + "\n"),
        (lambda: tarnel.cli_run(["opt", "-i", "bad.svg"])[2],
         "Could not read 'bad.svg': stream did not contain valid UTF-8\n"),
        (lambda: tarnel.cli_run(["p", "--path", "M0 0", "-o", "folder"])[2],
         "Could not write 'folder': Is a directory\n"),
    ]
    for call, message in rows:
        assert call() == message


def test_cli_run_reads_the_standard_input_it_is_given():
    svg = '<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0h1"/></svg>'
    assert tarnel.cli_run(["opt", "-i", "-"], svg.encode()) == \
        (0, tarnel.optimize_svg(svg, None), "")
    assert tarnel.cli_run(args=["m", "--input=-", "--compact"], stdin=b"M0 0H10") == \
        (0, tarnel.path_metrics_json("M0 0H10", None, None) + "\n", "")
    assert tarnel.cli_run(["opt", "-i", "-"]) == \
        (1, "", "Could not read standard input: none was given\n")
    assert tarnel.cli_run(["opt", "-i", "-"], b"<svg>\xff</svg>") == \
        (1, "", "Could not read standard input: stream did not contain valid UTF-8\n")
    with pytest.raises(TypeError):
        tarnel.cli_run(["opt", "-i", "-"], svg)
