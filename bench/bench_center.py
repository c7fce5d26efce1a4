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

sweep: rings and round-capped straight strokes drawn on a 24-unit grid, rendered at 256 px,
traced and reconstructed at scales 1, 2 and 4: how many rings come back as one closed chain, and
how many strokes as one chain on their axis whose ends' ink lies within a pixel of the
original's (both rendered at 1024 px). fixtures: writes the traced test fixtures.
"""

import argparse
import glob
import json
import math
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

        # Both sides in turns, best of each, so that load on the machine hits both alike; on a
        # crowded machine --cpu-time counts this process's processor time instead.
        clock = time.process_time if args.cpu_time else time.perf_counter
        ours_seconds = ours_seconds_2 = peer_seconds = float("inf")
        for _ in range(args.rounds):
            ours_seconds = min(ours_seconds, best_pass(step(TIMED_OPTIONS), traced_list,
                                                       args.seconds, clock))
            ours_seconds_2 = min(ours_seconds_2, best_pass(step(TIMED_OPTIONS_SCALE_2),
                                                           traced_list, args.seconds, clock))
            peer_seconds = min(peer_seconds,
                               best_pass(skeletonize, mask_list, args.seconds, clock))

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


# The sweep: strokes drawn on a 24-unit grid, rendered at 256 px, traced and reconstructed, the
# way most users come by their outlines.
SWEEP_SIZE = 256
SWEEP_CHECK_SIZE = 1024
SWEEP_SCALES = (1, 2, 4)
SWEEP_OPTIONS = '{{"mode":"all","simplify":0.5,"min_length":2,"scale":{}}}'
RING_WIDTHS = (1.5, 2)
RING_RADII = tuple(2 + 0.5 * k for k in range(17))
RING_CENTRES = ((12, 12), (11.77, 11.77), (12.19, 11.93))
END_WIDTHS = (1.5, 2)
# (centre, length) of the straight strokes; the compass direction sets their angle.
END_PLACEMENTS = (((12, 12), 13), ((11.035, 12.7255), 13.515), ((12.41, 11.62), 12.2))


def sweep_svg(body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" '
            f'height="24">{body}</svg>')


def ring_svg(centre, radius, width):
    return sweep_svg(f'<circle cx="{centre[0]}" cy="{centre[1]}" r="{radius}" fill="none" '
                     f'stroke="#000" stroke-width="{width}"/>')


def stroke_ends(centre, length, direction):
    """The two ends of a straight stroke; direction 0 points right, then clockwise by 45°."""
    angle = direction * math.pi / 4
    ux, uy = math.cos(angle), math.sin(angle)
    half = length / 2
    a = (round(centre[0] - ux * half, 4), round(centre[1] - uy * half, 4))
    b = (round(centre[0] + ux * half, 4), round(centre[1] + uy * half, 4))
    return a, b


def stroke_svg(a, b, width):
    return sweep_svg(f'<path d="M{a[0]} {a[1]} L{b[0]} {b[1]}" fill="none" stroke="#000" '
                     f'stroke-width="{width}" stroke-linecap="round"/>')


def subpath_points(d, samples=16):
    """Per subpath of written path data (M, L and C only): its start, its end and points along
    it."""
    out = []
    for piece in re.findall(r"M[^M]*", d):
        numbers = [float(v) for v in re.findall(r"-?[0-9.]+(?:e-?[0-9]+)?", piece)]
        points = list(zip(numbers[0::2], numbers[1::2]))
        if "C" not in piece:
            out.append((points[0], points[-1], points))
            continue
        along, p0 = [points[0]], points[0]
        for k in range(1, len(points), 3):
            c1, c2, p3 = points[k:k + 3]
            for j in range(1, samples + 1):
                t = j / samples
                w = ((1 - t) ** 3, 3 * (1 - t) ** 2 * t, 3 * (1 - t) * t * t, t ** 3)
                along.append(tuple(w[0] * p0[i] + w[1] * c1[i] + w[2] * c2[i] + w[3] * p3[i]
                                   for i in range(2)))
            p0 = p3
        out.append((points[0], points[-1], along))
    return out


def sweep(args):
    rings = [(c, r, w) for w in RING_WIDTHS for r in RING_RADII for c in RING_CENTRES]
    # Two directions opposite each other would draw the same stroke: each direction moves the
    # centre a little, so the eight are eight different strokes.
    strokes = [(stroke_ends((c[0] + k * 0.137 % 0.5, c[1] + k * 0.291 % 0.5), length, k), w)
               for w in END_WIDTHS for c, length in END_PLACEMENTS for k in range(8)]
    with tempfile.TemporaryDirectory() as tmp:
        def file(kind, k, ext):
            return os.path.join(tmp, f"{kind}-{k}.{ext}")

        jobs = []
        for k, ring in enumerate(rings):
            with open(file("ring", k, "svg"), "w") as f:
                f.write(ring_svg(*ring))
            jobs.append([file("ring", k, "svg"), file("ring", k, "png"), SWEEP_SIZE])
        for k, ((a, b), w) in enumerate(strokes):
            with open(file("line", k, "svg"), "w") as f:
                f.write(stroke_svg(a, b, w))
            jobs.append([file("line", k, "svg"), file("line", k, "png"), SWEEP_SIZE])
            jobs.append([file("line", k, "svg"), file("line-big", k, "png"), SWEEP_CHECK_SIZE])
        assert all(render_all(jobs))

        ring_rows = []
        for scale in SWEEP_SCALES:
            options = SWEEP_OPTIONS.format(scale)
            whole = 0
            chains = {}
            for k in range(len(rings)):
                traced = tarnel.trace_png(file("ring", k, "png"), TRACE_OPTIONS)
                out = tarnel.centerline_svg_text(traced, options)
                pieces = [p for d in D_ATTRIBUTE.findall(out) for p in subpath_points(d)]
                closed = len(pieces) == 1 and pieces[0][0] == pieces[0][1]
                whole += closed
                if not closed:
                    chains[k] = len(pieces)
            ring_rows.append((scale, whole, chains))

        # Reconstructions of the strokes, then all their 1024 px renders at once.
        jobs, pieces_of = [], {}
        for scale in SWEEP_SCALES:
            options = SWEEP_OPTIONS.format(scale)
            for k in range(len(strokes)):
                traced = tarnel.trace_png(file("line", k, "png"), TRACE_OPTIONS)
                out = tarnel.centerline_svg_text(traced, options)
                name = f"{scale}-{k}"
                with open(file("back", name, "svg"), "w") as f:
                    f.write(out)
                jobs.append([file("back", name, "svg"), file("back", name, "png"),
                             SWEEP_CHECK_SIZE])
                pieces_of[name] = [p for d in D_ATTRIBUTE.findall(out) for p in subpath_points(d)]
        assert all(render_all(jobs))

        to_check = SWEEP_CHECK_SIZE / 24
        to_traced = SWEEP_CHECK_SIZE / SWEEP_SIZE  # check pixels per pixel of the traced image
        end_rows = []
        for scale in SWEEP_SCALES:
            good, whole, errors, off_axis, misses = 0, 0, [], [], []
            for k, ((a, b), w) in enumerate(strokes):
                ax, ay = a[0] * to_check, a[1] * to_check
                ux, uy = b[0] - a[0], b[1] - a[1]
                length = math.hypot(ux, uy)
                ux, uy = ux / length, uy / length

                def extent(png):
                    rows, columns = np.nonzero(ink(png))
                    t = (columns + 0.5 - ax) * ux + (rows + 0.5 - ay) * uy
                    return t.min(), t.max()

                lo, hi = extent(file("line-big", k, "png"))
                name = f"{scale}-{k}"
                back_lo, back_hi = extent(file("back", name, "png"))
                # In pixels of the traced image; positive where the reconstruction's ink runs
                # past the stroke's end.
                pair = ((lo - back_lo) / to_traced, (back_hi - hi) / to_traced)
                pieces = pieces_of[name]
                away = max(abs((x * to_traced - ax) * uy - (y * to_traced - ay) * ux)
                           for _, _, along in pieces for x, y in along) / to_traced
                whole += len(pieces) == 1
                errors += [abs(e) for e in pair]
                off_axis.append(away)
                if len(pieces) == 1 and max(abs(e) for e in pair) <= 1 and away <= 1:
                    good += 1
                else:
                    misses.append((a, b, w, pair, len(pieces), away))
            end_rows.append((scale, good, whole, max(errors), max(off_axis), misses))

    print(f"sweep: {len(rings)} rings (widths {RING_WIDTHS}, radii 2 to 10 by 0.5, centres "
          f"{RING_CENTRES}) and {len(strokes)} round-capped straight strokes (8 directions, "
          f"widths {END_WIDTHS}, placements (centre, length) {END_PLACEMENTS}, the centre moved "
          f"a little per direction) on a 24-unit grid, rendered at {SWEEP_SIZE} px with resvg, "
          f"traced with {TRACE_OPTIONS}, reconstructed with {SWEEP_OPTIONS.format('S')}. A ring "
          "is whole as one closed subpath. A stroke's end check passes when it comes back as "
          "one subpath, within 1 px of its axis, and the ink of both its ends lies within 1 px "
          f"of the original's along the axis ({SWEEP_CHECK_SIZE} px renders of both; px are "
          f"pixels of the {SWEEP_SIZE} px image that was traced).")
    print("| scale | rings whole | end checks passed | strokes as one subpath | "
          "largest end error (px) | farthest off the axis (px) |")
    print("|---|---|---|---|---|---|")
    totals = [0, 0, 0]
    for (scale, whole, _), (_, good, one, error, away, _) in zip(ring_rows, end_rows):
        totals = [totals[0] + whole, totals[1] + good, totals[2] + one]
        print(f"| {scale} | {whole}/{len(rings)} | {good}/{len(strokes)} | {one}/{len(strokes)} "
              f"| {error:.2f} | {away:.2f} |")
    print(f"| all | {totals[0]}/{len(rings) * len(SWEEP_SCALES)} | "
          f"{totals[1]}/{len(strokes) * len(SWEEP_SCALES)} | "
          f"{totals[2]}/{len(strokes) * len(SWEEP_SCALES)} | | |")
    if args.verbose:
        for scale, whole, chains in ring_rows:
            for k, count in chains.items():
                print(f"ring split, scale {scale}: centre {rings[k][0]}, radius {rings[k][1]}, "
                      f"width {rings[k][2]}: {count} subpaths")
        for scale, _, _, _, _, misses in end_rows:
            for a, b, w, pair, count, away in misses:
                print(f"stroke missed, scale {scale}: {a} to {b}, width {w}: ends "
                      f"{pair[0]:+.2f} / {pair[1]:+.2f} px, {count} subpaths, {away:.2f} px off "
                      "the axis")

# The traced fixtures of tests/test_centerline.py: rings and strokes that came back split or
# with ends past the stroke's before the line ends were measured where the line is plain.
FIXTURE_RINGS = (((11.77, 11.77), 3, 1.5), ((12, 12), 3, 2), ((11.77, 11.77), 2, 2),
                 ((12, 12), 4, 1.5), ((12.19, 11.93), 6.5, 2))
FIXTURE_STROKES = ((((11.035, 5.968), (11.035, 19.483)), 1.5),
                   (((15.9983, 17.9588), (6.4417, 8.4022)), 1.5),
                   (((6.3937, 8.2382), (15.9503, 17.7948)), 2),
                   (((18.548, 12.164), (5.548, 12.164)), 2),
                   (((7.8628, 16.6332), (17.0552, 7.4408)), 2),
                   (((12.322, 18.746), (12.322, 5.746)), 1.5))


def fixtures(args):
    """Writes tests/data/centerline/traced.json: each fixture's drawing on the 24-unit grid and
    the outline path data that tracing its 256 px render gives."""
    cases = [("ring", {"centre": c, "radius": r, "width": w}, ring_svg(c, r, w))
             for c, r, w in FIXTURE_RINGS]
    cases += [("stroke", {"a": a, "b": b, "width": w}, stroke_svg(a, b, w))
              for (a, b), w in FIXTURE_STROKES]
    out = []
    with tempfile.TemporaryDirectory() as tmp:
        jobs = []
        for k, (_, _, text) in enumerate(cases):
            with open(os.path.join(tmp, f"{k}.svg"), "w") as f:
                f.write(text)
            jobs.append([os.path.join(tmp, f"{k}.svg"), os.path.join(tmp, f"{k}.png"), SWEEP_SIZE])
        assert all(render_all(jobs))
        for k, (kind, drawing, _) in enumerate(cases):
            traced = tarnel.trace_png(os.path.join(tmp, f"{k}.png"), TRACE_OPTIONS)
            d, = D_ATTRIBUTE.findall(traced)
            out.append({"kind": kind, **drawing, "d": d})
    target = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "centerline",
                          "traced.json")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w") as f:
        f.write("[\n" + ",\n".join(json.dumps(case) for case in out) + "\n]\n")
    print(f"wrote {len(out)} fixtures to {os.path.normpath(target)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("parts", nargs="*", default=["speed", "quality"])
    parser.add_argument("--cache", required=True)
    parser.add_argument("--seconds", type=float, default=1.0)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--sets", default=",".join(ICON_SETS), help="icon sets of quality")
    parser.add_argument("--rounds", type=int, default=3, help="timing rounds of quality")
    parser.add_argument("--verbose", action="store_true", help="sweep: list every miss")
    parser.add_argument("--cpu-time", action="store_true",
                        help="quality: time by processor time, not wall time")
    args = parser.parse_args()
    for part in args.parts:
        {"speed": speed, "quality": quality, "sweep": sweep, "fixtures": fixtures}[part](args)


if __name__ == "__main__":
    sys.exit(main())
