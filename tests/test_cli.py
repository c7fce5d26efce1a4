"""The command line through cli_run: dispatch, help and version words, exit codes, and the
option, value and file rules every command shares."""

import json
import pathlib
import shutil
import stat

import pytest

import _tarnel

DATA = pathlib.Path(__file__).parent / "data" / "cli"
VERSION = "tarnel 0.4.0\n"

# (command, alias) in table order.
COMMANDS = [
    ("path", "p"), ("opt", "o"), ("trace", "t"), ("trace2", "t2"), ("center", "c"),
    ("info", "i"), ("validate", "v"), ("measure", "m"), ("sanitize", "s"), ("viewbox", "b"),
    ("convert", "x"), ("plugins", "l"),
]


def usage(name):
    # As printed: a line feed ends the text.
    return (DATA / "usage" / f"{name}.txt").read_text(encoding="utf-8") + "\n"


def check(args, code, out, err):
    # A message is one line: err is given without its line feed.
    assert _tarnel.cli_run(args) == (code, out, err + "\n" if err else "")


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """A temporary working folder holding copies of the fixtures of tests/data/cli."""
    for item in DATA.iterdir():
        if item.is_file():
            shutil.copy(item, tmp_path / item.name)
    monkeypatch.chdir(tmp_path)
    return tmp_path


def fixture_text(name):
    return (DATA / name).read_text(encoding="utf-8")


@pytest.mark.parametrize("args,code,out,err", [
    ([], 0, usage("main"), ""),
    (["-h"], 0, usage("main"), ""),
    (["help", "x"], 0, usage("main"), ""),
    (["--help", "trace"], 0, usage("main"), ""),
    (["-v"], 0, VERSION, ""),
    (["-V"], 0, VERSION, ""),
    (["version"], 0, VERSION, ""),
    (["--version", "--help"], 0, VERSION, ""),
    (["-H"], 2, "", "invalid choice: '-H'"),
    (["VERSION"], 2, "", "invalid choice: 'VERSION'"),
    ([""], 2, "", "invalid choice: ''"),
    (["nope", "--help"], 2, "", "invalid choice: 'nope'"),
    (["Path"], 2, "", "invalid choice: 'Path'"),
    (["v", "--help"], 0, usage("v"), ""),
    (["validate", "x", "-h"], 0, usage("validate"), ""),
    # A help word counts even where it stands as an option's value.
    (["trace", "--title", "help"], 0, usage("trace"), ""),
    (["plugins", "--help"], 0, usage("plugins"), ""),
])
def test_dispatch(args, code, out, err):
    check(args, code, out, err)


@pytest.mark.parametrize("name,alias", COMMANDS)
def test_every_command_and_alias_shows_its_usage(name, alias):
    for word in ("-h", "help", "--help"):
        check([name, word], 0, usage(name), "")
        check([alias, "-i", word], 0, usage("v" if alias == "v" else name), "")


def test_texts_for_people_end_with_one_line_feed():
    for args in ([], ["-v"], ["path", "-h"], ["nope"], ["plugins"], ["p", "--path", "M0 0"],
                 ["m", "--path", "M0 0"], ["p", "--decimals", "x"]):
        code, out, err = _tarnel.cli_run(args)
        text = out or err
        assert text.endswith("\n") and not text.endswith("\n\n"), args
    assert _tarnel.cli_run(["-V"])[1] == "tarnel 0.4.0\n"


def test_python_function_arguments():
    assert _tarnel.cli_run.__text_signature__ == "(args, stdin=None)"
    assert _tarnel.cli_run(args=("-v",)) == (0, VERSION, "")
    with pytest.raises(TypeError) as info:
        _tarnel.cli_run("-v")
    assert info.value.__notes__ == ["while processing 'args'"]
    with pytest.raises(TypeError):
        _tarnel.cli_run(["path", 1])
    with pytest.raises(TypeError):
        _tarnel.cli_run()


PLUGIN_LIST = "".join(f"{name}\tplugin\n" for name in json.loads(_tarnel.builtin_plugins_json()))
ICON = fixture_text("icon.svg")
ICON_SECOND_EDITED = ICON.replace("d = 'm20 20 h-4 v-4 z'", "d='M20 20 L16 20 L16 16 Z'")


@pytest.mark.parametrize("args,code,out,err", [
    # raw path data: trimmed, parsed and written back at 4 decimals
    (["path", "--path", " \n M1 1 L2.123456 2 \t"], 0, "M1 1 L2.1235 2\n", ""),
    (["p", "--path", "M10 10h5v5z", "--op", "optimize:safe", "--minify"], 0, "M10 10h5v5Z\n", ""),
    (["p", "--path", "M0 0H1", "--minify", "--decimals", "+007", "--op", "relative"], 0,
     "m0 0l1 0\n", ""),
    (["p", "-i", "path.txt", "--op", "reverse", "--select", "-1"], 0,
     "M0 0 L10 10 L10 0 L0 0 Z\n", ""),
    # SVG input: only selected d attributes change, each keeping its quote
    (["p", "-i", "icon.svg"], 0, ICON, ""),
    (["p", "-i", "icon.svg", "--decimals", "0", "--minify"], 0, ICON, ""),
    (["p", "-i", "icon.svg", "--select", "+1", "--op", "absolute", "--decimals", "0"], 0,
     ICON_SECOND_EDITED, ""),
    (["p", "-i", "icon.svg", "--select", " 1, ,1", "--op", "absolute"], 0, ICON_SECOND_EDITED, ""),
    (["p", "-i", "icon.svg", "--select", ",", "--op", "bogus"], 0, ICON, ""),
    # "<line" anywhere (any case, even in a comment) makes the file SVG text: no d attribute here
    (["p", "-i", "comment.txt", "--select", ", "], 0, fixture_text("comment.txt"), ""),
    # what the file holds fails with the file's name; the option's value alone without
    (["p", "-i", "comment.txt", "--select", "0"], 1, "",
     "comment.txt: select index 0 is out of range; file has 0 path d attributes"),
    (["p", "-i", "comment.txt", "--op", "absolute"], 1, "",
     "comment.txt: No path d attributes found in SVG input"),
    (["p", "-i", "icon.svg", "--select", " all"], 1, "",
     "select index must be a non-negative integer: all"),
    (["p", "-i", "icon.svg", "--select", "1,-1,x"], 1, "",
     "select index must be a non-negative integer: -1"),
    (["p", "-i", "icon.svg", "--select", "2"], 1, "",
     "icon.svg: select index 2 is out of range; file has 2 path d attributes"),
    (["p", "-i", "icon.svg", "--op", "translate:1,1", "--op", "bogus:1"], 1, "",
     "Unknown operation: bogus"),
    # the optimizer flags: no pass without --tarnel, none for an order other than before/after
    (["p", "--path", "M0 0 L1 1", "--tarnel-order", "before"], 0, "M0 0 L1 1\n", ""),
    (["p", "--path", "M0 0 L1 1", "--tarnel", "--tarnel-order", "Before"], 0, "M0 0 L1 1\n", ""),
    (["p", "--tarnel-list-plugins", "--path", "x", "-i", "missing", "-o", "out.svg"], 0,
     PLUGIN_LIST, ""),
    # errors, in the order they are checked
    (["p", "--decimls=3"], 1, "", "unknown option --decimls=3"),
    (["p", "icon.svg"], 1, "", "unknown option icon.svg"),
    (["p", ""], 1, "", "unknown option "),
    (["p", "--path", "M0 0", "-o"], 1, "", "--output requires a value"),
    (["p", "--decimals", "4.0", "--bogus"], 1, "", "--decimals must be an integer"),
    (["p", "--decimals", "65536"], 1, "", "--decimals must be at most 65535"),
    (["p", "--path", "M0 0", "-i", "missing"], 1, "", "Use either --path or --input, not both"),
    (["p", "--select", "x"], 1, "", "Provide --path or --input"),
    (["p", "--input", "--output"], 1, "", "Could not read '--output': No such file or directory"),
    (["p", "-i", "bad.txt"], 1, "", "Could not read 'bad.txt': stream did not contain valid UTF-8"),
    (["p", "-i", "."], 1, "", "Could not read '.': Is a directory"),
    (["p", "-i", "a\0b"], 1, "", "file name contained an unexpected NUL byte"),
    (["p", "--path", "x"], 1, "", "Unsupported path command: x"),
    (["p", "--path", "M0 0 L1 1", "--op", "translate:1"], 1, "",
     "translate:1 requires 2 comma-separated numbers"),
])
def test_path_command(workdir, args, code, out, err):
    check(args, code, out, err)
    assert sorted(p.name for p in workdir.iterdir() if p.name.startswith(("out.", "."))) == []


def test_output_files(workdir):
    # Written whole with one final line feed; standard output empty.
    check(["p", "--path", "M0 0 L1 1", "-o", "out.txt"], 0, "", "")
    assert (workdir / "out.txt").read_bytes() == b"M0 0 L1 1\n"
    # "-" is standard output, where the result goes without -o.
    check(["p", "--path", "M0 0 L1 1", "-o", "-"], 0, "M0 0 L1 1\n", "")
    assert not (workdir / "-").exists()
    # The input itself replaced: the old permission bits stay, no temporary file is left.
    target = workdir / "icon.svg"
    target.chmod(0o640)
    check(["p", "-i", "icon.svg", "-o", "icon.svg", "--select", "1", "--op", "absolute",
           "--decimals", "0"], 0, "", "")
    assert target.read_text(encoding="utf-8") == ICON_SECOND_EDITED  # already ends with \n
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert sorted(p.name for p in workdir.iterdir() if p.name.startswith(".")) == []
    # A failing command leaves an existing output as it was.
    check(["p", "-i", "icon.svg", "-o", "out.txt", "--op", "bogus"], 1, "",
          "Unknown operation: bogus")
    assert (workdir / "out.txt").read_bytes() == b"M0 0 L1 1\n"
    # A directory, a missing folder: the OS error, nothing written. (Pipes, FIFOs and devices
    # are tried on the console script as a process.)
    for target, message in [(".", "Is a directory"), ("no/such.svg", "No such file or directory")]:
        check(["p", "--path", "M0 0", "-o", target], 1, "",
              f"Could not write '{target}': {message}")
    check(["p", "-i", "."], 1, "", "Could not read '.': Is a directory")
    check(["p", "--path", "M0 0", "-o", "/dev/null"], 0, "", "")


def test_plugins_command_ignores_its_arguments():
    for args in (["plugins"], ["l", "--bogus", "x"], ["plugins", "-i", "missing.svg"]):
        check(args, 0, PLUGIN_LIST, "")
    assert len(PLUGIN_LIST.splitlines()) == 57


WARN_LINE = "warning: SVG has neither viewBox nor width/height dimensions"
ICON_INFO = {"bytes": len(ICON.encode()), "element_counts": {"path": 2, "svg": 1}, "elements": 3,
             "fonts": [], "height": None, "images": 0, "paths": 2, "shapes": 0,
             "source": "icon.svg", "text": 0, "viewBox": "0 0 24 24", "width": None}
SQUARE = {"bbox": {"cx": 5.0, "cy": 5.0, "height": 10.0, "width": 10.0, "x": 0.0, "x2": 10.0,
                   "y": 0.0, "y2": 10.0}}


def pretty(value):
    return json.dumps(value, indent=2, ensure_ascii=False) + "\n"


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False) + "\n"


@pytest.mark.parametrize("args,code,out,err", [
    (["info", "-i", "icon.svg"], 0, pretty(ICON_INFO), ""),
    (["i", "--input=icon.svg", "--compact"], 0, compact(ICON_INFO), ""),
    (["i", "-i", " <svg/>", "--compact"], 0, compact(
        {"bytes": 7, "element_counts": {"svg": 1}, "elements": 1, "fonts": [], "height": None,
         "images": 0, "paths": 0, "shapes": 0, "source": None, "text": 0, "viewBox": None,
         "width": None}), ""),
    (["i", "-i", "broken.svg"], 1, "",
     "broken.svg: XML parse error: mismatched tag at line 1 column 23"),
    # a value that cannot be markup names a file, even one that is not there
    (["i", "-i", "missing.svg"], 1, "", "Could not read 'missing.svg': No such file or directory"),
    (["i", "-i", "\ufeff\n <svg/>", "--compact"], 0, compact(
        {"bytes": 11, "element_counts": {"svg": 1}, "elements": 1, "fonts": [], "height": None,
         "images": 0, "paths": 0, "shapes": 0, "source": None, "text": 0, "viewBox": None,
         "width": None}), ""),
    (["i"], 1, "", "--input is required"),
    (["i", "--inputs=icon.svg"], 1, "", "unknown option --inputs=icon.svg"),
    (["i", "--compact", "-i"], 1, "", "--input requires a value"),
    (["validate", "-i", "icon.svg"], 0, "valid\n", ""),
    (["v", "-i", "warn.svg"], 0, "valid\n" + WARN_LINE + "\n", ""),
    (["v", "-i", "warn.svg", "--strict"], 1, "invalid\n" + WARN_LINE + "\n", ""),
    (["v", "-i", "warn.svg", "--json", "--compact"], 0, compact(
        {"error": None, "issues": [{"level": "warning", "reason": WARN_LINE[9:]}],
         "source": "warn.svg", "valid": True}), ""),
    (["v", "-i", "script.svg", "--json"], 1, pretty(
        {"error": None, "issues": [
            {"level": "error", "reason": "SVG contains a <script> element"},
            {"level": "error", "reason": "Event handler attribute on <rect>: onclick"}],
         "source": "script.svg", "valid": False}), ""),
    (["v", "-i", "bad.txt"], 1,
     "invalid\nerror: Could not read 'bad.txt': stream did not contain valid UTF-8\n", ""),
    (["v", "--strict"], 1, "", "--input is required"),
    (["v", "-i", "icon.svg", "--pretty"], 1, "", "unknown option --pretty"),
    (["measure", "--path", "M0 0H10V10", "--at", "12", "--decimals", "3"], 0,
     pretty({**SQUARE, "length": 20.0, "point": {"x": 10.0, "y": 2.0}, "segments": 2}), ""),
    (["m", "--path", "M0 0H10V10", "--compact"], 0,
     compact({**SQUARE, "length": 20.0, "segments": 2}), ""),
    (["m", "-i", "path.txt", "--at", "5", "--compact"], 0,
     compact({**SQUARE, "length": 34.14213562373095, "point": {"x": 5.0, "y": 0.0},
              "segments": 3}), ""),
    (["m", "-i", "one.svg", "--at", "12", "--decimals", "2", "--compact"], 0, compact(
        {"bbox": {"cx": 6.0, "cy": 4.0, "height": 4.0, "width": 10.0, "x": 1.0, "x2": 11.0,
                  "y": 2.0, "y2": 6.0},
         "length": 28.0, "path_count": 1, "paths": [
             {"bbox": {"cx": 6.0, "cy": 4.0, "height": 4.0, "width": 10.0, "x": 1.0, "x2": 11.0,
                       "y": 2.0, "y2": 6.0},
              "d": "M1 2L11 2L11 6L1 6Z", "element": "rect", "id": "", "index": 0,
              "length": 28.0, "segments": 4}],
         "point": {"x": 11.0, "y": 4.0}, "source": "one.svg", "warnings": []}), ""),
    (["m", "--path", "M0 0", "--compact"], 0, '{"bbox":null,"length":-0.0,"segments":0}\n', ""),
    # the report names the file it measured, in its failure too
    (["m", "-i", "broken.svg", "--compact"], 0, compact(
        {"error": "broken.svg: XML parse error: Could not parse SVG: mismatched tag at line 1 "
                  "column 23", "source": "broken.svg"}), ""),
    (["m", "--path", "M0 0", "--at", "1"], 1, "", "ValueError: Path contains no drawable segments"),
    (["m", "-i", "icon.svg", "--at", "5"], 1, "",
     "--at requires raw path input or an SVG with exactly one measurable path"),
    (["m", "--path", "<svg/>"], 1, "", "Unsupported path command: g"),
    (["m", "--at", "x", "--error", "y"], 1, "", "--at must be a number"),
    (["m", "--error", "1,5"], 1, "", "--error must be a number"),
    (["m", "--decimals", "-1"], 1, "", "--decimals must not be negative"),
    (["m", "--decimals", "-x"], 1, "", "--decimals must be an integer"),
    (["m", "--decimals", "-+1"], 1, "", "--decimals must be an integer"),
    (["m", "--decimals", "65536", "--path", "M0 0"], 1, "", "--decimals must be at most 65535"),
    (["m", "--error", "-5", "--at", "nan"], 1, "", "Provide --path or --input"),
    # values that are numbers to the reader but measure nothing: refused before the input is read
    (["m", "--path", "M0 0L1 0", "--at", "nan"], 1, "", "--at must be a finite number"),
    (["m", "--path", "M0 0L1 0", "--at", "inf"], 1, "", "--at must be a finite number"),
    (["m", "--path", "M0 0L1 0", "--at", "-Infinity"], 1, "", "--at must be a finite number"),
    (["m", "-i", "missing.svg", "--at", "1e400"], 1, "", "--at must be a finite number"),
    (["m", "--path", "M0 0L1 0", "--error", "0"], 1, "", "--error must be greater than zero"),
    (["m", "--path", "M0 0L1 0", "--error", "nan"], 1, "", "--error must be greater than zero"),
    (["m", "--path", "M0 0L1 0", "--error", "-1"], 1, "", "--error must be greater than zero"),
    (["m", "-i", "."], 1, "", "Could not read '.': Is a directory"),
])
def test_report_commands(workdir, args, code, out, err):
    check(args, code, out, err)


def test_report_output_files(workdir):
    check(["v", "-i", "warn.svg", "--strict", "-o", "report.txt"], 1, "", "")
    assert (workdir / "report.txt").read_text() == "invalid\n" + WARN_LINE + "\n"
    check(["i", "-i", "icon.svg", "-o", "info.json"], 0, "", "")
    assert (workdir / "info.json").read_text() == pretty(ICON_INFO)
    check(["i", "-i", "broken.svg", "-o", "never.json"], 1, "",
          "broken.svg: XML parse error: mismatched tag at line 1 column 23")
    assert not (workdir / "never.json").exists()


def optimized(text, settings=None):
    return _tarnel.optimize_svg(text, None if settings is None else json.dumps(settings))


def optimized_path(d, settings=None):
    # What the optimizer makes of a one-path document, read back from its d attribute.
    document = optimized(f'<svg xmlns="http://www.w3.org/2000/svg"><path d="{d}"/></svg>',
                         settings)
    return document.split(' d="', 1)[1].split('"', 1)[0]


@pytest.mark.parametrize("options,settings", [
    ([], None),
    (["--tarnel", "--tarnel-order", "x"], None),
    (["--tarnel-precision", "1", "--tarnel-multipass"],
     {"float_precision": 1, "multipass": True}),
    (["--tarnel-pretty", "--tarnel-indent", "+3", "--tarnel-eol", "crlf",
      "--tarnel-final-newline"], {"pretty": True, "indent": 3, "eol": "crlf",
                                  "final_newline": True}),
    (["--tarnel-preset", "none", "--tarnel-plugin", "removeAttrs:{\"attrs\":\"fill\"}",
      "--tarnel-plugin", "sortAttrs", "--tarnel-datauri", "base64"],
     {"preset": "none", "plugins": [{"name": "removeAttrs", "params": {"attrs": "fill"}},
                                    {"name": "sortAttrs", "params": {}}], "datauri": "base64"}),
    (["--tarnel-disable", "sortAttrs", "--tarnel-disable", "sortAttrs"],
     {"disabled": ["sortAttrs", "sortAttrs"]}),
])
def test_opt_command_agrees_with_optimize_svg(workdir, options, settings):
    expected = optimized(ICON, settings)
    check(["opt", "-i", "icon.svg", *options], 0, expected, "")
    check(["o", "-i", "icon.svg", "-o", "out.svg", *options], 0, "", "")
    written = (workdir / "out.svg").read_bytes().decode("utf-8")
    assert written == (expected if expected.endswith("\n") else expected + "\n")


@pytest.mark.parametrize("args,code,out,err", [
    (["opt"], 1, "", "--input is required"),
    (["o", "--tarnel-list-plugins", "-i", "missing.svg", "-o", "out.svg"], 0, PLUGIN_LIST, ""),
    (["o", "icon.svg"], 1, "", "unknown option icon.svg"),
    (["o", "-i", "icon.svg", "--tarnel-plugin", "prefixIds:[1]"], 1, "",
     "Plugin params for prefixIds must be a JSON object"),
    (["o", "-i", "icon.svg", "--tarnel-plugin", "x:"], 1, "",
     "Invalid JSON params for plugin x: EOF while parsing a value at line 1 column 0"),
    (["o", "-i", "icon.svg", "--tarnel-precision", "-1"], 1, "",
     "--tarnel-precision must not be negative"),
    (["o", "-i", "icon.svg", "--tarnel-precision", "65536"], 1, "",
     "--tarnel-precision must be at most 65535"),
    (["o", "-i", "icon.svg", "--tarnel-indent", "1001"], 1, "",
     "--tarnel-indent must be at most 1000"),
    (["o", "-i", "icon.svg", "--tarnel-preset", "x"], 1, "",
     "--tarnel-preset must be default or none"),
    (["o", "-i", "icon.svg", "--tarnel-plugin", ":{}"], 1, "", "Unknown TARNEL plugin: "),
    (["o", "-i", "icon.svg", "--tarnel-datauri", "bad", "-o", "out.svg"], 1, "",
     "--tarnel-datauri must be base64, enc, or unenc"),
    (["o", "-i", "broken.svg"], 1, "",
     "broken.svg: Could not parse SVG: mismatched tag at line 1 column 23"),
    (["o", "-i", "missing.svg"], 1, "", "Could not read 'missing.svg': No such file or directory"),
])
def test_opt_command(workdir, args, code, out, err):
    check(args, code, out, err)
    assert not (workdir / "out.svg").exists()


def test_path_command_optimizer_passes(workdir):
    d = "M10.12345 10 L 20 10 L 20 20 Z"
    check(["p", "--path", d, "--tarnel"], 0,
          optimized_path("M10.1235 10 L20 10 L20 20 Z") + "\n", "")
    check(["p", "--path", d, "--tarnel", "--tarnel-order", "before", "--op", "translate:1,1",
           "--tarnel-precision", "2"], 0,
          _tarnel.transform_path(optimized_path(d, {"float_precision": 2}), [1, 0, 0, 1, 1, 1])
          + "\n", "")
    check(["p", "--path", d, "--tarnel", "--tarnel-datauri", "enc"], 1, "",
          "--tarnel-datauri cannot be used when optimizing raw path d data")
    check(["p", "--path", d, "--tarnel", "--tarnel-preset", "none", "--tarnel-plugin",
           "removeElementsByAttr:{\"id\":\"x\"}", "--tarnel-plugin",
           "removeAttrs:{\"attrs\":\"d\"}"], 1, "",
          "Optimizer removed or could not return a path d attribute")
    # SVG input: the whole document goes through the optimizer, data-URI form included.
    check(["p", "-i", "icon.svg", "--tarnel", "--tarnel-datauri", "enc"], 0,
          optimized(ICON, {"datauri": "enc"}), "")
    # Optimizing first and then editing is the edit of the optimized document.
    (workdir / "pre.svg").write_text(optimized(ICON), encoding="utf-8")
    edit = ["--op", "absolute", "--decimals", "0"]
    check(["p", "-i", "icon.svg", "--tarnel", "--tarnel-order", "before", *edit],
          *_tarnel.cli_run(["p", "-i", "pre.svg", *edit]))


BAR = "M10 10 H110 V20 H10 Z"


def centerline_d(d, settings=None):
    # The path data the Python function reconstructs from the same outline and settings.
    options = None if settings is None else json.dumps(settings)
    result = _tarnel.centerline_path_data_json(d, options)
    return json.loads(result)["d"]


def stroke(d, width="10px", cap="round", join="round"):
    return (f'<path style="fill: none; stroke: currentColor; stroke-linecap: {cap}; '
            f'stroke-width: {width}; '
            f'stroke-linejoin: {join};" d="{d}"/>')


@pytest.mark.parametrize("args,code,out,err", [
    (["center", "--path", BAR], 0, stroke(centerline_d(BAR)), ""),
    (["c", "--path", BAR, "--emit", "d"], 0, centerline_d(BAR), ""),
    # the first d attribute of a file is the outline; ALL is not "all"
    (["c", "-i", "outline.svg", "--emit", "d", "--svg-paths", "ALL"], 0, centerline_d(BAR), ""),
    (["c", "-i", "outline.svg", "--emit", "svg", "--decimals", "1"], 0,
     '<svg xmlns="http://www.w3.org/2000/svg" viewBox="10 10 101 11">'
     + stroke(centerline_d(BAR, {"decimals": 1})) + "</svg>", ""),
    (["c", "-i", "path.txt", "--emit", "d", "--min-length", "1"], 0,
     centerline_d("M0 0 L10 0 L10 10 Z", {"min_length": 1.0}), ""),
    (["c", "--path", BAR, "--polyline", "--polyline", "--keep-failed", "--bridge-gap", "-1",
      "--stroke-width", "3", "--linecap", "butt", "--linejoin", "miter", "--curve-samples", "4",
      "--simplify", "1", "--min-length", "5", "--max-size", "800", "--scale", "+1.5", "--mode",
      "all"], 0,
     stroke(centerline_d(BAR, {"polyline": True, "stroke_width": "3", "curve_samples": 4,
                               "simplify": 1.0, "min_length": 5.0, "max_size": 800,
                               "scale": 1.5, "mode": "all"}),
            width="3px", cap="butt", join="miter"), ""),
    (["c"], 1, "", "Provide exactly one of --path or --input"),
    (["c", "-v"], 1, "", "unknown option -v"),
    (["c", "--scale", "x", "-i", "missing.svg"], 1, "", "--scale must be a number"),
    (["c", "--simplify", ""], 1, "", "--simplify must be a number"),
    (["c", "--min-length", "1e"], 1, "", "--min-length must be a number"),
    (["c", "--bridge-gap", "0x1"], 1, "", "--bridge-gap must be a number"),
    (["c", "--max-size", "-1"], 1, "", "--max-size must not be negative"),
    (["c", "--curve-samples", "2.0"], 1, "", "--curve-samples must be an integer"),
    (["c", "--decimals", "65536", "--path", BAR], 1, "", "--decimals must be at most 65535"),
    (["c", "-i", "missing.svg", "--scale", "0"], 1, "",
     "Could not read 'missing.svg': No such file or directory"),
    (["c", "--path", BAR, "--scale", "0"], 1, "", "--scale must be greater than zero"),
    (["c", "--path", BAR, "--fill-rule", "nonzero"], 1, "", "Only evenodd fill rule is supported"),
    (["c", "--path", BAR, "--mode", "x"], 1, "", "--mode must be longest or all"),
    # numbers that read but mean nothing, and an output form the help does not list
    (["c", "--path", BAR, "--stroke-width", "Infinity"], 1, "",
     "--stroke-width must be a finite number"),
    (["c", "--path", BAR, "--stroke-width", "1e400"], 1, "",
     "--stroke-width must be a finite number"),
    (["c", "--path", BAR, "--simplify", "nan"], 1, "", "--simplify must be a number"),
    (["c", "--path", BAR, "--min-length", "NaN"], 1, "", "--min-length must be a number"),
    (["c", "--path", BAR, "--bridge-gap", "nan"], 1, "", "--bridge-gap must be a finite number"),
    (["c", "--path", BAR, "--bridge-gap", "inf"], 1, "", "--bridge-gap must be a finite number"),
    (["c", "--path", BAR, "--curve-samples", "0"], 1, "", "--curve-samples must be at least 1"),
    (["c", "--path", BAR, "--emit", "json"], 1, "", "--emit must be path, svg or d"),
    (["c", "-i", "outline.svg", "--svg-paths", "all", "--emit", "SVG"], 1, "",
     "--emit must be path, svg or d"),
    (["c", "-i", "outline.svg", "--svg-paths", "all", "--simplify", "nan"], 1, "",
     "--simplify must be a number"),
])
def test_center_command(workdir, args, code, out, err):
    check(args, code, out, err)


def run_steps(name, *steps):
    # The text the fixture becomes when each step runs on what the previous one returned.
    text = fixture_text(name)
    for step in steps:
        text = step(text)
    return text


# A failure about a file's content names the file first.
PARSE_ERROR = "broken.svg: Could not parse SVG: mismatched tag at line 1 column 23"


@pytest.mark.parametrize("args,code,out,err", [
    (["sanitize", "-i", "script.svg"], 0, _tarnel.sanitize_svg(fixture_text("script.svg")), ""),
    (["s", "-i", "styled.svg", "--disallow-data-images", "--remove-styles", "--precision", "2"],
     0, _tarnel.sanitize_svg(fixture_text("styled.svg"), 2, False, False, True, False), ""),
    (["s", "-i", "styled.svg", "--remove-external-refs", "--remove-raster-images",
      "--remove-external-refs"],
     0, _tarnel.sanitize_svg(fixture_text("styled.svg"), None, True, True, False, True), ""),
    (["s"], 1, "", "--input is required"),
    (["s", "-i", "missing.svg", "--remove-scripts"], 1, "", "unknown option --remove-scripts"),
    (["s", "--precision", "-1", "-i", "missing.svg"], 1, "", "--precision must not be negative"),
    (["s", "-i", "script.svg", "--precision"], 1, "", "--precision requires a value"),
    (["s", "-o"], 1, "", "--output requires a value"),
    (["s", "--precision", "65536", "-i", "script.svg"], 1, "", "--precision must be at most 65535"),
    (["s", "-i", "missing.svg"], 1, "", "Could not read 'missing.svg': No such file or directory"),
    # the system's own error: no ValueError prefix
    (["s", "-i", "broken.svg", "-o", "out.svg"], 1, "", PARSE_ERROR),
])
def test_sanitize_command(workdir, args, code, out, err):
    check(args, code, out, err)
    assert not (workdir / "out.svg").exists()


def test_sanitize_removes_script_and_event_attribute(workdir):
    check(["s", "-i", "script.svg", "-o", "out.svg"], 0, "", "")
    written = (workdir / "out.svg").read_text(encoding="utf-8")
    assert written == _tarnel.sanitize_svg(fixture_text("script.svg")) + "\n"
    assert "script" not in written and "onclick" not in written and "<rect" in written


FOUR = "viewBox requires four numbers: min-x min-y width height"
NO_GEOMETRY = "text.svg: Cannot fit viewBox: SVG has no measurable geometry"


@pytest.mark.parametrize("args,code,out,err", [
    (["viewbox", "-i", "square.svg", "--set", "1 2 30 40"], 0,
     _tarnel.set_viewbox_svg(fixture_text("square.svg"), "1 2 30 40"), ""),
    (["b", "-i", "square.svg", "--fit-content", "--padding", "1"], 0,
     _tarnel.fit_viewbox_svg(fixture_text("square.svg"), 1.0), ""),
    # a negative padding or one that is not a number is refused by name
    (["b", "-i", "square.svg", "--fit-content", "--padding", "-3", "--remove-dimensions"], 1,
     "", "--padding must not be negative"),
    (["b", "-i", "square.svg", "--fit-content", "--padding", "nan", "--precision", "0"], 1,
     "", "--padding must be a number"),
    (["b", "-i", "square.svg", "--fit-content", "--padding", "-1e308"], 1,
     "", "--padding must not be negative"),
    (["b", "-i", "square.svg", "--set", "0 0 33.3333 10", "--precision", "1", "--width", "7",
      "--remove-dimensions"], 0,
     run_steps("square.svg", lambda s: _tarnel.set_viewbox_svg(s, "0 0 33.3333 10", 1, True),
               lambda s: _tarnel.resize_svg(s, "7", None)), ""),
    (["b", "-i", "square.svg", "--height", "1cm", "--width", "3"], 0,
     _tarnel.resize_svg(fixture_text("square.svg"), "3", "1cm"), ""),
    (["b", "-i", "square.svg", "--set", "0 0 100"], 1, "", FOUR),
    (["b", "-i", "square.svg", "--fit-content", "--padding", "inf"], 1, "",
     "--padding inf takes the viewBox past the finite numbers"),
    # options are named as typed, without a Python class name
    (["b", "-i", "square.svg", "--width", "abc"], 1, "", "--width must be a length of "
     '0 or more (a number with an optional unit, or auto), not "abc"'),
    (["b", "-i", "square.svg", "--height", "-1"], 1, "", "--height must be a length of "
     '0 or more (a number with an optional unit, or auto), not "-1"'),
    (["b", "-i", "circle.svg", "--set", "0 0 1 1", "--width", "3", "-o", "out.svg"], 0, "", ""),
    (["b", "-i", "text.svg", "--fit-content"], 1, "", NO_GEOMETRY),
    (["b", "-i", "broken.svg", "--set", "0 0 1 1"], 1, "", PARSE_ERROR),
    (["b", "-i", "broken.svg", "--width", "1"], 1, "", PARSE_ERROR),
    (["b", "-i", "square.svg", "--remove-dimensions", "--width", "4"], 1, "",
     "--remove-dimensions requires --set or --fit-content"),
    (["b", "-i", "square.svg", "--padding", "2", "--precision", "3"], 1, "",
     "Provide --set, --fit-content, --width, or --height"),
    # the file is read before the missing editing option is noticed
    (["b", "-i", "missing.svg"], 1, "", "Could not read 'missing.svg': No such file or directory"),
    (["b", "--set", "0 0 1 1"], 1, "", "--input is required"),
    (["b", "--padding", "1e", "--bogus"], 1, "", "--padding must be a number"),
    (["b", "--bogus", "--padding", "1e"], 1, "", "unknown option --bogus"),
    (["b", "-i", "square.svg", "--set"], 1, "", "--set requires a value"),
    (["b", "-i", "square.svg", "--width"], 1, "", "--width requires a value"),
    (["b", "--precision", "1.0"], 1, "", "--precision must be an integer"),
])
def test_viewbox_command(workdir, args, code, out, err):
    check(args, code, out, err)
    if code != 0:
        assert not (workdir / "out.svg").exists()


def test_viewbox_writes_its_file(workdir):
    check(["b", "-i", "square.svg", "-o", "square.svg", "--fit-content", "--padding", "1"],
          0, "", "")
    written = (workdir / "square.svg").read_text(encoding="utf-8")
    assert 'viewBox="-1 -1 12 12"' in written and written.endswith("</svg>\n")


def sanitized(s, precision=None):
    return _tarnel.sanitize_svg(s, precision)


def inlined(s, precision=None):
    return _tarnel.inline_styles_svg(s, precision, True)


def flattened(transforms, groups, shapes, plain, precision=None):
    return lambda s: _tarnel.flatten_svg(s, precision, transforms, groups, shapes, plain)


@pytest.mark.parametrize("flags,steps", [
    ([], [lambda s: _tarnel.convert_shapes_svg(s, None)]),
    (["--shapes-to-paths"], [lambda s: _tarnel.convert_shapes_svg(s, None)]),
    (["--to-plain"], [lambda s: _tarnel.to_plain_svg(s, None)]),
    (["--flatten-transforms"], [flattened(True, False, False, False)]),
    (["--flatten-groups"], [flattened(False, True, False, False)]),
    (["--to-plain", "--shapes-to-paths"], [flattened(False, False, True, True)]),
    (["--sanitize"], [sanitized, flattened(False, False, False, False)]),
    (["--inline-styles"], [inlined, flattened(False, False, False, False)]),
    (["--sanitize", "--to-plain"], [sanitized, lambda s: _tarnel.to_plain_svg(s, None)]),
    (["--all", "--precision", "3"],
     [lambda s: sanitized(s, 3), lambda s: inlined(s, 3), flattened(True, True, True, True, 3)]),
    (["--inline-styles", "--flatten-groups", "--sanitize", "--shapes-to-paths"],
     [sanitized, inlined, flattened(False, True, True, False)]),
])
def test_convert_command_steps(workdir, flags, steps):
    expected = run_steps("styled.svg", *steps)
    check(["convert", "-i", "styled.svg", *flags], 0, expected, "")
    check(["x", *flags, "-o", "out.svg", "--input", "styled.svg"], 0, "", "")
    assert (workdir / "out.svg").read_text(encoding="utf-8") == expected + "\n"


def test_convert_turns_shapes_into_paths(workdir):
    check(["convert", "-i", "circle.svg"], 0,
          '<svg xmlns="http://www.w3.org/2000/svg"><path d="M1 5A4 4 0 1 0 9 5A4 4 0 1 0 1 5Z"/></svg>',
          "")


@pytest.mark.parametrize("args,code,out,err", [
    (["x", "-i", "broken.svg", "--sanitize", "-o", "out.svg"], 1, "", PARSE_ERROR),
    (["x", "-i", "broken.svg", "--to-plain"], 1, "", PARSE_ERROR),
    (["x", "-i", "broken.svg", "--shapes-to-paths"], 1, "", PARSE_ERROR),
    (["x", "-i", "broken.svg"], 1, "", PARSE_ERROR),
    (["x", "-i", "broken.svg", "--inline-styles", "--sanitize"], 1, "", PARSE_ERROR),
    (["x", "-i", "broken.svg", "--inline-styles", "-o", "out.svg"], 1, "",
     PARSE_ERROR),
    (["x", "-i", "broken.svg", "--flatten-groups"], 1, "", PARSE_ERROR),
    (["x", "-i", "missing.svg", "--all"], 1, "",
     "Could not read 'missing.svg': No such file or directory"),
    (["x", "--all"], 1, "", "--input is required"),
    (["x", "--all", "--plain"], 1, "", "unknown option --plain"),
    (["x", "-i", "circle.svg", "--precision", "-1"], 1, "", "--precision must not be negative"),
    (["x", "--precision", "+2", "-i"], 1, "", "--input requires a value"),
    (["x", "-i", "circle.svg", "-o", "."], 1, "", "Could not write '.': Is a directory"),
])
def test_convert_command_errors(workdir, args, code, out, err):
    check(args, code, out, err)
    assert not (workdir / "out.svg").exists()


def test_center_whole_document(workdir):
    text = fixture_text("outline.svg")
    expected = _tarnel.centerline_svg_text(text, '{"svg_paths": "all", "mode": "all"}')
    for emit in ("d", "path", "svg"):
        check(["c", "-i", "outline.svg", "--svg-paths", "all", "--mode", "all", "--emit", emit],
              0, expected, "")
    # Raw path data read as a document fails as the Python function does, after the file's name.
    with pytest.raises(ValueError) as info:
        _tarnel.centerline_svg_text(fixture_text("path.txt"), '{"svg_paths": "all"}')
    check(["c", "-i", "path.txt", "--svg-paths", "all"], 1, "", "path.txt: " + str(info.value))


TWO_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6 6">\n'
           '  <path fill="#0000ff" fill-rule="evenodd" d="M3 3 L6 3 L6 6 L3 6 Z"/>\n'
           '  <path fill="#ff0000" fill-rule="evenodd" d="M0 0 L3 0 L3 3 L0 3 Z"/>\n</svg>')


@pytest.mark.parametrize("args,code,out,err", [
    (["trace", "-i", "two.png"], 0, TWO_SVG, ""),
    (["t", "-i", "two.png", "--palette", " #ff0000 , ,#0000ff ", "--decimals", "1", "--scale",
      "2.5", "--title", "a<b", "--drop-white", "--drop-white"], 0,
     '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 15 15">\n  <title>a&lt;b</title>\n'
     '  <path fill="#0000ff" fill-rule="evenodd" d="M7.5 7.5 L15 7.5 L15 15 L7.5 15 Z"/>\n'
     '  <path fill="#ff0000" fill-rule="evenodd" d="M0 0 L7.5 0 L7.5 7.5 L0 7.5 Z"/>\n</svg>', ""),
    (["t", "-i", "two.png", "--palette", ", ,"], 0, TWO_SVG, ""),
    (["t", "-i", "two.png", "--alpha-threshold", "255", "--quantize", "+0", "--max-colors", "2",
      "--min-area", "9", "--curve-mode", "exact", "--white-threshold", "0"], 0, TWO_SVG, ""),
    (["t", "-i", "two.png", "--components-json", "--title", "ignored"], 0,
     _tarnel.trace_png_components_json(str(DATA / "two.png"), None), ""),
    (["t"], 1, "", "--input is required"),
    (["t", "-v"], 1, "", "unknown option -v"),
    (["t", "--alpha-threshold", "256"], 1, "", "--alpha-threshold must be an integer"),
    (["t", "--white-threshold", "-1"], 1, "", "--white-threshold must not be negative"),
    (["t", "--quantize", "1.5"], 1, "", "--quantize must be an integer"),
    (["t", "--max-colors", ""], 1, "", "--max-colors must be an integer"),
    (["t", "--scale", "x", "-i", "missing.png"], 1, "", "--scale must be a number"),
    (["t", "--decimals", "65536", "-i", "two.png"], 1, "", "--decimals must be at most 65535"),
    (["t", "-i", "missing.png", "--scale", "0"], 1, "",
     "Could not read 'missing.png': No such file or directory"),
    (["t", "-i", "two.png", "--scale", "0"], 1, "", "--scale must be greater than zero"),
    (["t", "-i", "two.png", "--mode", "bogus"], 1, "", "--mode must be palette, alpha, or exact"),
    (["t", "-i", "two.png", "--min-area", "10"], 1, "",
     "two.png: No traceable components survived --min-area"),
    (["t", "-i", "broken.png"], 1, "", "broken.png: PNG chunk length exceeds file size"),
    (["t", "-i", "icon.svg"], 1, "", "icon.svg: Input is not a PNG file"),
    (["trace2", "-i", "two.png", "--curve-mode", "polygon", "--clustering", "cutout",
      "--segment-length", "1e-9", "--gradient-step", "0", "--corner-threshold", "+1",
      "--max-iterations", "0", "--splice-threshold", "7"], 0, TWO_SVG, ""),
    (["t2", "-i", "two.png", "--color-mode", "binary", "--path-precision", "0"], 0,
     '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6 6">\n'
     '  <path fill="#0000ff" fill-rule="evenodd" d="M0 0 L3 0 L3 3 L0 3 Z M3 3 L6 3 L6 6 L3 6 Z"/>'
     '\n</svg>', ""),
    # a PNG that does not decode is refused, never traced as an empty drawing
    (["t2", "-i", "broken.png"], 1, "", "broken.png: PNG chunk length exceeds file size"),
    (["t2", "-i", "two.png", "--filter-speckle", "10"], 1, "",
     "two.png: No traceable components survived --filter-speckle"),
    (["t2"], 1, "", "--input is required"),
    (["t2", "--filter-speckle", "4"], 1, "", "--input is required"),
    (["t2", "--clustering"], 1, "", "--hierarchical requires a value"),
    (["t2", "--color-precision", "-1"], 1, "", "--color-precision must not be negative"),
    (["t2", "--segment-length", "1,5"], 1, "", "--segment-length must be a number"),
    (["t2", "--path-precision", "65536"], 1, "", "--path-precision must be at most 65535"),
    (["t2", "--color-mode", "x", "-i", "missing.png"], 1, "",
     "--color-mode must be color or binary"),
    (["t2", "-i", "missing.png", "--color-precision", "0"], 1, "",
     "--color-precision must be between 1 and 8"),
    (["t2", "-i", "two.png", "--segment-length", "0"], 1, "",
     "--segment-length must be greater than zero"),
    (["t2", "-i", "two.png", "--segment-length", "-inf"], 1, "",
     "--segment-length must be a finite number"),
    (["t2", "-i", "two.png", "--segment-length", "nan"], 1, "",
     "--segment-length must be a finite number"),
    (["t2", "-i", "missing.png"], 1, "", "Could not read 'missing.png': No such file or directory"),
    (["t2", "-i", "icon.svg"], 1, "", "icon.svg: Input is not a PNG file"),
])
def test_trace_commands(workdir, args, code, out, err):
    check(args, code, out, err)


def test_trace_output_files(workdir):
    check(["t", "-i", "two.png", "--components-json", "-o", "out.json"], 0, "", "")
    assert (workdir / "out.json").read_text() == \
        _tarnel.trace_png_components_json("two.png", None) + "\n"
    check(["t2", "-i", "broken.png", "-o", "out.svg"], 1, "",
          "broken.png: PNG chunk length exceeds file size")
    assert not (workdir / "out.svg").exists()


@pytest.mark.parametrize("args,code,out,err", [
    # a bad earlier value fails first
    (["t", "--scale", "x", "--scale", "1"], 1, "", "--scale must be a number"),
    # --clustering and --hierarchical are one option under two names
    (["t2", "--clustering", "cutout", "-i", "two.png"], 0, TWO_SVG, ""),
    (["t2", "--hierarchical", "bogus", "--clustering", "cutout", "-i", "two.png"], 1, "",
     "--hierarchical can be given only once"),
])
def test_repeated_options(workdir, args, code, out, err):
    check(args, code, out, err)


def test_center_file_without_d_attribute(workdir):
    # The whole text, trimmed, is the outline: the pipeline's own reader refuses it.
    with pytest.raises(ValueError) as info:
        _tarnel.centerline_path_data_json(fixture_text("circle.svg").strip(), None)
    check(["c", "-i", "circle.svg"], 1, "", "circle.svg: " + str(info.value))
