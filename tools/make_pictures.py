"""Draws the README's pictures: a small input beside what tarnel makes of it, for raster tracing
and for centerline reconstruction. Each picture is one SVG file under docs/, drawn with the
installed tarnel (or the one on PYTHONPATH); run this script again after a change to the tracer
or the centerline code, and commit what it writes (a test checks the files are up to date).

    python3 tools/make_pictures.py [folder]      # default: docs/ beside this script's folder
"""

import base64
import json
import pathlib
import re
import struct
import sys
import tempfile
import zlib

import tarnel

# A 16 x 16 pixel heart in three colours ("." is transparent).
HEART = [
    "................",
    "..DDD......DDD..",
    ".DRRRD....DRRRD.",
    "DRWWRRD..DRRRRRD",
    "DRWRRRRDDRRRRRRD",
    "DRRRRRRRRRRRRRRD",
    "DRRRRRRRRRRRRRRD",
    ".DRRRRRRRRRRRRD.",
    "..DRRRRRRRRRRD..",
    "...DRRRRRRRRD...",
    "....DRRRRRRD....",
    ".....DRRRRD.....",
    "......DRRD......",
    ".......DD.......",
    "................",
    "................",
]
COLOURS = {".": (0, 0, 0, 0), "D": (120, 20, 40, 255), "R": (220, 40, 60, 255),
           "W": (255, 255, 255, 255)}

# Filled outlines: a half ring and a bent bar, each some 20 units thick.
OUTLINE = ("M20 110 A60 60 0 0 1 140 110 L120 110 A40 40 0 0 0 40 110 Z "
           "M170 20 H190 V90 H240 V110 H170 Z")

SIDE = 170  # the side of each half of the tracing picture, in pixels
GAP = 30  # between the two halves
LABEL = 'font-family="sans-serif" font-size="13" fill="#555"'


def png_bytes(rows):
    """An 8-bit RGBA PNG of the pixel art."""
    def chunk(kind, data):
        check = struct.pack(">I", zlib.crc32(kind + data))
        return struct.pack(">I", len(data)) + kind + data + check
    raw = b"".join(b"\0" + b"".join(bytes(COLOURS[c]) for c in row) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def picture(side, tall, left, right, left_label, right_label):
    """Two halves of side x tall pixels side by side, each with its caption below."""
    width, height = 2 * side + GAP, tall + 30
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n'
            f'<rect width="{width}" height="{height}" fill="#fff"/>\n'
            f'{left}\n{right}\n'
            f'<text x="{side // 2}" y="{tall + 22}" text-anchor="middle" {LABEL}>'
            f'{left_label}</text>\n'
            f'<text x="{side + GAP + side // 2}" y="{tall + 22}" text-anchor="middle" {LABEL}>'
            f'{right_label}</text>\n</svg>\n')


def tracing_picture(folder):
    png = png_bytes(HEART)
    path = pathlib.Path(folder) / "heart.png"
    path.write_bytes(png)
    # Every component counts here, down to single pixels (the default leaves out fewer than 4).
    traced = tarnel.trace_png(path, '{"min_area": 1}')
    count = traced.count("<path ")
    # The traced document, placed as the right half.
    traced = re.sub(r"^<svg [^>]*>", f'<svg x="{SIDE + GAP}" y="0" width="{SIDE}" '
                    f'height="{SIDE}" viewBox="0 0 16 16">', traced)
    data = base64.b64encode(png).decode("ascii")
    left = (f'<image width="{SIDE}" height="{SIDE}" style="image-rendering: pixelated" '
            f'href="data:image/png;base64,{data}"/>')
    return picture(SIDE, SIDE, left, traced, "16 × 16 PNG", f"trace_png: {count} paths")


def centerline_picture():
    result = json.loads(tarnel.centerline_path_data_json(OUTLINE, '{"mode": "all"}'))
    # The outlines' own units, one to a pixel; the centre lines drawn thin over the outlines
    # (their estimated stroke width, 20, would cover them).
    left = f'<path fill="#9aa5b1" fill-rule="evenodd" d="{OUTLINE}"/>'
    right = (f'<g transform="translate({260 + GAP} 0)">'
             f'<path fill="#e4e7eb" fill-rule="evenodd" d="{OUTLINE}"/>'
             f'<path fill="none" stroke="#1f2933" stroke-width="3" stroke-linecap="round" '
             f'stroke-linejoin="round" d="{result["d"]}"/></g>')
    return picture(260, 130, left, right, "filled outlines", "centerline_path_data_json")


def main():
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else \
        pathlib.Path(__file__).resolve().parent.parent / "docs"
    folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        (folder / "tracing.svg").write_text(tracing_picture(scratch), encoding="utf-8")
    (folder / "centerline.svg").write_text(centerline_picture(), encoding="utf-8")


if __name__ == "__main__":
    main()
