"""Runs optimizer plugins one at a time over every SVG file of some folders and reports errors
and time per plugin.

    PYTHONPATH=<build>:python python3 bench/plugin_corpus.py DIR... [--plugins a,b,...]

A file the reader refuses with the preset "none" alone is counted once as unreadable and left
out; any other failure of a plugin is an error. Without --plugins every registered plugin runs.
"""

import argparse
import json
import pathlib
import sys
import time

import _tarnel


def options(name):
    return json.dumps({"preset": "none", "plugins": [{"name": name, "params": {}}]})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folders", nargs="+", type=pathlib.Path)
    parser.add_argument("--plugins", default="")
    args = parser.parse_args()
    names = args.plugins.split(",") if args.plugins else json.loads(_tarnel.builtin_plugins_json())

    files = sorted(p for folder in args.folders for p in folder.rglob("*.svg") if p.is_file())
    texts = []
    unreadable = 0
    for path in files:
        try:
            text = path.read_text(encoding="utf-8")
            _tarnel.optimize_svg(text, '{"preset": "none"}')
        except (UnicodeDecodeError, ValueError):
            unreadable += 1
            continue
        texts.append((path, text))
    size = sum(len(t.encode()) for _, t in texts)
    print(f"{len(texts)} files ({size / 1e6:.1f} MB) read, {unreadable} left out as unreadable")
    start = time.perf_counter()
    for _, text in texts:
        _tarnel.optimize_svg(text, '{"preset": "none"}')
    print(f"{'(reading and writing only)':32} {time.perf_counter() - start:8.2f} s")

    errors = 0
    total = 0.0
    for name in names:
        start = time.perf_counter()
        for path, text in texts:
            try:
                _tarnel.optimize_svg(text, options(name))
            except Exception as error:  # noqa: BLE001 - every failure is reported
                errors += 1
                print(f"{name}: {path}: {type(error).__name__}: {error}", file=sys.stderr)
        elapsed = time.perf_counter() - start
        total += elapsed
        print(f"{name:32} {elapsed:8.2f} s")
    print(f"all plugins: {total:.1f} s, {errors} errors")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
