"""What a Python user sees besides results: docstrings, type stubs, PathData's face, the names
in messages and the package metadata."""

import ast
import importlib.metadata
import json
import os
import pathlib
import re
import struct
import subprocess
import sys
import textwrap
import zlib

import pytest

import tarnel

PYTHON_DIR = pathlib.Path(__file__).resolve().parent.parent / "python"

FUNCTIONS = [name for name in tarnel.__all__ if name not in ("__version__", "PathData")]
METHODS = [name for name in vars(tarnel.PathData) if not name.startswith("_")]


def parameters(function):
    """The parameter names of a text signature such as "($self, decimals=4, minify=False)"."""
    inner = function.__text_signature__.strip("()")
    names = [item.split("=")[0] for item in inner.split(", ") if item]
    return [name for name in names if name != "$self"]


@pytest.mark.parametrize("function", [getattr(tarnel, name) for name in FUNCTIONS] +
                         [getattr(tarnel.PathData, name) for name in METHODS],
                         ids=FUNCTIONS + [f"PathData.{name}" for name in METHODS])
def test_every_function_and_method_explains_itself(function):
    doc = function.__doc__
    assert doc, f"{function.__name__} has no docstring"
    summary = doc.splitlines()[0]
    assert summary[0].isupper() and summary.endswith("."), summary
    # Every parameter is described by name, and the help text starts with the signature.
    for name in parameters(function):
        assert re.search(rf"\b{name}\b", doc), f"{function.__name__}: {name} is not described"
    if parameters(function):
        assert "Args:" in doc
    assert function.__text_signature__ is not None


def test_package_and_class_docstrings():
    assert "PathData.parse" in tarnel.PathData.__doc__
    assert tarnel.__doc__.startswith("SVG paths, documents and rasters")


@pytest.mark.parametrize("path_data,expected", [
    ("M0 0 L10 0", "<tarnel.PathData 'M0 0 L10 0'>"),
    ("m1 1", "<tarnel.PathData 'M1 1'>"),
    ("M0 0 " + "L10.125 20.25 " * 10_000,
     "<tarnel.PathData 'M0 0 L10.125 20.25 L10.125 20.25 L10.125 20.25 L10.125 20...'>"),
])
def test_pathdata_repr_shows_the_path_shortened(path_data, expected):
    assert repr(tarnel.PathData.parse(path_data)) == expected


def test_pathdata_repr_follows_the_output_form():
    path = tarnel.PathData.parse("M10 10 L20 20")
    path.set_relative(True)
    assert repr(path) == "<tarnel.PathData 'm10 10 l10 10'>"
    assert tarnel.PathData.__module__ == "tarnel"
    assert repr(tarnel.PathData) == "<class 'tarnel.PathData'>"


RED = json.dumps({"width": 1, "height": 1, "pixels": [[255, 0, 0, 255]]})
BAR = "M0 0 L100 0 L100 10 L0 10 Z"


@pytest.mark.parametrize("call,message", [
    (lambda: tarnel.trace_image(RED, '{"max_colors": 0}'), "max_colors must be at least 1"),
    (lambda: tarnel.trace_image(RED, '{"scale": 0}'), "scale must be greater than zero"),
    (lambda: tarnel.trace_image(RED, '{"mode": "x"}'), "mode must be palette, alpha, or exact"),
    (lambda: tarnel.trace_image(RED, '{"min_area": 2}'),
     "No traceable components survived min_area"),
    (lambda: tarnel.trace_image(RED, '{"curve_mode": "spline"}'),
     "curve_mode must be pixel or exact; use trace_image_vtracer for fitted tracing"),
    (lambda: tarnel.trace_image_components_json(RED, '{"curve_mode": "spline"}'),
     "curve_mode must be pixel or exact"),
    (lambda: tarnel.trace_image_vtracer("x.png", '{"color_mode": "x"}'),
     "color_mode must be color or binary"),
    (lambda: tarnel.trace_image_vtracer("x.png", '{"hierarchical": "x"}'),
     "hierarchical must be stacked or cutout"),
    (lambda: tarnel.trace_image_vtracer("x.png", '{"curve_mode": "x"}'),
     "curve_mode must be pixel, polygon, or spline"),
    (lambda: tarnel.trace_image_vtracer("x.png", '{"color_precision": 9}'),
     "color_precision must be between 1 and 8"),
    (lambda: tarnel.trace_image_vtracer("x.png", '{"segment_length": 0}'),
     "segment_length must be greater than zero"),
    (lambda: tarnel.optimize_svg("<svg/>", '{"preset": "x"}'), "preset must be default or none"),
    (lambda: tarnel.optimize_svg("<svg/>", '{"datauri": "x"}'),
     "datauri must be base64, enc, or unenc"),
    (lambda: tarnel.optimize_svg("<svg/>", '{"indent": 1001}'), "indent must be at most 1000"),
    (lambda: tarnel.centerline_path_data_json(BAR, '{"mode": "x"}'),
     "mode must be longest or all"),
    (lambda: tarnel.centerline_path_data_json(BAR, '{"scale": 0}'),
     "scale must be greater than zero"),
    (lambda: tarnel.centerline_path_data_json(BAR, '{"stroke_width": "x"}'),
     "stroke_width must be a number or 'auto'"),
    (lambda: tarnel.centerline_path_data_json(BAR, '{"stroke_width": "0"}'),
     "stroke_width must be greater than zero"),
])
def test_python_messages_name_the_argument_not_the_flag(call, message):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == message


def one_red_pixel_png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"\0\xff\0\0")) + chunk(b"IEND", b""))


@pytest.mark.parametrize("args,message", [
    (["trace", "-i", "{png}", "--max-colors", "0"], "--max-colors must be at least 1"),
    (["trace", "-i", "{png}", "--curve-mode", "x"],
     "--curve-mode must be pixel or exact for tarnel trace; use tarnel trace2 for fitted tracing"),
    # the input's failure under the option: named by the file too
    (["trace", "-i", "{png}", "--min-area", "2"],
     "{png}: No traceable components survived --min-area"),
    (["trace2", "-i", "{png}", "--filter-speckle", "2"],
     "{png}: No traceable components survived --filter-speckle"),
    (["trace2", "-i", "{png}", "--color-precision", "9"],
     "--color-precision must be between 1 and 8"),
    (["opt", "-i", "{svg}", "--tarnel-preset", "x"], "--tarnel-preset must be default or none"),
    (["center", "--path", BAR, "--mode", "x"], "--mode must be longest or all"),
    (["center", "--path", BAR, "--stroke-width", "0"], "--stroke-width must be greater than zero"),
])
def test_command_line_messages_keep_naming_the_flag(tmp_path, args, message):
    png = tmp_path / "red.png"
    png.write_bytes(one_red_pixel_png())
    svg = tmp_path / "a.svg"
    svg.write_text("<svg/>")
    args = [a.format(png=png, svg=svg) for a in args]
    code, out, err = tarnel.cli_run(args)
    assert (code, out, err.strip()) == (1, "", message.format(png=png))


# Calls of every public name, each typed as a user would write it; mypy --strict must accept
# them all.
GOOD_SCRIPT = """
    import copy
    import pathlib
    import pickle
    from typing import Final
    import tarnel

    version: Final[str] = tarnel.__version__
    names: list[str] = tarnel.__all__
    path: tarnel.PathData = tarnel.PathData.parse("M0 0 L10 0")
    path.apply_operation("translate:1,2", None)
    path.transform([1.0, 0.0, 0.0, 1.0, 2.0, 3.0])
    path.translate(1, 2.5)
    path.scale(2, 3)
    path.rotate(0, 0, 90)
    path.set_relative(True)
    path.reverse(None)
    path.change_origin(0, None)
    path.optimize("all")
    path.to_cubics()
    text: str = path.to_string() + path.to_string(2, minify=True) + path.command_items_json()
    text = tarnel.parse_path_json("M0 0") + tarnel.path_to_absolute("m0 0", 3, True)
    text = tarnel.path_to_relative("M0 0", decimals=2) + tarnel.path_to_cubics("M0 0 L1 1")
    text = tarnel.transform_path("M0 0", (1, 0, 0, 1, 0, 0), 2)
    matrix: list[float] = tarnel.translate_2d(1, None)
    matrix = tarnel.multiply_matrices(tarnel.scale_2d(2.0, None),
                                      tarnel.rotate_2d(90, degrees=True))
    point: tuple[float, float] = tarnel.transform_2d(matrix, 1.0, 2)
    rows: list[list[float]] = tarnel.matrix_to_3x3(matrix) + tarnel.identity(3)
    text = tarnel.rect_to_path() + tarnel.rect_to_path(0, 0, 10, 5, rx=1, ry=None, decimals=3)
    text = tarnel.line_to_path(0, 0, 1, 1) + tarnel.circle_to_path(0, 0, 5, minify=True)
    text = tarnel.ellipse_to_path(0, 0, 5, 3, 2) + tarnel.polyline_to_path("[[0,0],[1,1]]")
    text = tarnel.polygon_to_path("[[0,0],[1,1]]", 3, False)
    length: float = tarnel.path_length("M0 0 L3 4", None) + tarnel.path_length("M0 0", 0.1)
    text = tarnel.path_bbox_json("M0 0 L1 1", None) + tarnel.path_metrics_json("M0 0", 2, None)
    text = tarnel.point_at_length_json("M0 0 L1 1", 0.5, None)
    text = tarnel.svg_metrics_json("<svg/>", None, None) + tarnel.builtin_plugins_json()
    text = tarnel.optimize_svg("<svg/>", None) + tarnel.validate_svg_json("<svg/>", strict=False)
    text = tarnel.get_svg_info_json("<svg/>") + tarnel.to_plain_svg("<svg/>", None)
    text = tarnel.sanitize_svg("<svg/>", remove_external_refs=True)
    text = tarnel.inline_styles_svg("<svg/>") + tarnel.convert_shapes_svg("<svg/>", 3)
    text = tarnel.flatten_svg("<svg/>", plain=True)
    text = tarnel.set_viewbox_svg("<svg/>", "0 0 1 1", remove_dimensions=True)
    text = tarnel.fit_viewbox_svg("<svg/>", 1.5) + tarnel.resize_svg("<svg/>", "10", None)
    text = tarnel.trace_image("{}", None) + tarnel.trace_png("a.png", "{}")
    text = tarnel.trace_image_components_json("{}", None)
    text = tarnel.trace_png_components_json("a.png", None)
    text = tarnel.trace_image_vtracer("a.png", None)
    text = tarnel.trace_png(pathlib.Path("a.png"), None)
    text = tarnel.get_svg_info_json(pathlib.Path("a"))
    text = tarnel.validate_svg_json(pathlib.Path("a"), True)
    same: bool = pickle.loads(pickle.dumps(path)) == copy.deepcopy(path) != copy.copy(path)
    text = tarnel.centerline_path_data_json("M0 0", None) + tarnel.centerline_svg_text("<svg/>", "")
    outcome: tuple[int, str, str] = tarnel.cli_run(["plugins"])
"""

# One wrong call a line; mypy --strict must report every line.
BAD_SCRIPT = """
    import tarnel
    tarnel.path_length("M0 0", "0.1")
    tarnel.path_length("M0 0")
    tarnel.path_to_absolute("M0 0", 2.5)
    tarnel.path_to_absolute("M0 0", None)
    tarnel.path_to_absolute("M0 0", minify=1)
    tarnel.transform_path("M0 0", "1 0 0 1 0 0")
    tarnel.rect_to_path(0, 0, "10")
    tarnel.identity("3")
    tarnel.optimize_svg(b"<svg/>", None)
    tarnel.sanitize_svg("<svg/>", remove_styles="yes")
    tarnel.PathData("M0 0")
    tarnel.PathData.parse("M0 0").reverse("1")
    tarnel.PathData.parse("M0 0").to_string(decimals=None)
    tarnel.no_such_function()
    tarnel.trace_png(b"a.png", None)
    tarnel.svg_metrics_json(3, None, None)
    tarnel.PathData.parse("M0 0").__hash__()
    x: int = tarnel.path_to_absolute("M0 0")
"""


def run_mypy(*args, cwd):
    # The stubs of the source tree, whatever is installed. mypy never loads the module, so it
    # runs without the sanitizer runtimes a sanitized test run preloads.
    env = dict(os.environ, MYPYPATH=str(PYTHON_DIR))
    env.pop("LD_PRELOAD", None)
    return subprocess.run([sys.executable, "-m", "mypy", *args], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=600)


def test_mypy_strict_accepts_correct_calls_and_rejects_wrong_types(tmp_path):
    (tmp_path / "good.py").write_text(textwrap.dedent(GOOD_SCRIPT))
    (tmp_path / "bad.py").write_text(textwrap.dedent(BAD_SCRIPT))
    result = run_mypy("--strict", "--cache-dir", str(tmp_path / "cache"), "good.py", "bad.py",
                      cwd=tmp_path)
    errors = re.findall(r"^(\w+)\.py:(\d+): error", result.stdout, re.MULTILINE)
    assert result.returncode == 1, result.stdout + result.stderr
    assert not [e for e in errors if e[0] == "good"], result.stdout
    bad_lines = {str(n) for n, line in enumerate(textwrap.dedent(BAD_SCRIPT).splitlines(), 1)
                 if line.startswith(("tarnel.", "x:"))}
    assert {n for name, n in errors if name == "bad"} == bad_lines, result.stdout


def test_stubs_match_the_module(tmp_path):
    result = subprocess.run([sys.executable, "-m", "mypy.stubtest", "_tarnel", "tarnel"],
                            cwd=tmp_path, env=dict(os.environ, MYPYPATH=str(PYTHON_DIR)),
                            capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stdout + result.stderr


def test_stub_lists_the_module_in_its_order():
    # stubtest (above) holds each function's parameters and defaults to the text signature of
    # its row in the module's tables, but takes __all__ as a set.
    tree = ast.parse((PYTHON_DIR / "_tarnel.pyi").read_text(encoding="utf-8"))
    listed = [ast.literal_eval(node.value) for node in tree.body
              if isinstance(node, ast.Assign) and node.targets[0].id == "__all__"]
    assert listed == [tarnel.__all__]


def test_package_metadata():
    try:
        metadata = importlib.metadata.metadata("tarnel")
    except importlib.metadata.PackageNotFoundError:
        pytest.skip("tarnel is not installed (module built in place)")
    assert metadata["License"] == "MIT"
    classifiers = metadata.get_all("Classifier")
    assert "License :: OSI Approved :: MIT License" in classifiers
    assert "Programming Language :: Python :: 3.11" in classifiers
    assert "Operating System :: POSIX :: Linux" in classifiers
    assert any(c.startswith("Topic :: ") for c in classifiers)
    for word in ["path", "optimizer", "sanitizer", "tracing", "centerline"]:
        assert word in metadata["Summary"]
    assert metadata["Description-Content-Type"] == "text/markdown"
    assert metadata["Description"].startswith("# tarnel") or \
        metadata.get_payload().startswith("# tarnel")
    files = importlib.metadata.files("tarnel")
    names = {str(f) for f in files}
    assert "tarnel/py.typed" in names and "tarnel/__init__.pyi" in names
    assert "_tarnel-stubs/__init__.pyi" in names
    assert any(name.endswith("LICENSE") for name in names)
