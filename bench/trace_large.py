"""Tracing large images: tarnel against potrace and OpenCV on the same pixels, 1 to 67 Mpx.

Each image is one drawing (filled circles, rings, boxes, polygons and text, without smoothing)
drawn at 1024, 2048, 4096 and 8192 pixels square, in two kinds:
  - "bw": black on white, an 8-bit grey PNG;
  - "flat": six flat colours on white, an 8-bit RGB PNG.
tarnel traces the drawn pixels (options {"drop_white": true}); potrace reads the same pixels as
a PBM (every non-white pixel black); OpenCV reads the PNG, thresholds it to the same mask and
labels it with connectedComponentsWithStats (4-connected), once with its default threads and
once on one thread with findContours added. With --icons, the 256 px icon renders of
trace_bench.py's cache are measured the same way (each set one pass over all files).

Times are the best pass (of the clock, or with --cpu of processor time, which a busy machine
disturbs less); ratios are peer time / tarnel time (above 1: tarnel is faster). Peak
memory is the rise of the peak resident set of a fresh process doing one call, per pixel.

    bash bench/trace.sh large [--seconds N] [--sizes 1024,2048] [--icons] [--no-memory]
"""

import argparse
import pathlib
import resource
import subprocess
import sys
import time

import cv2
import numpy as np

import tarnel

OPTIONS = '{"drop_white": true}'
COLORS = [(0, 0, 0), (200, 30, 30), (30, 140, 60), (20, 60, 200), (240, 180, 20), (120, 40, 160)]


def draw(side: int, colors: list) -> np.ndarray:
    """The drawing at side x side pixels, RGB, white background; the same at every size."""
    rng = np.random.default_rng(48)
    image = np.full((side, side, 3), 255, np.uint8)
    s = side / 1024.0

    def pt(x, y):
        return int(x * s), int(y * s)

    for i in range(260):
        kind = rng.integers(0, 4)
        color = colors[int(rng.integers(0, len(colors)))]
        x, y = rng.uniform(0, 1024, 2)
        r = rng.uniform(4, 60)
        if kind == 0:
            cv2.circle(image, pt(x, y), int(r * s), color, -1, cv2.LINE_8)
        elif kind == 1:
            cv2.circle(image, pt(x, y), int(r * s), color, max(1, int(r * s / 4)), cv2.LINE_8)
        elif kind == 2:
            cv2.rectangle(image, pt(x - r, y - r / 2), pt(x + r, y + r / 2), color, -1)
        else:
            angles = np.sort(rng.uniform(0, 2 * np.pi, 7))
            radii = rng.uniform(r / 3, r, 7)
            poly = np.array([pt(x + q * np.cos(a), y + q * np.sin(a))
                             for a, q in zip(angles, radii)], np.int32)
            cv2.fillPoly(image, [poly], color, cv2.LINE_8)
    for line in range(12):
        # Text is drawn smoothed whatever the line type: drawn alone, then cut at half.
        ink = np.zeros((side, side), np.uint8)
        cv2.putText(ink, "Tracing large images %d" % line, pt(20, 60 + 80 * line),
                    cv2.FONT_HERSHEY_SIMPLEX, 1.4 * s, 255, max(1, int(3 * s)))
        image[ink >= 128] = colors[line % len(colors)]
    return image


def write_pbm(path: pathlib.Path, black: np.ndarray) -> None:
    height, width = black.shape
    packed = np.packbits(black.astype(np.uint8), axis=1)
    path.write_bytes(f"P4\n{width} {height}\n".encode() + packed.tobytes())


def prepare(cache: pathlib.Path, sides: list) -> list:
    """(kind, side, png path) for every image, written once."""
    folder = cache / "trace-large"
    folder.mkdir(parents=True, exist_ok=True)
    made = []
    for kind in ("bw", "flat"):
        for side in sides:
            png = folder / f"{kind}-{side}.png"
            if not png.exists():
                rgb = draw(side, COLORS[:1] if kind == "bw" else COLORS)
                if kind == "bw":
                    pixels = np.ascontiguousarray(rgb[:, :, 0])
                else:
                    pixels = cv2.cvtColor(rgb, cv2.COLOR_RGB2BGR)
                cv2.imwrite(str(png), pixels)
                write_pbm(png.with_suffix(".pbm"), (rgb != 255).any(axis=2))
            made.append((kind, side, png))
    return made


def cpu_seconds() -> float:
    """Processor time of this process (all its threads) and of its finished children."""
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return time.process_time() + children.ru_utime + children.ru_stime


CLOCK = time.perf_counter


def best(run, seconds: float) -> float:
    run()
    result, total, passes = float("inf"), 0.0, 0
    while passes < 3 or total < seconds:
        start = CLOCK()
        run()
        elapsed = CLOCK() - start
        result, total, passes = min(result, elapsed), total + elapsed, passes + 1
    return result


def mask(path: pathlib.Path) -> np.ndarray:
    """The drawn pixels as OpenCV sees them: 1 where the grey value is below 250."""
    image = cv2.imread(str(path), cv2.IMREAD_UNCHANGED)
    if image.ndim == 3 and image.shape[2] == 4:
        return (image[:, :, 3] >= 16).astype(np.uint8)
    if image.ndim == 3:
        image = cv2.cvtColor(image, cv2.COLOR_BGR2GRAY)  # every drawn colour stays below 250
    return cv2.threshold(image, 249, 1, cv2.THRESH_BINARY_INV)[1]


def opencv_threads(files):
    for f in files:
        cv2.connectedComponentsWithStats(mask(f), connectivity=4)


def opencv_one(files):
    for f in files:
        m = mask(f)
        cv2.connectedComponentsWithStats(m, connectivity=4)
        cv2.findContours(m, cv2.RETR_CCOMP, cv2.CHAIN_APPROX_SIMPLE)


def tarnel_svg(files, options=OPTIONS):
    for f in files:
        tarnel.trace_png(str(f), options)


def tarnel_json(files, options=OPTIONS):
    for f in files:
        tarnel.trace_png_components_json(str(f), options)


def potrace(files):
    # One input writes nowhere; several write their SVG files beside them, as -o takes one.
    output = ["-o", "/dev/null"] if len(files) == 1 else []
    subprocess.run(["potrace", "-s", *output, *[str(f.with_suffix(".pbm")) for f in files]],
                   check=True)


CHILD = r"""
import resource, sys
sys.path[:0] = sys.argv[1].split(":")
which, path = sys.argv[2], sys.argv[3]
if which == "opencv":
    import cv2
    cv2.setNumThreads(int(sys.argv[4]))
else:
    import tarnel
def status(key):
    # Read from /proc: the peak of ru_maxrss carries over from the parent across exec.
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
held = status("VmRSS")
if which == "opencv":
    import numpy as np
    image = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if image.ndim == 3:
        image = cv2.cvtColor(image, cv2.COLOR_BGR2GRAY)
    m = cv2.threshold(image, 249, 1, cv2.THRESH_BINARY_INV)[1]
    cv2.connectedComponentsWithStats(m, connectivity=4)
    if sys.argv[4] == "1":
        cv2.findContours(m, cv2.RETR_CCOMP, cv2.CHAIN_APPROX_SIMPLE)
else:
    getattr(tarnel, which)(path, '{"drop_white": true}')
print(status("VmHWM") - held)
"""


def peak_per_pixel(which: str, png: pathlib.Path, pixels: int, threads: int = 0) -> float:
    if which == "potrace":
        # GNU time forks potrace from a small process: its peak is potrace's own.
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "potrace", "-s", "-o", "/dev/null",
                               str(png.with_suffix(".pbm"))], capture_output=True, text=True,
                              check=True)
        return int(done.stderr.split()[-1]) * 1024 / pixels
    done = subprocess.run([sys.executable, "-c", CHILD, ":".join(sys.path), which, str(png),
                           str(threads)], capture_output=True, text=True, check=True)
    return int(done.stdout) / pixels


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cache", default=str(pathlib.Path(__file__).parent / ".cache"))
    parser.add_argument("--seconds", type=float, default=1.0, help="time per measurement")
    parser.add_argument("--sizes", default="1024,2048,4096,8192")
    parser.add_argument("--icons", action="store_true", help="add the 256 px icon renders")
    parser.add_argument("--no-memory", action="store_true", help="skip the peak memory columns")
    parser.add_argument("--cpu", action="store_true",
                        help="time processor use instead of the clock (on a busy machine; OpenCV's "
                             "threads then count added up)")
    args = parser.parse_args()
    if args.cpu:
        global CLOCK
        CLOCK = cpu_seconds
    cache = pathlib.Path(args.cache)
    images = [(kind, side, [png]) for kind, side, png in
              prepare(cache, [int(s) for s in args.sizes.split(",") if s])]
    if args.icons:
        icons = sorted((cache / "trace" / "icons-300").glob("*.png"))
        if not icons:  # rendered once by trace_bench.py, whose peers the venv of trace.sh has
            # trace_bench.py sits beside this script, on the path; it imports bench.py as bench.
            from trace_bench import prepare as prepare_sets
            icons = prepare_sets(cache, 300)["icons"]
        images.append(("icons", 256, icons))
    default_threads = cv2.getNumThreads()
    print(f"{'image':<12} {'Mpx':>6} {'svg ms':>8} {'potrace/svg':>12} {'json ms':>8} "
          f"{'cv-threads/json':>16} {'cv-1/json':>10}   peak B/px: tarnel svg, potrace, cv")
    for kind, side, files in images:
        t_svg = best(lambda: tarnel_svg(files), args.seconds)
        t_json = best(lambda: tarnel_json(files), args.seconds)
        t_potrace = best(lambda: potrace(files), args.seconds)
        cv2.setNumThreads(default_threads)
        t_cv = best(lambda: opencv_threads(files), args.seconds)
        cv2.setNumThreads(1)
        t_cv1 = best(lambda: opencv_one(files), args.seconds)
        cv2.setNumThreads(default_threads)
        memory = ""
        if not args.no_memory and kind != "icons":
            pixels = side * side
            memory = "   %.2f, %.2f, %.2f" % (
                peak_per_pixel("trace_png", files[0], pixels),
                peak_per_pixel("potrace", files[0], pixels),
                peak_per_pixel("opencv", files[0], pixels, default_threads))
        label = kind if kind == "icons" else f"{kind} {side}"
        mpx = side * side * len(files) / 1e6
        print(f"{label:<12} {mpx:>6.1f} {t_svg * 1e3:>8.1f} {t_potrace / t_svg:>12.2f} "
              f"{t_json * 1e3:>8.1f} {t_cv / t_json:>16.2f} {t_cv1 / t_json:>10.2f}{memory}",
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
