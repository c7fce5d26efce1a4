"""Time of sanitize_svg over every SVG file of some folders, for two builds of the module in
the same run, as a ratio.

    python3 bench/sanitize_speed.py OLD_BUILD_DIR NEW_BUILD_DIR [--rounds N] [FOLDER ...]

Each folder holds a built `_tarnel*.so`. The default folder is Debian's Open Clip Art
(/usr/share/openclipart/svg, package openclipart-svg). Each build runs in a process of its own,
the two in turn for N rounds (default 5), sanitizing every file with the default options and
with every strict option; the fastest round of each counts. Files the reader refuses are left
out on both sides.
"""

import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

CHILD = r"""
import json, pathlib, sys, time
sys.path[:0] = [sys.argv[1], sys.argv[2]]
import _tarnel as t
files = sorted(p for folder in sys.argv[3:] for p in pathlib.Path(folder).rglob("*.svg"))
texts = [p.read_text(encoding="utf-8", errors="replace") for p in files]
def run(**options):
    for text in texts:
        try:
            t.sanitize_svg(text, **options)
        except ValueError:
            pass
strict = dict(remove_external_refs=True, allow_data_images=False, remove_styles=True,
              remove_raster_images=True)
start = time.perf_counter()
run()
middle = time.perf_counter()
run(**strict)
end = time.perf_counter()
print(json.dumps({"files": len(texts), "default": middle - start, "strict": end - middle}))
"""


def measure(build, folders):
    out = subprocess.run([sys.executable, "-c", CHILD, os.path.abspath(build),
                          os.path.join(ROOT, "python"), *folders],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("folders", nargs="*", default=["/usr/share/openclipart/svg"])
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    best = {}
    for _ in range(args.rounds):
        for side in ("old", "new"):
            result = measure(getattr(args, side), args.folders)
            for key in ("default", "strict"):
                best[side, key] = min(best.get((side, key), float("inf")), result[key])
            files = result["files"]
    print(f"{files} files, fastest of {args.rounds} rounds")
    for key in ("default", "strict"):
        old, new = best["old", key], best["new", key]
        print(f"sanitize_svg {key}: old {old:.3f} s, new {new:.3f} s, new/old {new / old:.3f}")


if __name__ == "__main__":
    main()
