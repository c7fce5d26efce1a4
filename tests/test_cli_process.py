"""The installed `tarnel` console script and `python -m tarnel` as real processes: standard input
closed, files in a temporary folder; exit codes, both streams byte for byte, files written."""

import ctypes
import json
import os
import pathlib
import resource
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import time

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
    assert tarnel() == (0, (DATA / "usage" / "main.txt").read_text(encoding="utf-8") + "\n", "")
    assert tarnel("--version") == (0, "tarnel 0.4.0\n", "")
    assert tarnel("nope") == (2, "", "invalid choice: 'nope'\n")


def test_plugins(tarnel):
    code, out, err = tarnel("plugins", "--anything")
    lines = out.splitlines()
    assert (code, err, len(lines), out[-1]) == (0, "", 57, "\n")
    assert lines[0] == "removeDoctype\tplugin"


def test_path(tarnel, tmp_path):
    shutil.copy(DATA / "icon.svg", tmp_path / "icon.svg")
    assert tarnel("path", "--path", "M10 10h5v5z", "--op", "translate:2,-1") == \
        (0, "M12 9 L17 9 L17 14 Z\n", "")
    assert tarnel("p", "-i", "icon.svg", "-o", "out.svg", "--select", "0", "--op", "scale:2,2") \
        == (0, "", "")
    assert 'd="M4 4 L24 4 L24 24 Z"' in (tmp_path / "out.svg").read_text(encoding="utf-8")
    assert tarnel("p", "-i", "missing.svg", "-o", "never.svg") == \
        (1, "", "Could not read 'missing.svg': No such file or directory\n")
    assert not (tmp_path / "never.svg").exists()


def test_reports(tarnel, tmp_path):
    for name in ("icon.svg", "warn.svg"):
        shutil.copy(DATA / name, tmp_path / name)
    code, out, err = tarnel("info", "-i", "icon.svg", "--compact")
    assert (code, err, out.startswith('{"bytes":')) == (0, "", True)
    assert tarnel("v", "-i", "icon.svg") == (0, "valid\n", "")
    assert tarnel("validate", "-i", "warn.svg", "--strict", "-o", "report.txt") == (1, "", "")
    assert (tmp_path / "report.txt").read_text().startswith("invalid\nwarning: ")
    assert tarnel("measure", "--path", "M0 0H10V10", "--at", "12", "--compact") == (
        0, '{"bbox":{"cx":5.0,"cy":5.0,"height":10.0,"width":10.0,"x":0.0,"x2":10.0,"y":0.0,'
           '"y2":10.0},"length":20.0,"point":{"x":10.0,"y":2.0},"segments":2}\n', "")


README = (pathlib.Path(__file__).parent.parent / "README.md").read_text(encoding="utf-8")


def readme_examples():
    section = README.split("## The `tarnel` command", 1)[1].split("\n## ", 1)[0]
    return [line.strip() for line in section.splitlines() if line.startswith("    ")]


def test_readme_examples(tmp_path):
    examples = readme_examples()
    assert any(line.startswith("tarnel center ") for line in examples)
    for item in DATA.iterdir():
        if item.is_file():
            shutil.copy(item, tmp_path / item.name)
    # As a user types them: in a shell that finds the installed command on its path.
    folder = os.path.dirname(console_script())
    for line in examples:
        code, out, err = shell(f'PATH="{folder}:$PATH"; {line}', tmp_path)
        assert (code, err) == (0, ""), line
    # The centre line draws: a stroke with a colour and no fill.
    stroke = (tmp_path / "stroke.svg").read_text(encoding="utf-8")
    style = stroke.split('style="', 1)[1].split('"', 1)[0]
    assert "fill: none;" in style and "stroke: currentColor;" in style
    # The document read from standard input is the file's.
    assert (tmp_path / "icon.min.svg").read_text(encoding="utf-8") == \
        _tarnel.optimize_svg((DATA / "icon.svg").read_text(encoding="utf-8"),
                             '{"float_precision": 2}')


def test_readme_python_example(tmp_path):
    line = next(line for line in README.splitlines() if line.startswith("    python3 -m pip"))
    code = shlex.split(line.split(" && ", 1)[1])[2]
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=CHILD_ENV,
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (0, "M10 20 L30 20 L30 40 Z\n", "")


def test_undecodable_argument_and_closed_reader(tarnel, tmp_path):
    script = console_script()
    assert run_process([script, "path", "-i", b"\xff.svg"], tmp_path) == \
        (2, "", "invalid argument: not valid UTF-8\n")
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
        (1, "", "--mode must be longest or all\n")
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
        (1, "", "broken.png: PNG chunk length exceeds file size\n")
    assert tarnel("t2", "-i", "two.png", "--color-precision", "9") == \
        (1, "", "--color-precision must be between 1 and 8\n")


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
        (1, "", "Provide --set, --fit-content, --width, or --height\n")
    styled = (DATA / "styled.svg").read_text(encoding="utf-8")
    assert tarnel("convert", "-i", "styled.svg", "--to-plain") == \
        (0, _tarnel.to_plain_svg(styled, None), "")
    assert tarnel("x", "-i", "broken.svg", "-o", "out.svg") == \
        (1, "", "broken.svg: Could not parse SVG: mismatched tag at line 1 column 23\n")
    assert not (tmp_path / "out.svg").exists()


# Pipes, devices, closed streams, interrupts and file replacement: the command as a shell uses it.

def shell(script, cwd, **options):
    """Runs a bash script in which "$T" is the console script; returns (code, stdout, stderr)."""
    env = dict(CHILD_ENV, T=console_script())
    options.setdefault("stdin", subprocess.DEVNULL)
    done = subprocess.run(["bash", "-c", script], cwd=cwd, env=env, capture_output=True,
                          timeout=60, **options)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def test_output_to_pipes_devices_and_own_streams(tmp_path):
    # Standard output and error as pipes: written through, not resolved to a file name.
    assert shell('"$T" path --path "M0 0L1 1" -o /dev/stdout | cat', tmp_path) == \
        (0, "M0 0 L1 1\n", "")
    assert shell('"$T" path --path "M0 0L1 1" -o /dev/stderr', tmp_path) == \
        (0, "", "M0 0 L1 1\n")
    # Standard output as a file the shell opened: written where the stream stands, so what came
    # before and after stays, and the file the shell holds is the one that gets it.
    assert shell('{ echo head; "$T" p --path "M0 0" -o /dev/stdout; echo tail; } > log; cat log',
                 tmp_path) == (0, "head\nM0 0\ntail\n", "")
    assert shell('echo keep > log; "$T" p --path "M0 0" -o /dev/fd/3 3>>log; cat log',
                 tmp_path) == (0, "keep\nM0 0\n", "")
    assert shell('"$T" p --path "M0 0" -o /dev/full', tmp_path) == \
        (1, "", "Could not write '/dev/full': No space left on device\n")
    # A FIFO waits for its reader, as a shell redirection into it does.
    os.mkfifo(tmp_path / "fifo")
    writer = subprocess.Popen([console_script(), "p", "--path", "M0 0", "-o", "fifo"],
                              cwd=tmp_path, env=CHILD_ENV, stdin=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    with open(tmp_path / "fifo", "rb") as reader:
        assert reader.read() == b"M0 0\n"
    assert (writer.wait(timeout=60), writer.stderr.read()) == (0, b"")


@pytest.mark.parametrize("script, code, err", [
    # Standard output closed: the result is lost, so the command failed.
    ('"$T" path --path "M0 0L1 1" >&-', 1,
     "Could not write standard output: Bad file descriptor\n"),
    ('"$T" --version > /dev/full', 1,
     "Could not write standard output: No space left on device\n"),
    ('"$T" v -i bad.svg > /dev/full', 1,
     "Could not write standard output: No space left on device\n"),
    # With the result in a file, a closed standard output loses nothing.
    ('"$T" p --path "M0 0" -o out.txt >&-', 0, ""),
    # Nowhere to say it: the exit code alone tells.
    ('"$T" --version > /dev/full 2>&-', 1, ""),
    ('"$T" --version > /dev/full 2>/dev/full', 1, ""),
    ('"$T" nope 2>/dev/full', 2, ""),
    ('"$T" p --path "M0 0" -o /dev/full 2>&-', 1, ""),
])
def test_failed_writes_of_results_and_messages(tmp_path, script, code, err):
    (tmp_path / "bad.svg").write_text("<svg>", encoding="utf-8")
    assert shell(script, tmp_path) == (code, "", err)


def test_reader_gone_before_the_result(tmp_path):
    # The reader closes its end before anything is written: nothing said, but not success. The
    # read end is closed before the child starts, so the child cannot write first.
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        child = subprocess.Popen([console_script(), "plugins"], cwd=tmp_path, env=CHILD_ENV,
                                 stdin=subprocess.DEVNULL, stdout=write_end,
                                 stderr=subprocess.PIPE)
    finally:
        os.close(write_end)
    assert (child.wait(timeout=60), child.stderr.read()) == (1, b"")


def big_document(count):
    # Optimizing this takes seconds (about two for 80,000 groups with several passes).
    body = "".join(f'<g transform="translate(1 2)"><path fill="#ff0000" d="M{i % 997}.123456 '
                   f'{i % 991}.25 L{i * 7 % 1000}.125 {i * 13 % 1000}.75 L{i * 17 % 1000}.5 '
                   f'{i * 19 % 1000}.375 Z"/></g>\n' for i in range(count))
    return f'<svg xmlns="http://www.w3.org/2000/svg">\n{body}</svg>'.encode()


def child_of(parent):
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == parent:
                return int(entry.name)
    raise AssertionError(f"no child of {parent}")


def test_ctrl_c_during_a_long_run(tmp_path):
    (tmp_path / "out.svg").write_text("old", encoding="utf-8")
    os.mkfifo(tmp_path / "in.svg")
    env = dict(CHILD_ENV, T=console_script())
    shell_run = subprocess.Popen(
        ["bash", "-c", '"$T" opt -i in.svg -o out.svg --tarnel-multipass; echo "status $?"'],
        cwd=tmp_path, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE)
    # Opening the FIFO waits until the command opens it: it is running then.
    with open(tmp_path / "in.svg", "wb") as feed:
        command = child_of(shell_run.pid)
        feed.write(big_document(150000))
    time.sleep(0.2)
    os.kill(command, signal.SIGINT)
    started = time.monotonic()
    out, err = shell_run.communicate(timeout=60)
    # Ended at once by the signal, as the shell sees it: no traceback, no message, the old
    # output file as it was and no temporary file beside it.
    assert time.monotonic() - started < 1.5
    assert (out, err) == (b"status 130\n", b"")
    assert (tmp_path / "out.svg").read_text(encoding="utf-8") == "old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.svg", "out.svg"]


PNG = (DATA / "two.png").read_bytes()


@pytest.mark.parametrize("args, feed, fixture", [
    (["opt", "-i", "/dev/stdin"], "icon.svg", "icon.svg"),
    (["validate", "-i", "/dev/stdin", "--json", "--compact"], "icon.svg", "icon.svg"),
    (["info", "-i", "/dev/stdin", "--compact"], "icon.svg", "icon.svg"),
    (["measure", "-i", "/dev/stdin", "--compact"], "path.txt", "path.txt"),
    (["path", "-i", "/dev/stdin", "--op", "relative"], "icon.svg", "icon.svg"),
    (["trace", "-i", "/dev/stdin"], "two.png", "two.png"),
    (["trace2", "-i", "/dev/stdin"], "two.png", "two.png"),
    (["center", "-i", "/dev/stdin"], "outline.svg", "outline.svg"),
    (["sanitize", "-i", "/dev/stdin"], "script.svg", "script.svg"),
    (["convert", "-i", "/dev/stdin", "--all"], "styled.svg", "styled.svg"),
    (["viewbox", "-i", "/dev/stdin", "--set", "0 0 1 1"], "square.svg", "square.svg"),
])
def test_input_from_a_pipe_reads_as_the_file(tarnel, tmp_path, args, feed, fixture):
    shutil.copy(DATA / fixture, tmp_path / fixture)
    expected = tarnel(*[fixture if a == "/dev/stdin" else a for a in args])
    assert expected[0] == 0
    if args[0] in ("validate", "info"):  # the report names its source
        expected = (0, expected[1].replace(f'"{fixture}"', '"/dev/stdin"'), "")
    done = subprocess.run([console_script(), *args], cwd=tmp_path, env=CHILD_ENV,
                          input=(DATA / feed).read_bytes(), capture_output=True, timeout=60)
    assert (done.returncode, done.stdout.decode(), done.stderr.decode()) == expected


def test_input_from_fifos_and_devices(tarnel, tmp_path):
    shutil.copy(DATA / "icon.svg", tmp_path / "icon.svg")
    expected = tarnel("opt", "-i", "icon.svg")
    assert expected[0] == 0
    # Process substitution names a pipe as /dev/fd/N.
    assert shell('"$T" opt -i <(cat icon.svg)', tmp_path) == expected
    # A FIFO waits for its writer.
    os.mkfifo(tmp_path / "fifo")
    reader = subprocess.Popen([console_script(), "opt", "-i", "fifo"], cwd=tmp_path,
                              env=CHILD_ENV, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    time.sleep(0.2)
    (tmp_path / "fifo").write_bytes((DATA / "icon.svg").read_bytes())
    out, err = reader.communicate(timeout=60)
    assert (reader.returncode, out.decode(), err.decode()) == expected
    # An endless source stops at the bound; a directory is still the system's refusal.
    assert tarnel("opt", "-i", "/dev/zero") == \
        (1, "", "Could not read '/dev/zero': Input from a pipe or device exceeds 256 MiB\n")
    assert tarnel("measure", "-i", "/dev/null") == \
        (1, "", "/dev/null: No SVG path tokens found\n")
    assert tarnel("opt", "-i", ".") == (1, "", "Could not read '.': Is a directory\n")


@pytest.mark.parametrize("option", ["--decimals", "--tarnel-precision", "--precision",
                                    "--path-precision"])
def test_decimals_above_the_formatter_limit_name_the_option(tarnel, option):
    command = {"--decimals": "measure", "--tarnel-precision": "opt", "--precision": "convert",
               "--path-precision": "trace2"}[option]
    assert tarnel(command, option, "65536", "-i", "x.svg") == \
        (1, "", f"{option} must be at most 65535\n")


def capability_dropper():
    """For a test running as root: a preexec function that takes from the child the capabilities
    that let root pass over file permissions and ownership, so that folders and files bind it as
    they bind any other user. (A plain user such as nobody cannot reach an interpreter installed
    under /root.) None when the test does not run as root."""
    if os.geteuid() != 0:
        return None
    status = pathlib.Path("/proc/self/status").read_text()
    effective = int(status.split("CapEff:")[1].split()[0], 16)
    if not effective & (1 << 8):  # CAP_SETPCAP, needed to drop from the bounding set
        pytest.skip("running as root without CAP_SETPCAP: cannot run a child bound by permissions")
    libc = ctypes.CDLL(None, use_errno=True)

    def drop():
        # PR_CAPBSET_DROP of CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER; an
        # executed program's capabilities as root are the bounding set.
        for capability in (0, 1, 2, 3):
            if libc.prctl(24, capability, 0, 0, 0) != 0:
                raise OSError(ctypes.get_errno(), "prctl")

    return drop


def test_output_files_replaced_or_written_in_place(tmp_path):
    drop = capability_dropper()
    root = os.geteuid() == 0
    folder = tmp_path / "out"
    folder.mkdir()

    def write(target):
        done = subprocess.run([console_script(), "p", "--path", "M0 0", "-o", target],
                              cwd=folder, env=CHILD_ENV, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60, preexec_fn=drop)
        assert (done.returncode, done.stdout, done.stderr) == (0, b"", b""), target
        return (folder / target).read_bytes()

    def old_file(name, mode=0o644):
        path = folder / name
        path.write_text("old")
        path.chmod(mode)
        return path.stat()

    # An ordinary file is replaced by a new one (never seen half-written), its mode kept.
    before = old_file("plain.svg", 0o640)
    assert write("plain.svg") == b"M0 0\n"
    after = (folder / "plain.svg").stat()
    assert after.st_ino != before.st_ino and stat.S_IMODE(after.st_mode) == 0o640
    # A file with another hard link is written in place: both names show the new content.
    before = old_file("linked.svg")
    os.link(folder / "linked.svg", folder / "other-name.svg")
    assert write("linked.svg") == (folder / "other-name.svg").read_bytes() == b"M0 0\n"
    assert (folder / "linked.svg").stat().st_ino == before.st_ino
    # A dangling link gets the file it names; the link stays.
    os.symlink("made.svg", folder / "dangling.svg")
    assert write("dangling.svg") == (folder / "made.svg").read_bytes() == b"M0 0\n"
    assert (folder / "dangling.svg").is_symlink()
    if root:
        # A file of another owner (in a sticky folder that owner holds) and a file whose group
        # the user cannot give a new file: written in place, owner and group kept.
        sticky = folder / "sticky"
        sticky.mkdir()
        os.chown(sticky, 65534, 65534)
        sticky.chmod(0o1777)
        before = old_file("sticky/theirs.svg", 0o666)
        os.chown(folder / "sticky/theirs.svg", 65534, 65534)
        assert write("sticky/theirs.svg") == b"M0 0\n"
        after = (folder / "sticky/theirs.svg").stat()
        assert (after.st_ino, after.st_uid) == (before.st_ino, 65534)
        before = old_file("group.svg", 0o664)
        os.chown(folder / "group.svg", 0, 65534)
        assert write("group.svg") == b"M0 0\n"
        after = (folder / "group.svg").stat()
        assert (after.st_ino, after.st_gid) == (before.st_ino, 65534)
    # A folder the user cannot write to: no temporary file can be made there, so the writable
    # file is written in place. Last, since it locks the folder.
    before = old_file("locked.svg")
    folder.chmod(0o555)
    try:
        assert write("locked.svg") == b"M0 0\n"
        assert (folder / "locked.svg").stat().st_ino == before.st_ino
    finally:
        folder.chmod(0o755)
    assert not [p.name for p in folder.rglob(".tarnel-*")]


# The command line as Unix users expect it: standard streams as "-", "--option=value" and "--",
# one value per option, contradictions refused, line feeds after every line, files in the
# encoding they declare. Each row runs the installed command in a shell.

ICON = (DATA / "icon.svg").read_text(encoding="utf-8")
SVG_NS = 'xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"'
LICENCE = (f'<svg {SVG_NS}><!--! Icons 1.0 by someone, licence: CC BY 4.0 -->'
           '<!-- drawn in an editor --><path d="M0 0h4v4z"/></svg>')
ENCODED = {
    "latin1.svg": f'<?xml version="1.0" encoding="ISO-8859-1"?><svg {SVG_NS}><title>caf\xe9'
                  '</title><path d="M0 0h4v4z"/></svg>'.encode("latin-1"),
    "ascii.svg": f"<?xml version='1.0' encoding='US-ASCII'?><svg {SVG_NS}/>".encode("ascii"),
    "utf16.svg": f'<svg {SVG_NS}><title>caf\xe9</title></svg>'.encode("utf-16"),
    "sjis.svg": f'<?xml version="1.0" encoding="Shift_JIS"?><svg {SVG_NS}/>'.encode("ascii"),
}
CRLF_SETTINGS = '{"pretty": true, "eol": "crlf", "final_newline": true}'
UNSUPPORTED = ("Could not read 'sjis.svg': unsupported encoding 'Shift_JIS' (UTF-8, UTF-16, "
               "ISO-8859-1 and US-ASCII are read)")


@pytest.mark.parametrize("script, code, out, err", [
    # 1. "-i -" reads standard input, "-o -" writes standard output
    ('"$T" opt -i - -o - < icon.svg; ls -- -', 2, _tarnel.optimize_svg(ICON, None),
     "ls: cannot access '-': No such file or directory\n"),
    ('cat two.png | "$T" trace -i -', 0, _tarnel.trace_png(str(DATA / "two.png"), None), ""),
    ('"$T" v -i - --json --compact < icon.svg', 0, _tarnel.validate_svg_json(ICON, False) + "\n",
     ""),
    ('"$T" p --input=- --op translate:1,1 < path.txt', 0, "M1 1 L11 1 L11 11 Z\n", ""),
    ('"$T" opt -i - <&-', 1, "", "Could not read standard input: none was given\n"),
    # 2. --option=value for every option with a value; -- ends the options
    ('"$T" p --path=M0.125,0 --decimals=1', 0, "M0.1 0\n", ""),
    ('"$T" p --path "M0 0" --tarnel \'--tarnel-plugin=removeAttrs:{"attrs":"x"}\' --', 0,
     "M0 0\n", ""),
    ('"$T" p --path "M0 0" --minify=yes', 1, "", "--minify does not take a value\n"),
    ('"$T" p -- --path "M0 0"', 1, "", "unexpected argument --path\n"),
    # 3. one value per option
    ('"$T" opt -i icon.svg -i path.txt', 1, "", "--input can be given only once\n"),
    ('"$T" t -i two.png --palette "#ff0000" --palette=#0000ff', 1, "",
     "--palette can be given only once\n"),
    # 4. options that contradict each other
    ('"$T" center --path "M0 0" -i outline.svg', 1, "", "Use either --path or --input, not both\n"),
    ('"$T" measure --path "M0 0" -i path.txt', 1, "", "Use either --path or --input, not both\n"),
    ('"$T" viewbox -i icon.svg --set "0 0 1 1" --fit-content', 1, "",
     "Use either --set or --fit-content, not both\n"),
    ('"$T" validate -i icon.svg --compact', 1, "", "--compact requires --json\n"),
    # 5. no option accepted and then ignored
    ('"$T" opt -i icon.svg --tarnel-config missing.js', 1, "",
     "--tarnel-config is not supported: give the settings as --tarnel- options\n"),
    ('"$T" opt -i icon.svg --tarnel-eol cr', 1, "", "--tarnel-eol must be lf or crlf\n"),
    ('"$T" opt -i icon.svg --tarnel-disable frob', 1, "", "Unknown TARNEL plugin: frob\n"),
    # 6. a line feed after every line for people and line tools; documents as written
    ('"$T" plugins | { n=0; while read name kind; do n=$((n+1)); done; echo $n; }', 0, "57\n",
     ""),
    ('"$T" --help | tail -n 1', 0, "Use `tarnel <command> --help` for command-specific options.\n",
     ""),
    ('"$T" p --path "M0 0" | wc -l; "$T" info -i icon.svg --compact | wc -l', 0, "1\n1\n", ""),
    ('"$T" v -i icon.svg; "$T" m --path "M0 0" --compact', 0,
     'valid\n{"bbox":null,"length":-0.0,"segments":0}\n', ""),
    ('"$T" opt -i icon.svg | tail -c 8', 0, "/></svg>", ""),
    ('"$T" opt -i missing.svg', 1, "", "Could not read 'missing.svg': No such file or directory\n"),
    ('"$T" opt -i icon.svg -o no/such/out.svg', 1, "",
     "Could not write 'no/such/out.svg': No such file or directory\n"),
    # 7. a negative count says so
    ('"$T" m --path "M0 0" --decimals -1', 1, "", "--decimals must not be negative\n"),
    # 9. the final newline uses the line end of the others
    ('"$T" opt -i icon.svg --tarnel-pretty --tarnel-eol crlf --tarnel-final-newline', 0,
     _tarnel.optimize_svg(ICON, CRLF_SETTINGS), ""),
    # 11. licence comments stay; other comments go
    ('"$T" opt -i licence.svg', 0,
     f'<svg {SVG_NS}><!--! Icons 1.0 by someone, licence: CC BY 4.0 --><path d="M0 0H4V4Z"/>'
     '</svg>', ""),
    # 12. files in the encodings the XML reader knows; others refused by name
    ('"$T" v -i latin1.svg; "$T" v -i ascii.svg; "$T" v -i utf16.svg', 0, "valid\n" * 3, ""),
    ('"$T" opt -i latin1.svg --tarnel-preset none', 0,
     f'<svg {SVG_NS}><title>caf\xe9</title>'
     '<path d="M0 0h4v4z"/></svg>', ""),
    ('"$T" v -i sjis.svg', 1, f"invalid\nerror: {UNSUPPORTED}\n", ""),
    ('"$T" opt -i sjis.svg', 1, "", UNSUPPORTED + "\n"),
])
def test_command_line_as_unix_users_expect_it(tmp_path, script, code, out, err):
    for name in ("icon.svg", "two.png", "path.txt", "outline.svg"):
        shutil.copy(DATA / name, tmp_path / name)
    (tmp_path / "licence.svg").write_text(LICENCE, encoding="utf-8")
    for name, data in ENCODED.items():
        (tmp_path / name).write_bytes(data)
    assert shell(script, tmp_path) == (code, out, err)


def test_crlf_document_ends_with_crlf():
    text = _tarnel.optimize_svg(ICON, CRLF_SETTINGS)
    assert text.endswith("</svg>\r\n") and text.count("\n") == text.count("\r\n")


def limited_file_size():
    # In the child: files may not grow past 4 KiB, and writing past it is an error (EFBIG), not
    # the end of the process. Stands in for a full disk, which a test cannot make without root.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))


@pytest.mark.parametrize("linked", [True, False])
def test_output_too_large_for_the_disk_leaves_the_old_file(tmp_path, linked):
    # A file with another hard link is written in place; a plain one is replaced. Either way a
    # result the disk cannot hold fails before the old content is touched.
    old = b"<svg/>\n" * 200
    (tmp_path / "out.svg").write_bytes(old)
    if linked:
        os.link(tmp_path / "out.svg", tmp_path / "other.svg")
    done = subprocess.run([console_script(), "p", "--path", "M0 0" + " L1 1" * 2000, "-o",
                           "out.svg"], cwd=tmp_path, env=CHILD_ENV, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60, preexec_fn=limited_file_size)
    assert (done.returncode, done.stdout, done.stderr) == \
        (1, b"", b"Could not write 'out.svg': File too large\n")
    assert (tmp_path / "out.svg").read_bytes() == old
    assert sorted(p.name for p in tmp_path.iterdir()) == \
        (["other.svg", "out.svg"] if linked else ["out.svg"])
