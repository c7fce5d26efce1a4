"""Does `fit_viewbox_svg` keep the whole drawing? Renders its results with resvg and counts the
documents whose ink leaves the fitted viewBox.

For every file of the corpora (@mdi/svg, OpenMoji colour, flag-icons in both aspect ratios) the
document is fitted with `fit_viewbox_svg(text, 0.0, None, True)` (padding 0, size attributes
removed), then drawn twice by @resvg/resvg-js under node with its viewBox widened around the
fitted one: once by half the fitted box's larger side on every side (512 pixels across that
side), once by twenty times it (1024 pixels across the whole canvas), to catch ink far away. A
document counts as leaking when either rendering has a pixel with any alpha outside the fitted
box (its one-pixel rim aside). Documents the fit refuses are counted apart.

    python3 bench/fit_render.py --build DIR [--build DIR ...] [--cache DIR] [--jobs N] [CORPUS...]

Each --build is a folder holding a built `_tarnel` module (one column each, e.g. the main
branch's build beside the working tree's); CORPUS names are mdi, openmoji, flags-4x3 and
flags-1x1 (all by default), and openclipart (Debian's openclipart-svg, when installed);
the renderer's test suite as resvg (read in place from
../shared/corpora/resvg-test-suite beside the checkout or its worktree folder, or --suite DIR), and
cases, the marker and filter rows of tests/test_svg_viewbox.py, each drawn in a root svg element;
--limit N takes about N files of each, evenly spread. `bash bench/fit_render.sh` installs the
packages and builds the working tree. The leaking files of each build are written to <cache>/fit/report-<n>.json.
"""

import argparse
import ast
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
VIEWBOX = re.compile(r'viewBox="([^"]*)"')
# The suite lies in the shared folder beside the repository (or beside its worktree folder).
SUITE_CANDIDATES = [os.path.normpath(os.path.join(HERE, *up, "shared", "corpora",
                                                  "resvg-test-suite"))
                    for up in ((os.pardir, os.pardir), (os.pardir, os.pardir, os.pardir))]
SUITE = next((p for p in SUITE_CANDIDATES if os.path.isdir(p)), SUITE_CANDIDATES[0])
OPENCLIPART = "/usr/share/openclipart/svg"
# The tables of the viewBox tests whose rows (inner markup, fitted viewBox) are drawn as cases.
CASE_TABLES = ("MARKER_ROWS", "FILTER_ROWS")


def table_cases():
    """The rows of the test tables, read from the test file without importing it: (name, text)."""
    path = os.path.join(HERE, os.pardir, "tests", "test_svg_viewbox.py")
    with open(path, encoding="utf-8") as handle:
        tree = ast.parse(handle.read())
    cases = []
    for node in tree.body:
        if isinstance(node, ast.Assign) and getattr(node.targets[0], "id", "") in CASE_TABLES:
            for n, (inner, _) in enumerate(ast.literal_eval(node.value)):
                cases.append((f"{node.targets[0].id}-{n}",
                              f'<svg xmlns="http://www.w3.org/2000/svg">{inner}</svg>'))
    return cases


def corpora(modules, suite=SUITE):
    return {
        "mdi": sorted(glob.glob(os.path.join(modules, "@mdi", "svg", "svg", "*.svg"))),
        "openmoji": sorted(glob.glob(os.path.join(modules, "openmoji", "color", "svg", "*.svg"))),
        "flags-4x3": sorted(glob.glob(os.path.join(modules, "flag-icons", "flags", "4x3", "*.svg"))),
        "flags-1x1": sorted(glob.glob(os.path.join(modules, "flag-icons", "flags", "1x1", "*.svg"))),
        # Debian's openclipart-svg, when installed: larger drawings (text, markers, clipping).
        "openclipart": sorted(glob.glob(os.path.join(OPENCLIPART, "**", "*.svg"), recursive=True)),
        "resvg": sorted(glob.glob(os.path.join(suite, "**", "*.svg"), recursive=True)),
    }


def documents(name, modules, suite, limit):
    """(name, text) of the corpus's documents, about `limit` of them when it is not 0."""
    if name == "cases":
        return table_cases()
    files = corpora(modules, suite)[name]
    # Files of the folder trees are named by their path in them (names repeat across folders).
    trees = {"resvg": suite, "openclipart": OPENCLIPART}
    out = []
    for file in files[::max(1, len(files) // limit)] if limit else files:
        try:
            with open(file, encoding="utf-8") as handle:
                out.append((os.path.relpath(file, trees[name]) if name in trees
                            else os.path.basename(file), handle.read()))
        except UnicodeDecodeError:
            continue
    return out


def canvas(module, fitted, box, margin, pixels_across, across):
    """The fitted document with its viewBox widened by margin on every side, drawn so that
    `across` user units take pixels_across pixels; the fitted box's place in pixels."""
    x, y, w, h = box
    wide = (x - margin, y - margin, w + 2 * margin, h + 2 * margin)
    scale = pixels_across / across
    svg = module.set_viewbox_svg(fitted, " ".join(repr(v) for v in wide), 9, True)
    return {"svg": svg, "width": max(1, round(wide[2] * scale)),
            "region": [margin * scale, margin * scale, (margin + w) * scale, (margin + h) * scale]}


def worker(build, names, modules, suite, limit, out):
    """Writes one render job per document (or its refusal) as JSON lines."""
    sys.path.insert(0, os.path.abspath(build))
    import _tarnel
    for name in names:
        for file, text in documents(name, modules, suite, limit):
            job = {"id": [name, file]}
            try:
                fitted = _tarnel.fit_viewbox_svg(text, 0.0, None, True)
            except ValueError as error:
                job["refused"] = str(error)[:200]
                out.write(json.dumps(job) + "\n")
                continue
            box = [float(v) for v in VIEWBOX.search(fitted[:fitted.index(">")]).group(1).split()]
            side = max(box[2], box[3]) or 1.0
            job["canvases"] = [canvas(_tarnel, fitted, box, side / 2, 512, side),
                               canvas(_tarnel, fitted, box, side * 20, 1024, box[2] + 40 * side)]
            out.write(json.dumps(job) + "\n")


# Documents per node process: the renderer's memory grows with every document it draws (about
# a megabyte a render), so each process draws a batch and ends.
BATCH = 200


def render(jobs_file, modules, jobs):
    """Runs the render jobs through node processes, `jobs` at a time; returns their results by
    id. A job whose process gave no result counts as failed."""
    with open(jobs_file, encoding="utf-8") as handle:
        lines = [line for line in handle if '"canvases"' in line]
    batches = [lines[i:i + BATCH] for i in range(0, len(lines), BATCH)]

    def run(batch):
        done = subprocess.run(["node", os.path.join(HERE, "fit_render.js"), modules],
                              input="".join(batch), capture_output=True, text=True)
        return done.stdout, done.stderr

    results = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for batch, (out, err) in zip(batches, pool.map(run, batches)):
            for line in out.splitlines():
                result = json.loads(line)
                results[tuple(result["id"])] = result
            for line in batch:
                key = tuple(json.loads(line)["id"])
                if key not in results:
                    results[key] = {"outside": 0, "failed": err[-200:] or "no result"}
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpora", nargs="*", default=["mdi", "openmoji", "flags-4x3", "flags-1x1"])
    parser.add_argument("--build", action="append", default=[])
    parser.add_argument("--cache", default=os.path.join(HERE, ".cache"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--suite", default=SUITE, help="the renderer's test suite folder")
    parser.add_argument("--limit", type=int, default=0,
                        help="about this many files of each corpus, evenly spread (all when 0)")
    parser.add_argument("--worker", help=argparse.SUPPRESS)
    args = parser.parse_args()
    modules = os.path.join(args.cache, "fit", "node_modules")
    if args.worker:
        worker(args.worker, args.corpora, modules, args.suite, args.limit, sys.stdout)
        return 0
    if not args.build:
        parser.error("give at least one --build")
    folder = os.path.join(args.cache, "fit")
    os.makedirs(folder, exist_ok=True)
    table = {}
    for n, build in enumerate(args.build):
        with tempfile.NamedTemporaryFile("w+", suffix=".jsonl", dir=folder, delete=False) as jobs:
            subprocess.run([sys.executable, __file__, "--worker", build, "--cache", args.cache,
                            "--suite", args.suite, "--limit", str(args.limit), *args.corpora],
                           stdout=jobs, check=True, text=True)
        results = render(jobs.name, modules, args.jobs)
        report = {}
        with open(jobs.name, encoding="utf-8") as handle:
            for line in handle:
                job = json.loads(line)
                corpus, file = job["id"]
                row = table.setdefault(corpus, {}).setdefault(n, {"files": 0, "refused": 0,
                                                                  "leaking": 0, "failed": 0,
                                                                  "rooms": []})
                row["files"] += 1
                if "refused" in job:
                    row["refused"] += 1
                    continue
                result = results[(corpus, file)]
                if result["failed"]:
                    row["failed"] += 1
                elif result["outside"] > 0:
                    row["leaking"] += 1
                    report.setdefault(corpus, []).append([file, result["outside"]])
                elif result["room"] is not None:
                    row["rooms"].append(result["room"])
        os.unlink(jobs.name)
        with open(os.path.join(folder, f"report-{n}.json"), "w", encoding="utf-8") as handle:
            json.dump(report, handle, indent=1)
    print("fit_viewbox_svg(text, 0.0, None, True) rendered by @resvg/resvg-js: documents with ink "
          "outside the fitted viewBox (refused by the fit, failed renders)")
    for n, build in enumerate(args.build):
        print(f"  build {n}: {build}")
    print(f"{'corpus':<12}{'files':>7}" + "".join(f"{'build ' + str(n):>26}" for n in range(len(args.build))))
    for corpus, rows in table.items():
        cells = []
        for n in range(len(args.build)):
            row = rows[n]
            cells.append(f"{row['leaking']} ({row['refused']}, {row['failed']})")
        print(f"{corpus:<12}{rows[0]['files']:>7}" + "".join(f"{c:>26}" for c in cells))
    print("room between the fitted box and the ink inside it, at 512 pixels across the larger "
          "side, on documents that do not leak: median, 90th percentile, share above 4 pixels")
    for corpus, rows in table.items():
        cells = []
        for n in range(len(args.build)):
            rooms = sorted(rows[n]["rooms"])
            if not rooms:
                cells.append("-")
                continue
            share = sum(1 for r in rooms if r > 4) / len(rooms)
            cells.append(f"{rooms[len(rooms) // 2]:.1f} {rooms[len(rooms) * 9 // 10]:.1f} "
                         f"{100 * share:.0f}%")
        print(f"{corpus:<12}{rows[0]['files']:>7}" + "".join(f"{c:>26}" for c in cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())
