import json
import math

import pytest

import tarnel

IDENTITY = [1, 0, 0, 1, 0, 0]
MATRIX_MESSAGE = "matrix must contain 6 SVG affine values or 9 row-major 3x3 values"
HALF_CIRCLE = "M0 0 C0 -2.7614 2.2386 -5 5 -5 C7.7614 -5 10 -2.7614 10 0"


@pytest.mark.parametrize("path,matrix,expected", [
    # The identity keeps every letter but A; relative input comes back absolute.
    ("m1 1 l1 1 q1 1 2 0 c1 1 2 2 3 3 z", IDENTITY, "M1 1 L2 2 Q3 3 4 2 C5 3 6 4 7 5 Z"),
    ("M0 0 L10 0 Z", [1, 0, 0, 1, 5, 6], "M5 6 L15 6 Z"),
    ("M0 0 L10 0", [1, 0, 5, 0, 1, 6, 9, 9, 9], "M5 6 L15 6"),  # 3x3 rows, last row ignored
    ("M1 2 C3 4 5 6 7 8 Q9 10 11 12", [2, 0, 0, 3, 0, 0],
     "M2 6 C6 12 10 18 14 24 Q18 30 22 36"),
    ("M0 0 L10 0", [0, 1, -1, 0, 0, 0], "M0 0 L0 10"),
    # Arcs always become cubics: a half turn gives two pieces.
    ("M0 0 A5 5 0 0 1 10 0", IDENTITY, HALF_CIRCLE),
    ("M0 0 A5 5 0 0 0 10 0", IDENTITY, "M0 0 C0 2.7614 2.2386 5 5 5 C7.7614 5 10 2.7614 10 0"),
    ("M0 0 A1 1 0 0 1 10 0", IDENTITY, HALF_CIRCLE),  # radii scaled up to the chord
    ("M0 0 A5 5 0 0 1 10 0", [2, 0, 0, 1, 0, 0],
     "M0 0 C0 -2.7614 4.4772 -5 10 -5 C15.5228 -5 20 -2.7614 20 0"),
    # Degenerate arcs become one line.
    ("M0 0 A0 5 0 0 1 10 0", IDENTITY, "M0 0 L10 0"),
    ("M1 1 A5 5 0 0 1 1 1", IDENTITY, "M1 1 L1 1"),
])
def test_transform_path(path, matrix, expected):
    assert tarnel.transform_path(path, matrix) == expected


def test_transform_path_arc_details():
    # A rotation of 370 degrees is used as 10.
    assert tarnel.transform_path("M0 0 A10 5 370 0 1 10 10", IDENTITY) == \
        tarnel.transform_path("M0 0 A10 5 10 0 1 10 10", IDENTITY)
    # A sweep of almost a full turn gives four pieces, the last ending exactly on the arc's end.
    text = tarnel.transform_path("M0 0 A5 5 0 1 1 0.001 0", IDENTITY, 17)
    assert text.count("C") == 4
    assert text.endswith(" 0.001 0")


def test_transform_path_arguments():
    assert tarnel.transform_path("M0.25 0", IDENTITY, 1, True) == "M.3 0"
    assert tarnel.transform_path(minify=True, decimals=1, matrix=IDENTITY,
                                 path_data="M0.25 0") == "M.3 0"
    assert tarnel.transform_path("M1 1", (1.0, 0.0, 0.0, 1.0, 0.5, 0.5), 0) == "M2 2"


@pytest.mark.parametrize("args,error,message", [
    (("M0 0", [1, 0, 0, 1, 0, 0, 0]), ValueError, MATRIX_MESSAGE),
    (("M0 0", []), ValueError, MATRIX_MESSAGE),
    (("", [1]), ValueError, "No SVG path tokens found"),  # the path is read first
    (("M0 0", IDENTITY, 65536), ValueError, "Formatting argument out of range"),
    (("M0 0", "1,0,0,1,0,0"), TypeError, None),
    (("M0 0", [1, 0, 0, 1, 0, "x"]), TypeError, None),
    (("M0 0", IDENTITY, -1), ValueError, "decimals must not be negative"),
    (("M0 0", IDENTITY, 4.0), TypeError, None),
    (("M0 0", IDENTITY, 4, 1), TypeError, None),
    (("M0 0",), TypeError, None),
])
def test_transform_path_errors(args, error, message):
    with pytest.raises(error) as info:
        tarnel.transform_path(*args)
    if message is not None:
        assert str(info.value) == message


@pytest.mark.parametrize("path,expected", [
    ("M0 0 L30 0", "M0 0 C10 0 20 0 30 0"),
    ("M0 0 Q3 3 6 0", "M0 0 C2 2 4 2 6 0"),
    ("M0 0 C1 2 3 4 5 6", "M0 0 C1 2 3 4 5 6"),
    ("M0 0 A5 5 0 0 1 10 0", HALF_CIRCLE),
    # A degenerate arc stays a line.
    ("M0 0 A0 1 0 0 1 4 0", "M0 0 L4 0"),
    # The implicit closing line becomes a cubic before the Z, only when it has a length.
    ("M0 0 L10 0 L10 10 Z",
     "M0 0 C3.3333 0 6.6667 0 10 0 C10 3.3333 10 6.6667 10 10 C6.6667 6.6667 3.3333 3.3333 0 0 Z"),
    ("M0 0 L10 0 L0 0 Z", "M0 0 C3.3333 0 6.6667 0 10 0 C6.6667 0 3.3333 0 0 0 Z"),
    ("M0 0 Z", "M0 0 Z"),
    # Before any M the start is (0, 0).
    ("L3 0", "C1 0 2 0 3 0"),
    ("l3 0 z", "C1 0 2 0 3 0 C2 0 1 0 0 0 Z"),
    ("m1 1 h3 m1 1 v3", "M1 1 C2 1 3 1 4 1 M5 2 C5 3 5 4 5 5"),
])
def test_path_to_cubics(path, expected):
    assert tarnel.path_to_cubics(path) == expected


def test_path_to_cubics_arguments():
    assert tarnel.path_to_cubics("M0 0 L0.5 0.25", 2, True) == "M0 0C.17.08.33.17.5.25"
    assert tarnel.path_to_cubics(path_data="M0 0 L3 0", decimals=0) == "M0 0 C1 0 2 0 3 0"


@pytest.mark.parametrize("args,error,message", [
    (("",), ValueError, "No SVG path tokens found"),
    (("M0 0 L5",), ValueError, "Unexpected end of path data"),
    (("M0 0", 65536), ValueError, "Formatting argument out of range"),
    ((None,), TypeError, None),
    (("M0 0", None), TypeError, None),
    (("M0 0", 4, 0), TypeError, None),
])
def test_path_to_cubics_errors(args, error, message):
    with pytest.raises(error) as info:
        tarnel.path_to_cubics(*args)
    if message is not None:
        assert str(info.value) == message


# ---------------------------------------------------------------------------------------------
# Arcs whose squared radii or half-chords leave the double range.

def arc_items(path):
    data = tarnel.PathData.parse(path)
    data.to_cubics()
    return [item["args"] for item in json.loads(data.command_items_json())]


@pytest.mark.parametrize("radius", ["1e-300", "1e-160", "1e-154"])
def test_tiny_radii_scale_up_to_the_half_circle(radius):
    # As for radii whose squares stay in range (1e-100): the chord becomes a diameter.
    expected = tarnel.path_to_cubics("M0 0 A1e-100 1e-100 0 0 1 10 10", 2)
    assert expected == "M0 0 C2.76 -2.76 7.24 -2.76 10 0 C12.76 2.76 12.76 7.24 10 10"
    assert tarnel.path_to_cubics(f"M0 0 A{radius} {radius} 0 0 1 10 10", 2) == expected
    # The direct form leaves a rounding residue of about 1e-8 in the centre offset here.
    assert tarnel.path_length(f"M0 0 A{radius} {radius} 0 0 1 10 10", None) == \
        pytest.approx(tarnel.path_length("M0 0 A1e-100 1e-100 0 0 1 10 10", None), rel=1e-7)


@pytest.mark.parametrize("radii", ["1e100 1e100", "1e155 1e155", "1e300 1e300", "1e200 3e250",
                                   "1e308 1e308"])
def test_huge_radii_draw_almost_the_chord(radii):
    for flags in ("0 0", "0 1"):
        path = f"M0 0 A{radii} 30 {flags} 10 10"
        assert tarnel.path_length(path, None) == pytest.approx(math.sqrt(200), rel=1e-12)
        assert tarnel.path_to_cubics(path, 2) == "M0 0 C3.33 3.33 6.67 6.67 10 10"
        box = json.loads(tarnel.path_bbox_json(path, 9))
        assert (box["x"], box["y"], box["x2"], box["y2"]) == (0.0, 0.0, 10.0, 10.0)


def test_scaled_arcs_agree_with_the_direct_form():
    # Scaling every coordinate and radius by 2^520 (exact) takes an arc out of the range where
    # its squares are doubles; its pieces scaled back must match those of the plain arc.
    scale = 2.0 ** 520
    cases = [(13, 14, 25, 1, 1, 0, 20, 5), (40, 25, 30, 0, 1, -10, 50, 40),
             (5, 8, -400, 1, 0, 30, -20, 7), (60, 0.5, 90, 0, 0, 5, 5, 100)]
    for rx, ry, rotation, large, sweep, x0, x1, y1 in cases:
        def path(k):
            return (f"M{x0 * k!r} 0 A{rx * k!r} {ry * k!r} {rotation} {large} {sweep} "
                    f"{x1 * k!r} {y1 * k!r}")
        plain, scaled = arc_items(path(1.0)), arc_items(path(scale))
        assert len(plain) == len(scaled)
        for a, b in zip(plain, scaled):
            assert [v / scale for v in b] == pytest.approx(a, rel=1e-13, abs=1e-12)
