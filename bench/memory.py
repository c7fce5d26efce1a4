"""Peak memory of the path functions per byte of input, on 10 MB path texts.

Each measurement runs in a fresh interpreter: it builds the input, notes the resident set size,
makes one call and reports how far the peak resident set size rose above that mark, divided by
the input's size in bytes. The result object is included (a path text returned to Python costs
its size). Where svgpath is installed in bench/.cache (bash bench/run.sh installs it), the same
inputs go through svgpath under node for path_to_absolute and path_to_relative, measured the
same way. Run it through `bash bench/memory.sh`, which builds the module first.
"""

import argparse
import json
import pathlib
import resource
import subprocess
import sys

BENCH = pathlib.Path(__file__).resolve().parent
SIZE = 10_000_000

# Input name -> (text of one repetition, prefix). Each input is the prefix followed by as many
# repetitions as fill SIZE bytes.
INPUTS = {
    "Z": ("Z", ""),
    "L1 1": (" L1 1", "M0 0"),
    "arcs": (" A5 4 30 0 1 10 10", "M0 0"),
    "curves": (" C1.5 2.5 3.5 -4.5 5 6 S7 8 9 10 Q1 2 3 4", "M0 0"),
}

MATRIX = [0.8, 0.6, -0.6, 0.8, 12.5, -3.25]

# Function name -> call on one path text (module imported as t).
CALLS = {
    "path_to_absolute": "t.path_to_absolute(d)",
    "path_to_relative": "t.path_to_relative(d)",
    "parse_path_json": "t.parse_path_json(d)",
    "PathData.parse": "t.PathData.parse(d)",
    "command_items_json": "t.PathData.parse(d).command_items_json()",
    "transform_path": f"t.transform_path(d, {MATRIX!r})",
    "path_to_cubics": "t.path_to_cubics(d)",
    "path_length": "t.path_length(d, None)",
    "path_bbox_json": "t.path_bbox_json(d, None)",
    "path_metrics_json": "t.path_metrics_json(d, None, None)",
    "point_at_length_json": "t.point_at_length_json(d, 1e300, None)",
}

PEER_CASES = {"path_to_absolute": "abs", "path_to_relative": "rel"}


def make_input(name: str) -> str:
    unit, prefix = INPUTS[name]
    return prefix + unit * ((SIZE - len(prefix)) // len(unit))


def rss_bytes() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()


def measure_one(call: str, input_name: str) -> None:
    """Child process: one call, prints peak growth per input byte."""
    import tarnel as t  # noqa: F401  (used by the call text)
    d = make_input(input_name)
    before = rss_bytes()
    try:
        result = eval(call)  # noqa: S307  (a fixed table of calls)
    except ValueError:  # point_at_length_json of a path that draws nothing
        result = None
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    del result
    print(max(peak - before, 0) / len(d.encode()))


def child(args: list[str]) -> float | None:
    done = subprocess.run([sys.executable, __file__, *args], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    return float(done.stdout.strip())


def peer(case: str, input_name: str, cache: pathlib.Path) -> float | None:
    script = BENCH / "peer_memory.js"
    unit, prefix = INPUTS[input_name]
    done = subprocess.run(["node", str(script), case, json.dumps([prefix, unit, SIZE])],
                          capture_output=True, text=True)
    return float(done.stdout.split()[0]) if done.returncode == 0 else None


def main() -> int:
    if len(sys.argv) == 4 and sys.argv[1] == "--one":
        measure_one(CALLS[sys.argv[2]], sys.argv[3])
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("calls", nargs="*", help="function names (default: all)")
    parser.add_argument("--cache", default=str(BENCH / ".cache"))
    options = parser.parse_args()
    cache = pathlib.Path(options.cache)
    with_peer = (cache / "node_modules" / "svgpath").is_dir()
    names = options.calls or list(CALLS)
    print(f"peak memory growth per input byte, {SIZE / 1e6:.0f} MB inputs")
    print(f"{'function':<22}" + "".join(f"{name:>10}" for name in INPUTS))
    for name in names:
        cells = [child(["--one", name, input_name]) for input_name in INPUTS]
        print(f"{name:<22}" + "".join(f"{c:>10.1f}" if c is not None else f"{'failed':>10}"
                                      for c in cells))
        if with_peer and name in PEER_CASES:
            cells = [peer(PEER_CASES[name], input_name, cache) for input_name in INPUTS]
            print(f"{'  svgpath (node)':<22}" + "".join(
                f"{c:>10.1f}" if c is not None else f"{'failed':>10}" for c in cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())
