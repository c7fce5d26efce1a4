"""The default preset's output before and after a change, byte for byte, on every file of the
optimizer benchmark's corpora.

    python3 bench/optimizer_diff.py [--base REF] [--resvg-suite DIR] [corpus ...]

The corpora are those of the optimizer benchmark but resvg-tests by default; resvg-tests (the
renderer's test suite, read in place) is compared when named. Each row also gives the files whose
output is longer than their input and the bytes of all outputs, before and after.

Path data is compared by what it draws: every "d" value is written absolute at 6 decimals (by
each side's path_to_absolute) before the outputs are compared, so that a change of the form the
optimizer writes path data in (letters left out, S and T, the shorter of two forms) counts as no
difference. A file whose output the current tree writes shorter than REF does (a rewrite that
would have made it longer, kept as it was) is counted apart and does not fail.

Builds the module of REF (default: where the current branch left main) from `git archive` into bench/.cache/diff-base/<commit>
and the working tree's module into bench/.cache/build (as bench/optimizer.sh does, which must
have run once to install the corpora), runs both over every file in separate processes and
compares the outputs:
- with mergePaths disabled, every output must be the same byte for byte;
- with the whole default preset, files may differ only through mergePaths (the plugins after it
  only sort and drop what it leaves). The differing files are counted by their path elements
  before and after: fewer (joined more), as many (joined into other groups) or more (a join the
  old rule made and the new one refuses, listed).
Exits 1 when a file differs with mergePaths disabled. With --render, every file that differs
under the default preset is rendered at 512 px wide with resvg in both outputs, and the files
whose renderings differ visibly (more than 4 pixels with a channel off by more than half the
intensity, or a failed rendering) are counted and listed; they make the exit status 1 too.
"""

import argparse
import hashlib
import html
import json
import os
import re
import subprocess
import sys

PATH_DATA = re.compile(r'( d=")([^"]*)(")')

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


def run_side(module_dir, cache, resvg_suite, corpus, options, write_dir=None):
    """Digest and path-element count of each output, from a worker using that module; with
    write_dir, the outputs are written there as <index>.svg."""
    env = dict(os.environ, PYTHONPATH=module_dir + os.pathsep + os.path.join(ROOT, "python"))
    command = [sys.executable, os.path.abspath(__file__), "--worker", "--cache", cache,
               "--resvg-suite", resvg_suite, corpus, "--options", json.dumps(options)]
    if write_dir:
        command += ["--write", write_dir]
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, env=env).stdout
    return json.loads(out)


def render_changes(cache, corpus, pairs, indexes, module_dir):
    """The files among indexes whose two outputs render visibly apart."""
    sys.path[:0] = [HERE, module_dir, os.path.join(ROOT, "python")]
    import optimizer_bench

    jobs = [[os.path.join(pairs[0], "%d.svg" % i), os.path.join(pairs[1], "%d.svg" % i), None]
            for i in indexes]
    workdir = os.path.join(cache, "diff", corpus)
    counts = optimizer_bench.render_counts(jobs, workdir, 3) if jobs else []
    return [i for i, count in zip(indexes, counts)
            if count is not None and optimizer_bench.changed(count[0])]


def worker(cache, resvg_suite, corpus, options, write_dir):
    sys.path.insert(0, HERE)
    import _tarnel
    import optimizer_bench

    files = optimizer_bench.corpora(cache, resvg_suite)[corpus]
    files, texts, _ = optimizer_bench.read_texts(files)
    rows = []
    if write_dir:
        os.makedirs(write_dir, exist_ok=True)
    def drawn(match):
        try:
            return match.group(1) + _tarnel.path_to_absolute(html.unescape(match.group(2)), 6) + \
                match.group(3)
        except ValueError:
            return match.group(0)

    for i, (file, text) in enumerate(zip(files, texts)):
        try:
            out = _tarnel.optimize_svg(text, options)
        except ValueError as error:
            out = "error: " + str(error)
        if write_dir:
            with open(os.path.join(write_dir, "%d.svg" % i), "w", encoding="utf-8") as handle:
                handle.write(out)
        # The digest of the output with its path data written by what it draws, and the sizes.
        normal = PATH_DATA.sub(drawn, out)
        rows.append([file, hashlib.sha256(normal.encode("utf-8")).hexdigest(), out.count("<path"),
                     len(text.encode("utf-8")), len(out.encode("utf-8"))])
    json.dump(rows, sys.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=os.path.join(HERE, ".cache"))
    parser.add_argument("--base", help="the commit to compare with (default: merge base with main)")
    parser.add_argument("--resvg-suite", default=os.path.join(ROOT, "..", "shared", "corpora",
                                                              "resvg-test-suite"),
                        help="the resvg test suite's folder, for the corpus resvg-tests")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--options", help=argparse.SUPPRESS)
    parser.add_argument("--write", help=argparse.SUPPRESS)
    parser.add_argument("--render", action="store_true",
                        help="render the files that differ in both outputs")
    parser.add_argument("corpus", nargs="*",
                        default=["mdi-icons", "openmoji", "tabler-outline", "simple-icons",
                                 "twemoji", "flag-icons-4x3", "bootstrap-icons", "openclipart"])
    args = parser.parse_args()
    if args.worker:
        worker(args.cache, os.path.abspath(args.resvg_suite), args.corpus[0],
               json.loads(args.options), args.write)
        return

    ref = args.base or subprocess.run(["git", "-C", ROOT, "merge-base", "HEAD", "main"], check=True,
                                      stdout=subprocess.PIPE, text=True).stdout.strip()
    base = base_module(args.cache, ref)
    current = os.path.join(args.cache, "build")
    build(ROOT, current)
    resvg_suite = os.path.abspath(args.resvg_suite)
    failed = False
    for corpus in args.corpus:
        for label, options in SETTINGS.items():
            dirs = [None, None]
            if args.render and options is None:
                dirs = [os.path.join(args.cache, "diff", corpus, side) for side in ("base", "new")]
            before = run_side(base, args.cache, resvg_suite, corpus, options, dirs[0])
            after = run_side(current, args.cache, resvg_suite, corpus, options, dirs[1])
            if not before:
                # A corpus that is not where it is looked for compares nothing: no pass.
                print("%s: no files found (see --cache and --resvg-suite)" % corpus, flush=True)
                failed = True
                break
            differing = [(old, new) for old, new in zip(before, after) if old[1] != new[1]]
            # Written shorter than before: a rewrite the current tree refuses as longer.
            shorter = [(old, new) for old, new in differing if new[4] < old[4]]
            differing = [(old, new) for old, new in differing if new[4] >= old[4]]
            grown_before = sum(old[4] > old[3] for old in before)
            grown_after = sum(new[4] > new[3] for new in after)
            print("%s, %s: %d files, output longer than input %d before, %d after; output bytes"
                  " %d before, %d after; %d differ written shorter" % (
                      corpus, label, len(before), grown_before, grown_after,
                      sum(old[4] for old in before), sum(new[4] for new in after), len(shorter)),
                  flush=True)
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
            if dirs[0]:
                # Every file that differs, those written shorter included.
                indexes = [i for i, (old, new) in enumerate(zip(before, after)) if old[1] != new[1]]
                visible = render_changes(args.cache, corpus, dirs, indexes, current)
                print("  rendered %d differing files: %d visibly changed" % (len(indexes),
                                                                          len(visible)))
                for i in visible[:20]:
                    print("  visibly changed:", before[i][0])
                failed = failed or bool(visible)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
