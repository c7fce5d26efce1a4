"""Peak memory of raster tracing per pixel, for square, one-pixel-wide and one-pixel-tall images.

Each image is an opaque grey PNG (every pixel visible, one colour), written once into the cache
folder. Each call runs in a fresh interpreter under an address-space limit: the child imports the
module, reads its resident set size, calls `tarnel.trace_png(path, None)` and reports how far its
peak resident set size rose above that mark, divided by the number of pixels (the decoded image,
4 bytes a pixel, included). Calls run one at a time.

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
try:
    _tarnel.trace_png(sys.argv[2], None)
    outcome = "ok"
except MemoryError:
    outcome = "MemoryError"
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(outcome, peak - held)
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
                done = subprocess.run([sys.executable, "-c", CHILD, str(build.resolve()),
                                       str(png), str(args.limit_mb)],
                                      capture_output=True, text=True)
                if done.returncode != 0 or not done.stdout.strip():
                    cells.append("failed")
                    continue
                outcome, rise = done.stdout.split()
                per_pixel = int(rise) / (width * height)
                cells.append(f"{per_pixel:.2f}" if outcome == "ok" else f"{outcome} {per_pixel:.1f}")
            print(f"{label:<26}" + "".join(f"{c:>30}" for c in cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())
