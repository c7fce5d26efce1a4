"""The README's Python examples print what the README says they print, and its pictures are
the ones tools/make_pictures.py draws today. (The command-line examples run in
test_cli_process.py.)"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import tarnel

ROOT = pathlib.Path(__file__).resolve().parent.parent
README = (ROOT / "README.md").read_text(encoding="utf-8")
DATA = ROOT / "tests" / "data" / "cli"


def child_env():
    # The child finds tarnel where this interpreter does (a build tree under test, or installed).
    return dict(os.environ, PYTHONPATH=os.pathsep.join(os.path.abspath(p) for p in sys.path if p))


def test_pictures_are_up_to_date(tmp_path):
    done = subprocess.run([sys.executable, str(ROOT / "tools" / "make_pictures.py"),
                           str(tmp_path)], env=child_env(), capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    for name in ("tracing.svg", "centerline.svg"):
        committed = (ROOT / "docs" / name).read_text(encoding="utf-8")
        assert (tmp_path / name).read_text(encoding="utf-8") == committed, \
            f"docs/{name} is stale: run python3 tools/make_pictures.py and commit the result"
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    assert "](docs/tracing.svg)" in readme and "](docs/centerline.svg)" in readme


def python_examples():
    """Each Python block of the README with the text block that follows it (what it prints)."""
    return re.findall(r"^```python\n(.*?)^```\n\n```text\n(.*?)^```\n", README,
                      re.MULTILINE | re.DOTALL)


def test_every_python_block_has_its_output():
    assert len(python_examples()) == README.count("```python\n") >= 6


@pytest.mark.parametrize("code,printed", python_examples())
def test_readme_python_examples(tmp_path, code, printed):
    # Run as a script in a copy of the files they read (a process pool needs a main module that
    # its workers can import again).
    for item in DATA.iterdir():
        if item.is_file():
            shutil.copy(item, tmp_path / item.name)
    (tmp_path / "example.py").write_text(code, encoding="utf-8")
    done = subprocess.run([sys.executable, "example.py"], cwd=tmp_path, env=child_env(),
                          capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == printed


def test_functions_at_a_glance_lists_every_name():
    table = README.split("## Functions at a glance", 1)[1].split("\n## ", 1)[0]
    missing = [name for name in tarnel.__all__[1:] if f"`{name}`" not in table]
    assert missing == []
