"""Differential check of the path functions between two builds of the module.

Runs every path function with several argument sets over a corpus of path texts (the icon set
of bench/.cache, when present, and seeded random paths) under two module builds and compares
the results exactly: texts byte for byte, floats bit for bit, failures by type and message.

    python3 bench/differential.py OLD_MODULE_DIR NEW_MODULE_DIR [--random N] [--extreme N]

Each module directory holds a built _tarnel*.so. "ordinary" random paths use magnitudes up to
1e6; "extreme" ones mix in huge, tiny and non-finite numbers and are reported apart, since the
fixes for out-of-range input are meant to change those.
"""

import argparse
import json
import os
import pathlib
import random
import struct
import subprocess
import sys

BENCH = pathlib.Path(__file__).resolve().parent
MATRIX = [0.8, 0.6, -0.6, 0.8, 12.5, -3.25]
LETTERS = "MLHVCSQTAZmlhvcsqtaz"
ARITY = {"M": 2, "L": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "T": 2, "A": 7, "Z": 0}


def number(rng: random.Random, extreme: bool) -> str:
    roll = rng.random()
    if extreme and roll < 0.15:
        return rng.choice(["1e999", "-1e999", "1e308", "-1.7e308", "1e-320", "1e200", "1e-200",
                           "1e155", "1e-155", "4e77", "3e-160"])
    if roll < 0.4:
        return str(rng.randint(-200, 200))
    if roll < 0.8:
        return f"{rng.uniform(-500, 500):.{rng.randint(0, 6)}f}"
    if roll < 0.9:
        return f"{rng.uniform(-9, 9):.3f}e{rng.randint(-6, 6)}"
    return repr(rng.uniform(-1e6, 1e6))


def random_path(rng: random.Random, extreme: bool) -> str:
    parts = ["M", number(rng, extreme), number(rng, extreme)]
    for _ in range(rng.randint(1, 12)):
        letter = rng.choice(LETTERS)
        parts.append(letter)
        for i in range(ARITY[letter.upper()]):
            if letter.upper() == "A" and i in (3, 4):
                parts.append(rng.choice("01"))
            elif letter.upper() == "A" and i < 2 and rng.random() < 0.3:
                parts.append(rng.choice(["0.001", "1e-100", "1e100", "1e-154", "1e154"])
                             if extreme else f"{rng.uniform(0.01, 5):.2f}")
            else:
                parts.append(number(rng, extreme))
    return " ".join(parts)


def corpus(random_count: int, extreme_count: int) -> list[tuple[str, str]]:
    paths = []
    listing = BENCH / ".cache" / "mdi-paths.json"
    if listing.exists():
        paths += [("icons", d) for d in json.loads(listing.read_text(encoding="utf-8"))]
    rng = random.Random(16)
    paths += [("ordinary", random_path(rng, False)) for _ in range(random_count)]
    paths += [("extreme", random_path(rng, True)) for _ in range(extreme_count)]
    return paths


def encode(value):
    """A comparable form: floats by their bits, everything else as it is."""
    if isinstance(value, float):
        return "f" + struct.pack("<d", value).hex()
    return value


def results_for(d: str) -> list:
    import _tarnel as t
    out = []

    def run(call):
        try:
            out.append(encode(call()))
        except Exception as error:  # noqa: BLE001  (the failure itself is compared)
            out.append(f"{type(error).__name__}: {error}")

    for decimals in (0, 2, 4, 9):
        for minify in (False, True):
            run(lambda: t.path_to_absolute(d, decimals, minify))
            run(lambda: t.path_to_relative(d, decimals, minify))
    run(lambda: t.parse_path_json(d))
    run(lambda: t.transform_path(d, MATRIX, 6, False))
    run(lambda: t.transform_path(d, [1, 2, 3], 6, False))
    run(lambda: t.path_to_cubics(d, 6, False))
    run(lambda: t.path_to_cubics(d, 4, True))
    run(lambda: t.path_length(d, None))
    run(lambda: t.path_length(d, 1e-5))
    run(lambda: t.path_bbox_json(d, None))
    run(lambda: t.path_bbox_json(d, 3))
    run(lambda: t.path_metrics_json(d, None, None))
    for fraction in (-1.0, 0.0, 0.37, 0.999, 2.0, float("nan")):
        def point():
            length = t.path_length(d, None)
            return t.point_at_length_json(d, length * fraction, None)
        run(point)

    def edited(edit):
        p = t.PathData.parse(d)
        edit(p)
        return p.to_string(6, False) + "|" + p.command_items_json()

    run(lambda: edited(lambda p: None))
    run(lambda: edited(lambda p: p.to_cubics()))
    run(lambda: edited(lambda p: p.transform(MATRIX)))
    run(lambda: edited(lambda p: p.optimize(None)))
    run(lambda: edited(lambda p: p.reverse(None)))
    return out


def child(module_dir: str, corpus_file: str, out_file: str) -> None:
    sys.path.insert(0, module_dir)
    paths = json.loads(pathlib.Path(corpus_file).read_text())
    results = [results_for(d) for _, d in paths]
    pathlib.Path(out_file).write_text(json.dumps(results))


def main() -> int:
    if len(sys.argv) == 5 and sys.argv[1] == "--child":
        child(*sys.argv[2:])
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--random", type=int, default=20000)
    parser.add_argument("--extreme", type=int, default=5000)
    parser.add_argument("--work", default="/tmp/tarnel-differential")
    options = parser.parse_args()
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)
    paths = corpus(options.random, options.extreme)
    (work / "corpus.json").write_text(json.dumps([d for d in paths]))
    procs = []
    for name, module_dir in (("old", options.old), ("new", options.new)):
        env = dict(os.environ, PYTHONPATH="")
        procs.append(subprocess.Popen([sys.executable, __file__, "--child", module_dir,
                                       str(work / "corpus.json"), str(work / f"{name}.json")],
                                      env=env))
    if any(p.wait() != 0 for p in procs):
        return 1
    old = json.loads((work / "old.json").read_text())
    new = json.loads((work / "new.json").read_text())
    counts: dict[str, list[int]] = {}
    shown = 0
    for (kind, d), a, b in zip(paths, old, new):
        same = counts.setdefault(kind, [0, 0, 0])
        same[0] += 1
        same[2] += len(a)
        if a != b:
            same[1] += 1
            if kind != "extreme" or shown < 5:
                shown += 1
                first = next(i for i, (x, y) in enumerate(zip(a, b)) if x != y)
                print(f"DIFF [{kind}] {d[:200]!r}\n  call {first}: {str(a[first])[:200]}\n"
                      f"          -> {str(b[first])[:200]}")
    for kind, (n, differing, calls) in counts.items():
        print(f"{kind:<9} {n:>7} paths, {calls:>8} calls compared, {differing} paths differ")
    return 1 if any(counts[k][1] for k in counts if k != "extreme") else 0


if __name__ == "__main__":
    sys.exit(main())
