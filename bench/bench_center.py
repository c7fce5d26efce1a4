"""Centerline benchmarks (run through bench/center.sh).

speed: every filled outline of the MDI icon set (@mdi/svg) goes the whole road through
tarnel.centerline_path_data_json; scikit-image's skeletonize and medial_axis run on exactly the
rasters that road fills (written by the center_masks program). Outlines per second and ratios.

quality: every icon of two stroke-icon sets (Tabler outline icons from @tabler/icons, and
lucide-static) is rendered at 256 px with resvg, traced into filled outlines with
tarnel.trace_png, reconstructed with tarnel.centerline_svg_text and rendered again; the
intersection over union of inked pixels against the first render is reported (mean and 10th
percentile), beside a scikit-image skeleton of the first render drawn at the width the
reconstruction estimated. The whole centerline step at scale 1 and at scale 2 is timed beside
skeletonize alone on the same renders.
"""

import argparse
import glob
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

import tarnel
from bench import measure as best_pass  # best pass over a list, at least 3 passes

D_ATTRIBUTE = re.compile(r'\sd="([^"]*)"')
# One group of every pixel inked at least half, the same pixels the comparison counts as ink.
TRACE_OPTIONS = '{"mode":"alpha","alpha_threshold":128}'
# Default options keep one chain per outline; icons need every chain and finer simplification.
QUALITY_SIZE = 256
WIDTH_OPTIONS = '{"mode":"all","simplify":0.5,"min_length":2}'
TIMED_OPTIONS = '{"mode":"all","simplify":0.5,"min_length":2,"scale":1}'
TIMED_OPTIONS_SCALE_2 = '{"mode":"all","simplify":0.5,"min_length":2,"scale":2}'
# Icon sets of the quality part: name -> (package directory, icon glob inside it).
ICON_SETS = {
    "tabler": ("@tabler/icons", "icons/outline/*.svg"),
    "lucide": ("lucide-static", "icons/*.svg"),
}
QUALITY_OPTIONS = [None, WIDTH_OPTIONS, TIMED_OPTIONS]


def mdi_paths(cache):
    paths = []
    for name in sorted(glob.glob(os.path.join(cache, "center-npm/node_modules/@mdi/svg/svg/*.svg"))):
        with open(name, encoding="utf-8") as f:
            paths += D_ATTRIBUTE.findall(f.read())
    return paths


def read_masks(cache, paths, scale):
    exe = os.path.join(cache, "build", "center_masks")
    data = subprocess.run([exe, str(scale)], input="\n".join(paths).encode(), check=True,
                          capture_output=True).stdout
    masks, offset = [], 0
    for _ in paths:
        width, height = struct.unpack_from("<II", data, offset)
        offset += 8
        cells = np.frombuffer(data, np.uint8, width * height, offset).reshape(height, width)
        offset += width * height
        masks.append(cells.astype(bool))
    return masks


def speed(args):
    from skimage.morphology import medial_axis, skeletonize

    paths = mdi_paths(args.cache)[: args.limit or None]
    print(f"speed: {len(paths)} outlines of @mdi/svg 7.4.47")
    print("| options | raster pixels (mean) | tarnel whole road (outlines/s) | skeletonize | "
          "medial_axis | whole road / skeletonize | whole road / medial_axis |")
    print("|---|---|---|---|---|---|---|")
    for scale in (2.0, 16.0):
        options = json.dumps({"scale": scale})
        masks = [m for m in read_masks(args.cache, paths, scale)]
        usable = [i for i, m in enumerate(masks) if m.size]
        chosen = [paths[i] for i in usable]
        rasters = [masks[i] for i in usable]

        def road(d):
            try:
                tarnel.centerline_path_data_json(d, options)
            except ValueError:
                pass

        ours = best_pass(road, chosen, args.seconds)
        skel = best_pass(skeletonize, rasters, args.seconds)
        axis = best_pass(medial_axis, rasters, args.seconds)
        n = len(chosen)
        pixels = sum(m.size for m in rasters) / n
        print(f"| scale {scale:g} | {pixels:,.0f} | {n / ours:,.0f} | {n / skel:,.0f} | "
              f"{n / axis:,.0f} | {skel / ours:.2f}x faster | {axis / ours:.2f}x faster |")


def render_all(jobs):
    """Renders [svg_file, png_file, width] jobs with resvg (one node process); per job, True when
    it rendered."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(jobs, f)
    try:
        out = subprocess.run(["node", os.path.join(os.path.dirname(__file__), "render_png.js"),
                              f.name], check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(f.name)
    return json.loads(out)


def ink(png_file):
    from skimage.io import imread

    image = imread(png_file)
    return image[..., 3] > 127


def iou(a, b):
    union = np.logical_or(a, b).sum()
    return 1.0 if union == 0 else np.logical_and(a, b).sum() / union


def quality(args):
    for name in args.sets.split(","):
        quality_of_set(args, name)


def quality_of_set(args, set_name):
    from scipy.ndimage import distance_transform_edt
    from skimage.morphology import skeletonize

    package, pattern = ICON_SETS[set_name]
    root = os.path.join(args.cache, "center-npm/node_modules", package)
    icons = sorted(glob.glob(os.path.join(root, pattern)))
    icons = icons[: args.limit or None]
    with open(os.path.join(root, "package.json")) as f:
        version = json.load(f)["version"]
    with tempfile.TemporaryDirectory() as tmp:
        def file(kind, k, ext):
            return os.path.join(tmp, f"{kind}-{k}.{ext}")

        jobs = []
        for k, name in enumerate(icons):
            with open(name, encoding="utf-8") as f:
                source = f.read().replace("currentColor", "#000000")
            with open(file("icon", k, "svg"), "w", encoding="utf-8") as f:
                f.write(source)
            jobs.append([file("icon", k, "svg"), file("icon", k, "png"), QUALITY_SIZE])
        rendered = render_all(jobs)
        chosen = [k for k in range(len(icons)) if rendered[k]]
        masks = {k: ink(file("icon", k, "png")) for k in chosen}
        traced = {k: tarnel.trace_png(file("icon", k, "png"), TRACE_OPTIONS) for k in chosen}

        ours, failed, widths = {}, {}, {}
        for n, options in enumerate(QUALITY_OPTIONS):
            jobs, failed[options] = [], 0
            for k in chosen:
                try:
                    strokes = tarnel.centerline_svg_text(traced[k], options)
                except ValueError:
                    failed[options] += 1
                    continue
                if options == WIDTH_OPTIONS:
                    found = re.findall(r"stroke-width: ([0-9.]+)px", strokes)
                    widths[k] = float(np.median([float(w) for w in found])) if found else 1.0
                with open(file(f"out{n}", k, "svg"), "w", encoding="utf-8") as f:
                    f.write(strokes)
                jobs.append([file(f"out{n}", k, "svg"), file(f"out{n}", k, "png"), QUALITY_SIZE])
            done = dict(zip((job[0] for job in jobs), render_all(jobs)))
            ours[options] = [iou(masks[k], ink(file(f"out{n}", k, "png")))
                             if done.get(file(f"out{n}", k, "svg")) else 0.0 for k in chosen]

        # The peer's skeleton is drawn at the width the reconstruction estimated.
        peers = []
        for k in chosen:
            drawn = distance_transform_edt(~skeletonize(masks[k])) <= widths.get(k, 1.0) / 2
            peers.append(iou(masks[k], drawn))

        # Time: the whole centerline step on the traced documents against the peer's thinning
        # alone on the same renders.
        traced_list = [traced[k] for k in chosen]
        mask_list = [masks[k] for k in chosen]

        def step(options):
            def run(text):
                try:
                    tarnel.centerline_svg_text(text, options)
                except ValueError:
                    pass
            return run

        # Both sides in turns, best of each, so that load on the machine hits both alike.
        ours_seconds = ours_seconds_2 = peer_seconds = float("inf")
        for _ in range(args.rounds):
            ours_seconds = min(ours_seconds,
                               best_pass(step(TIMED_OPTIONS), traced_list, args.seconds))
            ours_seconds_2 = min(ours_seconds_2, best_pass(step(TIMED_OPTIONS_SCALE_2),
                                                           traced_list, args.seconds))
            peer_seconds = min(peer_seconds, best_pass(skeletonize, mask_list, args.seconds))

    print(f"quality: {len(chosen)} icons of {package} {version} rendered at "
          f"{QUALITY_SIZE} px with resvg, traced with {TRACE_OPTIONS}; a failed reconstruction "
          f"counts as 0")
    print("| strokes | failed | mean IoU | 10th percentile IoU |")
    print("|---|---|---|---|")
    for options, values in ours.items():
        values = np.array(values)
        print(f"| tarnel centerline_svg_text, options {options} | {failed[options]} | "
              f"{values.mean():.4f} | {np.percentile(values, 10):.4f} |")
    peers = np.array(peers)
    print(f"| scikit-image skeletonize of the first render, drawn at the width estimated with "
          f"{WIDTH_OPTIONS} | 0 | {peers.mean():.4f} | {np.percentile(peers, 10):.4f} |")
    n = len(chosen)
    print(f"time over the same renders: centerline_svg_text with {TIMED_OPTIONS} "
          f"{n / ours_seconds:,.0f} icons/s (whole step: thinning, tracing, writing), "
          f"skeletonize alone {n / peer_seconds:,.0f} icons/s: "
          f"{peer_seconds / ours_seconds:.2f}x faster; at scale 2 "
          f"{n / ours_seconds_2:,.0f} icons/s: {peer_seconds / ours_seconds_2:.2f}x "
          f"skeletonize's speed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("parts", nargs="*", default=["speed", "quality"])
    parser.add_argument("--cache", required=True)
    parser.add_argument("--seconds", type=float, default=1.0)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--sets", default=",".join(ICON_SETS), help="icon sets of quality")
    parser.add_argument("--rounds", type=int, default=3, help="timing rounds of quality")
    args = parser.parse_args()
    for part in args.parts:
        {"speed": speed, "quality": quality}[part](args)


if __name__ == "__main__":
    sys.exit(main())
