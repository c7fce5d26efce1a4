"""The default preset's output before and after a change, byte for byte, on every file of the
optimizer benchmark's corpora.

    python3 bench/optimizer_diff.py [--base REF] [corpus ...]

Builds the module of REF (default: where the current branch left main) from `git archive` into bench/.cache/diff-base/<commit>
and the working tree's module into bench/.cache/build (as bench/optimizer.sh does, which must
have run once to install the corpora), runs both over every file in separate processes and
compares the outputs:
- with mergePaths disabled, every output must be the same byte for byte;
- with the whole default preset, files may differ only through mergePaths (the plugins after it
  only sort and drop what it leaves). The differing files are counted by their path elements
  before and after: fewer (joined more), as many (joined into other groups) or more (a join the
  old rule made and the new one refuses, listed).
Exits 1 when a file differs with mergePaths disabled.
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SETTINGS = {
    "without mergePaths": '{"disabled": ["mergePaths"]}',
    "default preset": None,
}


def build(source, build_dir):
    subprocess.run(["cmake", "-S", source, "-B", build_dir, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DTARNEL_BUILD_MODULE=ON",
                    "-DTARNEL_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "_tarnel"], check=True,
                   stdout=subprocess.DEVNULL)


def base_module(cache, ref):
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", ref], check=True,
                            stdout=subprocess.PIPE, text=True).stdout.strip()
    folder = os.path.join(cache, "diff-base", commit)
    source = os.path.join(folder, "src")
    if not os.path.isdir(source):
        os.makedirs(source)
        archive = subprocess.run(["git", "-C", ROOT, "archive", commit], check=True,
                                 stdout=subprocess.PIPE).stdout
        subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
    build(source, os.path.join(folder, "build"))
    return os.path.join(folder, "build")


def run_side(module_dir, cache, corpus, options):
    """Digest and path-element count of each output, from a worker using that module."""
    env = dict(os.environ, PYTHONPATH=module_dir + os.pathsep + os.path.join(ROOT, "python"))
    out = subprocess.run(
        [sys.executable, os.path.abspath(__file__), "--worker", "--cache", cache, corpus,
         "--options", json.dumps(options)],
        check=True, stdout=subprocess.PIPE, text=True, env=env).stdout
    return json.loads(out)


def worker(cache, corpus, options):
    sys.path.insert(0, HERE)
    import _tarnel
    import optimizer_bench

    files, texts, _ = optimizer_bench.read_texts(optimizer_bench.corpora(cache)[corpus])
    rows = []
    for file, text in zip(files, texts):
        try:
            out = _tarnel.optimize_svg(text, options)
        except ValueError as error:
            out = "error: " + str(error)
        rows.append([file, hashlib.sha256(out.encode("utf-8")).hexdigest(), out.count("<path")])
    json.dump(rows, sys.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=os.path.join(HERE, ".cache"))
    parser.add_argument("--base", help="the commit to compare with (default: merge base with main)")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--options", help=argparse.SUPPRESS)
    parser.add_argument("corpus", nargs="*",
                        default=["mdi-icons", "openmoji", "tabler-outline", "openclipart"])
    args = parser.parse_args()
    if args.worker:
        worker(args.cache, args.corpus[0], json.loads(args.options))
        return

    ref = args.base or subprocess.run(["git", "-C", ROOT, "merge-base", "HEAD", "main"], check=True,
                                      stdout=subprocess.PIPE, text=True).stdout.strip()
    base = base_module(args.cache, ref)
    current = os.path.join(args.cache, "build")
    build(ROOT, current)
    failed = False
    for corpus in args.corpus:
        for label, options in SETTINGS.items():
            before = run_side(base, args.cache, corpus, options)
            after = run_side(current, args.cache, corpus, options)
            differing = [(old, new) for old, new in zip(before, after) if old[1] != new[1]]
            if label == "without mergePaths":
                print("%s, %s: %d files, %d differ" % (corpus, label, len(before), len(differing)),
                      flush=True)
                for old, new in differing[:20]:
                    print("  differs:", old[0])
                failed = failed or bool(differing)
                continue
            fewer = [(old, new) for old, new in differing if new[2] < old[2]]
            regrouped = [(old, new) for old, new in differing if new[2] == old[2]]
            more = [(old, new) for old, new in differing if new[2] > old[2]]
            print("%s, %s: %d files, %d differ: %d with fewer paths (%d path elements before, %d"
                  " after), %d with as many, %d with more (%d before, %d after)" % (
                      corpus, label, len(before), len(differing), len(fewer),
                      sum(old[2] for old, _ in fewer), sum(new[2] for _, new in fewer),
                      len(regrouped), len(more), sum(old[2] for old, _ in more),
                      sum(new[2] for _, new in more)), flush=True)
            for old, new in more[:20]:
                print("  more paths:", old[0], old[2], "->", new[2])
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
