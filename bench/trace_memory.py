"""Peak memory of raster tracing per pixel, for square, one-pixel-wide and one-pixel-tall images,
and per output byte, for checkerboards.

Each image is an opaque grey PNG (every pixel visible, one colour), written once into the cache
folder. Each call runs in a fresh interpreter under an address-space limit: the child imports the
module, reads its resident set size, calls `tarnel.trace_png(path, None)` and reports how far its
peak resident set size rose above that mark, divided by the number of pixels (everything the call
holds included). Calls run one at a time.

The second table traces black-and-white checkerboards (every pixel a component of its own: the
largest output a small file describes) with `{"min_area": 1}` through `trace_png` and
`trace_png_components_json`, and divides the same rise by the bytes of the output (the label
raster included, and the Python text the result becomes).

    python3 bench/trace_memory.py --build DIR [--build DIR ...] [--cache DIR] [--limit-mb N]

Each --build names a folder holding a built `_tarnel` module; the table has one column per
build, in the order given. `bash bench/trace_memory.sh` builds the working tree (and, with
`--before REV`, a git revision) and runs this.
"""

import argparse
import pathlib
import struct
import subprocess
import sys
import zlib

SHAPES = {
    "square": lambda n: (1 << (n // 2), 1 << (n - n // 2)),
    "1 wide": lambda n: (1, 1 << n),
    "1 tall": lambda n: (1 << n, 1),
}
EXPONENTS = (20, 24)
CHECKERBOARD_SIDES = (1024, 2048)
CHECKERBOARD_FUNCTIONS = ("trace_png", "trace_png_components_json")

CHILD = r"""
import resource, sys
limit = int(sys.argv[3]) << 20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
sys.path.insert(0, sys.argv[1])
import _tarnel
def rss():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()
held = rss()
size = 0
try:
    size = len(getattr(_tarnel, sys.argv[4])(sys.argv[2], sys.argv[5] if sys.argv[5] else None))
    outcome = "ok"
except MemoryError:
    outcome = "MemoryError"
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(outcome, peak - held, size)
"""


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_grey_png(path: pathlib.Path, width: int, height: int) -> None:
    """An 8-bit greyscale PNG of one grey value, rows compressed as one stream."""
    row = b"\x00" + b"\x80" * width
    compressor = zlib.compressobj(9)
    pieces = []
    step = max(1, (1 << 22) // len(row))
    for start in range(0, height, step):
        pieces.append(compressor.compress(row * min(step, height - start)))
    pieces.append(compressor.flush())
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", b"".join(pieces)) + chunk(b"IEND", b""))


def write_checkerboard_png(path: pathlib.Path, side: int) -> None:
    """An 8-bit greyscale PNG of black and white pixels in turn."""
    rows = (b"\0" + b"\0\xff" * (side // 2) + b"\0" + b"\xff\0" * (side // 2)) * (side // 2)
    header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def measure(build: pathlib.Path, png: pathlib.Path, limit_mb: int, function: str,
            options: str) -> tuple:
    """(outcome, rise of the peak resident set in bytes, output characters), or None."""
    done = subprocess.run([sys.executable, "-c", CHILD, str(build.resolve()), str(png),
                           str(limit_mb), function, options], capture_output=True, text=True)
    if done.returncode != 0 or not done.stdout.strip():
        return None
    outcome, rise, size = done.stdout.split()
    return outcome, int(rise), int(size)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", action="append", required=True, type=pathlib.Path)
    parser.add_argument("--cache", type=pathlib.Path, default=pathlib.Path("bench/.cache"))
    parser.add_argument("--limit-mb", type=int, default=3072,
                        help="address-space limit of each child (default 3072)")
    args = parser.parse_args()
    folder = args.cache / "trace-memory"
    folder.mkdir(parents=True, exist_ok=True)
    names = [str(b) for b in args.build]
    print(f"peak memory per pixel (bytes), trace_png with default options, "
          f"child limit {args.limit_mb} MB")
    print(f"{'image':<26}" + "".join(f"{n[-28:]:>30}" for n in names))
    for n in EXPONENTS:
        for shape, size in SHAPES.items():
            width, height = size(n)
            png = folder / f"grey-{width}x{height}.png"
            if not png.exists():
                write_grey_png(png, width, height)
            label = f"{shape} {width} x {height}"
            cells = []
            for build in args.build:
                measured = measure(build, png, args.limit_mb, "trace_png", "")
                if measured is None:
                    cells.append("failed")
                    continue
                outcome, rise, _ = measured
                per_pixel = rise / (width * height)
                cells.append(f"{per_pixel:.2f}" if outcome == "ok" else f"{outcome} {per_pixel:.1f}")
            print(f"{label:<26}" + "".join(f"{c:>30}" for c in cells))
    print()
    print('peak memory per output byte (output MB), checkerboards, options {"min_area": 1}')
    print(f"{'image':<44}" + "".join(f"{n[-28:]:>30}" for n in names))
    for side in CHECKERBOARD_SIDES:
        png = folder / f"checkerboard-{side}.png"
        if not png.exists():
            write_checkerboard_png(png, side)
        for function in CHECKERBOARD_FUNCTIONS:
            label = f"{function} {side} x {side} ({png.stat().st_size // 1024} KB)"
            cells = []
            for build in args.build:
                measured = measure(build, png, args.limit_mb, function, '{"min_area": 1}')
                if measured is None:
                    cells.append("failed")
                    continue
                outcome, rise, size = measured
                if outcome != "ok":
                    cells.append(f"{outcome} {rise >> 20} MB")
                    continue
                cells.append(f"{rise / size:.2f} ({size / 1e6:.0f} MB)")
            print(f"{label:<44}" + "".join(f"{c:>30}" for c in cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())
