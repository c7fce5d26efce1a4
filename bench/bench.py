"""Throughput of tarnel against peer libraries, over every path of an icon set.

Each row of CASES names one piece of work: the tarnel call on one path-data string and the peer
scripts that do the same work under node. To add a case, add a row here and an entry of the same
case name to the peer script's CASES table (a new peer library also goes into NPM_PACKAGES in
run.sh). Run it through `bash bench/run.sh`, which builds the module and fills bench/.cache/.
"""

import argparse
import json
import pathlib
import re
import subprocess
import sys
import time
from dataclasses import dataclass, field
from typing import Callable

import tarnel

BENCH = pathlib.Path(__file__).resolve().parent


@dataclass
class Peer:
    label: str    # shown in the table
    script: str   # node script in bench/
    case: str     # key of its CASES table


@dataclass
class Case:
    name: str
    run: Callable[[str], object]   # called once per path-data string
    peers: list[Peer] = field(default_factory=list)


SVGPATH = "peer_svgpath.js"
PAPER = "peer_paper.js"
PATH_PROPERTIES = "peer_path_properties.js"

CASES = [
    Case("path_to_absolute", tarnel.path_to_absolute,
         [Peer("svgpath", SVGPATH, "path_to_absolute")]),
    Case("path_to_relative", tarnel.path_to_relative,
         [Peer("svgpath", SVGPATH, "path_to_relative")]),
    Case("transform_path", lambda d: tarnel.transform_path(d, [0.8, 0.6, -0.6, 0.8, 12.5, -3.25]),
         [Peer("svgpath", SVGPATH, "transform_path")]),
    Case("path_to_cubics", tarnel.path_to_cubics,
         [Peer("svgpath", SVGPATH, "path_to_cubics")]),
    Case("path_length", lambda d: tarnel.path_length(d, None),
         [Peer("path-prop", PATH_PROPERTIES, "path_length"),
          Peer("paper.js", PAPER, "path_length")]),
    Case("path_bbox_json", lambda d: tarnel.path_bbox_json(d, None),
         [Peer("paper.js", PAPER, "path_bbox_json")]),
]

PATH_D = re.compile(r'<path\b[^>]*?\sd="([^"]*)"')


def load_paths(cache: pathlib.Path) -> list[str]:
    """Every d attribute of the icon set's SVG files, in file-name order; kept as JSON in cache."""
    listing = cache / "mdi-paths.json"
    if not listing.exists():
        icons = sorted((cache / "node_modules" / "@mdi" / "svg" / "svg").glob("*.svg"))
        paths = [d for icon in icons for d in PATH_D.findall(icon.read_text(encoding="utf-8"))]
        listing.write_text(json.dumps(paths), encoding="utf-8")
    return json.loads(listing.read_text(encoding="utf-8"))


def measure(run: Callable[[str], object], paths: list[str], seconds: float,
            clock: Callable[[], float] = time.perf_counter) -> float:
    """Best time of one pass over all paths; passes go on until `seconds` (at least 3)."""
    for d in paths:
        run(d)
    best, total, passes = float("inf"), 0.0, 0
    while passes < 3 or total < seconds:
        start = clock()
        for d in paths:
            run(d)
        elapsed = clock() - start
        best, total, passes = min(best, elapsed), total + elapsed, passes + 1
    return best


def run_peers(cases: list[Case], listing: pathlib.Path, seconds: float) -> dict:
    """Runs each peer script once for all its cases; (script, case) -> best pass in seconds."""
    by_script: dict[str, list[str]] = {}
    for case in cases:
        for peer in case.peers:
            by_script.setdefault(peer.script, []).append(peer.case)
    results = {}
    for script, names in by_script.items():
        out = subprocess.run(["node", str(BENCH / script), str(listing), str(seconds), *names],
                             check=True, capture_output=True, text=True).stdout
        for name, result in json.loads(out).items():
            results[(script, name)] = result["seconds"]
    return results


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cases", nargs="*", help="case names (default: all)")
    parser.add_argument("--cache", default=str(BENCH / ".cache"))
    parser.add_argument("--seconds", type=float, default=1.0, help="time per measurement")
    options = parser.parse_args()

    cases = [case for case in CASES if not options.cases or case.name in options.cases]
    unknown = set(options.cases) - {case.name for case in CASES}
    if unknown:
        parser.error(f"unknown cases: {', '.join(sorted(unknown))}")
    cache = pathlib.Path(options.cache)
    paths = load_paths(cache)
    megabytes = sum(len(d.encode()) for d in paths) / 1e6
    print(f"{len(paths)} paths, {megabytes:.2f} MB of path data")

    peer_times = run_peers(cases, cache / "mdi-paths.json", options.seconds)
    print(f"{'case':<20} {'implementation':<16} {'paths/s':>12} {'MB/s':>9} {'tarnel speed-up':>16}")
    for case in cases:
        ours = measure(case.run, paths, options.seconds)
        rows = [("tarnel", ours, "")]
        for peer in case.peers:
            theirs = peer_times[(peer.script, peer.case)]
            rows.append((peer.label + " (node)", theirs, f"{theirs / ours:.1f}x"))
        for label, seconds, ratio in rows:
            print(f"{case.name:<20} {label:<16} {len(paths) / seconds:>12,.0f} "
                  f"{megabytes / seconds:>9.1f} {ratio:>16}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
