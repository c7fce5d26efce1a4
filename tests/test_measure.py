"""Path measurement: path_length, path_bbox_json, path_metrics_json, point_at_length_json."""

import json
import math

import pytest

import tarnel

BOX_3_4 = '{"cx":1.5,"cy":2.0,"height":4.0,"width":3.0,"x":0.0,"x2":3.0,"y":0.0,"y2":4.0}'
ARCH = "M0 0C0 10 10 10 10 0"  # symmetric cubic bulging to y 7.5 at t 0.5
WAVE = "M0 0C3 17 29 -4 31 9"


def arch_length_reference():
    """Arc length of ARCH by Simpson's rule on its speed (independent of the library)."""

    def speed(t):
        u = 1 - t
        dx = 3 * u * u * 0 + 6 * u * t * 10 + 3 * t * t * 0
        dy = 3 * u * u * 10 + 6 * u * t * 0 + 3 * t * t * -10
        return math.hypot(dx, dy)

    n = 20000
    h = 1 / n
    total = speed(0) + speed(1)
    total += sum((4 if i % 2 else 2) * speed(i * h) for i in range(1, n))
    return total * h / 3


# ---------------------------------------------------------------------------------------------
# Exact JSON texts: number forms, rounding, null for non-finite values.

@pytest.mark.parametrize(
    "path, decimals, error, expected",
    [
        ("M0 0L3 4", None, None, '{"bbox":' + BOX_3_4 + ',"length":5.0,"segments":1}'),
        ("M1 2", None, None, '{"bbox":null,"length":-0.0,"segments":0}'),
        ("M1 2", 2, None, '{"bbox":null,"length":-0.0,"segments":0}'),
        ("M0 0L0 0L10 0", None, None,
         '{"bbox":{"cx":5.0,"cy":0.0,"height":0.0,"width":10.0,"x":0.0,"x2":10.0,"y":0.0,'
         '"y2":0.0},"length":10.0,"segments":1}'),
        # Half away from zero: 1.5 -> 2.0, -1.5 -> -2.0; 2.675 * 100 is exactly 267.5.
        ("M0 0L3 4", 0, None,
         '{"bbox":{"cx":2.0,"cy":2.0,"height":4.0,"width":3.0,"x":0.0,"x2":3.0,"y":0.0,'
         '"y2":4.0},"length":5.0,"segments":1}'),
        ("M0 0L-3 -4", 0, None,
         '{"bbox":{"cx":-2.0,"cy":-2.0,"height":4.0,"width":3.0,"x":-3.0,"x2":0.0,"y":-4.0,'
         '"y2":0.0},"length":5.0,"segments":1}'),
        ("M0 0L2.675 0", 2, None,
         '{"bbox":{"cx":1.34,"cy":0.0,"height":0.0,"width":2.68,"x":0.0,"x2":2.68,"y":0.0,'
         '"y2":0.0},"length":2.68,"segments":1}'),
        # Shortest round-trip digits, exponent forms outside 1e-5 .. 1e15.
        ("M0 0L1.5e-7 0", None, None,
         '{"bbox":{"cx":7.5e-8,"cy":0.0,"height":0.0,"width":1.5e-7,"x":0.0,"x2":1.5e-7,"y":0.0,'
         '"y2":0.0},"length":1.5e-7,"segments":1}'),
        ("M0 0L1e16 0", None, None,
         '{"bbox":{"cx":5000000000000000.0,"cy":0.0,"height":0.0,"width":1e+16,"x":0.0,'
         '"x2":1e+16,"y":0.0,"y2":0.0},"length":1e+16,"segments":1}'),
        # Values near the largest double are computed without overflow where they are finite
        # (the middle of two huge ends, the length of a curve whose polygon overflows).
        ("M1e308 0L1.7e308 0", None, None,
         '{"bbox":{"cx":1.35e+308,"cy":0.0,"height":0.0,"width":6.999999999999999e+307,'
         '"x":1e+308,"x2":1.7e+308,"y":0.0,"y2":0.0},"length":6.999999999999999e+307,'
         '"segments":1}'),
        ("M0 0C1e308 0 -1e308 0 0 0", None, None,
         '{"bbox":{"cx":-2.4948003869184e+291,"cy":0.0,"height":0.0,'
         '"width":5.773502691896257e+307,"x":-2.886751345948129e+307,'
         '"x2":2.8867513459481287e+307,"y":0.0,"y2":0.0},"length":1.154700538536758e+308,'
         '"segments":1}'),
        # A huge decimals count leaves values unrounded (the product is not finite); counts
        # beyond fmt_number's limit are no error here, nothing is formatted.
        ("M0 0L0.1 0", 400, None,
         '{"bbox":{"cx":0.05,"cy":0.0,"height":0.0,"width":0.1,"x":0.0,"x2":0.1,"y":0.0,'
         '"y2":0.0},"length":0.1,"segments":1}'),
        ("M0 0L0.1 0", 2**64 - 1, None,
         '{"bbox":{"cx":0.05,"cy":0.0,"height":0.0,"width":0.1,"x":0.0,"x2":0.1,"y":0.0,'
         '"y2":0.0},"length":0.1,"segments":1}'),
        # The box reaches the curve's extreme (y 7.5), not its controls (y 10).
        (ARCH, 3, 1e9,
         '{"bbox":{"cx":5.0,"cy":3.75,"height":7.5,"width":10.0,"x":0.0,"x2":10.0,"y":0.0,'
         '"y2":7.5},"length":20.0,"segments":1}'),
        # A quadratic is measured as its cubic elevation.
        ("M0 0Q5 10 10 0", 3, 1e-6,
         '{"bbox":{"cx":5.0,"cy":2.5,"height":5.0,"width":10.0,"x":0.0,"x2":10.0,"y":0.0,'
         '"y2":5.0},"length":14.789,"segments":1}'),
    ],
)
def test_path_metrics_json_exact(path, decimals, error, expected):
    assert tarnel.path_metrics_json(path, decimals, error) == expected


@pytest.mark.parametrize(
    "path, decimals, expected",
    [
        ("M0 0L3 4", None, BOX_3_4),
        ("M1 2", None, "null"),
        ("M1 2 M3 4 Z", 2, "null"),
        (ARCH, None,
         '{"cx":5.0,"cy":3.75,"height":7.5,"width":10.0,"x":0.0,"x2":10.0,"y":0.0,"y2":7.5}'),
        ("M0 0Q5 10 10 0", 3,
         '{"cx":5.0,"cy":2.5,"height":5.0,"width":10.0,"x":0.0,"x2":10.0,"y":0.0,"y2":5.0}'),
        # A degenerate arc (zero radius) is a straight line.
        ("M0 0A0 5 0 0 1 10 0", None,
         '{"cx":5.0,"cy":0.0,"height":0.0,"width":10.0,"x":0.0,"x2":10.0,"y":0.0,"y2":0.0}'),
    ],
)
def test_path_bbox_json(path, decimals, expected):
    assert tarnel.path_bbox_json(path, decimals) == expected


def test_bbox_agrees_with_metrics_bbox():
    path = "M10 10 c5 -20 30 -20 35 0 s 20 30 0 40 q -10 5 -20 -5 t -10 -20 a10 15 30 1 0 5 5 z"
    for decimals in (None, 0, 3):
        metrics = json.loads(tarnel.path_metrics_json(path, decimals, None))
        assert json.loads(tarnel.path_bbox_json(path, decimals)) == metrics["bbox"]


# ---------------------------------------------------------------------------------------------
# Lengths.

@pytest.mark.parametrize(
    "path, expected",
    [
        ("M0 0L3 4", 5.0),
        ("M0 0L10 0M100 100L110 100", 20.0),  # the move between subpaths is not measured
        ("M0 0L10 0Z", 20.0),  # the closing line counts
        ("M0 0L10 0L10 10Z", 20.0 + math.hypot(10, 10)),
        ("M0 0H10V10H0Z", 40.0),
        ("M0 0A0 5 0 0 1 10 0", 10.0),  # zero radius: a line
        ("M0 0A5 5 0 0 1 0 0", -0.0),  # end on start: nothing drawn
        ("M0 0C0 0 0 0 0 0Q0 0 0 0", -0.0),  # degenerate curves are dropped
        ("M0 0C1 0 2 0 3 0", 3.0),  # a straight cubic is its chord
    ],
)
def test_path_length_exact(path, expected):
    result = tarnel.path_length(path, None)
    assert result == expected
    assert math.copysign(1.0, result) == math.copysign(1.0, expected)


def test_empty_path_length_is_negative_zero():
    result = tarnel.path_length("M1 2", None)
    assert result == 0.0 and math.copysign(1.0, result) == -1.0


def test_curve_lengths_converge_to_the_true_length():
    reference = arch_length_reference()
    for error in (0.01, 1e-3, 1e-6):
        assert abs(tarnel.path_length(ARCH, error) - reference) <= max(error, 1e-9)
    half_circle = tarnel.path_length("M0 0A5 5 0 0 1 10 0", 1e-9)
    assert half_circle == pytest.approx(5 * math.pi, rel=1e-3)  # cubic arc approximation


@pytest.mark.parametrize("error", [0.0, -1.0, float("nan"), float("-inf"), 1e-12])
def test_tolerance_below_minimum_is_clamped(error):
    # On this curve full-depth halving (an unclamped tolerance) gives 37.35692843118683, 1e-9
    # gives 37.35692843145178.
    clamped = tarnel.path_length(WAVE, 1e-9)
    assert tarnel.path_length(WAVE, error) == clamped
    metrics = json.loads(tarnel.path_metrics_json(WAVE, None, error))
    assert metrics["length"] == clamped
    point = tarnel.point_at_length_json(WAVE, 10, 1e-9)
    assert tarnel.point_at_length_json(WAVE, 10, error) == point


def test_default_tolerance_is_one_hundredth():
    assert tarnel.path_length(ARCH, None) == tarnel.path_length(ARCH, 0.01)
    assert tarnel.path_length(ARCH, None) != tarnel.path_length(ARCH, 1e-9)
    assert tarnel.path_metrics_json(ARCH, None, None) == tarnel.path_metrics_json(ARCH, None, 0.01)
    # Tolerance never met: the mean of chord (10) and control polygon (30).
    assert tarnel.path_length(ARCH, 1e9) == 20.0


def test_many_curves_measure_in_proportion():
    count = 5000
    path = "M0 0" + "c0 10 10 10 10 0" * count
    single = tarnel.path_length(ARCH, 1e-6)
    assert tarnel.path_length(path, 1e-6) == pytest.approx(single * count, rel=1e-9)
    metrics = json.loads(tarnel.path_metrics_json(path, 6, 1e-6))
    assert metrics["segments"] == count
    assert metrics["bbox"]["x2"] == 10.0 * count and metrics["bbox"]["y2"] == 7.5


def test_hostile_curve_terminates():
    # Curves wider than the largest double are measured scaled down; their length is not finite.
    path = "M-1e308 0C1e308 1e308 1e308 -1e308 1e308 0" * 20
    with pytest.raises(ValueError, match="^Path length is not a finite number$"):
        tarnel.path_length(path, 0)
    with pytest.raises(ValueError, match="^Path length is not a finite number$"):
        tarnel.path_metrics_json(path, None, float("nan"))


def test_huge_curves_measure_in_bounded_time(bounded):
    # Coordinates of 1e20 and 1e200 once halved every curve to the depth cap (11 s and 5 s
    # here); the halving now stops at a fixed fraction of each curve's size.
    out = bounded("""
        import json, tarnel
        arcs = "M0 0" + "a1e20 1e20 0 1 1 0 1e20" * 1000
        cubics = "M0 0" + "c1e200 0 1e200 1e200 0 1e200" * 1000
        print(tarnel.path_length(arcs, None) / 1e20, tarnel.path_length(cubics, None) / 1e200)
        print(json.loads(tarnel.path_metrics_json(arcs, 3, None))["segments"])
        print(tarnel.point_at_length_json(cubics, 1e203, None))
    """, seconds=10)
    arcs, cubics = (float(v) for v in out.split("\n")[0].split())
    assert arcs == pytest.approx(1000 * 5.2362332340047695, rel=1e-12)
    assert cubics == pytest.approx(1000 * 2.0000000000000596, rel=1e-12)
    assert out.split("\n")[1] == "4000"


def test_non_finite_curves_are_not_halved_to_the_cap(bounded):
    # A curve with an infinite coordinate never meets the tolerance; its length is NaN as soon
    # as one of its pieces is, without halving to the depth cap (2 ms a curve, once).
    out = bounded("""
        import json, math, tarnel
        path = "M0 0" + "C1e999 0 0 0 10 10" * 20000
        arcs = "M0 0" + "A1e100 1e100 0 0 1 1e999 10" * 20000
        for call in (lambda: tarnel.path_length(path, None), lambda: tarnel.path_length(arcs, 0),
                     lambda: tarnel.path_metrics_json(path, None, None)):
            try:
                call()
            except ValueError as error:
                print(error)
        print(tarnel.point_at_length_json(path, 5, None))
    """, seconds=10)
    assert out.split("\n")[:4] == ["Path length is not a finite number"] * 3 + [
        '{"x":10.0,"y":10.0}']


# ---------------------------------------------------------------------------------------------
# Point at length.

@pytest.mark.parametrize(
    "path, distance, expected",
    [
        ("M0 0L10 0", 5, '{"x":5.0,"y":0.0}'),
        ("M0 0L10 0", 0, '{"x":0.0,"y":0.0}'),
        ("M0 0L10 0", -3, '{"x":0.0,"y":0.0}'),
        ("M0 0L10 0", 25, '{"x":10.0,"y":0.0}'),
        ("M0 0L10 0", float("inf"), '{"x":10.0,"y":0.0}'),
        ("M0 0L10 0", float("nan"), '{"x":10.0,"y":0.0}'),  # never found: the end
        ("M0 0L10 0L10 10", 10, '{"x":10.0,"y":0.0}'),  # the first segment reaching it holds it
        ("M0 0L10 0L10 10", 15, '{"x":10.0,"y":5.0}'),
        ("M0 0L10 0M20 20L20 30", 12, '{"x":20.0,"y":22.0}'),  # moves have no length
        ("M5 5L5 5L8 9", 0, '{"x":5.0,"y":5.0}'),  # start of the first measured segment
        ("M0 0L10 0" + "C10 0 10 0 10 0", 99, '{"x":10.0,"y":0.0}'),
        # A line longer than the largest double still holds a finite point.
        ("M-1e308 0L1e308 0", 1e307, '{"x":-9e+307,"y":0.0}'),
        ("M-1e308 0L1e308 0", 1.5e308, '{"x":5e+307,"y":0.0}'),
        (ARCH, 1e9, '{"x":10.0,"y":0.0}'),
    ],
)
def test_point_at_length_exact(path, distance, expected):
    assert tarnel.point_at_length_json(path, distance, None) == expected


def test_point_at_length_on_curves():
    total = tarnel.path_length(ARCH, 1e-9)
    mid = json.loads(tarnel.point_at_length_json(ARCH, total / 2, 1e-6))
    assert mid["x"] == pytest.approx(5.0, abs=1e-6) and mid["y"] == pytest.approx(7.5, abs=1e-6)
    quarter = json.loads(tarnel.point_at_length_json(ARCH, total / 4, None))
    mirrored = json.loads(tarnel.point_at_length_json(ARCH, total * 3 / 4, None))
    assert quarter["x"] == pytest.approx(10 - mirrored["x"], abs=1e-3)
    assert quarter["y"] == pytest.approx(mirrored["y"], abs=1e-3)
    # Half way round a half circle is its extreme, where its two cubic pieces meet.
    half_circle = "M0 0A5 5 0 0 1 10 0"
    middle = tarnel.path_length(half_circle, 1e-9) / 2
    top = json.loads(tarnel.point_at_length_json(half_circle, middle, 1e-6))
    assert top["x"] == pytest.approx(5.0, abs=1e-3) and top["y"] == pytest.approx(-5.0, abs=1e-3)


# ---------------------------------------------------------------------------------------------
# Errors and calling conventions.

NO_DRAWABLE = "Path contains no drawable segments"


@pytest.mark.parametrize(
    "call, error_type, message",
    [
        (lambda: tarnel.path_length("", None), ValueError, "No SVG path tokens found"),
        (lambda: tarnel.path_bbox_json("10 20", None), ValueError,
         "Path data must begin with a command"),
        (lambda: tarnel.path_metrics_json("M0 0 L5", None, None), ValueError,
         "Unexpected end of path data"),
        (lambda: tarnel.point_at_length_json("M0 0 X", 1, None), ValueError,
         "Unsupported path command: X"),
        (lambda: tarnel.point_at_length_json("M1 2", 1, None), ValueError, NO_DRAWABLE),
        (lambda: tarnel.point_at_length_json("M0 0 L0 0 Z", 0, 0.5), ValueError, NO_DRAWABLE),
        (lambda: tarnel.point_at_length_json("M0 0A5 5 0 0 1 0 0", 1, None), ValueError,
         NO_DRAWABLE),
        # Results that are not finite numbers are refused by name, never written as null.
        (lambda: tarnel.path_bbox_json("M-1e308 0L1e308 0", 4), ValueError,
         "Bounding box width is not a finite number"),
        (lambda: tarnel.path_bbox_json("M0 -1e308L0 1e308", None), ValueError,
         "Bounding box height is not a finite number"),
        (lambda: tarnel.path_bbox_json("M0 0L1e999 0", 3), ValueError,
         "Bounding box x2 is not a finite number"),
        (lambda: tarnel.path_metrics_json("M-1e308 0L1e308 0", 4, None), ValueError,
         "Path length is not a finite number"),
        (lambda: tarnel.path_metrics_json("M0 0L1e308 0L-1e308 0", None, None), ValueError,
         "Path length is not a finite number"),
        (lambda: tarnel.path_metrics_json("M0 0L1e308 0M-1e308 0L-1e308 1", None, None),
         ValueError, "Bounding box width is not a finite number"),
        (lambda: tarnel.path_length("M0 0C1e308 1e308 -1e308 -1e308 1e308 0", 0.01), ValueError,
         "Path length is not a finite number"),
        (lambda: tarnel.path_length("M0 0L1e999 0", None), ValueError,
         "Path length is not a finite number"),
        (lambda: tarnel.point_at_length_json("M0 0L1e999 0", 5, None), ValueError,
         "Point at length has a coordinate that is not a finite number"),
    ],
)
def test_errors(call, error_type, message):
    with pytest.raises(error_type) as info:
        call()
    assert type(info.value) is error_type
    assert str(info.value) == message


@pytest.mark.parametrize(
    "call, error_type",
    [
        (lambda: tarnel.path_length("M0 0L3 4"), TypeError),  # error must be passed
        (lambda: tarnel.path_bbox_json("M0 0L3 4"), TypeError),
        (lambda: tarnel.path_metrics_json("M0 0L3 4", None), TypeError),
        (lambda: tarnel.point_at_length_json("M0 0L3 4", 1), TypeError),
        (lambda: tarnel.point_at_length_json("M0 0L3 4", None, None), TypeError),
        (lambda: tarnel.path_length("M0 0L3 4", "0.1"), TypeError),
        (lambda: tarnel.path_bbox_json("M0 0L3 4", 1.0), TypeError),
        (lambda: tarnel.path_bbox_json("M0 0L3 4", -1), ValueError),
        (lambda: tarnel.path_metrics_json(b"M0 0L3 4", None, None), TypeError),
    ],
)
def test_argument_errors(call, error_type):
    with pytest.raises(error_type):
        call()


def test_keyword_and_positional_forms_agree():
    assert tarnel.path_length(error=None, path_data="M0 0L3 4") == 5.0
    assert tarnel.path_bbox_json(decimals=None, path_data="M0 0L3 4") == BOX_3_4
    assert tarnel.path_metrics_json("M0 0L3 4", error=0.5, decimals=1) == tarnel.path_metrics_json(
        "M0 0L3 4", 1, 0.5
    )
    assert tarnel.point_at_length_json(
        error=None, distance_value=2.5, path_data="M0 0L3 4"
    ) == '{"x":1.5,"y":2.0}'


@pytest.mark.parametrize(
    "name, signature",
    [
        ("path_length", "(path_data, error)"),
        ("path_bbox_json", "(path_data, decimals)"),
        ("path_metrics_json", "(path_data, decimals, error)"),
        ("point_at_length_json", "(path_data, distance_value, error)"),
    ],
)
def test_text_signatures(name, signature):
    function = getattr(tarnel, name)
    assert function.__text_signature__ == signature
