"""Runs every document conversion and the viewBox editors over every SVG file of some folders,
reports failures and time per routine, and checks on the first N measurable files that the viewBox
fit_viewbox_svg writes contains the box of the metrics report.

    PYTHONPATH=<build>:python python3 bench/convert_corpus.py DIR... [--fit-files N]

A file the reader refuses with the preset "none" alone is counted once as unreadable and left
out; any other failure is an error.
"""

import argparse
import json
import pathlib
import re
import sys
import time

import _tarnel as t

ROUTINES = {
    "sanitize_svg": lambda s: t.sanitize_svg(s),
    "sanitize_svg(all flags)": lambda s: t.sanitize_svg(s, None, True, False, True, True),
    "to_plain_svg": lambda s: t.to_plain_svg(s, None),
    "convert_shapes_svg": lambda s: t.convert_shapes_svg(s, None),
    "flatten_svg": lambda s: t.flatten_svg(s),
    "flatten_svg(plain)": lambda s: t.flatten_svg(s, 3, True, True, True, True),
    "inline_styles_svg": lambda s: t.inline_styles_svg(s),
    "set_viewbox_svg": lambda s: t.set_viewbox_svg(s, "0 0 100 100", None, True),
    "resize_svg": lambda s: t.resize_svg(s, "512", "50%"),
}
# Rounding the box to 6 decimals may move an edge inwards by half a unit of the last place.
SLACK = 1e-6


def fits(text):
    """None when the drawing has no geometry, else whether the fitted viewBox holds the box."""
    box = json.loads(t.svg_metrics_json(text, None, 0.01)).get("bbox")
    if not isinstance(box, dict):
        return None
    out = t.fit_viewbox_svg(text)
    vb = [float(v) for v in re.search(r'viewBox="([^"]*)"', out[:out.index(">") + 1]).group(1).split()]
    x, y, w, h = (box[k] for k in ("x", "y", "width", "height"))
    return (vb[0] <= x + SLACK and vb[1] <= y + SLACK and vb[0] + vb[2] >= x + w - 2 * SLACK and
            vb[1] + vb[3] >= y + h - 2 * SLACK)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folders", nargs="+", type=pathlib.Path)
    parser.add_argument("--fit-files", type=int, default=500)
    args = parser.parse_args()
    files = sorted(p for folder in args.folders for p in folder.rglob("*.svg") if p.is_file())
    texts, unreadable = [], 0
    for path in files:
        text = path.read_text(encoding="utf-8", errors="replace")
        try:
            t.optimize_svg(text, '{"preset":"none"}')
        except ValueError:
            unreadable += 1
            continue
        texts.append((path, text))
    print(f"{len(files)} files, {unreadable} unreadable")
    failed = 0
    for name, routine in ROUTINES.items():
        errors, start = [], time.perf_counter()
        for path, text in texts:
            try:
                routine(text)
            except ValueError as error:
                if "Root element is not <svg>" not in str(error):
                    errors.append((path, error))
        print(f"{name}: {time.perf_counter() - start:.2f} s, {len(errors)} errors")
        for path, error in errors[:5]:
            print(f"  {path}: {error}")
        failed += len(errors)
    checked = bad = 0
    for path, text in texts:
        if checked == args.fit_files:
            break
        result = fits(text)
        if result is None:
            continue
        checked += 1
        if not result:
            bad += 1
            print(f"  fit misses the drawing: {path}")
    print(f"fit_viewbox_svg: {checked} measurable files checked, {bad} whose viewBox misses the box")
    return 1 if failed or bad else 0


if __name__ == "__main__":
    sys.exit(main())
