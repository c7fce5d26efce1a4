"""Raster tracing throughput: tarnel against vtracer, potrace and OpenCV on the same PNG files.

Three image sets: icons of the @mdi/svg set rendered at 256 px (black on transparent), the
sample photographs that scikit-image ships, and those photographs' binary masks (dark pixels
black, the rest transparent): the very bitmaps potrace and OpenCV trace for the photographs, so
that set compares the same work where the photograph set asks more of tarnel (up to 8 colours). Every implementation works on the same files:
tarnel.trace_png and vtracer read the PNG, potrace reads the same image as PBM (visible or dark
pixels black), OpenCV reads the PNG and labels and outlines its visible or dark pixels. Run it
through `bash bench/trace.sh`, which installs the peers and builds the module.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

import cv2
import numpy as np
import vtracer
from skimage import data as samples

import tarnel
from bench import measure  # best pass over a list; the same timing rule as the path cases

PHOTOS = ["camera", "coins", "astronaut", "coffee"]


def write_pbm(path: pathlib.Path, black: np.ndarray) -> None:
    """A binary PBM (P4) of a boolean mask, True black."""
    height, width = black.shape
    packed = np.packbits(black.astype(np.uint8), axis=1)
    path.write_bytes(f"P4\n{width} {height}\n".encode() + packed.tobytes())


def mask_of(path: pathlib.Path) -> np.ndarray:
    """The pixels the binary peers trace: visible (alpha >= 16) where the image has alpha,
    otherwise dark (grey value below 128)."""
    image = cv2.imread(str(path), cv2.IMREAD_UNCHANGED)
    if image.ndim == 3 and image.shape[2] == 4:
        return image[:, :, 3] >= 16
    grey = image if image.ndim == 2 else cv2.cvtColor(image, cv2.COLOR_BGR2GRAY)
    return grey < 128


def prepare(cache: pathlib.Path, icon_count: int) -> dict[str, list[pathlib.Path]]:
    """Writes the PNG and PBM files of both sets once; returns the PNG paths by set."""
    root = cache / "trace"
    icons_dir, photos_dir = root / f"icons-{icon_count}", root / "photos"
    masks_dir = root / "masks"
    if not icons_dir.exists():
        svgs = sorted((cache / "node_modules" / "@mdi" / "svg" / "svg").glob("*.svg"))
        step = max(1, len(svgs) // icon_count)
        root.mkdir(parents=True, exist_ok=True)
        tmp = pathlib.Path(tempfile.mkdtemp(dir=root))
        for svg in svgs[::step][:icon_count]:
            subprocess.run(["rsvg-convert", "-w", "256", "-h", "256", "-o",
                            str(tmp / (svg.stem + ".png")), str(svg)], check=True)
        for png in tmp.glob("*.png"):
            write_pbm(png.with_suffix(".pbm"), mask_of(png))
        tmp.rename(icons_dir)
    if not photos_dir.exists():
        photos_dir.mkdir(parents=True)
        for name in PHOTOS:
            image = getattr(samples, name)()
            if image.ndim == 3:
                image = cv2.cvtColor(image, cv2.COLOR_RGB2BGR)
            png = photos_dir / f"{name}.png"
            cv2.imwrite(str(png), image)
            write_pbm(png.with_suffix(".pbm"), mask_of(png))
    if not masks_dir.exists():
        masks_dir.mkdir(parents=True)
        for photo in sorted(photos_dir.glob("*.png")):
            black = mask_of(photo)
            rgba = np.zeros(black.shape + (4,), np.uint8)
            rgba[:, :, 3] = np.where(black, 255, 0)
            png = masks_dir / photo.name
            cv2.imwrite(str(png), rgba)
            write_pbm(png.with_suffix(".pbm"), mask_of(png))
    return {"icons": sorted(icons_dir.glob("*.png")), "photos": sorted(photos_dir.glob("*.png")),
            "masks": sorted(masks_dir.glob("*.png"))}


def measure_potrace(files: list[pathlib.Path], seconds: float) -> float:
    """Best time of one potrace run over all the set's PBM files (SVG output beside each)."""
    pbms = [str(f.with_suffix(".pbm")) for f in files]
    return measure(lambda _: subprocess.run(["potrace", "-s", *pbms], check=True),
                   [files[0]], seconds)


def opencv_components(path: pathlib.Path):
    mask = mask_of(path).astype(np.uint8)
    stats = cv2.connectedComponentsWithStats(mask, connectivity=4)
    contours = cv2.findContours(mask, cv2.RETR_CCOMP, cv2.CHAIN_APPROX_SIMPLE)
    return stats, contours


def vtracer_pixel(path: pathlib.Path) -> str:
    return vtracer.convert_raw_image_to_svg(path.read_bytes(), img_format="png", mode="pixel")


def vtracer_default(path: pathlib.Path) -> str:
    return vtracer.convert_raw_image_to_svg(path.read_bytes(), img_format="png")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cache", default=str(pathlib.Path(__file__).parent / ".cache"))
    parser.add_argument("--seconds", type=float, default=2.0, help="time per measurement")
    parser.add_argument("--icons", type=int, default=300, help="icons rendered for the set")
    options = parser.parse_args()
    sets = prepare(pathlib.Path(options.cache), options.icons)

    cases = [
        ("trace_png", lambda f: tarnel.trace_png(str(f), None), [
            ("vtracer pixel", lambda files, s: measure(vtracer_pixel, files, s)),
            ("vtracer spline", lambda files, s: measure(vtracer_default, files, s)),
            ("potrace (PBM)", measure_potrace),
        ]),
        ("trace_png_components_json", lambda f: tarnel.trace_png_components_json(str(f), None), [
            ("OpenCV cc+contours", lambda files, s: measure(opencv_components, files, s)),
        ]),
    ]
    print(f"{'set':<8} {'case':<27} {'implementation':<20} {'images/s':>10} {'tarnel speed-up':>16}")
    for set_name, files in sets.items():
        for case, run, peers in cases:
            ours = measure(run, files, options.seconds)
            print(f"{set_name:<8} {case:<27} {'tarnel':<20} {len(files) / ours:>10,.1f}")
            for label, peer in peers:
                theirs = peer(files, options.seconds)
                print(f"{set_name:<8} {case:<27} {label:<20} {len(files) / theirs:>10,.1f} "
                      f"{theirs / ours:>15.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
