"""Checks that `tarnel opt` writes byte for byte what `tarnel.optimize_svg` returns with the same
settings, over every SVG file of the benchmark icon set (or the folder given).

Run from the repository root after `bash bench/run.sh` has filled bench/.cache:

    PYTHONPATH=bench/.cache/build:python python3 bench/cli_opt_agreement.py

Each file goes through the command line twice per settings row: `cli_run` in this process with
`-o` (the file then holds the text and one final line feed unless it already ended with one) and
without (standard output); `--processes N` also runs the installed `tarnel` console script as a
real process on the first N files. Exits 1 on the first difference.
"""

import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

import tarnel

ICONS = pathlib.Path("bench/.cache/node_modules/@mdi/svg/svg")

# (command-line options, the same settings as optimize_svg's option JSON)
SETTINGS = [
    ([], None),
    (["--tarnel-precision", "3", "--tarnel-multipass"], {"float_precision": 3, "multipass": True}),
    (["--tarnel-pretty", "--tarnel-indent", "4", "--tarnel-final-newline", "--tarnel-eol", "crlf"],
     {"pretty": True, "indent": 4, "final_newline": True, "eol": "crlf"}),
    (["--tarnel-preset", "none", "--tarnel-plugin", "removeComments",
      "--tarnel-plugin", "convertPathData:{\"floatPrecision\":2}", "--tarnel-datauri", "base64"],
     {"preset": "none", "plugins": [{"name": "removeComments", "params": {}},
                                    {"name": "convertPathData", "params": {"floatPrecision": 2}}],
      "datauri": "base64"}),
    (["--tarnel-disable", "cleanupIds", "--tarnel-disable", "removeViewBox"],
     {"disabled": ["cleanupIds", "removeViewBox"]}),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", nargs="?", type=pathlib.Path, default=ICONS)
    parser.add_argument("--processes", type=int, default=0)
    args = parser.parse_args()
    files = sorted(args.folder.glob("*.svg"))
    if not files:
        sys.exit(f"no SVG files in {args.folder}")
    script = shutil.which("tarnel")
    with tempfile.TemporaryDirectory() as scratch:
        out = pathlib.Path(scratch) / "out.svg"
        for options, settings in SETTINGS:
            option_json = None if settings is None else json.dumps(settings)
            for k, path in enumerate(files):
                expected = tarnel.optimize_svg(path.read_text(encoding="utf-8"), option_json)
                code, stdout, stderr = tarnel.cli_run(["opt", "-i", str(path), *options])
                written = expected if expected.endswith("\n") else expected + "\n"
                if (code, stdout, stderr) != (0, expected, ""):
                    sys.exit(f"differs on standard output: {path} {options}")
                if tarnel.cli_run(["o", "-i", str(path), "-o", str(out), *options]) != (0, "", ""):
                    sys.exit(f"failed with -o: {path} {options}")
                if out.read_bytes().decode("utf-8") != written:
                    sys.exit(f"differs in the written file: {path} {options}")
                if k < args.processes:
                    done = subprocess.run([script, "opt", "-i", str(path), *options],
                                          stdin=subprocess.DEVNULL, capture_output=True)
                    if (done.returncode, done.stdout, done.stderr) != (0, expected.encode(), b""):
                        sys.exit(f"console script differs: {path} {options}")
            print(f"{len(files)} files identical with {options or 'the defaults'}")


if __name__ == "__main__":
    main()
