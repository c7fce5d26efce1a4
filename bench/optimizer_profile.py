"""Instruction counts of the default preset per stage, under callgrind: a figure that the load of
a shared machine does not move.

    PYTHONPATH=bench/.cache/build:python python3 bench/optimizer_profile.py \
        [--every N] [--build LABEL=DIR ...] [corpus ...]

Each DIR is a build folder holding optimizer_stages (`cmake --build DIR --target
optimizer_stages`); without --build, bench/.cache/build. Every Nth file (default 8) of each corpus
(mdi-icons, openmoji and tabler-outline by default; bench/optimizer.sh installs them) runs once
through optimizer_stages under `valgrind --tool=callgrind`, one process per corpus and build at a
time. For each build it prints a table: the instructions of the whole run and of each stage
(inclusive of what the stage calls; path parsing and writing summed over every plugin, allocation
as the allocator's own instructions), in millions and as a share of the whole.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

STAGES = [
    ("XML read", r"tarnel::parse_svg_element"),
    ("convertPathData", r"tarnel::convert_path_data"),
    ("mergePaths", r"tarnel::merge_paths"),
    ("convertTransform", r"tarnel::convert_transform"),
    ("path parsing, every plugin", r"tarnel::(parse_path_segments|parse_path_into)"),
    ("path writing, every plugin", r"tarnel::PathWriter::add"),
    ("XML write", r"tarnel::serialize_element"),
]
WHOLE = r"tarnel::optimize_svg_value"
ALLOCATION = re.compile(r"^(malloc|free|cfree|realloc|_int_malloc|_int_free\w*|_int_realloc|"
                        r"malloc_consolidate|unlink_chunk|tcache\w*|operator new|operator delete)")
ROW = re.compile(r"\s*([\d,]+) \([\s\d.]+%\)\s+\S+?:(.*) \[")


def costs(profile, inclusive):
    """(instructions, function) for every function of a callgrind profile."""
    text = subprocess.run(["callgrind_annotate", "--threshold=100",
                           "--inclusive=" + ("yes" if inclusive else "no"), profile],
                          check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout
    rows = []
    for line in text.splitlines():
        match = ROW.match(line)
        if match:
            rows.append((int(match.group(1).replace(",", "")), match.group(2).strip()))
    return rows


def stage_counts(profile):
    inclusive = costs(profile, True)
    exclusive = costs(profile, False)
    # Functions of our own namespace only, not helpers whose names merely mention them.
    # (a name is followed by its arguments, or by an ABI tag and then its arguments).
    def total(pattern):
        return sum(n for n, name in inclusive if re.match(pattern + r"[\[(]", name))
    counts = {"whole run": total(WHOLE)}
    for label, pattern in STAGES:
        counts[label] = total(pattern)
    counts["allocation (malloc, free)"] = sum(n for n, name in exclusive
                                              if ALLOCATION.match(name))
    return counts


def profile_one(binary, files, out):
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, binary] + files,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return stage_counts(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=os.path.join(HERE, ".cache"))
    parser.add_argument("--every", type=int, default=8)
    parser.add_argument("--build", action="append", default=[],
                        help="LABEL=DIR, a build folder holding optimizer_stages")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("corpus", nargs="*", default=["mdi-icons", "openmoji", "tabler-outline"])
    args = parser.parse_args()
    import optimizer_bench  # its corpus list (it imports the module: PYTHONPATH as above)

    builds = [b.split("=", 1) for b in args.build] or [["current", os.path.join(args.cache,
                                                                                 "build")]]
    corpora = optimizer_bench.corpora(args.cache, "")
    work = tempfile.mkdtemp(prefix="tarnel-profile-")
    jobs = []
    with ThreadPoolExecutor(args.jobs) as pool:
        for label, folder in builds:
            for corpus in args.corpus:
                files = corpora[corpus][::args.every]
                out = os.path.join(work, "%s.%s.callgrind" % (label, corpus))
                jobs.append((label, corpus, pool.submit(profile_one,
                                                        os.path.join(folder, "optimizer_stages"),
                                                        files, out)))
    results = {(label, corpus): job.result() for label, corpus, job in jobs}
    for label, _ in builds:
        print("\n%s: instructions in millions (share of the whole run), every %dth file" % (
            label, args.every))
        print("| stage | " + " | ".join(args.corpus) + " |")
        print("|---" * (len(args.corpus) + 1) + "|")
        names = ["whole run"] + [s for s, _ in STAGES] + ["allocation (malloc, free)"]
        for name in names:
            cells = []
            for corpus in args.corpus:
                counts = results[(label, corpus)]
                value = counts[name] / 1e6
                cells.append("%.0f" % value if name == "whole run" else
                             "%.0f (%.0f%%)" % (value, 100 * counts[name] / counts["whole run"]))
            print("| %s | %s |" % (name, " | ".join(cells)))


if __name__ == "__main__":
    main()
