import math
import random
import re
from decimal import Decimal

import pytest

import tarnel

K = 0.5522847498307936

SHAPE_FUNCTIONS = {
    "rect_to_path":
        "(x=0.0, y=0.0, width=0.0, height=0.0, rx=0.0, ry=None, decimals=20, minify=False)",
    "line_to_path": "(x1, y1, x2, y2, decimals=20, minify=False)",
    "circle_to_path": "(cx, cy, r, decimals=20, minify=False)",
    "ellipse_to_path": "(cx, cy, rx, ry, decimals=20, minify=False)",
    "polyline_to_path": "(points_json, decimals=20, minify=False)",
    "polygon_to_path": "(points_json, decimals=20, minify=False)",
}

RECT_3 = ("M2 0 L8 0 C9.105 0 10 0.895 10 2 L10 8 C10 9.105 9.105 10 8 10 L2 10 "
          "C0.895 10 0 9.105 0 8 L0 2 C0 0.895 0.895 0 2 0 Z")
ELLIPSE_3 = ("M0 -5 C5.523 -5 10 -2.761 10 0 C10 2.761 5.523 5 0 5 C-5.523 5 -10 2.761 -10 0 "
             "C-10 -2.761 -5.523 -5 0 -5 Z")


def fmt(value, decimals):
    """The number formatter, restated in Python for exact expectations (no minify)."""
    if abs(value) < 10.0 ** -(decimals + 1):
        value = 0.0
    product = value * 10.0 ** decimals
    if math.isfinite(product):
        whole = math.trunc(product)
        if abs(product - whole) >= 0.5:
            whole += math.copysign(1.0, product)
        value = whole / 10.0 ** decimals
    text = f"{value:.{decimals}f}"
    if decimals >= 17:
        # The fewest characters that read back to the value; a whole number keeps its exact
        # digits (as many as the shortest ones, and closer to it).
        short = f"{value:.0f}" if value.is_integer() else format(Decimal(repr(value)), "f")
        if "." not in short or len(short.split(".")[1]) <= decimals:
            text = short
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def commands(*groups, decimals):
    return " ".join(letter + " ".join(fmt(v, decimals) for v in values)
                    for letter, *values in groups)


def expected_ellipse(cx, cy, rx, ry, decimals):
    return commands(
        ("M", cx, cy - ry),
        ("C", cx + K * rx, cy - ry, cx + rx, cy - K * ry, cx + rx, cy),
        ("C", cx + rx, cy + K * ry, cx + K * rx, cy + ry, cx, cy + ry),
        ("C", cx - K * rx, cy + ry, cx - rx, cy + K * ry, cx - rx, cy),
        ("C", cx - rx, cy - K * ry, cx - K * rx, cy - ry, cx, cy - ry),
        ("Z",), decimals=decimals)


def expected_rounded_rect(x, y, w, h, rx, ry, decimals):
    r, b = x + w, y + h
    return commands(
        ("M", x + rx, y), ("L", r - rx, y),
        ("C", r - rx + K * rx, y, r, y + ry - K * ry, r, y + ry), ("L", r, b - ry),
        ("C", r, b - ry + K * ry, r - rx + K * rx, b, r - rx, b), ("L", x + rx, b),
        ("C", x + rx - K * rx, b, x, b - ry + K * ry, x, b - ry), ("L", x, y + ry),
        ("C", x, y + ry - K * ry, x + rx - K * rx, y, x + rx, y), ("Z",), decimals=decimals)


@pytest.mark.parametrize("call,expected", [
    (lambda: tarnel.rect_to_path(), ""),
    (lambda: tarnel.rect_to_path(0, 0, 10, 0, rx=3), ""),
    (lambda: tarnel.rect_to_path(0, 0, 0, 10, ry=3), ""),
    (lambda: tarnel.rect_to_path(0, 0, 10, 20), "M0 0 L10 0 L10 20 L0 20 Z"),
    (lambda: tarnel.rect_to_path(0, 0, 10, 20, minify=True), "M0 0L10 0L10 20L0 20Z"),
    (lambda: tarnel.rect_to_path(0, 0, 10, 10, rx=2, decimals=3), RECT_3),
    (lambda: tarnel.rect_to_path(0, 0, 10, 10, 2, None, 3, False), RECT_3),
    (lambda: tarnel.rect_to_path(0, 0, 10, 10, ry=2, decimals=3),
     "M0 0 L10 0 C10 0 10 0.895 10 2 L10 8 C10 9.105 10 10 10 10 L0 10 C0 10 0 9.105 0 8 "
     "L0 2 C0 0.895 0 0 0 0 Z"),
    (lambda: tarnel.rect_to_path(0, 0, 10, 4, rx=50, decimals=3),
     "M5 0 L5 0 C7.761 0 10 0.895 10 2 L10 2 C10 3.105 7.761 4 5 4 L5 4 C2.239 4 0 3.105 0 2 "
     "L0 2 C0 0.895 2.239 0 5 0 Z"),
    (lambda: tarnel.rect_to_path(0, 0, 10, 4, rx=-1), "M0 0 L10 0 L10 4 L0 4 Z"),
    (lambda: tarnel.rect_to_path(0, 0, 10, 4, rx=math.nan), "M0 0 L10 0 L10 4 L0 4 Z"),
    (lambda: tarnel.rect_to_path(0, 0, 10, 4, rx=-1, ry=2, decimals=3),
     "M0 0 L10 0 C10 0 10 0.895 10 2 L10 2 C10 3.105 10 4 10 4 L0 4 C0 4 0 3.105 0 2 "
     "L0 2 C0 0.895 0 0 0 0 Z"),
    (lambda: tarnel.ellipse_to_path(0, 0, 10, 5, decimals=3), ELLIPSE_3),
    (lambda: tarnel.ellipse_to_path(0, 0, 0, 5), ""),
    (lambda: tarnel.ellipse_to_path(0, 0, 5, 0), ""),
    (lambda: tarnel.circle_to_path(0, 0, 0), ""),
    (lambda: tarnel.circle_to_path(5, 5, 5, 1),
     "M5 0 C7.8 0 10 2.2 10 5 C10 7.8 7.8 10 5 10 C2.2 10 0 7.8 0 5 C0 2.2 2.2 0 5 0 Z"),
    (lambda: tarnel.line_to_path(0, 0, 10, 10), "M0 0 L10 10"),
    (lambda: tarnel.line_to_path(1, 1, 1, 1, minify=True), "M1 1L1 1"),
    (lambda: tarnel.line_to_path(0.1, 1e21, 2.5, -3, 2),
     "M0.1 999999999999999868928 L2.5 -3"),
    # From 17 decimals on (20 by default), each number in the fewest digits that read back to it.
    (lambda: tarnel.line_to_path(0.1, 0.2, 0.3, 1 / 3), "M0.1 0.2 L0.3 0.3333333333333333"),
    (lambda: tarnel.rect_to_path(0, 0, 0.1, 0.3), "M0 0 L0.1 0 L0.1 0.3 L0 0.3 Z"),
    (lambda: tarnel.rect_to_path(0.1, 0.2, 0.3, 0.4, decimals=17),
     "M0.1 0.2 L0.4 0.2 L0.4 0.6000000000000001 L0.1 0.6000000000000001 Z"),
    (lambda: tarnel.circle_to_path(0.1, 0.2, 0.3, 20, True),
     "M.1-.09999999999999998C.2656854249492381-.09999999999999998.4.034314575050761936.4.2C.4"
     ".36568542494923806.2656854249492381.5.1.5C-.06568542494923807.5-.2.36568542494923806-.2.2C-.2"
     ".034314575050761936-.06568542494923807-.09999999999999998.1-.09999999999999998Z"),
    (lambda: tarnel.ellipse_to_path(0, 0, 0.1, 0.7, 17), "M0 -0.7 C0.05522847498307936 -0.7 0.1 "
     "-0.38659932488155546 0.1 0 C0.1 0.38659932488155546 0.05522847498307936 0.7 0 0.7 "
     "C-0.05522847498307936 0.7 -0.1 0.38659932488155546 -0.1 0 C-0.1 -0.38659932488155546 "
     "-0.05522847498307936 -0.7 0 -0.7 Z"),
    (lambda: tarnel.polygon_to_path("[[0.1,0.7],[1e-7,3]]", 18), "M0.1 0.7 L0.0000001 3 Z"),
    # Extremes pass through the intermediate text exactly (plain notation, never exponents).
    (lambda: tarnel.line_to_path(5e-324, 1e300, -1e300, 1e23, 330),
     "M0." + "0" * 323 + "5 %.0f L%.0f %.0f" % (1e300, -1e300, 1e23)),
    # Below 17 decimals the exact digits at that place.
    (lambda: tarnel.line_to_path(0, 1e23, 0, 0, 16), "M0 99999999999999991611392 L0 0"),
    (lambda: tarnel.polyline_to_path("[[0,0],[10,0],[10,10]]"), "M0 0 L10 0 L10 10"),
    (lambda: tarnel.polygon_to_path("[[0,0],[10,0],[10,10]]"), "M0 0 L10 0 L10 10 Z"),
    (lambda: tarnel.polygon_to_path("[[0,0],[10,0],[10,10]]", minify=True), "M0 0L10 0L10 10Z"),
    (lambda: tarnel.polyline_to_path(" [ [0.5, -1e1] , [1E2,2] ]\n", 0), "M1 -10 L100 2"),
    (lambda: tarnel.polyline_to_path("[]"), ""),
    (lambda: tarnel.polygon_to_path("[]"), ""),
    (lambda: tarnel.polygon_to_path("[]", minify=True), ""),
    (lambda: tarnel.polyline_to_path("[[1,2]]"), "M1 2"),
    (lambda: tarnel.polygon_to_path("[[1,2]]"), "M1 2 Z"),
    (lambda: tarnel.polygon_to_path("[[1,2]]", minify=True), "M1 2Z"),
])
def test_shapes(call, expected):
    assert call() == expected


def test_full_precision_follows_the_formulas():
    rng = random.Random(7)
    for _ in range(40):
        cx, cy = rng.uniform(-1e3, 1e3), rng.uniform(-1e3, 1e3)
        rx, ry = rng.uniform(0.001, 500), rng.uniform(0.001, 500)
        for decimals in (20, 7, 0):
            assert tarnel.ellipse_to_path(cx, cy, rx, ry, decimals) == \
                expected_ellipse(cx, cy, rx, ry, decimals)
        w, h = rng.uniform(0.01, 100), rng.uniform(0.01, 100)
        crx = min(w / 2, rx / 10)
        cry = min(h / 2, max(ry / 10, 0.0))
        assert tarnel.rect_to_path(cx, cy, w, h, rx / 10, ry / 10) == \
            expected_rounded_rect(cx, cy, w, h, crx, cry, 20)
        assert tarnel.circle_to_path(cx, cy, rx, 5) == expected_ellipse(cx, cy, rx, rx, 5)


@pytest.mark.parametrize("make", [
    lambda: tarnel.rect_to_path(1.5, 2.25, 10, 7, rx=1.2, decimals=3),
    lambda: tarnel.ellipse_to_path(-3, 4, 2.5, 8, decimals=4),
    lambda: tarnel.circle_to_path(0.1, 0.2, 0.3),
])
def test_output_reads_back_unchanged(make):
    text = make()
    decimals = max(len(n.split(".")[1]) for n in re.findall(r"\d+\.\d+", text))
    assert tarnel.path_to_absolute(text, decimals) == text


RECT_SIZE = "rect width and height must be non-negative"
ELLIPSE_RADII = "ellipse radii must be non-negative"
TWO_VALUES = "points must contain two numeric values"
OUT_OF_RANGE = "Formatting argument out of range"


@pytest.mark.parametrize("call,message", [
    (lambda: tarnel.rect_to_path(0, 0, -1, 5), RECT_SIZE),
    (lambda: tarnel.rect_to_path(0, 0, -1, 0), RECT_SIZE),
    (lambda: tarnel.rect_to_path(0, 0, 5, -0.5, decimals=70000), RECT_SIZE),
    (lambda: tarnel.ellipse_to_path(0, 0, -1, 2), ELLIPSE_RADII),
    (lambda: tarnel.ellipse_to_path(0, 0, 1, -2), ELLIPSE_RADII),
    (lambda: tarnel.circle_to_path(0, 0, -1), "circle radius must be non-negative"),
    # Arguments that are not finite numbers are named; finite ones may still add up past the
    # largest double.
    (lambda: tarnel.circle_to_path(0, 0, -math.nan), "r must be a finite number, not nan"),
    (lambda: tarnel.circle_to_path(0, 0, math.inf), "r must be a finite number, not inf"),
    (lambda: tarnel.line_to_path(math.nan, 0, 1, 1), "x1 must be a finite number, not nan"),
    (lambda: tarnel.rect_to_path(0, 0, math.inf, 1), "width must be a finite number, not inf"),
    (lambda: tarnel.ellipse_to_path(0, -math.inf, 1, 1), "cy must be a finite number, not -inf"),
    (lambda: tarnel.rect_to_path(1e308, 0, 1e308, 1),
     "Shape outline has a coordinate that is not a finite number"),
    (lambda: tarnel.polyline_to_path("[[1,2,3]]"), TWO_VALUES),
    (lambda: tarnel.polygon_to_path("[[1,2],[3]]"), TWO_VALUES),
    (lambda: tarnel.polyline_to_path("[[]]"), TWO_VALUES),
    (lambda: tarnel.rect_to_path(0, 0, 1, 1, decimals=65536), OUT_OF_RANGE),
    (lambda: tarnel.line_to_path(0, 0, 1, 1, 65536), OUT_OF_RANGE),
    (lambda: tarnel.polygon_to_path("[[0,0]]", 65536), OUT_OF_RANGE),
])
def test_errors(call, message):
    with pytest.raises(ValueError) as info:
        call()
    assert type(info.value) is ValueError
    assert str(info.value) == message


@pytest.mark.parametrize("function", ["polyline_to_path", "polygon_to_path"])
@pytest.mark.parametrize("points", [
    "", "{}", "nope", "[1,2]", '[[1,"a"]]', "[[1,null]]", "[[1,2]] x", "[[1,2],]", "[[[1,2]]]",
    "[" * 1000,
])
def test_point_list_json_errors(function, points):
    with pytest.raises(ValueError) as info:
        getattr(tarnel, function)(points)
    assert str(info.value).startswith("points must be JSON pairs: ")
    assert re.search(r" at line \d+ column \d+$", str(info.value))


def test_non_finite_values_fail_cleanly():
    for call in (lambda: tarnel.circle_to_path(0, 0, math.inf),
                 lambda: tarnel.rect_to_path(0, 0, math.nan, 1),
                 lambda: tarnel.line_to_path(math.nan, 0, 1, 1)):
        with pytest.raises(ValueError):
            call()


@pytest.mark.parametrize("call,error", [
    (lambda: tarnel.rect_to_path(decimals=-1), ValueError),
    (lambda: tarnel.rect_to_path(decimals=2.0), TypeError),
    (lambda: tarnel.rect_to_path(minify=1), TypeError),
    (lambda: tarnel.rect_to_path(x=None), TypeError),
    (lambda: tarnel.line_to_path(0, 0, 1), TypeError),
    (lambda: tarnel.circle_to_path(0, 0, "1"), TypeError),
    (lambda: tarnel.polyline_to_path([[0, 0]]), TypeError),
    (lambda: tarnel.polygon_to_path(None), TypeError),
])
def test_argument_errors(call, error):
    with pytest.raises(error):
        call()


def test_keyword_forms_and_optional_ry():
    assert tarnel.rect_to_path(width=10, height=10, rx=2, decimals=3) == RECT_3
    assert tarnel.rect_to_path(0, 0, 10, 10, 2, ry=None, decimals=3) == RECT_3
    assert tarnel.ellipse_to_path(ry=5, rx=10, cy=0, cx=0, decimals=3) == ELLIPSE_3
    assert tarnel.polygon_to_path(minify=True, points_json="[[0,0]]") == "M0 0Z"


@pytest.mark.parametrize("name,signature", SHAPE_FUNCTIONS.items())
def test_signatures_and_docs(name, signature):
    function = getattr(tarnel, name)
    assert function.__text_signature__ == signature
