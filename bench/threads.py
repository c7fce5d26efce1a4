"""Throughput of the module's functions from 1, 2, 4 and 8 Python threads.

Each case collects its inputs first: the SVG files and PNG images of the corpora, the `d`
attributes of those SVG files, and the project's own test data. One pass gives every thread the
whole input list to process in its own order, so the work grows with the threads; throughput is
calls per second over all threads, and the ratio is against the one-thread run of the same pass
in the same process. Each thread count is timed for at least --seconds (at least two passes),
keeping the best pass. The machine's load average is printed with every row: other processes
on the machine take cores from the threads.

    PYTHONPATH=bench/.cache/threads-build:python python3 bench/threads.py [--seconds N] [case...]

A last row, "zlib.crc32 (reference)", times the standard library's zlib.crc32 the same way on
byte strings sized so that one call takes about --reference microseconds (50 by default): it
releases the lock around native work as the module does and has no work of its own to share, so
its ratio is what the interpreter's lock hand-off and the machine leave to any extension whose
calls are that long.

With --core PROGRAM (bench/threads_core, which threads.sh builds and passes), the optimize_svg and
sanitize_svg rows are followed by the same measurement of the core alone, without Python, on the
same documents and right after: a ratio that the core reaches and the module does not is lost to
the interpreter lock, where one that neither reaches is the machine's.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import threading
import time
import zlib
from pathlib import Path

import tarnel

ROOT = Path(__file__).resolve().parent.parent
D_ATTRIBUTE = re.compile(r'\sd\s*=\s*(?:"([^"]*)"|\'([^\']*)\')')


def find_corpora(given):
    if given:
        return Path(given)
    for folder in [ROOT, *ROOT.parents]:
        if (folder / "shared" / "corpora").is_dir():
            return folder / "shared" / "corpora"
    sys.exit("threads.py: no shared/corpora folder above the tree; pass --corpora")


def files(corpora, suffix, limit):
    found = sorted(p for p in corpora.rglob(f"*{suffix}") if p.is_file())
    found += sorted((ROOT / "tests" / "data").rglob(f"*{suffix}"))
    return found[:limit]


def svg_texts(corpora, limit, sources=None):
    """The SVG texts; `sources`, when given, maps each text to its file."""
    texts = []
    for path in files(corpora, ".svg", limit):
        try:
            texts.append(path.read_text(encoding="utf-8"))
        except (UnicodeDecodeError, OSError):
            continue
        if sources is not None:
            sources[texts[-1]] = path
    return texts


def working(function, inputs):
    """The inputs the function accepts (a refused input costs next to nothing)."""
    kept = []
    for item in inputs:
        try:
            function(item)
            kept.append(item)
        except ValueError:
            pass
    return kept


def cases(corpora, limit, sources=None):
    svgs = svg_texts(corpora, limit, sources)
    paths = [a or b for text in svgs for a, b in D_ATTRIBUTE.findall(text)]
    pngs = [str(p) for p in files(corpora, ".png", limit)]
    return {
        "optimize_svg": (lambda s: tarnel.optimize_svg(s, None), svgs),
        "sanitize_svg": (lambda s: tarnel.sanitize_svg(s), svgs),
        "path_to_absolute": (tarnel.path_to_absolute, paths),
        "path_length": (lambda d: tarnel.path_length(d, None), paths),
        "trace_png": (lambda p: tarnel.trace_png(p, None), pngs),
        "centerline_svg_text": (lambda s: tarnel.centerline_svg_text(s, None), svgs),
    }


def reference_inputs(micros):
    """Byte strings of random bytes on which zlib.crc32 takes about `micros` microseconds each.
    A list of distinct strings (not one string many times), like the other cases' inputs."""
    data = random.Random(0).randbytes(1 << 24)
    size = 1 << 12
    while True:
        sample = data[:size]
        began = time.perf_counter()
        for _ in range(100):
            zlib.crc32(sample)
        per_call = (time.perf_counter() - began) / 100 * 1e6
        if per_call >= micros or size >= len(data):
            break
        size = min(len(data), int(size * max(1.05, micros / per_call)))
    return [data[i * 64:i * 64 + size] for i in range(200)]


def one_pass(function, inputs, threads):
    """Seconds for `threads` threads to each call the function on every input."""
    orders = []
    for k in range(threads):
        order = list(inputs)
        random.Random(k).shuffle(order)
        orders.append(order)
    start = threading.Barrier(threads + 1)

    def work(order):
        start.wait()
        for item in order:
            function(item)

    workers = [threading.Thread(target=work, args=(order,)) for order in orders]
    for worker in workers:
        worker.start()
    start.wait()
    began = time.perf_counter()
    for worker in workers:
        worker.join()
    return time.perf_counter() - began


def best_pass(function, inputs, threads, seconds):
    best, spent, passes = float("inf"), 0.0, 0
    while passes < 2 or spent < seconds:
        took = one_pass(function, inputs, threads)
        best, spent, passes = min(best, took), spent + took, passes + 1
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cases", nargs="*")
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--corpora")
    parser.add_argument("--limit", type=int, default=2000, help="most files of each kind")
    parser.add_argument("--core", help="bench/threads_core, to time the core alone beside")
    parser.add_argument("--reference", type=float, default=50.0,
                        help="microseconds per call of the zlib.crc32 reference row")
    args = parser.parse_args()
    corpora = find_corpora(args.corpora)
    sources = {}
    table = cases(corpora, args.limit, sources)
    table["zlib.crc32 (reference)"] = (zlib.crc32, reference_inputs(args.reference))
    core_cases = {"optimize_svg": "optimize", "sanitize_svg": "sanitize"}
    print(f"cores: {os.cpu_count()}, corpora: {corpora}")
    print("case | inputs | 1 thread: calls/s (us/call) | 2 | 4 | 8 threads: ratio to 1 | load")
    for name, (function, inputs) in table.items():
        if args.cases and name not in args.cases:
            continue
        inputs = working(function, inputs)
        if not inputs:
            print(f"{name}: no input works")
            continue
        rates = {}
        loads = [os.getloadavg()[0]]
        for threads in (1, 2, 4, 8):
            took = best_pass(function, inputs, threads, args.seconds)
            rates[threads] = threads * len(inputs) / took
            loads.append(os.getloadavg()[0])
        ratios = " | ".join(f"{rates[t] / rates[1]:.2f}x" for t in (2, 4, 8))
        print(f"{name} | {len(inputs)} | {rates[1]:.0f} ({1e6 / rates[1]:.1f}) | {ratios} | "
              f"{min(loads):.1f}-{max(loads):.1f}", flush=True)
        if args.core and name in core_cases:
            paths = [str(sources[text]) for text in inputs]
            before = os.getloadavg()[0]
            row = subprocess.run([args.core, "--seconds", str(args.seconds), "--case",
                                  core_cases[name], *paths], check=True, capture_output=True,
                                 text=True).stdout.strip()
            print(f"  core alone: {row} | {min(before, os.getloadavg()[0]):.1f}-"
                  f"{max(before, os.getloadavg()[0]):.1f}", flush=True)


if __name__ == "__main__":
    main()
