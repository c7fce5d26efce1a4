"""What a user reads when something goes wrong, and the Python habits a user brings: every
message about a file names it, a missing file is missing, the command line names options as
typed, a broken image fails, negative counts, path-like arguments, and PathData across
processes. Each table runs from Python and from the installed `tarnel` command."""

import concurrent.futures
import copy
import json
import os
import pathlib
import pickle
import shutil
import struct
import subprocess
import sys
import zlib

import pytest

import tarnel

DATA = pathlib.Path(__file__).parent / "data" / "cli"
PARSE = "Could not parse SVG: mismatched tag at line 1 column 23"
MISSING = "Could not read 'typo.svg': No such file or directory"


def one_pixel_png():
    def chunk(kind, data):
        check = struct.pack(">I", zlib.crc32(kind + data))
        return struct.pack(">I", len(data)) + kind + data + check
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\0\xff\0\0")) + chunk(b"IEND", b""))


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """The working folder of a call: copies of the command-line fixtures and a one-pixel PNG."""
    for item in DATA.iterdir():
        if item.is_file():
            shutil.copy(item, tmp_path / item.name)
    (tmp_path / "one.png").write_bytes(one_pixel_png())
    (tmp_path / "empty.svg").write_text("")
    monkeypatch.chdir(tmp_path)
    return tmp_path


# The child runs in another folder: relative entries of PYTHONPATH (a build tree under test)
# must keep pointing where they point here.
CHILD_ENV = dict(os.environ)
if os.environ.get("PYTHONPATH"):
    CHILD_ENV["PYTHONPATH"] = os.pathsep.join(
        os.path.abspath(entry) for entry in os.environ["PYTHONPATH"].split(os.pathsep) if entry)


def installed(args, cwd, stdin=b""):
    """Runs the installed console script as a user would: (exit status, stdout, stderr)."""
    here = pathlib.Path(sys.executable).parent / "tarnel"
    script = str(here) if here.exists() else shutil.which("tarnel")
    assert script, "the tarnel console script is not installed"
    done = subprocess.run([script, *args], cwd=cwd, env=CHILD_ENV, input=stdin,
                          capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def check_command(workdir, args, code, err):
    """The installed command and cli_run give the exit status and the one-line message."""
    expected = (code, err + "\n")
    outcome = installed(args, workdir)
    assert (outcome[0], outcome[2]) == expected
    assert (tarnel.cli_run(args)[0], tarnel.cli_run(args)[2]) == expected


# --- 1. Every message about a file names it; markup has no name ---

@pytest.mark.parametrize("args,err", [
    (["opt", "-i", "broken.svg"], "broken.svg: " + PARSE),
    (["opt", "-i", "empty.svg"], "empty.svg: Could not parse SVG: no element found at line 1 "
     "column 1"),
    (["sanitize", "-i", "broken.svg"], "broken.svg: " + PARSE),
    (["convert", "-i", "broken.svg", "--flatten-groups"], "broken.svg: " + PARSE),
    (["viewbox", "-i", "broken.svg", "--set", "0 0 1 1"], "broken.svg: " + PARSE),
    (["path", "-i", "empty.svg"], "empty.svg: No SVG path tokens found"),
    (["center", "-i", "broken.svg"], "broken.svg: Rasterization produced an empty mask"),
    (["center", "-i", "text.svg", "--svg-paths", "all"],
     "text.svg: No path elements found in SVG input"),
    (["info", "-i", "broken.svg"], "broken.svg: XML parse error: mismatched tag at line 1 "
     "column 23"),
    (["trace", "-i", "icon.svg"], "icon.svg: Input is not a PNG file"),
    (["trace", "-i", "broken.png"], "broken.png: PNG chunk length exceeds file size"),
    (["trace", "-i", "one.png", "--min-area", "2"],
     "one.png: No traceable components survived --min-area"),
    # a refusal of the option's value alone names no file
    (["opt", "-i", "icon.svg", "--tarnel-plugin", "bogus"], "Unknown TARNEL plugin: bogus"),
    (["viewbox", "-i", "square.svg", "--set", "0 0 1"],
     "viewBox requires four numbers: min-x min-y width height"),
    (["path", "-i", "icon.svg", "--op", "bogus"], "Unknown operation: bogus"),
    (["path", "-i", "path.txt", "--op", "translate:1"],
     "translate:1 requires 2 comma-separated numbers"),
    (["path", "-i", "path.txt", "--op", "origin:x"],
     "origin itemIndex must be a non-negative integer: x"),
    # an index past this file's path is about the file
    (["path", "-i", "path.txt", "--op", "reverse:99"], "path.txt: item index 99 is out of range"),
])
def test_command_line_messages_name_the_file(workdir, args, err):
    check_command(workdir, args, 1, err)


def test_standard_input_has_no_name(workdir):
    broken = (DATA / "broken.svg").read_bytes()
    assert installed(["opt", "-i", "-"], workdir, broken) == (1, "", PARSE + "\n")
    assert tarnel.cli_run(["opt", "-i", "-"], broken) == (1, "", PARSE + "\n")


@pytest.mark.parametrize("call,message", [
    (lambda: tarnel.trace_png("icon.svg", None), "icon.svg: Input is not a PNG file"),
    (lambda: tarnel.trace_png_components_json("broken.png", None),
     "broken.png: PNG chunk length exceeds file size"),
    (lambda: tarnel.trace_image_vtracer("broken.png", None),
     "broken.png: PNG chunk length exceeds file size"),
    (lambda: tarnel.trace_png("one.png", '{"min_area": 2}'),
     "one.png: No traceable components survived min_area"),
    (lambda: tarnel.trace_png("missing.png", None),
     "Could not read 'missing.png': No such file or directory"),
    # options are not the file's: no name
    (lambda: tarnel.trace_png("one.png", '{"max_colors": 0}'), "max_colors must be at least 1"),
    # markup has no name
    (lambda: tarnel.optimize_svg((DATA / "broken.svg").read_text(), None), PARSE),
    (lambda: tarnel.trace_image('{"width": 1, "height": 1, "pixels": [[0, 0, 0, 0]]}', None),
     "No visible pixels found"),
])
def test_python_messages_name_the_file(workdir, call, message):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize("svg_input,error", [
    ("broken.svg", "broken.svg: XML parse error: mismatched tag at line 1 column 23"),
    (pathlib.Path("broken.svg"), "broken.svg: XML parse error: mismatched tag at line 1 column 23"),
    ((DATA / "broken.svg").read_text(), "XML parse error: mismatched tag at line 1 column 23"),
])
def test_reports_name_the_file_they_read(workdir, svg_input, error):
    assert json.loads(tarnel.get_svg_info_json(svg_input)) == {"error": error}
    assert json.loads(tarnel.validate_svg_json(svg_input, False))["error"] == error
    metrics = json.loads(tarnel.svg_metrics_json(svg_input, None, None))
    assert metrics["error"] == error.replace("error: ", "error: Could not parse SVG: ")


# --- 2. Missing files are missing; markup is never a path ---

@pytest.mark.parametrize("function", [
    lambda s: tarnel.get_svg_info_json(s),
    lambda s: tarnel.validate_svg_json(s, False),
    lambda s: tarnel.svg_metrics_json(s, None, None),
])
@pytest.mark.parametrize("svg_input,error", [
    ("typo.svg", MISSING),
    ("  \ufefftypo.svg", "Could not read '  \ufefftypo.svg': No such file or directory"),
    (pathlib.Path("typo.svg"), MISSING),
    # "<" first: markup, even where a file of that name exists
    ("<one.svg>", "XML parse error: no element found at line 1 column 10"),
])
def test_python_reports_of_missing_files(workdir, function, svg_input, error):
    (workdir / "<one.svg>").write_text("<svg/>")
    # (the metrics report keeps the tree reader's own words after its prefix)
    assert json.loads(function(svg_input))["error"] in (
        error, error.replace("error: ", "error: Could not parse SVG: "))


@pytest.mark.parametrize("args,code,out,err", [
    (["info", "-i", "typo.svg"], 1, "", MISSING),
    (["validate", "-i", "typo.svg"], 1, "invalid\nerror: " + MISSING + "\n", ""),
    (["measure", "-i", "typo.svg"], 1, "", MISSING),
])
def test_command_line_reports_of_missing_files(workdir, args, code, out, err):
    expected = (code, out, err + "\n" if err else "")
    assert installed(args, workdir) == expected
    assert tarnel.cli_run(args) == expected


# --- 3. The command line speaks command-line ---

@pytest.mark.parametrize("args,err", [
    (["viewbox", "-i", "square.svg", "--width", "abc"], '--width must be a length of 0 or more '
     '(a number with an optional unit, or auto), not "abc"'),
    (["viewbox", "-i", "square.svg", "--height", "1qq"], '--height must be a length of 0 or more '
     '(a number with an optional unit, or auto), not "1qq"'),
    (["viewbox", "-i", "square.svg", "--fit-content", "--padding", "1e308"],
     "--padding 1e+308 takes the viewBox past the finite numbers"),
    (["viewbox", "-i", "broken.svg", "--fit-content"], "broken.svg: XML parse error: " + PARSE),
    (["convert", "-i", "broken.svg"], "broken.svg: " + PARSE),
    (["measure", "-i", "empty.svg"], "empty.svg: No SVG path tokens found"),
    (["trace2", "-i", "one.png"], "one.png: No traceable components survived --filter-speckle"),
    (["trace2", "-i", "one.png", "--segment-length", "inf"],
     "--segment-length must be a finite number"),
    (["center", "--path", "M0 0 H9 V9 Z", "--fill-rule", "nonzero"],
     "Only evenodd fill rule is supported"),
])
def test_command_line_names_options_as_typed(workdir, args, err):
    check_command(workdir, args, 1, err)
    assert "Error: " not in err


def test_python_names_options_by_their_keys(workdir):
    with pytest.raises(ValueError) as info:
        tarnel.trace_image_vtracer("one.png", None)
    assert str(info.value) == "one.png: No traceable components survived filter_speckle"
    with pytest.raises(ValueError) as info:
        tarnel.resize_svg("<svg/>", "abc", None)
    assert str(info.value).startswith("width must be a length of 0 or more")


def test_center_help_lists_only_accepted_fill_rules(workdir):
    code, out, err = installed(["center", "--help"], workdir)
    assert (code, err) == (0, "")
    assert "  --fill-rule <evenodd>\n" in out and "nonzero" not in out


# --- 4. A failure is not reported as success ---

@pytest.mark.parametrize("content,reason", [
    (b"\x89PNG\r\n\x1a\n", "PNG is missing IHDR"),
    ((DATA / "broken.png").read_bytes(), "PNG chunk length exceeds file size"),
    (b"\x89PNG\r\n\x1a\n" + b"\0" * 40, "PNG is missing IHDR"),
])
def test_broken_png_fails_in_trace2(workdir, content, reason):
    (workdir / "bad.png").write_bytes(content)
    check_command(workdir, ["trace2", "-i", "bad.png", "-o", "out.svg"], 1, "bad.png: " + reason)
    assert not (workdir / "out.svg").exists()
    with pytest.raises(ValueError) as info:
        tarnel.trace_image_vtracer(pathlib.Path("bad.png"), None)
    assert str(info.value) == "bad.png: " + reason


# --- 5. Python habits ---

@pytest.mark.parametrize("call,name", [
    (lambda: tarnel.path_to_absolute("M0 0", -1), "decimals"),
    (lambda: tarnel.path_bbox_json("M0 0 L1 1", -2), "decimals"),
    (lambda: tarnel.svg_metrics_json("<svg/>", -1, None), "decimals"),
    (lambda: tarnel.rect_to_path(decimals=-1), "decimals"),
    (lambda: tarnel.sanitize_svg("<svg/>", -1), "precision"),
    (lambda: tarnel.identity(-3), "size"),
    (lambda: tarnel.PathData.parse("M0 0").to_string(-1), "decimals"),
    (lambda: tarnel.PathData.parse("M0 0").reverse(-1), "item_index"),
    (lambda: tarnel.PathData.parse("M0 0").change_origin(-1, None), "item_index"),
])
def test_negative_counts_name_the_argument(call, name):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == f"{name} must not be negative"
    # Past 64 bits a count stays the interpreter's OverflowError.
    with pytest.raises(OverflowError):
        tarnel.path_to_absolute("M0 0", 2**64)


class Named:
    """An os.PathLike that is not a pathlib object, giving its path as bytes."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path if isinstance(self.path, bytes) else os.fsencode(self.path)


@pytest.mark.parametrize("make", [str, pathlib.Path, pathlib.PurePosixPath, Named])
def test_path_arguments_take_any_path_like(workdir, make):
    svg = make("icon.svg")
    assert json.loads(tarnel.get_svg_info_json(svg))["source"] == "icon.svg"
    assert json.loads(tarnel.validate_svg_json(svg, False))["valid"] is True
    assert json.loads(tarnel.svg_metrics_json(svg, 2, None))["path_count"] == 2
    expected = tarnel.trace_png("two.png", None)
    assert tarnel.trace_png(make("two.png"), None) == expected
    assert tarnel.trace_image_vtracer(make("two.png"), None).startswith("<svg")
    assert tarnel.trace_png_components_json(make("two.png"), None).startswith('{"components"')


def test_path_arguments_refuse_other_objects():
    for value in (b"icon.svg", 3, None):
        with pytest.raises(TypeError):
            tarnel.trace_png(value, None)
        with pytest.raises(TypeError):
            tarnel.get_svg_info_json(value)
    # A name that is not UTF-8 cannot be told back in a message or a report.
    for call in (lambda: tarnel.trace_png(Named(b"\xff.png"), None),
                 lambda: tarnel.get_svg_info_json(Named(b"\xff.svg"))):
        with pytest.raises(UnicodeDecodeError):
            call()


PATHS = [
    "M0 0 L10 0 L10 10 Z L5 5",
    "M1.1 2.2 C3.3 4.4 5.5 6.6 7.7 8.8 Q1 2 3 4 A5 6 7 1 0 8 9 Z",
    "M0 0 A0 0 0 0 1 10 10",
    "m1e16 1.5e-7 l.1 .2 s1 2 3 4 t5 6 h3 v4 z",
    "M0.1 0.2 L0.30000000000000004 1e-300",
]


@pytest.mark.parametrize("d", PATHS)
def test_pathdata_pickles_copies_and_compares(d):
    path = tarnel.PathData.parse(d)
    path.rotate(1, 2, 33.3)
    path.optimize("all")
    path.set_relative(True)
    for twin in (pickle.loads(pickle.dumps(path)), copy.copy(path), copy.deepcopy(path)):
        assert twin == path and not twin != path and twin is not path
        assert twin.to_string(12) == path.to_string(12)
        assert twin.command_items_json() == path.command_items_json()
    # Equal means the same segments and output flags; a copy changes on its own.
    twin = copy.copy(path)
    twin.translate(0, 1)
    assert twin != path
    other = tarnel.PathData.parse(d)
    other.rotate(1, 2, 33.3)
    other.optimize("all")
    assert other != path
    other.set_relative(True)
    assert other == path
    assert path != d
    with pytest.raises(TypeError):
        hash(path)


def test_pathdata_state_is_checked():
    path = tarnel.PathData.parse("M0 0")
    for state in [None, (True, {}), ("", 1, {}), ("", True, {"useShorthands": 1}),
                  ("", True, {1: True}), (None, True, {})]:
        with pytest.raises(TypeError):
            path.__setstate__(state)
    with pytest.raises(ValueError):
        path.__setstate__(("x", True, {}))
    assert path == tarnel.PathData.parse("M0 0")


def test_pathdata_without_segments_pickles():
    # Optimizing can leave no segment at all; no path text parses to that.
    path = tarnel.PathData.parse("M0 0 M5 5")
    path.optimize("all")
    assert path.to_string() == "" and path.command_items_json() == "[]"
    twin = pickle.loads(pickle.dumps(path))
    assert twin == path and twin.to_string() == ""


def relative_text(path):
    path.set_relative(True)
    return path


def test_work_crosses_a_process_pool(workdir):
    # Calls share no state and every argument, result and error pickles: a process pool runs
    # them as they run here.
    paths = [tarnel.PathData.parse(d) for d in PATHS]
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        assert list(pool.map(tarnel.path_to_relative, PATHS)) == \
            [tarnel.path_to_relative(d) for d in PATHS]
        assert list(pool.map(relative_text, paths)) == [relative_text(p) for p in paths]
        failed = pool.submit(tarnel.optimize_svg, "<svg><g></svg>", None)
        with pytest.raises(ValueError) as info:
            failed.result()
        assert str(info.value) == "Could not parse SVG: mismatched tag at line 1 column 11"
