"""How far tarnel's document lengths (svg_metrics_json) lie from paper.js's, over real SVG files.

Run after bench/run.sh has filled bench/.cache/ (flag-icons, @twemoji/svg, jsdom, paper):
    PYTHONPATH=bench/.cache/build:python python3 bench/svg_length_agreement.py
Measures every file of the corpus with svg_metrics_json (default tolerance, or --error) and with
paper.js (bench/peer_paper_svg.js), prints the share of files within --limit (default 1e-3), the
median and the largest difference and the files that differ most; exits 1 when fewer than
--share (default 99%) of the files agree. With --seconds N it also times one pass over the corpus
(best of passes lasting N seconds, at least 3): svg_metrics_json on each file path, reading and
parsing included, against paper.js importing the already parsed documents and summing lengths.
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import tarnel

BENCH = pathlib.Path(__file__).resolve().parent
CORPUS = ["flag-icons/flags/4x3", "flag-icons/flags/1x1", "@twemoji/svg"]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cache", default=str(BENCH / ".cache"))
    parser.add_argument("--limit", type=float, default=1e-3)
    parser.add_argument("--share", type=float, default=0.99)
    parser.add_argument("--error", type=float, default=None,
                        help="curve tolerance of svg_metrics_json (default: its own, 0.01)")
    parser.add_argument("--seconds", type=float, default=0,
                        help="also time both sides for at least this long")
    parser.add_argument("--show", type=int, default=5, help="how many worst files to list")
    options = parser.parse_args()

    modules = pathlib.Path(options.cache) / "node_modules"
    files = sorted(str(p) for folder in CORPUS for p in (modules / folder).glob("*.svg"))
    with tempfile.NamedTemporaryFile("w", suffix=".json") as listing:
        json.dump(files, listing)
        listing.flush()
        out = subprocess.run(["node", str(BENCH / "peer_paper_svg.js"), "--lengths",
                              listing.name], check=True, capture_output=True, text=True).stdout
    theirs = json.loads(out)
    rows = []
    for file, other in zip(files, theirs, strict=True):
        report = json.loads(tarnel.svg_metrics_json(file, None, options.error))
        ours = report.get("length")
        if ours is None or other is None:
            rows.append((float("inf"), ours, other, file))
            continue
        scale = max(abs(ours), abs(other))
        rows.append((abs(ours - other) / scale if scale else 0.0, ours, other, file))
    differences = [row[0] for row in rows]
    within = sum(difference <= options.limit for difference in differences) / len(rows)
    print(f"{len(rows)} files: {within:.2%} within {options.limit:g} relative of paper.js; "
          f"median difference {statistics.median(differences):.3g}, "
          f"largest {max(differences):.3g}")
    for difference, ours, other, file in sorted(rows, reverse=True)[:options.show]:
        print(f"  {difference:.3g}  tarnel {ours!r}  paper.js {other!r}  {file}")
    if options.seconds:
        report_speed(files, listing_of(files), options)
    return 0 if within >= options.share else 1


def listing_of(files):
    listing = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False)
    json.dump(files, listing)
    listing.close()
    return listing.name


def report_speed(files, listing, options):
    best, spent, passes = float("inf"), 0.0, 0
    while passes < 3 or spent < options.seconds:
        start = time.perf_counter()
        for file in files:
            tarnel.svg_metrics_json(file, None, options.error)
        elapsed = time.perf_counter() - start
        best, spent, passes = min(best, elapsed), spent + elapsed, passes + 1
    out = subprocess.run(["node", str(BENCH / "peer_paper_svg.js"), "--time", listing,
                          str(options.seconds)], check=True, capture_output=True, text=True)
    pathlib.Path(listing).unlink()
    theirs = json.loads(out.stdout)
    print(f"one pass over {len(files)} files: tarnel {best:.3f} s; paper.js "
          f"{theirs['seconds']:.3f} s over the {theirs['files']} it imports; "
          f"tarnel {theirs['seconds'] / best:.1f}x faster")


if __name__ == "__main__":
    sys.exit(main())
