"""The installed `tarnel` console script and `python -m tarnel` as real processes: standard input
closed, files in a temporary folder; exit codes, both streams byte for byte, files written."""

import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys

import pytest

import _tarnel

DATA = pathlib.Path(__file__).parent / "data" / "cli"


def console_script():
    # The script installed beside this interpreter, else the one on PATH.
    here = pathlib.Path(sys.executable).parent / "tarnel"
    return str(here) if here.exists() else shutil.which("tarnel")


# The child runs in another folder: relative entries of PYTHONPATH (a build tree under test)
# must keep pointing where they point here.
CHILD_ENV = dict(os.environ)
if os.environ.get("PYTHONPATH"):
    CHILD_ENV["PYTHONPATH"] = os.pathsep.join(
        os.path.abspath(entry) for entry in os.environ["PYTHONPATH"].split(os.pathsep) if entry)


def run_process(command, cwd):
    done = subprocess.run(command, cwd=cwd, env=CHILD_ENV, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


@pytest.fixture
def tarnel(tmp_path):
    """Runs the console script `tarnel ARGS` in a temporary folder."""
    script = console_script()
    assert script, "the tarnel console script is not installed"
    return lambda *args: run_process([script, *args], tmp_path)


@pytest.mark.parametrize("args", [[], ["-V"], ["nope"], ["path", "-h"], ["plugins"]])
def test_python_m_and_cli_run_give_the_same(tarnel, tmp_path, args):
    outcome = tarnel(*args)
    assert run_process([sys.executable, "-m", "tarnel", *args], tmp_path) == outcome
    assert _tarnel.cli_run(args) == outcome


def test_help_version_and_invalid_choice(tarnel):
    assert tarnel() == (0, (DATA / "usage" / "main.txt").read_text(encoding="utf-8"), "")
    assert tarnel("--version") == (0, "tarnel 0.4.0", "")
    assert tarnel("nope") == (2, "", "invalid choice: 'nope'")


def test_plugins(tarnel):
    code, out, err = tarnel("plugins", "--anything")
    lines = out.split("\n")
    assert (code, err, len(lines)) == (0, "", 57)
    assert lines[0] == "removeDoctype\tplugin"


def test_path(tarnel, tmp_path):
    shutil.copy(DATA / "icon.svg", tmp_path / "icon.svg")
    assert tarnel("path", "--path", "M10 10h5v5z", "--op", "translate:2,-1") == \
        (0, "M12 9 L17 9 L17 14 Z", "")
    assert tarnel("p", "-i", "icon.svg", "-o", "out.svg", "--select", "0", "--op", "scale:2,2") \
        == (0, "", "")
    assert 'd="M4 4 L24 4 L24 24 Z"' in (tmp_path / "out.svg").read_text(encoding="utf-8")
    assert tarnel("p", "-i", "missing.svg", "-o", "never.svg") == \
        (1, "", "No such file or directory (os error 2)")
    assert not (tmp_path / "never.svg").exists()


def test_reports(tarnel, tmp_path):
    for name in ("icon.svg", "warn.svg"):
        shutil.copy(DATA / name, tmp_path / name)
    code, out, err = tarnel("info", "-i", "icon.svg", "--compact")
    assert (code, err, out.startswith('{"bytes":')) == (0, "", True)
    assert tarnel("v", "-i", "icon.svg") == (0, "valid", "")
    assert tarnel("validate", "-i", "warn.svg", "--strict", "-o", "report.txt") == (1, "", "")
    assert (tmp_path / "report.txt").read_text().startswith("invalid\nwarning: ")
    assert tarnel("measure", "--path", "M0 0H10V10", "--at", "12", "--compact") == (
        0, '{"bbox":{"cx":5.0,"cy":5.0,"height":10.0,"width":10.0,"x":0.0,"x2":10.0,"y":0.0,'
           '"y2":10.0},"length":20.0,"point":{"x":10.0,"y":2.0},"segments":2}', "")


def readme_examples():
    text = (pathlib.Path(__file__).parent.parent / "README.md").read_text(encoding="utf-8")
    section = text.split("## The `tarnel` command", 1)[1].split("\n## ", 1)[0]
    return [line.strip() for line in section.splitlines() if line.startswith("    tarnel ")]


def test_readme_examples(tarnel, tmp_path):
    examples = readme_examples()
    assert len(examples) >= 4
    for item in DATA.iterdir():
        if item.is_file():
            shutil.copy(item, tmp_path / item.name)
    for line in examples:
        code, out, err = tarnel(*shlex.split(line)[1:])
        assert (code, err) == (0, ""), line


def test_undecodable_argument_and_closed_reader(tarnel, tmp_path):
    script = console_script()
    assert run_process([script, "path", "-i", b"\xff.svg"], tmp_path) == \
        (2, "", "invalid argument: not valid UTF-8")
    # A reader that goes away early is no error of the command.
    reader = subprocess.run(f"'{script}' plugins | head -c 5", shell=True, env=CHILD_ENV,
                            cwd=tmp_path, stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=60)
    assert (reader.stdout, reader.stderr) == (b"remov", b"")


def test_opt(tarnel, tmp_path):
    shutil.copy(DATA / "icon.svg", tmp_path / "icon.svg")
    text = (DATA / "icon.svg").read_text(encoding="utf-8")
    expected = _tarnel.optimize_svg(text, '{"float_precision": 3}')
    assert tarnel("opt", "-i", "icon.svg", "--tarnel-precision", "3") == (0, expected, "")
    assert tarnel("o", "-i", "icon.svg", "-o", "icon.svg", "--tarnel-final-newline") == (0, "", "")
    assert (tmp_path / "icon.svg").read_text(encoding="utf-8") == \
        _tarnel.optimize_svg(text, '{"final_newline": true}')


def test_center(tarnel, tmp_path):
    shutil.copy(DATA / "outline.svg", tmp_path / "outline.svg")
    d = json.loads(_tarnel.centerline_path_data_json("M10 10 H110 V20 H10 Z", None))["d"]
    assert tarnel("center", "-i", "outline.svg", "--emit", "d") == (0, d, "")
    assert tarnel("c", "--path", "M10 10 H110 V20 H10 Z", "-o", "stroke.svg", "--emit", "svg") \
        == (0, "", "")
    assert f'd="{d}"' in (tmp_path / "stroke.svg").read_text(encoding="utf-8")
    assert tarnel("c", "--path", "M0 0", "-o", "never.svg", "--mode", "x") == \
        (1, "", "--mode must be longest or all")
    assert not (tmp_path / "never.svg").exists()


def test_trace(tarnel, tmp_path):
    for name in ("two.png", "broken.png"):
        shutil.copy(DATA / name, tmp_path / name)
    code, out, err = tarnel("trace", "-i", "two.png", "--max-colors", "2")
    assert (code, err, out.count("<path ")) == (0, "", 2)
    assert tarnel("t", "-i", "two.png", "-o", "comp.json", "--components-json") == (0, "", "")
    assert (tmp_path / "comp.json").read_text() == \
        _tarnel.trace_png_components_json(str(DATA / "two.png"), None) + "\n"
    assert tarnel("trace2", "-i", "broken.png", "--curve-mode", "spline") == \
        (0, '<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0"/></svg>', "")
    assert tarnel("t2", "-i", "two.png", "--color-precision", "9") == \
        (1, "", "--color-precision must be between 1 and 8")


def test_sanitize_viewbox_and_convert(tarnel, tmp_path):
    for name in ("script.svg", "square.svg", "styled.svg", "broken.svg"):
        shutil.copy(DATA / name, tmp_path / name)
    script = (DATA / "script.svg").read_text(encoding="utf-8")
    assert tarnel("sanitize", "-i", "script.svg") == (0, _tarnel.sanitize_svg(script), "")
    assert tarnel("s", "-i", "script.svg", "-o", "safe.svg") == (0, "", "")
    assert (tmp_path / "safe.svg").read_text() == _tarnel.sanitize_svg(script) + "\n"
    square = (DATA / "square.svg").read_text(encoding="utf-8")
    assert tarnel("viewbox", "-i", "square.svg", "--fit-content", "--padding", "1") == \
        (0, _tarnel.fit_viewbox_svg(square, 1.0), "")
    assert tarnel("b", "-i", "square.svg", "--padding", "1") == \
        (1, "", "Provide --set, --fit-content, --width, or --height")
    styled = (DATA / "styled.svg").read_text(encoding="utf-8")
    assert tarnel("convert", "-i", "styled.svg", "--to-plain") == \
        (0, _tarnel.to_plain_svg(styled, None), "")
    assert tarnel("x", "-i", "broken.svg", "-o", "out.svg") == \
        (1, "", "ValueError: Could not parse SVG: mismatched tag at line 1 column 23")
    assert not (tmp_path / "out.svg").exists()
