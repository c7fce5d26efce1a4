"""The module built by the system compiler against the release wheel's module, on the tarnel side
of the three benchmarks: path text (every case of bench.py over the icon set's paths), the
optimizer (optimize_svg with the default preset over each corpus) and tracing
(trace_png and trace_png_components_json over trace_bench.py's image sets). Run it through
`bash bench/builds.sh`, which builds both and fills bench/.cache/.

Each round runs one measuring process per build, the two in turn, the order swapped every round,
so that both see the same load; the fastest time of each build over the rounds is kept. Times
are the measuring process's CPU time, not wall time: on a shared machine the wall time of a pass
mostly tells how long other processes held the cores.
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent


def measure_all(cache: pathlib.Path, seconds: float, icons: int,
                resvg_suite: pathlib.Path) -> dict[str, float]:
    """Best seconds of each workload, measured in this process (the build on sys.path)."""
    import _tarnel
    import tarnel
    import bench
    from optimizer_bench import read_texts
    from trace_bench import prepare

    def measure(run, items, seconds):
        return bench.measure(run, items, seconds, clock=time.process_time)

    def optimize(text):
        try:
            _tarnel.optimize_svg(text, None)
        except ValueError:  # a file the optimizer refuses costs its time all the same
            pass

    results = {}
    paths = bench.load_paths(cache)
    for case in bench.CASES:
        results[f"path text  {case.name}"] = measure(case.run, paths, seconds)
    svg_sets = {
        "mdi-icons": sorted((cache / "node_modules" / "@mdi" / "svg" / "svg").glob("*.svg")),
        "openclipart": sorted(pathlib.Path("/usr/share/openclipart/svg").glob("**/*.svg")),
        "resvg-tests": sorted((resvg_suite / "tests").glob("**/*.svg")),
    }
    for name, files in svg_sets.items():
        if files:
            texts = read_texts(files)[1]
            results[f"optimizer  {name}"] = measure(optimize, texts, 0)
    for name, files in prepare(cache, icons).items():
        results[f"trace      {name} trace_png"] = measure(
            lambda f: tarnel.trace_png(str(f), None), files, seconds)
        results[f"trace      {name} components"] = measure(
            lambda f: _tarnel.trace_png_components_json(str(f), None), files, seconds)
    return results


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cache", default=str(HERE / ".cache" / "builds"))
    parser.add_argument("--seconds", type=float, default=1.0, help="time per path/trace case")
    parser.add_argument("--icons", type=int, default=300, help="icons rendered for tracing")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--resvg-suite", default=str(
        HERE.parent.parent / "shared" / "corpora" / "resvg-test-suite"),
        help="the resvg test suite's folder (its tests/ are read in place)")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("builds", nargs="*", help="LABEL=FOLDER holding _tarnel and tarnel")
    options = parser.parse_args()
    cache = pathlib.Path(options.cache)
    if options.worker:
        print(json.dumps(measure_all(cache, options.seconds, options.icons,
                                     pathlib.Path(options.resvg_suite))))
        return 0

    builds = dict(build.split("=", 1) for build in options.builds)
    best: dict[str, dict[str, float]] = {label: {} for label in builds}
    loads = [os.getloadavg()[0]]
    for round_number in range(options.rounds):
        order = list(builds) if round_number % 2 == 0 else list(reversed(builds))
        for label in order:
            env = dict(os.environ, PYTHONPATH=f"{builds[label]}{os.pathsep}{HERE}")
            out = subprocess.run(
                [sys.executable, __file__, "--worker", "--cache", str(cache), "--seconds",
                 str(options.seconds), "--icons", str(options.icons), "--resvg-suite",
                 options.resvg_suite],
                env=env, check=True, capture_output=True, text=True).stdout
            for workload, seconds in json.loads(out).items():
                best[label][workload] = min(seconds, best[label].get(workload, float("inf")))
            loads.append(os.getloadavg()[0])

    first, *others = builds
    workloads = list(best[first])
    print(f"{'workload':<40}" + "".join(f"{label + ' s':>12}" for label in builds)
          + "".join(f"{label + '/' + first:>14}" for label in others))
    for workload in workloads:
        times = [best[label][workload] for label in builds]
        print(f"{workload:<40}" + "".join(f"{t:>12.4f}" for t in times)
              + "".join(f"{t / times[0]:>14.3f}" for t in times[1:]))
    print(f"{options.rounds} rounds; 1-minute load average {min(loads):.1f} to {max(loads):.1f} "
          f"on {os.cpu_count()} cores")
    return 0


if __name__ == "__main__":
    sys.exit(main())
