"""The installed `tarnel` console script and `python -m tarnel` as real processes: standard input
closed, files in a temporary folder; exit codes, both streams byte for byte, files written."""

import pathlib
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


def run_process(command, cwd):
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60)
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
