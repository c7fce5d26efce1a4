"""Centerline benchmarks (run through bench/center.sh).

speed: every filled outline of the MDI icon set (@mdi/svg) goes the whole road through
tarnel.centerline_path_data_json; scikit-image's skeletonize and medial_axis run on exactly the
rasters that road fills (written by the center_masks program). Outlines per second and ratios.

quality: every Tabler outline icon (@tabler/icons, stroke icons) is rendered at 256 px, traced
into filled outlines with tarnel.trace_png, reconstructed with tarnel.centerline_svg_text and
rendered again; the intersection over union of inked pixels against the first render is reported
(mean and 10th percentile), beside a scikit-image skeleton of the first render drawn at the same
width.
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
CENTER_OPTIONS = [None, '{"mode":"all","simplify":0.5,"min_length":2}']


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


def render(svg_text, size=256):
    import cairosvg

    png = cairosvg.svg2png(bytestring=svg_text.encode(), output_width=size, output_height=size)
    return png


def ink(png):
    from skimage.io import imread
    from io import BytesIO

    image = imread(BytesIO(png))
    alpha = image[..., 3] if image.ndim == 3 and image.shape[2] == 4 else None
    return alpha > 127 if alpha is not None else image[..., 0] < 128


def iou(a, b):
    union = np.logical_or(a, b).sum()
    return 1.0 if union == 0 else np.logical_and(a, b).sum() / union


def quality(args):
    from scipy.ndimage import distance_transform_edt
    from skimage.morphology import skeletonize

    if not hasattr(tarnel, "trace_png"):
        print("quality: tarnel.trace_png is not available in this build; skipped")
        return
    icons = sorted(glob.glob(os.path.join(
        args.cache, "center-npm/node_modules/@tabler/icons/icons/outline/*.svg")))
    icons = icons[: args.limit or None]
    ours = {options: [] for options in CENTER_OPTIONS}
    peers, failed = [], 0
    with tempfile.TemporaryDirectory() as tmp:
        png_path = os.path.join(tmp, "icon.png")
        for name in icons:
            with open(name, encoding="utf-8") as f:
                source = f.read().replace("currentColor", "#000000")
            first = render(source)
            mask = ink(first)
            with open(png_path, "wb") as f:
                f.write(first)
            traced = tarnel.trace_png(png_path, TRACE_OPTIONS)
            widths = []
            for options in CENTER_OPTIONS:
                try:
                    strokes = tarnel.centerline_svg_text(traced, options)
                except ValueError:
                    failed += 1
                    ours[options].append(0.0)
                    continue
                ours[options].append(iou(mask, ink(render(strokes))))
                widths += [float(w) for w in re.findall(r"stroke-width: ([0-9.]+)px", strokes)]
            # The peer's skeleton is drawn at the width the reconstruction estimated.
            width = np.median(widths) if widths else 1.0
            drawn = distance_transform_edt(~skeletonize(mask)) <= width / 2
            peers.append(iou(mask, drawn))
    print(f"quality: {len(icons)} Tabler outline icons (@tabler/icons 3.56.0) at 256 px, "
          f"traced with {TRACE_OPTIONS} ({failed} reconstructions failed, counted as 0)")
    print("| strokes | mean IoU | 10th percentile IoU |")
    print("|---|---|---|")
    for options, values in ours.items():
        values = np.array(values)
        print(f"| tarnel centerline_svg_text, options {options} | {values.mean():.3f} | "
              f"{np.percentile(values, 10):.3f} |")
    peers = np.array(peers)
    print(f"| scikit-image skeletonize of the first render, drawn at the estimated width | "
          f"{peers.mean():.3f} | {np.percentile(peers, 10):.3f} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("parts", nargs="*", default=["speed", "quality"])
    parser.add_argument("--cache", required=True)
    parser.add_argument("--seconds", type=float, default=1.0)
    parser.add_argument("--limit", type=int, default=0)
    args = parser.parse_args()
    for part in args.parts:
        {"speed": speed, "quality": quality}[part](args)


if __name__ == "__main__":
    sys.exit(main())
