"""The command line through cli_run: dispatch, help and version words, exit codes, and the
option, value and file rules every command shares."""

import pathlib

import pytest

import _tarnel

DATA = pathlib.Path(__file__).parent / "data" / "cli"
VERSION = "tarnel 0.4.0"

# (command, alias) in table order.
COMMANDS = [
    ("path", "p"), ("opt", "o"), ("trace", "t"), ("trace2", "t2"), ("center", "c"),
    ("info", "i"), ("validate", "v"), ("measure", "m"), ("sanitize", "s"), ("viewbox", "b"),
    ("convert", "x"), ("plugins", "l"),
]


def usage(name):
    return (DATA / "usage" / f"{name}.txt").read_text(encoding="utf-8")


def check(args, code, out, err):
    assert _tarnel.cli_run(args) == (code, out, err)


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


def test_texts_end_without_line_feed():
    for args in ([], ["-v"], ["path", "-h"], ["nope"]):
        code, out, err = _tarnel.cli_run(args)
        assert not out.endswith("\n") and not err.endswith("\n")
    assert len(_tarnel.cli_run(["-V"])[1]) == 12


def test_python_function_arguments():
    assert _tarnel.cli_run.__text_signature__ == "(args)"
    assert _tarnel.cli_run(args=("-v",)) == (0, VERSION, "")
    with pytest.raises(TypeError) as info:
        _tarnel.cli_run("-v")
    assert info.value.__notes__ == ["while processing 'args'"]
    with pytest.raises(TypeError):
        _tarnel.cli_run(["path", 1])
    with pytest.raises(TypeError):
        _tarnel.cli_run()
