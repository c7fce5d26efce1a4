"""Smoke test of an installed tarnel wheel: one call into each area of the engine, the console
script and `python -m tarnel`. Run it with the interpreter of the environment the wheel went
into, from a folder outside the source tree, so that only the installed package can be found.
Exits non-zero with the failing check on standard error."""

import importlib.metadata
import json
import os
import struct
import subprocess
import sys
import tempfile
import xml.parsers.expat  # noqa: F401 (the system's expat, loaded beside the module's own copy)
import zlib

import tarnel

SVG = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><!-- note -->'
       '<rect width="10" height="10"/></svg>')


def png_bytes(width, height, rgb):
    """A truecolour PNG of one colour, its rows deflated by the interpreter's own zlib."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def run(args):
    done = subprocess.run(args, capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def main():
    here = os.path.dirname(os.path.abspath(tarnel.__file__))
    assert os.path.commonpath([here, sys.prefix]) == sys.prefix, f"tarnel found at {here}"
    version = importlib.metadata.version("tarnel")

    # The module frame: version, registration, errors turned into ValueError.
    assert tarnel.__version__ == version, (tarnel.__version__, version)
    assert "cli_run" in tarnel.__all__
    try:
        tarnel.path_to_absolute("M0 0 X")
    except ValueError as error:
        assert str(error) == "Unsupported path command: X", error
    else:
        raise AssertionError("an unknown path command was accepted")

    # Path data and measuring.
    assert tarnel.path_to_absolute("m10 20 l20 0 l0 20 z") == "M10 20 L30 20 L30 40 Z"
    path = tarnel.PathData.parse("M0 0 L10 0")
    path.translate(1, 2)
    assert path.to_string() == "M1 2 L11 2"
    assert tarnel.path_length("M0 0 L3 4", 0.001) == 5.0

    # The optimizer (reads the document with expat).
    assert tarnel.optimize_svg(SVG, None) == (
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">'
        '<path d="M0 0H10V10H0Z"/></svg>')

    # Inspection and conversion.
    assert json.loads(tarnel.validate_svg_json(SVG, False))["valid"] is True

    with tempfile.TemporaryDirectory() as folder:
        # Raster tracing of a PNG file (inflated with zlib).
        image = os.path.join(folder, "red.png")
        with open(image, "wb") as file:
            file.write(png_bytes(2, 2, (255, 0, 0)))
        assert 'fill="#ff0000"' in tarnel.trace_png(image, None)
        assert 'd="M0 0 L2 0 L2 2 L0 2 Z"' in tarnel.trace_png(image, None)

        # Centerline reconstruction.
        result = json.loads(tarnel.centerline_path_data_json("M0 0 L100 0 L100 10 L0 10 Z", None))
        assert result["d"] == "M95 5 L5 5", result

        # The command line: through the module, the console script and `python -m tarnel`.
        assert tarnel.cli_run(["--version"])[0] == 0
        script = os.path.join(os.path.dirname(sys.executable), "tarnel")
        code, out, err = run([script, "--version"])
        assert (code, out.strip(), err) == (0, f"tarnel {version}", ""), (code, out, err)
        code, out, err = run([sys.executable, "-m", "tarnel"])
        assert code == 0 and "Usage:" in out, (code, out, err)
        source = os.path.join(folder, "in.svg")
        with open(source, "w", encoding="utf-8") as file:
            file.write(SVG)
        target = os.path.join(folder, "out.svg")
        code, out, err = run([script, "opt", "-i", source, "-o", target])
        assert code == 0, (code, out, err)
        with open(target, encoding="utf-8") as file:
            assert "<!--" not in file.read()

    print(f"tarnel {version} wheel works on Python {sys.version.split()[0]}")


if __name__ == "__main__":
    main()
