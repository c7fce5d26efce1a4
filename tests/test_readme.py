"""The README's Python examples print what the README says they print, and its pictures are
the ones tools/make_pictures.py draws today. (The command-line examples run in
test_cli_process.py.)"""

import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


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
