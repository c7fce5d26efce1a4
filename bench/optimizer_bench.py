"""The document optimizer beside SVGO on real corpora: speed, size, soundness and rendering.

Run through bench/optimizer.sh, which installs the peers and the corpora and builds the module.
For each corpus it:
- times `optimize_svg` with the default preset over every file (the texts read beforehand) and
  SVGO's default preset under node over the same files (one pass each, no multipass; with
  --repeat N, the fastest of N such runs on each side; with --rounds N, the two sides timed in
  turn N times, the fastest of each kept);
- reports MB/s of input for both, the ratio, and the bytes each saved and wrote, the ratio of all
  outputs to all inputs and the count of files whose output is longer than their input (these
  are listed under "grown" in the report);
- checks that the default preset with and without multipass runs without error on every file and
  that every output reads again as SVG;
- renders the input and both outputs at 512 px wide with resvg (every file, or every Nth with
  --render-every) and counts the files whose rendering changes visibly: more than 4 pixels with a
  channel off by more than half the intensity (a changed size or a failed rendering counts too),
  text drawn with the system's fonts.
Files that we change visibly and SVGO does not are listed in bench/.cache/optimizer/report.json.
"""

import argparse
import glob
import json
import os
import subprocess
import sys
import time

import _tarnel

HERE = os.path.dirname(os.path.abspath(__file__))
VISIBLE_PIXELS = 4


def corpora(cache, resvg_suite):
    modules = os.path.join(cache, "optimizer", "node_modules")
    return {
        "mdi-icons": sorted(glob.glob(os.path.join(modules, "@mdi", "svg", "svg", "*.svg"))),
        "openmoji": sorted(glob.glob(os.path.join(modules, "openmoji", "color", "svg", "*.svg"))),
        "tabler-outline": sorted(
            glob.glob(os.path.join(modules, "@tabler", "icons", "icons", "outline", "*.svg"))),
        # Sets already written compactly: an optimizer must not make their files longer.
        "simple-icons": sorted(glob.glob(os.path.join(modules, "simple-icons", "icons", "*.svg"))),
        "twemoji": sorted(glob.glob(os.path.join(modules, "@twemoji", "svg", "*.svg"))),
        "flag-icons-4x3": sorted(glob.glob(os.path.join(modules, "flag-icons", "flags", "4x3",
                                                        "*.svg"))),
        "bootstrap-icons": sorted(glob.glob(os.path.join(modules, "bootstrap-icons", "icons",
                                                         "*.svg"))),
        "openclipart": sorted(glob.glob("/usr/share/openclipart/svg/**/*.svg", recursive=True)),
        # One feature a file; read where it lies, never copied.
        "resvg-tests": sorted(glob.glob(os.path.join(resvg_suite, "tests", "**", "*.svg"),
                                        recursive=True)),
    }


def read_texts(files):
    kept, texts, skipped = [], [], 0
    for file in files:
        with open(file, "rb") as handle:
            data = handle.read()
        try:
            texts.append(data.decode("utf-8"))
            kept.append(file)
        except UnicodeDecodeError:
            skipped += 1
    return kept, texts, skipped


def run_tarnel(texts, options):
    outputs, failures = [], []
    start = time.perf_counter()
    for i, text in enumerate(texts):
        try:
            outputs.append(_tarnel.optimize_svg(text, options))
        except ValueError as error:
            outputs.append(None)
            failures.append((i, str(error)[:200]))
    return outputs, failures, time.perf_counter() - start


def unreadable_outputs(outputs):
    bad = []
    for i, out in enumerate(outputs):
        if out is None:
            continue
        try:
            _tarnel.optimize_svg(out, '{"preset":"none"}')
        except ValueError as error:
            bad.append((i, str(error)[:200]))
    return bad


def render_counts(jobs, workdir, processes, batch=200, flags=()):
    """Renders in batches of files, each batch in a fresh node process (the renderer's native
    memory is released only when its process ends), up to `processes` batches at a time. A job
    is [input, output, ...]; its result holds one changed-pixel count per output (see
    peer_svgo_default.js, which also explains the flags), or None when the input does not
    render."""
    batches = [list(range(k, min(k + batch, len(jobs)))) for k in range(0, len(jobs), batch)]
    results = [None] * len(jobs)
    running = []

    def finish(process, indexes):
        out, _ = process.communicate()
        if process.returncode == 0:
            values = json.loads(out)
        else:
            # The renderer crashed (a document that refers to itself overflows its stack, some
            # panic): the batch again in halves, so that a crash costs only the file causing it.
            values = render_halves([jobs[i] for i in indexes], workdir, flags)
        for i, value in zip(indexes, values):
            results[i] = value

    for number, indexes in enumerate(batches):
        job_file = os.path.join(workdir, "render-%d.json" % number)
        with open(job_file, "w") as handle:
            json.dump([jobs[i] for i in indexes], handle)
        running.append((subprocess.Popen(
            ["node", os.path.join(HERE, "peer_svgo_default.js"), "render", job_file, *flags],
            stdout=subprocess.PIPE, text=True), indexes))
        if len(running) >= processes:
            finish(*running.pop(0))
    for process, indexes in running:
        finish(process, indexes)
    return results


def render_group(jobs, workdir, flags):
    """The results of jobs rendered by one node process, or None when it crashes."""
    job_file = os.path.join(workdir, "render-again.json")
    with open(job_file, "w") as handle:
        json.dump(jobs, handle)
    done = subprocess.run(
        ["node", os.path.join(HERE, "peer_svgo_default.js"), "render", job_file, *flags],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return json.loads(done.stdout) if done.returncode == 0 else None


def render_halves(jobs, workdir, flags):
    """Renders jobs whose batch crashed, in halves; a job that crashes alone gives None when its
    input crashes the renderer, else -1 for each output that does."""
    if len(jobs) > 1:
        half = len(jobs) // 2
        return [value for part in (jobs[:half], jobs[half:])
                for value in (render_group(part, workdir, flags)
                              or render_halves(part, workdir, flags))]
    job = jobs[0]
    if render_group([job[:1]], workdir, flags) is None:
        return [None]
    counts = []
    for output in job[1:]:
        count = render_group([[job[0], output]], workdir, flags)
        counts.append(-1 if count is None else count[0][0])
    return [counts]


def changed(count):
    return count == -1 or count > VISIBLE_PIXELS


def bench_corpus(name, files, args, report):
    files, texts, skipped = read_texts([os.path.abspath(file) for file in files])
    workdir = os.path.abspath(os.path.join(args.cache, "optimizer", "out", name))
    for side in ("tarnel", "svgo"):
        os.makedirs(os.path.join(workdir, side), exist_ok=True)
        for old in glob.glob(os.path.join(workdir, side, "*.svg")):
            os.remove(old)
    total_in = sum(len(t.encode("utf-8")) for t in texts)

    outputs, failures, seconds = run_tarnel(texts, None)
    for _ in range(args.repeat - 1):
        seconds = min(seconds, run_tarnel(texts, None)[2])
    multi, multi_failures, _ = run_tarnel(texts, '{"multipass": true}')
    unreadable = unreadable_outputs(outputs) + unreadable_outputs(multi)
    ours_in = ours_out = 0
    grown = []  # the files whose output is longer than their input
    for i, out in enumerate(outputs):
        if out is None:
            continue
        size_in = len(texts[i].encode("utf-8"))
        size_out = len(out.encode("utf-8"))
        ours_in += size_in
        ours_out += size_out
        if size_out > size_in:
            grown.append([files[i], size_in, size_out])
        with open(os.path.join(workdir, "tarnel", "%d.svg" % i), "w", encoding="utf-8") as handle:
            handle.write(out)

    list_file = os.path.join(workdir, "files.json")
    with open(list_file, "w") as handle:
        json.dump({"files": files}, handle)
    peer = None
    # With --rounds, the two sides take turns, so that a change of the machine's load weighs on
    # both alike; each side keeps its fastest time.
    for round_number in range(args.rounds):
        if round_number > 0:
            seconds = min(seconds, run_tarnel(texts, None)[2])
        result = json.loads(subprocess.run(
            ["node", os.path.join(HERE, "peer_svgo_default.js"), "optimize", list_file,
             os.path.join(workdir, "svgo"), str(args.repeat)],
            check=True, stdout=subprocess.PIPE, text=True).stdout)
        if peer is not None:
            result["seconds"] = min(result["seconds"], peer["seconds"])
        peer = result

    ours_speed = total_in / seconds / 1e6
    peer_speed = total_in / peer["seconds"] / 1e6
    row = {
        "files": len(files), "skipped_not_utf8": skipped, "input_bytes": total_in,
        "tarnel_mb_s": round(ours_speed, 2), "svgo_mb_s": round(peer_speed, 2),
        "speed_ratio": round(ours_speed / peer_speed, 1),
        "tarnel_saved_bytes": ours_in - ours_out, "svgo_saved_bytes": peer["in"] - peer["out"],
        "tarnel_out_bytes": ours_out, "svgo_out_bytes": peer["out"],
        "tarnel_out_over_in": round(ours_out / ours_in, 4) if ours_in else None,
        "svgo_out_over_in": round(peer["out"] / peer["in"], 4) if peer["in"] else None,
        "tarnel_grown_files": len(grown), "svgo_grown_files": peer.get("grown"),
        "tarnel_failed": len(failures), "tarnel_multipass_failed": len(multi_failures),
        "tarnel_unreadable_outputs": len(unreadable), "svgo_failed": peer["failed"],
    }

    report.setdefault(name, {})["grown"] = grown
    if args.render_every > 0:
        picked = list(range(0, len(files), args.render_every))
        jobs = []
        for i in picked:
            ours = os.path.join(workdir, "tarnel", "%d.svg" % i)
            theirs = os.path.join(workdir, "svgo", "%d.svg" % i)
            jobs.append([files[i], ours if os.path.exists(ours) else None,
                         theirs if os.path.exists(theirs) else None])
        counts = render_counts(jobs, workdir, args.jobs,
                               flags=("--system-fonts", "--from-file-folder"))
        rendered = [(i, c) for i, c in zip(picked, counts) if c is not None]
        row["rendered_files"] = len(rendered)
        row["tarnel_visible_changes"] = sum(changed(c[0]) for _, c in rendered)
        row["svgo_visible_changes"] = sum(changed(c[1]) for _, c in rendered)
        report[name].update({
            "only_tarnel": [[files[i], c[0]] for i, c in rendered
                            if changed(c[0]) and not changed(c[1])],
            "failures": failures[:20], "multipass_failures": multi_failures[:20],
            "unreadable": unreadable[:20],
        })
    return row


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=os.path.join(HERE, ".cache"))
    parser.add_argument("--render-every", type=int, default=1,
                        help="render every Nth file (0: no rendering)")
    parser.add_argument("--jobs", type=int, default=4, help="renderer processes")
    parser.add_argument("--resvg-suite", default=os.path.join(
        HERE, "..", "..", "shared", "corpora", "resvg-test-suite"),
        help="the resvg test suite's folder (its tests/ are read in place)")
    parser.add_argument("--repeat", type=int, default=1,
                        help="time N passes on each side and keep the fastest")
    parser.add_argument("--rounds", type=int, default=1,
                        help="time both sides in turn N times and keep the fastest of each")
    parser.add_argument("corpus", nargs="*", help="corpora to run (default: all)")
    args = parser.parse_args()
    report = {}
    for name, files in corpora(args.cache, args.resvg_suite).items():
        if args.corpus and name not in args.corpus:
            continue
        if not files:
            sys.exit("corpus %s is missing: run bench/optimizer.sh" % name)
        row = bench_corpus(name, files, args, report)
        print(name, json.dumps(row), flush=True)
    with open(os.path.join(args.cache, "optimizer", "report.json"), "w") as handle:
        json.dump(report, handle, indent=1)


if __name__ == "__main__":
    main()
