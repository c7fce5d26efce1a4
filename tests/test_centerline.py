"""Centerline reconstruction: centerline_path_data_json (and centerline_svg_text once documents
are read)."""

import json
import math
import os
import re
import time

import pytest

import tarnel
from conftest import SANITIZED

BAR = "M0 0 L100 0 L100 10 L0 10 Z"
BAR_RESULT = ('{"ctx":{"height":54,"min_x":0.0,"min_y":0.0,"pad":16,"scale":2.0,"width":234},'
              '"d":"M95 5 L5 5","stroke_width":10.0}')
TWO_BARS = "M10 10 h 80 v 10 h -80 z M10 30 h 80 v 10 h -80 z"
# A square of side 1 at the default scale fills a 2 x 2 block, which thins to two pixels.
BLOCK = "M0 0 L1 0 L1 1 L0 1 Z"


def center(path, options=None):
    return tarnel.centerline_path_data_json(path, options)


def message_of(path, options=None):
    with pytest.raises(ValueError) as info:
        center(path, options)
    return str(info.value)


# ---------------------------------------------------------------------------------------------
# Option JSON.

@pytest.mark.parametrize("options", [None, "", " \n\t\u2003", "{}", "[]", '{"Emit":"svg"}',
                                     '{"unknown":[1,{"x":null}]}', '["path", "longest"]'])
def test_default_option_texts(options):
    assert center(BAR, options) == BAR_RESULT


@pytest.mark.parametrize("options, expected", [
    ('{"decimals":0}', '"d":"M95 5 L5 5"'),
    ('{"scale":3}', '"scale":3.0,'),
    ('{"stroke_width":"3"}', '"stroke_width":3.0}'),
    ('["d","all",2,1600,24,6,20,"7"]', '"stroke_width":7.0}'),
    ('{"emit":"svg","linecap":"x","svg_paths":"all","keep_failed":true}', '"d":"M95 5 L5 5"'),
])
def test_option_values_reach_the_result(options, expected):
    assert expected in center(BAR, options)


PREFIX = "Invalid centerline options JSON: "


@pytest.mark.parametrize("options, message", [
    ('{"mode":"all","mode":"longest"}', "duplicate field `mode` at line 1 column 20"),
    ('{"max_size":1600.0}', "invalid type: floating point `1600.0`, expected usize at line 1 column 18"),
    ('{"max_size":-1}', "invalid value: integer `-1`, expected usize at line 1 column 14"),
    ('{"decimals":1e2}', "invalid type: floating point `100.0`, expected usize at line 1 column 15"),
    ('{"stroke_width":3}', "invalid type: integer `3`, expected a string at line 1 column 17"),
    ('{"keep_failed":null}', "invalid type: null, expected a boolean at line 1 column 19"),
    ('{"polyline":1}', "invalid type: integer `1`, expected a boolean at line 1 column 13"),
    ('{"scale":"x"}', 'invalid type: string "x", expected f64 at line 1 column 12'),
    ('{"bridge_gap":null}', "invalid type: null, expected f64 at line 1 column 18"),
    ("[" + ",".join(['"d"'] * 2 + ["2", "1600", "24", "6", "20", '"auto"', '"round"', '"round"',
                                   "3", "false", '"evenodd"', '"first"', "false", "0", "1"]) + "]",
     "trailing characters at line 1 column 82"),
    ("null", "invalid type: null, expected struct CenterlineOptionsCore at line 1 column 4"),
    ("42", "invalid type: integer `42`, expected struct CenterlineOptionsCore at line 1 column 2"),
    ('"x"', 'invalid type: string "x", expected struct CenterlineOptionsCore at line 1 column 3'),
    ("\u00a0{}", "expected value at line 1 column 1"),
    ("{", "EOF while parsing an object at line 1 column 1"),
    ("[", "EOF while parsing a list at line 1 column 1"),
    ('{"a" 1}', "expected `:` at line 1 column 6"),
    ("{1:2}", "key must be a string at line 1 column 2"),
    ('{"mode":"all",}', "trailing comma at line 1 column 15"),
    ("{} x", "trailing characters at line 1 column 4"),
])
def test_option_errors(options, message):
    # The options are read first: the path data is not looked at.
    assert message_of("", options) == PREFIX + message


# ---------------------------------------------------------------------------------------------
# The pipeline's messages, each from the first step that fails.

@pytest.mark.parametrize("path, options, message", [
    (BAR, '{"mode":"Longest"}', "mode must be longest or all"),
    (BAR, '{"mode":""}', "mode must be longest or all"),
    (BAR, '{"mode":"x","fill_rule":"nonzero"}', "mode must be longest or all"),
    (BAR, '{"fill_rule":"nonzero"}', "Only evenodd fill rule is supported"),
    ("x", '{"fill_rule":"nonzero"}', "Only evenodd fill rule is supported"),
    ("", None, "No SVG path tokens found"),
    ("5 5", None, "Path data must begin with a command"),
    ("x", '{"scale":0,"stroke_width":"bad"}', "Unsupported path command: x"),
    ("M 1", None, "M command requires x y"),
    ("M0 0 A 1 1 0 7 0 2 2", None, "Arc command large-arc-flag must be 0 or 1"),
    ("C", None, "Path did not produce any drawable subpaths"),
    ("M0 0 L", '{"scale":0}', "scale must be greater than zero"),
    (BAR, '{"scale":-1}', "scale must be greater than zero"),
    ("M0 0 L", None, "Rasterization produced an empty mask"),
    ("M0 0 L10 0 L10 10", None, "Rasterization produced an empty mask"),
    (BLOCK, '{"stroke_width":"bad"}', "stroke_width must be a number or 'auto'"),
    (BAR, '{"stroke_width":"bad"}', "stroke_width must be a number or 'auto'"),
    (BAR, '{"stroke_width":"-2"}', "stroke_width must be greater than zero"),
    (BAR, '{"stroke_width":"nan"}', "stroke_width must be greater than zero"),
    # A width too large for a double reads as infinite: no stroke can be written with it.
    (BAR, '{"stroke_width":"inf"}', "stroke_width must be a finite number"),
    (BAR, '{"stroke_width":"1e400"}', "stroke_width must be a finite number"),
    (BAR, '{"stroke_width":"1e999"}', "stroke_width must be a finite number"),
    (BAR, '{"stroke_width":"Infinity"}', "stroke_width must be a finite number"),
    # No curve samples is refused before any work.
    ("x", '{"curve_samples":0}', "curve_samples must be at least 1"),
    # Decimals beyond what the number writer can do are refused before anything else.
    ("x", '{"decimals":65536,"mode":"x"}', "Formatting argument out of range"),
])
def test_pipeline_messages(path, options, message):
    assert message_of(path, options) == message


# ---------------------------------------------------------------------------------------------
# Results.

def test_result_json_shape():
    text = center(BAR, None)
    assert text.startswith('{"ctx":{"height":54,')
    assert '"pad":16,' in text and '"scale":2.0,' in text
    assert list(json.loads(text)) == ["ctx", "d", "stroke_width"]


@pytest.mark.parametrize("options, d", [
    ('{"mode":"all"}', "M15 15 L85 15 M15 35 L85 35"),
    ('{"mode":"longest"}', "M85 15 L15 15"),
])
def test_modes(options, d):
    assert json.loads(center(TWO_BARS, options))["d"] == d


def test_units_of_the_length_options():
    # 1000 units wide: the size cap brings the scale to 1.6.
    result = json.loads(center("M0 0 L1000 0 L1000 40 L0 40 Z", None))
    assert result["ctx"] == {"height": 92, "min_x": 0.0, "min_y": 0.0, "pad": 13, "scale": 1.6,
                             "width": 1628}
    # simplify stays in user units: a tolerance of 0 keeps every pixel of the chain.
    every = json.loads(center(BAR, '{"polyline":true,"simplify":0}'))["d"]
    assert every.count("L") == 179
    assert json.loads(center(BAR, '{"polyline":true,"simplify":-5}'))["d"] == every


def test_bridging_joins_pieces_but_keeps_the_width():
    halves = "M10 10 h 40 v 10 h -40 z M60 10 h 40 v 10 h -40 z"
    apart = json.loads(center(halves, '{"mode":"all"}'))
    joined = json.loads(center(halves, '{"mode":"all","bridge_gap":30}'))
    assert apart["d"] == "M15 15 L45 15 M65 15 L95 15"
    assert joined["d"] == "M15 15 L95 15"
    assert joined["stroke_width"] == apart["stroke_width"] == 10.0


def test_curves_become_cubic_segments():
    ring = ("M 50 50 m -40 0 a 40 40 0 1 0 80 0 a 40 40 0 1 0 -80 0 z "
            "m 6 0 a 34 34 0 1 1 68 0 a 34 34 0 1 1 -68 0 z")
    result = json.loads(center(ring, '{"simplify":2}'))
    assert result["d"].startswith("M") and " C" in result["d"]
    assert 6 < result["stroke_width"] < 7


# ---------------------------------------------------------------------------------------------
# Calling conventions.

def test_arguments():
    assert tarnel.centerline_path_data_json(path_data=BAR, options_json=None) == BAR_RESULT
    with pytest.raises(TypeError):
        tarnel.centerline_path_data_json(BAR)
    with pytest.raises(TypeError):
        tarnel.centerline_path_data_json(None, None)
    with pytest.raises(TypeError):
        tarnel.centerline_path_data_json(b"M0 0", None)
    with pytest.raises(TypeError):
        tarnel.centerline_path_data_json(BAR, 3)


# ---------------------------------------------------------------------------------------------
# Hostile input: every call finishes or fails with a clear error.

@pytest.mark.parametrize("path, options, message", [
    (BAR, '{"max_size":0,"scale":1e300}',
     "Centerline raster is too large: 18446744073709551615 x 18446744073709551615 pixels is more "
     "than 268435456"),
    (BAR, '{"max_size":0,"scale":400}',
     "Centerline raster is too large: 46402 x 10402 pixels is more than 268435456"),
])
def test_oversized_rasters_are_refused(path, options, message):
    assert message_of(path, options) == message


def test_largest_sample_bound_and_many_subpaths():
    samples = '{"curve_samples":18446744073709551615}'
    assert center("M0 0 C 0 100 100 100 100 0 L 100 10 C 100 110 0 110 0 10 Z", samples)
    squares = " ".join(f"M{(i % 316) * 5} {(i // 316) * 5} h3 v3 h-3 z" for i in range(100000))
    start = time.monotonic()
    # Each little square keeps a short chain; the longest of them is the result.
    assert json.loads(center(squares))["d"].count("M") == 1
    result = json.loads(center(squares, '{"mode":"all","bridge_gap":1000,"min_length":0}'))
    assert result["d"].startswith("M")
    # A guard against work that grows faster than the input, not a speed goal: about 15 s in a
    # release build, several times that under the sanitizers.
    assert time.monotonic() - start < (600 if SANITIZED else 120)


# ---------------------------------------------------------------------------------------------
# Documents: centerline_svg_text.

STYLE = "fill: none; stroke: {}; stroke-linecap: round; stroke-width: 10px; stroke-linejoin: round;"
BAR_D = "M95 5 L5 5"


def stroke(colour, opacity=None, d=BAR_D):
    style = STYLE.format(colour) + (f" stroke-opacity: {opacity};" if opacity else "")
    return f'<path style="{style}" d="{d}"/>'


def document(*elements, start='<svg xmlns="http://www.w3.org/2000/svg">'):
    return start + "".join("\n  " + e for e in elements) + "\n</svg>"


def svg(body, root="<svg>"):
    return root + body + "</svg>"


@pytest.mark.parametrize("body, expected", [
    (f'<path fill="#000" d="{BAR}"/>', [stroke("#000")]),
    (f'<path fill="red" stroke="none" d="{BAR}"/>', [stroke("red")]),
    (f'<path fill="none" stroke="none" d="{BAR}"/>', [stroke("currentColor")]),
    (f'<path d="{BAR}"/>', [stroke("currentColor")]),
    (f'<path fill="None" d="{BAR}"/>', [stroke("None")]),
    (f'<path stroke="" fill="red" d="{BAR}"/>', [stroke("")]),
    (f'<g fill="blue"><path d="{BAR}"/></g>', [stroke("blue")]),
    (f'<path style="fill: green" fill="red" d="{BAR}"/>', [stroke("green")]),
    (f'<g stroke-opacity="0.8"><path fill-opacity="0.5" d="{BAR}"/></g>',
     [stroke("currentColor", "0.8")]),
    (f'<path opacity="0.3" d="{BAR}"/>', [stroke("currentColor", "0.3")]),
    (f'<path style="stroke: a&amp;b&lt;c" d="{BAR}"/>', [stroke("a&amp;b&lt;c")]),
    (f'<g transform="scale(3)"><path d="{BAR}"/></g>', [stroke("currentColor")]),
    # Paths are found anywhere; an element named PATH is walked but not reconstructed.
    (f'<defs><clipPath><path d="{BAR}"/></clipPath></defs><PATH d="{BAR}"><path d="{BAR}"/></PATH>',
     [stroke("currentColor"), stroke("currentColor")]),
    (f'<svg:path xmlns:svg="http://www.w3.org/2000/svg" d="{BAR}"/>', [stroke("currentColor")]),
])
def test_document_paint(body, expected):
    assert tarnel.centerline_svg_text(svg(body), None) == document(*expected)


@pytest.mark.parametrize("root, start", [
    ('<svg xmlns="http://www.w3.org/2000/svg" class="c" height="5" preserveAspectRatio="none" '
     'viewBox="0 0 &quot;1&quot; &amp;" width="7">',
     '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 &quot;1&quot; &amp;" width="7" height="5">'),
    ("<svg>", '<svg xmlns="http://www.w3.org/2000/svg">'),
    ('<g width="3">', '<svg xmlns="http://www.w3.org/2000/svg" width="3">'),
])
def test_document_root_attributes(root, start):
    body = f'<path d="{BAR}"/>'
    text = tarnel.centerline_svg_text(root + body + ("</svg>" if root.startswith("<svg") else "</g>"),
                                      None)
    assert text == document(stroke("currentColor"), start=start)


def test_document_failures_and_kept_outlines():
    two = svg(f'<path d="{BAR}"/><g fill="teal"><path d="M0 0 L10 0&#10;L5 5"/></g>')
    with pytest.raises(ValueError, match="^Rasterization produced an empty mask$"):
        tarnel.centerline_svg_text(two, None)
    kept = tarnel.centerline_svg_text(two, '{"keep_failed":true}')
    assert kept == document(stroke("currentColor"), '<path d="M0 0 L10 0\nL5 5" fill="teal"/>')
    empty = svg('<path d="" fill="none"/><path d=""/>')
    with pytest.raises(ValueError, match="^No SVG path tokens found$"):
        tarnel.centerline_svg_text(empty, None)
    assert tarnel.centerline_svg_text(empty, '{"keep_failed":true}') == document(
        '<path d="" fill="none"/>', '<path d="" fill="black"/>')


@pytest.mark.parametrize("text, options, message", [
    (svg("<rect/><path/>"), None, "No path elements found in SVG input"),
    ("<svg/>", None, "No path elements found in SVG input"),
    ("<svg", None, "Could not parse SVG input: Could not parse SVG: unclosed token at line 1 column 1"),
    ("<svg", "{", "Invalid centerline options JSON: EOF while parsing an object at line 1 column 1"),
    (svg(f'<path d="{BAR}"/>'), '{"mode":"x"}', "mode must be longest or all"),
    (svg(f'<path d="{BAR}"/>'), '{"mode":"x","keep_failed":true}', None),
    ("<svg", '{"decimals":70000}', "Formatting argument out of range"),
])
def test_document_messages(text, options, message):
    if message is None:
        assert tarnel.centerline_svg_text(text, options) == document('<path d="M0 0 L100 0 L100 10 L0 10 Z" fill="black"/>')
        return
    with pytest.raises(ValueError) as info:
        tarnel.centerline_svg_text(text, options)
    assert str(info.value) == message


def test_document_options():
    text = svg(f'<path d="{BAR}"/>')
    assert tarnel.centerline_svg_text(text, '{"emit":"d","svg_paths":"first"}') == \
        tarnel.centerline_svg_text(text, None)
    assert tarnel.centerline_svg_text(svg(f'<path d="{BAR}"/><path d="{BAR}"/>'),
                                      '{"svg_paths":"first"}').count("<path") == 2
    styled = tarnel.centerline_svg_text(text, '{"linecap":"butt","linejoin":"mi<ter","decimals":0,'
                                              '"stroke_width":"2.5"}')
    assert 'stroke-linecap: butt; stroke-width: 3px; stroke-linejoin: mi&lt;ter;" d="M95 5 L5 5"' \
        in styled
    with pytest.raises(TypeError):
        tarnel.centerline_svg_text(text)
    assert tarnel.centerline_svg_text(svg_text=text, options_json=None)


def test_document_with_many_paths():
    paths = "".join(f'<path d="M{i % 100 * 20} {i // 100 * 20} h 15 v 4 h -15 z"/>'
                    for i in range(10000))
    text = tarnel.centerline_svg_text(svg(paths), None)
    assert text.count("<path") == 10000


# ---------------------------------------------------------------------------------------------
# Strokes kept whole: thinning keeps every stroke's reach in every direction, curves through
# rings stay one chain, written curves stay on the stroke, blobs give a short chain.

def bar_at(angle, width, length=40, centre=(30, 30)):
    """A closed rectangle of the given width around a line through the centre."""
    dx, dy = math.cos(angle) * length / 2, math.sin(angle) * length / 2
    nx, ny = -math.sin(angle) * width / 2, math.cos(angle) * width / 2
    cx, cy = centre
    corners = [(cx - dx + nx, cy - dy + ny), (cx + dx + nx, cy + dy + ny),
               (cx + dx - nx, cy + dy - ny), (cx - dx - nx, cy - dy - ny)]
    return "M" + " L".join(f"{x:.5f} {y:.5f}" for x, y in corners) + " Z"


def subpaths(d):
    """The subpaths of written centre lines as lists of (start, [(c1, c2, end) or end])."""
    out = []
    for piece in d.split("M")[1:]:
        numbers = [float(v) for v in re.findall(r"-?[0-9.]+(?:e-?[0-9]+)?", piece)]
        points = list(zip(numbers[0::2], numbers[1::2]))
        curves = "C" in piece
        step = 3 if curves else 1
        segments = [tuple(points[k:k + step]) for k in range(1, len(points), step)]
        out.append((points[0], segments))
    return out


def curve_points(d, samples=24):
    """Points along every written segment, cubic or straight."""
    for start, segments in subpaths(d):
        p0 = start
        for segment in segments:
            if len(segment) == 3:
                c1, c2, p3 = segment
                for k in range(samples + 1):
                    t = k / samples
                    a, b, c, e = (1 - t) ** 3, 3 * (1 - t) ** 2 * t, 3 * (1 - t) * t ** 2, t ** 3
                    yield (a * p0[0] + b * c1[0] + c * c2[0] + e * p3[0],
                           a * p0[1] + b * c1[1] + c * c2[1] + e * p3[1])
                p0 = p3
            else:
                yield p0
                p0 = segment[0]
                yield p0


def outside_rectangles(point, inside, holes=()):
    """How far a point lies outside a union of rectangles (x0, y0, x1, y1) less some holes."""
    x, y = point

    def distance(r):
        return math.hypot(max(r[0] - x, 0, x - r[2]), max(r[1] - y, 0, y - r[3]))

    for hole in holes:
        if hole[0] < x < hole[2] and hole[1] < y < hole[3]:
            return min(x - hole[0], hole[2] - x, y - hole[1], hole[3] - y)
    return min(distance(r) for r in inside)


DIAGONAL_NE = "M2.12132 42.1213 L42.1213 2.12132 L37.8787 -2.12132 L-2.12132 37.8787 Z"
DIAGONAL_NW = "M-2.12132 2.12132 L37.8787 42.1213 L42.1213 37.8787 L2.12132 -2.12132 Z"


@pytest.mark.parametrize("path", [DIAGONAL_NE, DIAGONAL_NW] + [
    bar_at(math.radians(angle), width)
    for angle in (45, 135, 30, 120, 3, 93) for width in (1.5, 2.5, 6, 8)])
@pytest.mark.parametrize("mode", ["longest", "all"])
def test_bars_in_every_direction_keep_their_line(path, mode):
    result = json.loads(center(path, json.dumps({"mode": mode})))
    (start, segments), = subpaths(result["d"])
    end = segments[-1][-1]
    # The bars are 40 units long (the two above 6 units wide); the line spans most of that.
    assert math.dist(start, end) > 25
    assert result["stroke_width"] > 1


RING = ("M0 20 A20 20 0 1 0 40 20 A20 20 0 1 0 0 20 Z "
        "M3 20 A17 17 0 1 1 37 20 A17 17 0 1 1 3 20 Z")


@pytest.mark.parametrize("options", ['{"mode":"all"}', '{"mode":"all","simplify":0.5}',
                                     '{"mode":"all","scale":5,"simplify":0.2}'])
def test_a_ring_is_one_closed_chain(options):
    d = json.loads(center(RING, options))["d"]
    (start, segments), = subpaths(d)
    assert start == segments[-1][-1]
    if '"simplify"' in options:
        # Followed closely, the chain keeps between the ring's radii 17 and 20 around (20, 20).
        for point in curve_points(d):
            assert 16.5 < math.dist(point, (20, 20)) < 20.5


def traced_image(size, inside):
    """The outline a tracer gives of the pixels whose centres lie inside a shape."""
    pixels = [[0, 0, 0, 255] if inside(x + 0.5, y + 0.5) else [0, 0, 0, 0]
              for y in range(size) for x in range(size)]
    text = tarnel.trace_image(json.dumps({"width": size, "height": size, "pixels": pixels}),
                              '{"mode":"alpha"}')
    return re.search(r' d="([^"]*)"', text).group(1)


def ring_at(centre, radius, width):
    """A ring outline: two circles, stroked at the given width around the radius."""
    cx, cy = centre
    paths = []
    for r, sweep in ((radius + width / 2, 0), (radius - width / 2, 1)):
        paths.append(f"M{cx - r} {cy} A{r} {r} 0 1 {sweep} {cx + r} {cy} "
                     f"A{r} {r} 0 1 {sweep} {cx - r} {cy} Z")
    return " ".join(paths)


@pytest.mark.parametrize("scale", [1, 2, 4])
@pytest.mark.parametrize("path", [
    ring_at((30, 30), 4, 2), ring_at((30, 30), 9, 3), ring_at((30.3, 30.2), 17, 1.5),
    # Traced rings: their staircase outlines thinned at a finer scale leave stubs on the ring,
    # which used to cut it into arcs meeting there.
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32.5, 32.5)) - 4) <= 1),
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32.5, 32.5)) - 4) <= 2.25),
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32.3, 32.3)) - 12) <= 1.5),
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32, 32)) - 25) <= 1),
])
def test_rings_of_every_size_are_one_closed_chain(path, scale):
    options = {"mode": "all", "simplify": 0.5, "min_length": 2, "scale": scale}
    (start, segments), = subpaths(json.loads(center(path, json.dumps(options)))["d"])
    assert start == segments[-1][-1]


@pytest.mark.parametrize("scale", [1, 2, 4])
@pytest.mark.parametrize("min_length", [0, 2])
@pytest.mark.parametrize("path", [
    # Thick traced rings whose stubs are long enough to stay: the junctions they hang at keep
    # three chains, which used to cut the ring into arcs meeting there.
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32.3, 32.3)) - 4) <= 2.25),
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32.5, 32.5)) - 4) <= 2.25),
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32.5, 32.5)) - 10) <= 3),
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32, 32)) - 8) <= 4),
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32.3, 32.3)) - 20) <= 2.25),
    # A ring on a line through it, as in a slider knob: the line's two halves hang on the ring.
    traced_image(64, lambda x, y: abs(math.dist((x, y), (32, 32)) - 12) <= 1.5 or (
        abs(x - 32) <= 1.5 and 6 <= y <= 58 and math.dist((x, y), (32, 32)) > 12)),
])
def test_rings_that_branches_hang_off_are_one_closed_chain(path, min_length, scale):
    options = {"mode": "all", "simplify": 0.5, "min_length": min_length, "scale": scale}
    d = json.loads(center(path, json.dumps(options)))["d"]
    pieces = subpaths(d)
    rings = [piece for piece in pieces if piece[0] == piece[1][-1][-1]]
    assert len(rings) == 1
    ring = " ".join("M" + text for text in d.split("M")[1:]
                    if subpaths("M" + text) == rings)
    on_ring = list(curve_points(ring))
    for start, segments in pieces:
        if (start, segments) in rings:
            continue
        # A branch ends on the ring, where the ring passes its junction.
        assert start != segments[-1][-1]
        assert min(math.dist(end, point) for end in (start, segments[-1][-1])
                   for point in on_ring) < 1e-9


def capsule(a, b, width):
    """The outline of a stroke from a to b with round ends."""
    length = math.dist(a, b)
    nx, ny = (a[1] - b[1]) / length * width / 2, (b[0] - a[0]) / length * width / 2
    h = width / 2
    return (f"M{a[0] + nx} {a[1] + ny} L{b[0] + nx} {b[1] + ny} A{h} {h} 0 0 0 {b[0] - nx} "
            f"{b[1] - ny} L{a[0] - nx} {a[1] - ny} A{h} {h} 0 0 0 {a[0] + nx} {a[1] + ny} Z")


@pytest.mark.parametrize("scale", [1, 2, 4])
@pytest.mark.parametrize("width", [2, 3, 6])
@pytest.mark.parametrize("direction", range(8))
def test_line_ends_lie_where_the_stroke_ends(direction, width, scale):
    # Both ends within a raster pixel of the centres of the round ends, in every direction:
    # neither stopping short at the top left nor running past at the bottom right, and no
    # hook on the diagonals (the end stays on the line).
    angle = direction * math.pi / 4
    a = (30 - 15 * math.cos(angle), 30 - 15 * math.sin(angle))
    b = (30 + 15 * math.cos(angle), 30 + 15 * math.sin(angle))
    options = {"mode": "longest", "simplify": 0.1, "scale": scale}
    (start, segments), = subpaths(json.loads(center(capsule(a, b, width), json.dumps(options)))["d"])
    ends = sorted([start, segments[-1][-1]], key=lambda p: math.dist(p, a))
    assert math.dist(ends[0], a) <= 1 / scale
    assert math.dist(ends[1], b) <= 1 / scale


# Strokes drawn on a 24-unit grid, rendered at 256 px with resvg and traced with trace_png at
# alpha 128, the way most users come by their outlines (written by `bash bench/center.sh
# fixtures`; the full sweep is `bash bench/center.sh sweep`). The traced outlines are in pixels
# of the 256 px image: a grid unit is 256 / 24 of them.
with open(os.path.join(os.path.dirname(__file__), "data", "centerline", "traced.json")) as f:
    TRACED = json.load(f)
TRACED_OPTIONS = {"mode": "all", "simplify": 0.5, "min_length": 2}
GRID = 256 / 24


@pytest.mark.parametrize("scale", [1, 2, 4])
@pytest.mark.parametrize("ring", [case for case in TRACED if case["kind"] == "ring"],
                         ids=lambda case: f"{case['centre']}-{case['radius']}-{case['width']}")
def test_traced_rings_are_one_closed_chain(ring, scale):
    # The staircase of a traced ring thinned at a finer scale than it was traced at runs out to
    # its corners; those runs used to stay as branches, or cut the ring into arcs.
    d = json.loads(center(ring["d"], json.dumps({**TRACED_OPTIONS, "scale": scale})))["d"]
    (start, segments), = subpaths(d)
    assert start == segments[-1][-1]
    centre = [v * GRID for v in ring["centre"]]
    for point in curve_points(d):
        assert abs(math.dist(point, centre) - ring["radius"] * GRID) <= ring["width"] * GRID / 2


@pytest.mark.parametrize("scale", [1, 2, 4])
@pytest.mark.parametrize("stroke", [case for case in TRACED if case["kind"] == "stroke"],
                         ids=lambda case: f"{case['a']}-{case['b']}-{case['width']}")
def test_traced_strokes_end_where_they_end(stroke, scale):
    # One line on the stroke's axis, ending within a pixel of the image of the true ends: its
    # ends, and the ink of the round caps drawn at the estimated width. At scales 2 and 4 the
    # lines used to run out past the end and back, or end in hooks and forks.
    result = json.loads(center(stroke["d"], json.dumps({**TRACED_OPTIONS, "scale": scale})))
    (start, segments), = subpaths(result["d"])
    a, b = [[v * GRID for v in stroke[end]] for end in ("a", "b")]
    length = math.dist(a, b)
    ux, uy = (b[0] - a[0]) / length, (b[1] - a[1]) / length
    along = [(x - a[0]) * ux + (y - a[1]) * uy for x, y in curve_points(result["d"])]
    for x, y in curve_points(result["d"]):
        assert abs((x - a[0]) * uy - (y - a[1]) * ux) <= 1
    ends = sorted([start, segments[-1][-1]], key=lambda p: math.dist(p, a))
    assert math.dist(ends[0], a) <= 1 and math.dist(ends[1], b) <= 1
    reach, half = result["stroke_width"] / 2, stroke["width"] * GRID / 2
    assert abs(min(along) - reach - (-half)) <= 1
    assert abs(max(along) + reach - (length + half)) <= 1


@pytest.mark.parametrize("dot, drawn", [
    # A dot two units wide beside a long stroke, and one smaller than a raster pixel's worth of
    # skeleton: both are whole pieces of ink, which min_length never removes.
    ("M79 9 L81 9 L81 11 L79 11 Z", 0.5), ("M79.8 9.8 L80.3 9.8 L80.3 10.3 L79.8 10.3 Z", 0),
    ("M78 10 A2 2 0 1 0 82 10 A2 2 0 1 0 78 10 Z", 1.5),
])
@pytest.mark.parametrize("scale", [1, 2])
def test_dots_beside_a_stroke_survive_min_length(dot, drawn, scale):
    path = capsule((10, 10), (60, 10), 3) + " " + dot
    options = {"mode": "all", "simplify": 0.5, "min_length": 2, "scale": scale}
    pieces = subpaths(json.loads(center(path, json.dumps(options)))["d"])
    assert len(pieces) == 2
    start, segments = min(pieces, key=lambda piece: -piece[0][0])
    end = segments[-1][-1]
    # A short line (or a subpath of zero length) near the dot's middle.
    assert math.dist(start, (80, 10)) <= 1 and math.dist(end, (80, 10)) <= 1
    assert math.dist(start, end) <= drawn + 1 / scale


@pytest.mark.parametrize("path, inside, holes, options", [
    ("M0 0 h1000 v1000 h-1000 z M5 5 h990 v990 h-990z", [(0, 0, 1000, 1000)],
     [(5, 5, 995, 995)], None),
    ("M0 0 h1000 v1000 h-1000 z M5 5 h990 v990 h-990z", [(0, 0, 1000, 1000)],
     [(5, 5, 995, 995)], '{"mode":"all","simplify":0.5}'),
    ("M0 0 H30 V3 H3 V30 H0 Z", [(0, 0, 30, 3), (0, 0, 3, 30)], [], None),
    ("M0 0 H30 V3 H3 V30 H0 Z", [(0, 0, 30, 3), (0, 0, 3, 30)], [], '{"simplify":0.5}'),
    ("M0 0 H60 V6 H6 V40 H40 V46 H0 Z", [(0, 0, 60, 6), (0, 0, 6, 46), (0, 40, 40, 46)], [],
     '{"simplify":1}'),
])
def test_curves_stay_on_the_stroke_at_corners(path, inside, holes, options):
    result = json.loads(center(path, options))
    pixel = 1 / result["ctx"]["scale"]
    for point in curve_points(result["d"]):
        assert outside_rectangles(point, inside, holes) <= pixel, point


@pytest.mark.parametrize("path, size", [
    ("M0 0 L10 0 L10 10 L0 10 Z", 10), ("M0 0 L1 0 L1 1 L0 1 Z", 1),
    ("M0 5 A5 5 0 1 0 10 5 A5 5 0 1 0 0 5 Z", 10), ("M0 1 A1 1 0 1 0 2 1 A1 1 0 1 0 0 1 Z", 2)])
@pytest.mark.parametrize("mode", ["longest", "all"])
def test_compact_blobs_give_a_short_chain(path, size, mode):
    result = json.loads(center(path, json.dumps({"mode": mode})))
    (start, segments), = subpaths(result["d"])
    # A point-like chain near the middle of the blob, drawn about as wide as the blob.
    assert math.dist(start, segments[-1][-1]) <= size * 0.75
    assert math.dist(start, (size / 2, size / 2)) <= size / 2
    assert result["stroke_width"] >= size / 2


def traced_disc(radius, centre):
    """The pixel-edge outline of a disc, as a tracer writes it: one staircase polygon."""
    cx, cy = centre
    rows = range(-radius, radius)
    half = [round(math.sqrt(max(radius ** 2 - (y + 0.5) ** 2, 0))) for y in rows]
    points = []
    for y, h in zip(rows, half):
        points += [(cx + h, cy + y), (cx + h, cy + y + 1)]
    for y, h in reversed(list(zip(rows, half))):
        points += [(cx - h, cy + y + 1), (cx - h, cy + y)]
    return "M" + " L".join(f"{x} {y}" for x, y in points) + " Z"


@pytest.mark.parametrize("path, ends", [
    # A stroke with round ends: its line stops short of the centres of the ends, so the round
    # cap drawn at its width does not run past the outline.
    ("M10 0 H90 A10 10 0 0 1 90 20 H10 A10 10 0 0 1 10 0 Z", [(10, 10), (90, 10)]),
    # Square ends: half the width in from each end.
    ("M0 0 L100 0 L100 10 L0 10 Z", [(5, 5), (95, 5)]),
])
def test_line_ends_stop_where_the_cap_starts(path, ends):
    result = json.loads(center(path, '{"mode":"longest"}'))
    (start, segments), = subpaths(result["d"])
    (left, _), (right, _) = sorted([start, segments[-1][-1]])
    assert ends[0][0] - 0.5 <= left <= ends[0][0] + 3
    assert ends[1][0] - 3 <= right <= ends[1][0] + 0.5


@pytest.mark.parametrize("options", [None, '{"mode":"all","simplify":0.5,"min_length":0}'])
def test_traced_dots_lose_their_spurs(options):
    # The staircase outline of a traced dot thins to a few lines running out to the outline;
    # drawn at the dot's width they would spill far past it. What is left is a point-like chain
    # near the middle.
    dots = traced_disc(10, (20, 20)) + " " + traced_disc(10, (60, 20))
    result = json.loads(center(dots, options))
    for point in curve_points(result["d"]):
        assert min(math.dist(point, (20, 20)), math.dist(point, (60, 20))) <= 2.5
    assert 18 <= result["stroke_width"] <= 22


def test_stroke_output_escapes_cap_and_join():
    code, out, err = tarnel.cli_run(["center", "--path", BAR, "--emit", "path", "--linecap",
                                     'round" onload="x', "--linejoin", "<m&>"])
    assert (code, err) == (0, "")
    assert out.startswith('<path style="fill: none; stroke: currentColor; '
                          'stroke-linecap: round&quot; onload=&quot;x; '
                          'stroke-width: 10px; stroke-linejoin: &lt;m&amp;&gt;;" d="')
    assert 'onload="' not in out


BIG_SQUARE = "M0 0H9e3V9e3H0Z"


@pytest.mark.parametrize("call, message", [
    # Nine outlines of 16242 x 16242 raster pixels each need more than a call may fill; the call
    # says so at once instead of after filling the first ones.
    (lambda: tarnel.centerline_svg_text(svg('<path d="M0 0 L100 0 L100 100 L0 100 Z"/>' * 9),
                                        '{"max_size":0,"scale":140}'),
     "SVG input needs more than 67108864 raster pixels for all its paths"),
    # 400 large squares, each at the default size cap, in 11 KB.
    (lambda: tarnel.centerline_svg_text(svg(f'<path d="{BIG_SQUARE}"/>' * 400),
                                        '{"svg_paths":"all"}'),
     "SVG input needs more than 67108864 raster pixels for all its paths"),
    (lambda: tarnel.cli_run(["center", "--path", "M0 0H100V100H0Z", "--max-size", "0",
                             "--scale", "100"]),
     "Path data needs more than 67108864 raster pixels"),
    (lambda: tarnel.centerline_path_data_json("M0 0H100V100H0Z", '{"max_size":0,"scale":100}'),
     "Path data needs more than 67108864 raster pixels"),
    (lambda: tarnel.centerline_path_data_json(BAR, '{"max_pixels":12635}'),
     "Path data needs more than 12635 raster pixels"),
    (lambda: tarnel.centerline_svg_text(svg(f'<path d="{BAR}"/>' * 2), '{"max_pixels":25271}'),
     "SVG input needs more than 25271 raster pixels for all its paths"),
])
def test_work_budget_is_checked_before_the_work(outcome, call, message):
    start = time.monotonic()
    assert outcome(call) == message
    assert time.monotonic() - start < 5


def test_work_budget_can_be_raised():
    # The bar's raster is 234 x 54 = 12636 pixels.
    assert json.loads(tarnel.centerline_path_data_json(BAR, '{"max_pixels":12636}'))["d"]
    assert tarnel.centerline_svg_text(svg(f'<path d="{BAR}"/>' * 2), '{"max_pixels":25272}')
    code, out, err = tarnel.cli_run(["center", "--path", BAR, "--max-pixels", "12636"])
    assert (code, err) == (0, "") and out
    # The array form keeps its sixteen places: the budget is named only.
    with pytest.raises(ValueError, match="trailing characters"):
        tarnel.centerline_path_data_json(BAR, json.dumps(["d"] * 2 + [2, 1600, 24, 6, 20, "auto",
            "round", "round", 3, False, "evenodd", "first", False, 0.0, 12636]))