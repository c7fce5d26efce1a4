"""Raster tracing from Python: image JSON, traced SVG, the components report, PNG files and the
VTracer-named entry."""

import json
import struct
import zlib

import pytest

import tarnel

RED = [255, 0, 0, 255]
BLUE = [0, 0, 255, 255]
NONE = [0, 0, 0, 0]
COLOURS = {"R": RED, "B": BLUE, "G": [0, 128, 0, 255], ".": NONE}


def grid(*rows):
    """Image JSON from rows of letters (R red, B blue, G green, . transparent)."""
    pixels = [COLOURS[ch] for row in rows for ch in row]
    return json.dumps({"width": len(rows[0]), "height": len(rows), "pixels": pixels})


def components(image, options=None):
    return json.loads(tarnel.trace_image_components_json(image, options))


def png_bytes(width, height, color_type, raw_rows, extra=b"", depth=8):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0)
    data = zlib.compress(b"".join(b"\0" + row for row in raw_rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", data)
            + chunk(b"IEND", b""))


RED_SQUARE = grid("RR", "RR")
RED_SQUARE_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">\n'
                  '  <path fill="#ff0000" fill-rule="evenodd" d="M0 0 L2 0 L2 2 L0 2 Z"/>\n'
                  '</svg>')


def test_traced_svg_document():
    assert tarnel.trace_image(RED_SQUARE, None) == RED_SQUARE_SVG
    for blank in ["", "  ", "\u00a0\u3000", "{}", "[]"]:
        assert tarnel.trace_image(RED_SQUARE, blank) == RED_SQUARE_SVG
    assert tarnel.trace_image(RED_SQUARE, '{"curve_mode": "exact"}') == RED_SQUARE_SVG
    assert tarnel.trace_image(RED_SQUARE, '{"scale": 2, "decimals": 3}') == (
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4">\n'
        '  <path fill="#ff0000" fill-rule="evenodd" d="M0 0 L4 0 L4 4 L0 4 Z"/>\n'
        '</svg>')
    assert tarnel.trace_image(RED_SQUARE, '{"scale": 0.333, "decimals": 1}') == (
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0.7 0.7">\n'
        '  <path fill="#ff0000" fill-rule="evenodd" d="M0 0 L0.7 0 L0.7 0.7 L0 0.7 Z"/>\n'
        '</svg>')
    # The title line (also when empty), escaped.
    for title, written in [("", ""), ('A & <b> "q" \'s\'', "A &amp; &lt;b&gt; &quot;q&quot; 's'")]:
        text = tarnel.trace_image(RED_SQUARE, json.dumps({"title": title}))
        assert text.split("\n")[1] == f"  <title>{written}</title>"
        assert len(text.split("\n")) == 4


def test_colours_in_order_holes_and_min_area():
    # Blue (9 pixels, a ring around a red pixel) before red (5 pixels); the red corner pixel
    # is a component of 1 and is dropped at the default min_area of 4.
    image = grid("BBB..", "BRB..", "BBBRR", "R..RR")
    assert tarnel.trace_image(image, None) == (
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 5 4">\n'
        '  <path fill="#0000ff" fill-rule="evenodd" d="M0 0 L3 0 L3 3 L0 3 Z M1 2 L2 2 L2 1 L1 1 Z"/>\n'
        '  <path fill="#ff0000" fill-rule="evenodd" d="M3 2 L5 2 L5 4 L3 4 Z"/>\n'
        '</svg>')
    # A colour whose every component is too small writes no path at all.
    assert tarnel.trace_image(grid("RR.G", "RR.."), None) == RED_SQUARE_SVG.replace(" 2 2", " 4 2")
    # min_area 1 keeps everything: both red components in one path.
    assert '"M1 1 L2 1 L2 2 L1 2 Z M3 2 L5 2 L5 4 L3 4 Z M0 3 L1 3 L1 4 L0 4 Z"' in \
        tarnel.trace_image(image, '{"min_area": 1}')


def test_outline_shapes():
    one = '{"min_area": 1}'
    # A lone pixel, two pixels side by side (no corner in the middle of a long side).
    assert components(grid("R"), one)["components"][0]["d"] == "M0 0 L1 0 L1 1 L0 1 Z"
    assert components(grid("RR"), one)["components"][0]["d"] == "M0 0 L2 0 L2 1 L0 1 Z"
    # Pixels touching at a corner only are two components.
    assert [c["d"] for c in components(grid("R.", ".R"), one)["components"]] == [
        "M0 0 L1 0 L1 1 L0 1 Z", "M1 1 L2 1 L2 2 L1 2 Z"]
    # A ring whose hole touches the outline at a corner: every loop stays simple.
    ring = components(grid("RRR.", "R.RR", "RR.R", ".RRR"), one)["components"]
    assert [c["area"] for c in ring] == [12]
    assert ring[0]["d"] == ("M0 0 L3 0 L3 1 L4 1 L4 4 L1 4 L1 3 L0 3 Z "
                            "M1 2 L2 2 L2 3 L3 3 L3 2 L2 2 L2 1 L1 1 Z")
    # Coordinates at scale 2.5.
    assert components(grid("...", ".R."), '{"min_area": 1, "scale": 2.5}')["components"][0]["d"] \
        == "M2.5 2.5 L5 2.5 L5 5 L2.5 5 Z"


def test_components_report():
    assert tarnel.trace_image_components_json(RED_SQUARE, None) == (
        '{"components":[{"area":4,"bbox":{"height":2.0,"width":2.0,"x":0.0,"y":0.0},'
        '"color":"#ff0000","d":"M0 0 L2 0 L2 2 L0 2 Z",'
        '"pixel_bbox":{"height":2,"width":2,"x":0,"y":0}}],'
        '"height":2.0,"viewBox":"0 0 2 2","width":2.0}')
    half = components(RED_SQUARE, '{"scale": 0.5, "title": "ignored"}')
    assert half["components"][0]["bbox"] == {"height": 1.0, "width": 1.0, "x": 0.0, "y": 0.0}
    assert half["components"][0]["pixel_bbox"] == {"height": 2, "width": 2, "x": 0, "y": 0}
    assert (half["height"], half["width"], half["viewBox"]) == (1.0, 1.0, "0 0 1 1")


def test_components_order():
    one = '{"min_area": 1, "quantize": 1, "mode": "exact"}'
    # 7 green before 6 blue before 6 red (colour text order on equal counts).
    image = grid("RRRRRR", "BBBBBB", "GGGGGG", "G.....")
    assert [c["color"] for c in components(image, one)["components"]] == [
        "#008000", "#0000ff", "#ff0000"]
    # One colour, two components of 5: the top one first, then on equal tops the left one;
    # larger components before both.
    image = grid("RRRRR.R", ".......", "RR.RR.R", "RR.RR.R", ".R..R.R", "......R")
    report = components(image, one)["components"]
    assert [(c["area"], c["pixel_bbox"]["y"], c["pixel_bbox"]["x"]) for c in report] == [
        (5, 0, 0), (5, 2, 0), (5, 2, 3), (4, 2, 6), (1, 0, 6)]
    # An L shape reports the box of all its pixels.
    l_shape = components(grid(".R", "RR"), one)["components"][0]
    assert l_shape["pixel_bbox"] == {"height": 2, "width": 2, "x": 0, "y": 0}
    assert l_shape["d"] == "M1 0 L2 0 L2 2 L0 2 L0 1 L1 1 Z"


@pytest.mark.parametrize("function", [tarnel.trace_image, tarnel.trace_image_components_json])
def test_tracer_errors_in_order(function):
    curve = ("curve_mode must be pixel or exact; use trace_image_vtracer for fitted tracing"
             if function is tarnel.trace_image else "curve_mode must be pixel or exact")
    cases = [
        ({"decimals": 65536, "curve_mode": "x"}, "Formatting argument out of range"),
        ({"curve_mode": "spline", "max_colors": 0}, curve),
        ({"curve_mode": "Pixel"}, curve),
        ({"curve_mode": ""}, curve),
        ({"max_colors": 0, "scale": 0}, "max_colors must be at least 1"),
        ({"max_colors": 0, "mode": "alpha"}, "max_colors must be at least 1"),
        ({"max_colors": 0, "palette": ["#000000"]}, "max_colors must be at least 1"),
        ({"scale": 0, "mode": "bad"}, "scale must be greater than zero"),
        ({"scale": -1}, "scale must be greater than zero"),
        ({"scale": 1e308, "mode": "bad"}, "scale 1e+308 makes the traced image's size too large "
                                          "to write"),
        ({"mode": "bad", "drop_white": True, "white_threshold": 0}, "No visible pixels found"),
        ({"mode": "bad"}, "mode must be palette, alpha, or exact"),
        ({"palette": ["#00000"]}, "Invalid palette color: #00000"),
        ({"palette": [" 12"]}, "Invalid palette color:  12"),
        ({"min_area": 5}, "No traceable components survived min_area"),
    ]
    for options, message in cases:
        with pytest.raises(ValueError) as info:
            function(RED_SQUARE, json.dumps(options))
        assert str(info.value) == message, options
    assert function(grid("R.R", "R.R", "R.."), '{"min_area": 3}')
    with pytest.raises(ValueError, match="^No traceable components survived min_area$"):
        function(grid("R.R", "R.R", "R.."), None)


def test_image_json_errors():
    cases = [
        ("", "EOF while parsing a value at line 1 column 0"),
        ("  ", "EOF while parsing a value at line 1 column 2"),
        ('{"width": 1, "height": 1}', "missing field `pixels` at line 1 column 25"),
        ('{"height": 1, "pixels": []}', "missing field `width` at line 1 column 27"),
        ("[1, 1]", "invalid length 2, expected struct ImageCore with 3 elements at line 1 column 6"),
        ("[1, 1, [], 4]", "trailing characters at line 1 column 12"),
        ("7", "invalid type: integer `7`, expected struct ImageCore at line 1 column 1"),
        ("[1, 1, [[1, 2, 3]]]", "invalid length 3, expected an array of length 4 at line 1 column 17"),
        ("[1, 1, [[1, 2, 3, 4, 5]]]", "trailing characters at line 1 column 22"),
        ("[1, 1, [[1, 2, 3, 256]]]", "invalid value: integer `256`, expected u8 at line 1 column 21"),
        ("[1, null, []]", "invalid type: null, expected usize at line 1 column 8"),
        ('[1, 1, {"a": 1}]', "invalid type: map, expected a sequence at line 1 column 7"),
        ('{"width": 1, "width": 1}', "duplicate field `width` at line 1 column 20"),
    ]
    for text, message in cases:
        with pytest.raises(ValueError) as info:
            tarnel.trace_image(text, None)
        assert str(info.value) == "Invalid image JSON: " + message, text
    image = '{"width": 1, "height": 1, "pixels": [[255, 0, 0, 255]], "other": {"x": [1]}}'
    assert components(image, '{"min_area": 1}')["components"][0]["color"] == "#ff0000"
    with pytest.raises(ValueError, match=r"^Image has 1 pixels, fewer than width x height \(2 x 1\)$"):
        tarnel.trace_image('{"width": 2, "height": 1, "pixels": [[255, 0, 0, 255]]}', None)


def test_png_functions(tmp_path):
    path = tmp_path / "red.png"
    path.write_bytes(png_bytes(2, 2, 2, [b"\xff\0\0" * 2] * 2))
    assert tarnel.trace_png(str(path), None) == RED_SQUARE_SVG
    assert tarnel.trace_png_components_json(str(path), "") == \
        tarnel.trace_image_components_json(RED_SQUARE, None)
    # The image error comes before the options error; VTracer options come first.
    missing = str(tmp_path / "missing.png")
    for function in [tarnel.trace_png, tarnel.trace_png_components_json]:
        with pytest.raises(ValueError) as info:
            function(missing, "not json")
        assert str(info.value) == f"Could not read '{missing}': No such file or directory"
    with pytest.raises(ValueError, match="^Invalid VTracer options JSON: expected ident at line 1 column 2$"):
        tarnel.trace_image_vtracer(missing, "not json")
    with pytest.raises(ValueError, match="^color_precision must be between 1 and 8$"):
        tarnel.trace_image_vtracer(missing, '{"color_precision": 9}')
    with pytest.raises(ValueError, match="^Invalid image JSON: "):
        tarnel.trace_image("nope", "not json")
    # A PNG file is grouped as it is decoded; its own errors still come before the options'.
    short = tmp_path / "short.png"
    short.write_bytes(png_bytes(2, 2, 2, [b"\xff\0\0" * 2]))
    cases = [
        (short, "not json", f"{short}: PNG image data ended unexpectedly"),
        (short, '{"decimals": 70000}', f"{short}: PNG image data ended unexpectedly"),
        (path, "not json", "Invalid trace options JSON: expected ident at line 1 column 2"),
        (path, '{"decimals": 70000}', "Formatting argument out of range"),
        (path, '{"mode": "other"}', "mode must be palette, alpha, or exact"),
    ]
    for function in [tarnel.trace_png, tarnel.trace_png_components_json]:
        for file, options, message in cases:
            with pytest.raises(ValueError) as info:
                function(str(file), options)
            assert str(info.value) == message, (function.__name__, file.name, options)


def grey_png(width, height):
    """An 8-bit greyscale PNG of one opaque grey, compressed as one stream."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    squeeze = zlib.compressobj(9)
    row = b"\0" + b"\x80" * width
    step = max(1, (1 << 22) // len(row))
    data = b"".join(squeeze.compress(row * min(step, height - start))
                    for start in range(0, height, step)) + squeeze.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


@pytest.mark.parametrize("width, height", [(1 << 22, 1), (1, 1 << 22)])
@pytest.mark.parametrize("function", ["trace_png", "trace_png_components_json"])
def test_thin_images_cost_what_square_ones_do(tmp_path, bounded, width, height, function):
    # 4 Mi pixels: the decoded image takes 16 MB and tracing about as much again, at every
    # aspect ratio; nothing may be sized by the long side times a factor.
    path = tmp_path / "thin.png"
    path.write_bytes(grey_png(width, height))
    out = bounded(f"""
        import tarnel
        print(tarnel.{function}({str(path)!r}, '{{"scale": 0.5}}'))
    """, seconds=20, megabytes=72)
    corner = f"{width / 2:.10g} {height / 2:.10g}"
    assert f"M0 0 L{width / 2:.10g} 0 L{corner} L0 {height / 2:.10g} Z" in out


def checkerboard_png(side):
    """An 8-bit greyscale PNG of black and white pixels in turn: every pixel its own component."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = (b"\0" + b"\0\xff" * (side // 2) + b"\0" + b"\xff\0" * (side // 2)) * (side // 2)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


@pytest.mark.parametrize("function", ["trace_png", "trace_png_components_json"])
@pytest.mark.parametrize("options, refused", [
    # About 39 MB of SVG (187 MB of report) from a 6 KB file: written, at about twice its size.
    ({"min_area": 1}, False),
    # Coordinates of 290 digits make more than the ceiling: refused before it is written.
    ({"min_area": 1, "scale": 1e290}, True),
])
def test_traced_output_is_bounded(tmp_path, bounded, function, options, refused):
    path = tmp_path / "checkerboard.png"
    path.write_bytes(checkerboard_png(1024))
    out = bounded(f"""
        import tarnel
        try:
            print(len(tarnel.{function}({str(path)!r}, {json.dumps(options)!r})))
        except ValueError as error:
            print(error)
    """, seconds=30, megabytes=480 if function.endswith("json") else 150)
    if refused:
        assert out == f"{path}: Traced output would take more than 1073741824 bytes\n"
    else:
        assert int(out) > 39_000_000


def million_colours_png():
    """A 1024 x 1024 RGB PNG whose pixels all differ in colour, about 10 KB: with the Sub filter
    every row is its first pixel followed by the same small steps."""
    def chunk(kind, data):
        crc = struct.pack(">I", zlib.crc32(kind + data))
        return struct.pack(">I", len(data)) + kind + data + crc
    # pixel (x, y) is (x mod 256, x div 256 + 4 (y mod 64), y div 64)
    steps = b"".join(b"\1\1\0" if x % 256 == 0 else b"\1\0\0" for x in range(1, 1024))
    rows = b"".join(b"\1" + bytes((0, (y % 64) * 4, y // 64)) + steps for y in range(1024))
    header = struct.pack(">IIBBBBB", 1024, 1024, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


TOO_MANY = ("max_colors {} is too many for 1048576 distinct colours: lower max_colors or raise "
            "quantize")


@pytest.mark.parametrize("function", ["trace_png", "trace_png_components_json"])
@pytest.mark.parametrize("options, outcome", [
    # Every colour that is not kept is compared with every kept one: a million colours against
    # 64000 took minutes. Refused after counting the colours, before comparing them.
    ({"max_colors": 64000, "quantize": 1}, TOO_MANY.format(64000)),
    # Keeping every colour compares none (and leaves only single pixels, below min_area).
    ({"max_colors": 2**64 - 1, "quantize": 0}, "{path}: No traceable components survived min_area"),
    ({"max_colors": 600, "quantize": 1}, TOO_MANY.format(600)),
    # Quantized, the same image has few colours; the default keeps 8 of a million.
    ({"max_colors": 64000, "quantize": 24}, None),
    ({"quantize": 1}, None),
])
def test_palette_work_is_bounded(tmp_path, bounded, function, options, outcome):
    path = tmp_path / "million.png"
    path.write_bytes(million_colours_png())
    out = bounded(f"""
        import tarnel
        try:
            print(len(tarnel.{function}({str(path)!r}, {json.dumps(options)!r})))
        except ValueError as error:
            print(error)
    """, seconds=20)
    if outcome is None:
        assert int(out) > 0
    else:
        assert out == outcome.replace("{path}", str(path)) + "\n"


def test_palette_refusal_names_the_flags(tmp_path):
    path = tmp_path / "million.png"
    path.write_bytes(million_colours_png())
    message = ("--max-colors 64000 is too many for 1048576 distinct colours: lower --max-colors "
               "or raise --quantize\n")
    assert tarnel.cli_run(["trace", "-i", str(path), "--max-colors", "64000", "--quantize", "1"]) \
        == (1, "", message)


def test_images_without_pixels_have_no_visible_pixels(tmp_path):
    # Width or height 0: no pixels, however many rows or columns the header claims, as long as
    # the rows are there (a lone filter byte each for width 0).
    path = tmp_path / "empty.png"
    for width, height, rows in [(0xFFFFFFFF, 0, b""), (0, (1 << 28) + 1, None), (0, 3, b"\0\0\0")]:
        if rows is None:
            squeeze = zlib.compressobj(9)
            data = b"".join(squeeze.compress(b"\0" * (1 << 24)) for _ in range(16))
            data += squeeze.compress(b"\0") + squeeze.flush()
        else:
            data = zlib.compress(rows)
        header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
        chunks = [(b"IHDR", header), (b"IDAT", data), (b"IEND", b"")]
        path.write_bytes(b"\x89PNG\r\n\x1a\n" + b"".join(
            struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d)) for k, d in chunks))
        for function in [tarnel.trace_png, tarnel.trace_png_components_json]:
            with pytest.raises(ValueError) as info:
                function(str(path), None)
            assert str(info.value) == f"{path}: No visible pixels found"


def test_vtracer_entry_refuses_what_does_not_decode(tmp_path):
    red = tmp_path / "red.png"
    red.write_bytes(png_bytes(2, 2, 2, [b"\xff\0\0" * 2] * 2))
    assert tarnel.trace_image_vtracer(str(red), None) == RED_SQUARE_SVG
    assert tarnel.trace_image_vtracer(red, None) == RED_SQUARE_SVG  # any os.PathLike
    # A file with the PNG signature that does not decode is refused as trace_png refuses it,
    # naming the file: never an empty drawing passed on as a success.
    signed = tmp_path / "signed.png"
    for content, reason in [
            (b"\x89PNG\r\n\x1a\n", "PNG is missing IHDR"),
            (png_bytes(1, 1, 2, [b"\0\0\0"], depth=16), "Only 8-bit PNG files are supported"),
            (png_bytes(2, 1, 3, [b"\0\1"]), "PNG palette index out of range")]:
        signed.write_bytes(content)
        for function in [tarnel.trace_image_vtracer, tarnel.trace_png]:
            with pytest.raises(ValueError) as info:
                function(str(signed), None)
            assert str(info.value) == f"{signed}: {reason}"
    text = tmp_path / "text.png"
    text.write_text("hello")
    with pytest.raises(ValueError) as info:
        tarnel.trace_image_vtracer(str(text), None)
    assert str(info.value) == f"{text}: Input is not a PNG file"
    with pytest.raises(ValueError) as info:
        tarnel.trace_image_vtracer(str(tmp_path), None)
    assert str(info.value) == f"Could not read '{tmp_path}': Is a directory"
    clear = tmp_path / "clear.png"
    clear.write_bytes(png_bytes(2, 2, 6, [b"\0" * 8] * 2))
    with pytest.raises(ValueError) as info:
        tarnel.trace_image_vtracer(str(clear), None)
    assert str(info.value) == f"{clear}: No visible pixels found"
    # VTracer defaults: 8 decimals, min_area from filter_speckle, named by its own key.
    one = tmp_path / "one.png"
    one.write_bytes(png_bytes(1, 1, 2, [b"\xff\0\0"]))
    with pytest.raises(ValueError) as info:
        tarnel.trace_image_vtracer(str(one), None)
    assert str(info.value) == f"{one}: No traceable components survived filter_speckle"
    with pytest.raises(ValueError) as info:
        tarnel.trace_png(str(one), None)
    assert str(info.value) == f"{one}: No traceable components survived min_area"
    assert "M0 0 L1 0 L1 1 L0 1 Z" in tarnel.trace_image_vtracer(str(one), '{"filter_speckle": 0}')


def test_arguments():
    with pytest.raises(TypeError):
        tarnel.trace_image(RED_SQUARE)
    with pytest.raises(TypeError):
        tarnel.trace_image(None, None)
    with pytest.raises(TypeError):
        tarnel.trace_png(None, None)
    with pytest.raises(TypeError):
        tarnel.trace_image(RED_SQUARE, 3)
    assert tarnel.trace_image(RED_SQUARE, options_json=None) == RED_SQUARE_SVG
    assert tarnel.trace_image(image_json=RED_SQUARE, options_json="") == RED_SQUARE_SVG
    for name in ["trace_image", "trace_image_components_json"]:
        assert getattr(tarnel, name).__text_signature__ == "(image_json, options_json)"
    for name in ["trace_png", "trace_png_components_json", "trace_image_vtracer"]:
        assert getattr(tarnel, name).__text_signature__ == "(path, options_json)"
