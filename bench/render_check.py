"""Does reading and writing a document change what it draws? Renders the input and the output of
`optimize_svg` with resvg (system fonts, 512 px wide) and counts the files that change visibly;
with --sanitize, the output of `sanitize_svg` (default options, and remove_external_refs).

Run through bench/render_check.sh, which installs the renderer, the fonts and Open Clip Art and
builds the module. Corpora: the resvg test suite's tests/ folder (read in place, never copied)
and Debian's openclipart-svg. Settings: preset "none" written compact, preset "none" written
pretty, and the default preset. A file counts as changed when more than 4 pixels have a channel
off by more than 128/255, when the rendering changes size, when the output does not render, or
when optimize_svg fails on it; files whose input does not render are left out. An input whose
root does not declare the SVG namespace draws nothing in the renderer (the output gets the
declaration): the reference for it is a copy with the declaration added to the root's start tag.
Outputs are written under bench/.cache/render/ in the corpus's own folder layout (the suite's
resources/ folder is linked beside them), so relative references resolve alike for input and
output.
The changed files of each setting are listed in bench/.cache/render/report.json.
"""

import argparse
import glob
import json
import os
import re
import sys
import time

import _tarnel

from optimizer_bench import changed, read_texts, render_counts

HERE = os.path.dirname(os.path.abspath(__file__))
# The suite lies in the shared folder beside the repository (or beside its worktree folder).
SUITE_CANDIDATES = [os.path.normpath(os.path.join(HERE, *up, "shared", "corpora",
                                                  "resvg-test-suite"))
                    for up in ((os.pardir, os.pardir), (os.pardir, os.pardir, os.pardir))]
SUITE = next((p for p in SUITE_CANDIDATES if os.path.isdir(p)), SUITE_CANDIDATES[0])
SETTINGS = {
    "none-compact": '{"preset": "none"}',
    "none-pretty": '{"preset": "none", "pretty": true}',
    "default": None,
}
# With --sanitize: sanitize_svg with these keyword arguments instead.
SANITIZE_SETTINGS = {
    "sanitize": {},
    "sanitize-external": {"remove_external_refs": True},
}


SVG_DECLARATION = re.compile(r"""xmlns\s*=\s*["']http://www\.w3\.org/2000/svg["']""")
ROOT_START = re.compile(r"<svg(?=[\s/>])")
COMMENT = re.compile(r"<!--.*?-->", re.S)


def with_svg_namespace(text):
    """The text with the SVG namespace declared on a root svg that lacks it, or None when it
    declares it already or no root svg start tag is found outside comments."""
    if SVG_DECLARATION.search(text):
        return None
    comments = [m.span() for m in COMMENT.finditer(text)]
    for match in ROOT_START.finditer(text):
        if not any(start <= match.start() < end for start, end in comments):
            at = match.end()
            return text[:at] + ' xmlns="http://www.w3.org/2000/svg"' + text[at:]
    return None


def corpora(suite):
    return {
        "resvg-suite": (os.path.join(suite, "tests"), os.path.join(suite, "resources")),
        "openclipart": ("/usr/share/openclipart/svg", None),
    }


def mirror(workdir, name, root, resources):
    """The folder under workdir/<name>/ that mirrors the corpus root, with the corpus's
    resources folder linked beside it."""
    base = os.path.join(workdir, name)
    if resources:
        link = os.path.join(base, os.path.basename(resources))
        os.makedirs(base, exist_ok=True)
        if not os.path.islink(link):
            os.symlink(resources, link)
        base = os.path.join(base, os.path.basename(root))
    return base


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def references(files, texts, root, workdir, resources):
    """Per file, the document rendered as the input: the file itself, or a copy under
    workdir/reference/ with the SVG namespace declared."""
    base = mirror(workdir, "reference", root, resources)
    out = []
    for file, text in zip(files, texts):
        declared = with_svg_namespace(text)
        if declared is None:
            out.append(os.path.abspath(file))
            continue
        target = os.path.abspath(os.path.join(base, os.path.relpath(file, root)))
        write_text(target, declared)
        out.append(target)
    return out


def write_outputs(files, texts, root, workdir, resources):
    """Writes each setting's outputs under workdir/<setting>/, mirroring the corpus layout;
    returns, per file, the output paths (None where optimize_svg failed) and the failures."""
    outputs = [[] for _ in files]
    failures = {}
    for setting, options in SETTINGS.items():
        base = mirror(workdir, setting, root, resources)
        failures[setting] = []
        for i, (file, text) in enumerate(zip(files, texts)):
            target = os.path.join(base, os.path.relpath(file, root))
            if os.path.exists(target):
                os.remove(target)
            try:
                if isinstance(options, dict):
                    result = _tarnel.sanitize_svg(text, **options)
                else:
                    result = _tarnel.optimize_svg(text, options)
            except ValueError as error:
                outputs[i].append(None)
                failures[setting].append([file, str(error)[:200]])
                continue
            write_text(target, result)
            outputs[i].append(os.path.abspath(target))
    return outputs, failures


def check_corpus(name, root, resources, args, report):
    files = sorted(glob.glob(os.path.join(root, "**", "*.svg"), recursive=True))
    if not files:
        sys.exit("corpus %s is missing under %s: run bench/render_check.sh" % (name, root))
    files = files[::args.every]
    files, texts, skipped = read_texts(files)
    workdir = os.path.join(args.cache, "render", name)
    outputs, failures = write_outputs(files, texts, root, workdir, resources)
    inputs = references(files, texts, root, workdir, resources)
    jobs = [[reference, *out] for reference, out in zip(inputs, outputs)]
    start = time.perf_counter()
    counts = render_counts(jobs, workdir, args.jobs, flags=("--system-fonts",
                                                            "--from-file-folder"))
    row = {"files": len(files), "skipped_not_utf8": skipped,
           "namespace_added": sum(r != os.path.abspath(f) for r, f in zip(inputs, files)),
           "input_renders": sum(c is not None for c in counts),
           "render_seconds": round(time.perf_counter() - start, 1)}
    report[name] = {}
    for k, setting in enumerate(SETTINGS):
        hits = [[files[i], c[k]] for i, c in enumerate(counts) if c is not None and changed(c[k])]
        row[setting + "_changed"] = len(hits)
        row[setting + "_failed"] = len(failures[setting])
        report[name][setting] = {"changed": hits, "failures": failures[setting][:50]}
    return row


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=os.path.join(HERE, ".cache"))
    parser.add_argument("--suite", default=SUITE, help="the resvg test suite's folder")
    parser.add_argument("--every", type=int, default=1, help="check every Nth file")
    parser.add_argument("--jobs", type=int, default=3, help="renderer processes")
    parser.add_argument("--sanitize", action="store_true",
                        help="check sanitize_svg (default options, remove_external_refs) instead")
    parser.add_argument("corpus", nargs="*", help="corpora to run (default: all)")
    args = parser.parse_args()
    if args.sanitize:
        SETTINGS.clear()
        SETTINGS.update(SANITIZE_SETTINGS)
    report = {}
    for name, (root, resources) in corpora(args.suite).items():
        if args.corpus and name not in args.corpus:
            continue
        row = check_corpus(name, root, resources, args, report)
        print(name, json.dumps(row), flush=True)
    with open(os.path.join(args.cache, "render", "report.json"), "w") as handle:
        json.dump(report, handle, indent=1)


if __name__ == "__main__":
    main()
