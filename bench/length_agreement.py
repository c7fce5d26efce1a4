"""How far tarnel's path lengths (default tolerance) lie from paper.js's, over the icon set.

Run after bench/run.sh has filled bench/.cache/:
    PYTHONPATH=bench/.cache/build:python python3 bench/length_agreement.py
Prints the median and the largest relative difference and the paths that differ most; exits 1
when any path differs by more than --limit (default 1e-3).
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys

import tarnel

BENCH = pathlib.Path(__file__).resolve().parent


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cache", default=str(BENCH / ".cache"))
    parser.add_argument("--limit", type=float, default=1e-3)
    parser.add_argument("--show", type=int, default=5, help="how many worst paths to list")
    options = parser.parse_args()

    listing = pathlib.Path(options.cache) / "mdi-paths.json"
    paths = json.loads(listing.read_text(encoding="utf-8"))
    out = subprocess.run(["node", str(BENCH / "peer_paper.js"), "--lengths", str(listing)],
                         check=True, capture_output=True, text=True).stdout
    theirs = json.loads(out)
    rows = []
    for d, other in zip(paths, theirs, strict=True):
        ours = tarnel.path_length(d, None)
        scale = max(abs(ours), abs(other))
        rows.append((abs(ours - other) / scale if scale else 0.0, ours, other, d))
    differences = [row[0] for row in rows]
    print(f"{len(rows)} paths: relative length difference to paper.js "
          f"median {statistics.median(differences):.3g}, largest {max(differences):.3g}")
    for difference, ours, other, d in sorted(rows, reverse=True)[:options.show]:
        print(f"  {difference:.3g}  tarnel {ours!r}  paper.js {other!r}  {d[:60]}")
    over = sum(difference > options.limit for difference in differences)
    if over:
        print(f"{over} paths differ by more than {options.limit:g}")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
