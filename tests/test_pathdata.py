import json

import pytest

import tarnel

TRIANGLE = "M0 0 L10 0 L10 10 Z"
TWO_OPEN = "M0 0 L1 1 M5 5 L6 6"


def parsed(text):
    return tarnel.PathData.parse(text)


def letters(path):
    return "".join(item["command"] for item in json.loads(path.command_items_json()))


def state(path):
    return path.to_string(), path.to_string(6, True), path.command_items_json()


# --- parse, to_string, command_items_json, the class itself ---

@pytest.mark.parametrize("text,message", [
    ("", "No SVG path tokens found"),
    ("10 20", "Path data must begin with a command"),
    ("M0 0 L5", "Unexpected end of path data"),
])
def test_parse_errors(text, message):
    with pytest.raises(ValueError) as info:
        tarnel.PathData.parse(text)
    assert str(info.value) == message


def test_class_and_reading_methods():
    with pytest.raises(TypeError):
        tarnel.PathData()
    with pytest.raises(TypeError):
        tarnel.PathData.to_string("M0 0")
    # The class is immutable: a __new__ set on it would make an instance with no path behind it.
    with pytest.raises(TypeError):
        tarnel.PathData.__new__ = staticmethod(object.__new__)
    with pytest.raises(TypeError):
        object.__new__(tarnel.PathData)
    with pytest.raises(TypeError):
        type("Sub", (tarnel.PathData,), {})
    path = parsed("m1 1 l1 1")
    assert path.to_string() == "M1 1 L2 2"
    assert path.to_string(minify=True, decimals=0) == "M1 1L2 2"
    path.set_relative(True)
    assert path.to_string() == "m1 1 l1 1"
    # Command items stay absolute and unrounded whatever the output form.
    assert path.command_items_json() == \
        '[{"args":[1.0,1.0],"command":"M","index":0},{"args":[2.0,2.0],"command":"L","index":1}]'
    with pytest.raises(ValueError, match="^Formatting argument out of range$"):
        path.to_string(65536)


# --- transforms ---

@pytest.mark.parametrize("path,call,expected", [
    ("M0 0 L10 0", lambda p: p.rotate(0, 0, 90), "M0 0 L0 10"),
    ("M10 0", lambda p: p.rotate(ox=10, oy=10, degrees=90), "M20 10"),
    ("M1 1 L2 2", lambda p: p.scale(2, 3), "M2 3 L4 6"),
    ("M1 1 L2 2", lambda p: (p.scale(2, 3), p.translate(1, -1)), "M3 2 L5 5"),
    ("M1 1 L2 2", lambda p: p.translate(dx=0.5, dy=2), "M1.5 3 L2.5 4"),
    ("M1 1 L2 2", lambda p: p.transform([1, 0, 0, 1, 5, 7]), "M6 8 L7 9"),
    ("M1 1 L2 2", lambda p: p.transform((1, 0, 5, 0, 1, 7, 0, 0, 1)), "M6 8 L7 9"),
    # Every arc becomes cubics, also under the identity.
    ("M0 0 A5 5 0 0 1 10 0", lambda p: p.transform([1, 0, 0, 1, 0, 0]),
     "M0 0 C0 -2.7614 2.2386 -5 5 -5 C7.7614 -5 10 -2.7614 10 0"),
    ("M0 0 A0 5 0 0 1 10 0", lambda p: p.translate(1, 1), "M1 1 L11 1"),
])
def test_transforms(path, call, expected):
    p = parsed(path)
    call(p)
    assert p.to_string() == expected


def test_transform_keeps_relative_flag_and_options():
    p = parsed("M0 0 L10 0 L10 10")
    p.optimize(None)
    p.set_relative(True)
    p.translate(1, 1)
    assert p.to_string() == "M1 1 H11 V11"  # options still choose per segment
    p = parsed("M0 0 L10 0")
    p.set_relative(True)
    p.scale(2, 2)
    assert p.to_string() == "m0 0 l20 0"


# --- set_relative and to_cubics ---

def test_to_cubics_clears_relative():
    p = parsed("M0 0 L3 0 Q6 3 9 0 Z")
    p.set_relative(True)
    p.to_cubics()
    assert p.to_string() == "M0 0 C1 0 2 0 3 0 C5 2 7 2 9 0 C6 0 3 0 0 0 Z"
    assert letters(p) == "MCCCZ"


# --- reverse ---

@pytest.mark.parametrize("path,item,expected", [
    ("M0 0 L10 0", None, "M10 0 L0 0"),
    (TRIANGLE, None, "M0 0 L10 10 L10 0 L0 0 Z"),
    ("M0 0 L10 0 L10 10", None, "M10 10 L10 0 L0 0"),
    ("M0 0 C1 2 3 4 5 6", None, "M5 6 C3 4 1 2 0 0"),
    ("M0 0 A5 6 30 1 0 10 0", None, "M10 0 A5 6 30 1 1 0 0"),
    (TWO_OPEN, None, "M1 1 L0 0 M6 6 L5 5"),
    (TWO_OPEN, 3, "M0 0 L1 1 M6 6 L5 5"),
    (TWO_OPEN, 0, "M1 1 L0 0 M5 5 L6 6"),
    # Segments before the first M, and a subpath drawing nothing, stay as they are.
    ("L1 1 M2 2 L3 3", None, "L1 1 M3 3 L2 2"),
    ("M1 1 M2 2 L3 3", 0, "M1 1 M2 2 L3 3"),
    # A NaN distance to the start (inf - inf) adds no closing line (such a path is not written).
    ("M1e999 0 L1e999 0 Z", None, ["M", "L", "Z"]),
    # A Z followed by more drawing: each ring is reversed on its own.
    ("M0 0 L10 0 L10 10 Z L0 10 L5 5 Z", None,
     "M0 0 L10 10 L10 0 L0 0 Z M0 0 L5 5 L0 10 L0 0 Z"),
])
def test_reverse(path, item, expected):
    p = parsed(path)
    p.reverse(item)
    assert_path(p, expected)


def assert_path(p, expected):
    """The written path, or for a path that cannot be written the letters of its commands."""
    if isinstance(expected, list):
        assert [item["command"] for item in json.loads(p.command_items_json())] == expected
        with pytest.raises(ValueError, match="^PathData has a coordinate that is not a finite"):
            p.to_string()
    else:
        assert p.to_string() == expected


def test_reverse_renumbers_items():
    p = parsed(TRIANGLE)
    p.reverse(None)
    assert [item["index"] for item in json.loads(p.command_items_json())] == [0, 1, 2, 3, 4]


# --- change_origin ---

@pytest.mark.parametrize("path,item,subpath,expected", [
    (TRIANGLE, 2, None, "M10 0 L10 10 L0 0 L10 0 Z"),
    (TRIANGLE, 1, False, "M0 0 L10 0 L10 10 L0 0 Z"),
    ("M0 0 L10 0 L10 10 L0 0 Z", 3, None, "M10 10 L0 0 L10 0 L10 10 Z"),
    (TWO_OPEN, 1, True, "M5 5 L6 6 M0 0 L1 1"),
    (TWO_OPEN, 0, True, TWO_OPEN),
    # Before the first M nothing rotates; a closed subpath drawing nothing stays.
    ("L1 1 Z M5 5 L6 6", 0, False, "L1 1 Z M5 5 L6 6"),
    ("M3 3 Z", 0, False, "M3 3 Z"),
    ("M1e999 0 L5 0 L1e999 0 Z", 1, None, ["M", "L", "L", "Z"]),  # NaN gap: no closing line
    # A Z followed by more drawing: only the ring holding the item turns.
    ("M0 0 L10 0 L10 10 Z L0 10 L5 5 Z", 5, None,
     "M0 0 L10 0 L10 10 Z M0 10 L5 5 L0 0 L0 10 Z"),
])
def test_change_origin(path, item, subpath, expected):
    p = parsed(path)
    p.change_origin(item, subpath)
    assert_path(p, expected)


# --- optimize ---

@pytest.mark.parametrize("path,profile,expected", [
    ("M0 0 L10 0 L10 10", None, "M0 0 H10 V10"),
    ("M0 0 L10 0 L10 10", "", "M0 0 H10 V10"),
    ("M0 0 L10 0 L10 10", "safe", "M0 0 H10 V10"),
    ("M0 0 L0 0 L10 0", "safe", "M0 0 H10"),
    ("M100 100 L101 101", "safe", "M100 100 l1 1"),
    # Reversal is kept only when strictly shorter.
    ("M5 5 L-100 3.25 L-100 -20", "size", "M-100 -20 V3.25 L5 5"),
    ("M0 0 L10 0", "size", "M0 0 H10"),
    ("M0 0 L10 0 L10 10 L0 0", "closed", "M0 0 H10 V10 Z"),
    ("M0 0 L10 0 L10 10 Z", "closed", "M0 0 H10 V10 Z"),
    ("M0 0 L10 0 L10 10 L0 0.5", "closed", "M0 0 H10 V10 L0 0.5"),
    # A curve back to the start keeps its shape and gets a Z after it.
    ("M0 0 L10 0 Q10 10 0 0", "closed", "M0 0 H10 Q10 10 0 0 Z"),
    # Lists name options only: no output options here, and the close pass runs.
    ("M0 0 L10 0 L10 10 L0 0", "use-reverse, useClosePath ,", "M0 0 L10 0 L10 10 Z"),
    ("M0 0 L0 0 L10 0", "  ", "M0 0 L0 0 L10 0"),
    ("M0 0 L0 0 L10 0", ",", "M0 0 L0 0 L10 0"),
])
def test_optimize_text(path, profile, expected):
    p = parsed(path)
    p.optimize(profile)
    assert p.to_string() == expected


@pytest.mark.parametrize("path,profile,expected", [
    ("M0 0 Z M5 5 L6 6", "safe", "MML"),
    ("M0 0 C5 5 -5 5 0 0 L1 0", "safe", "ML"),
    ("M0 0 A5 5 0 0 1 0 0", "safe", "MA"),
    ("M0 0 L1 0 Z Z", "safe", "MLZZ"),
    ("Z L0 0 L1 1", "safe", "L"),
    ("M0 0 M5 5 L6 6", "removeOrphanDots", "ML"),
    ("M0 0 L5 5 M9 9", "remove-orphan-dots", "ML"),
    ("M0 0 M5 5 L6 6", "safe", "MML"),
    ("M0 0 L5 5 M9 9", "safe", "MLM"),
    ("M0 0 M1 1 M2 2", "all", ""),
])
def test_optimize_segments(path, profile, expected):
    p = parsed(path)
    p.optimize(profile)
    assert letters(p) == expected


def test_optimize_options_accumulate():
    p = parsed("M0 0 M5 5 L5 10 L5 5")
    p.optimize("size")
    p.optimize("removeOrphanDots")
    assert letters(p) == "MLL"
    assert p.to_string() == "M5 5 v5 V5"
    p.set_relative(True)
    assert p.to_string() == "M5 5 v5 V5"  # the recorded per-segment choice wins


@pytest.mark.parametrize("profile,message", [
    ("Safe", "Unknown optimize option: Safe"),
    (" safe", "Unknown optimize option: safe"),
    ("safe,useReverse", "Unknown optimize option: safe"),
    ("useReverse,\u2003bogus\u00a0", "Unknown optimize option: bogus"),
])
def test_optimize_errors(profile, message):
    p = parsed("M0 0 L0 0 L10 0")
    before = state(p)
    with pytest.raises(ValueError) as info:
        p.optimize(profile)
    assert str(info.value) == message
    assert state(p) == before


# --- apply_operation ---

@pytest.mark.parametrize("path,operation,expected", [
    ("M0 0 L1 1", "translate:10,20", "M10 20 L11 21"),
    ("M0 0 L1 1", "translate: 10 , 20 ", "M10 20 L11 21"),
    ("M1 1", "scale:2,3", "M2 3"),
    ("M10 0", "rotate:10,10,90", "M20 10"),
    ("M0 0", "matrix(1 0 0 1 5 5)", "M5 5"),
    ("M0 0", "matrix:1,0,0,1,5,5", "M5 5"),
    ("M0 0", "matrix:1 0 0 1 5 5", "M5 5"),
    ("M0 0", "matrix:\t1,,0 \n0\r1\f5 ,5", "M5 5"),
    ("M0 0 L1 1", "relative:anything", "m0 0 l1 1"),
    ("M0 0 L10 0 L10 10", "optimize", "M0 0 H10 V10"),
    ("M0 0 L10 0 L10 10", "optimize:", "M0 0 H10 V10"),
    ("M5 5 L-100 3.25 L-100 -20", "optimize:size", "M-100 -20 V3.25 L5 5"),
    (TRIANGLE, "reverse", "M0 0 L10 10 L10 0 L0 0 Z"),
    (TRIANGLE, "reverse:", "M0 0 L10 10 L10 0 L0 0 Z"),
    (TWO_OPEN, "reverse:+2", "M0 0 L1 1 M6 6 L5 5"),
    (TRIANGLE, "origin:2", "M10 0 L10 10 L0 0 L10 0 Z"),
    (TRIANGLE, "origin:2:other", "M10 0 L10 10 L0 0 L10 0 Z"),
    (TWO_OPEN, "origin:1:subpath", "M5 5 L6 6 M0 0 L1 1"),
    (TWO_OPEN, "origin:1:subpath:x", "M5 5 L6 6 M0 0 L1 1"),
    ("M0 0 L3 0", "toCubics", "M0 0 C1 0 2 0 3 0"),
    ("M0 0 L3 0", "to-cubics", "M0 0 C1 0 2 0 3 0"),
    ("M0 0 L3 0", "cubics:ignored", "M0 0 C1 0 2 0 3 0"),
    ("M0 0 L3 0", "cubic", "M0 0 C1 0 2 0 3 0"),
])
def test_apply_operation(path, operation, expected):
    p = parsed(path)
    p.apply_operation(operation, None)
    assert p.to_string() == expected


def test_apply_operation_flags_and_decimals():
    p = parsed("M0 0 L1 1")
    p.apply_operation("relative", 3)
    assert p.to_string() == "m0 0 l1 1"
    p.apply_operation(operation="absolute:x", decimals=None)
    assert p.to_string() == "M0 0 L1 1"
    p.apply_operation("translate:5,5", 3)
    assert p.to_string() == "M5 5 L6 6"
    with pytest.raises(TypeError):
        p.apply_operation("translate:5,5")
    with pytest.raises(ValueError, match="^decimals must not be negative\n"):
        p.apply_operation("translate:5,5", -1)


@pytest.mark.parametrize("path,operation,message", [
    (TRIANGLE, "translate:10 20", "translate:10 20 requires 2 comma-separated numbers"),
    (TRIANGLE, "scale:2", "scale:2 requires 2 comma-separated numbers"),
    (TRIANGLE, "scale:2,x", "scale:2,x contains an invalid number"),
    (TRIANGLE, "rotate:90", "rotate:90 requires 3 comma-separated numbers"),
    (TRIANGLE, "matrix(1 0 0 1 5 5", "Unknown operation: matrix(1 0 0 1 5 5"),
    (TRIANGLE, "matrix()", "matrix requires 6 comma- or space-separated numbers"),
    (TRIANGLE, "matrix:1,0,0,1,5", "matrix requires 6 comma- or space-separated numbers"),
    (TRIANGLE, "matrix:1,0,0,1,5,6,7", "matrix requires 6 comma- or space-separated numbers"),
    (TRIANGLE, "matrix:1,0,0,1,5,x", 'Invalid matrix value in "x"'),
    (TRIANGLE, 'matrix:1,0,0,1,a"\\b,5', 'Invalid matrix value in "a\\"\\\\b"'),
    (TRIANGLE, "matrix:1,0,0,1,5,\x0b", 'Invalid matrix value in "\\u{b}"'),
    (TRIANGLE, "Translate:1,2", "Unknown operation: Translate"),
    (TRIANGLE, "", "Unknown operation: "),
    (TRIANGLE, ":1", "Unknown operation: "),
    (TRIANGLE, "optimize:bogus", "Unknown optimize option: bogus"),
    (TRIANGLE, "reverse:7", "item index 7 is out of range"),
    (TRIANGLE, "reverse:-1", "reverse itemIndex must be a non-negative integer: -1"),
    (TRIANGLE, "reverse: 1", "reverse itemIndex must be a non-negative integer:  1"),
    (TRIANGLE, "origin", "origin requires itemIndex"),
    (TRIANGLE, "origin:", "origin requires itemIndex"),
    (TRIANGLE, "origin::subpath", "origin requires itemIndex"),
    (TRIANGLE, "origin:x", "origin itemIndex must be a non-negative integer: x"),
    (TRIANGLE, "origin:9", "item index 9 is out of range"),
    (TRIANGLE, "origin:0", "origin item index 0 is not a drawable item in its subpath"),
    (TRIANGLE, "origin:3", "origin item index 3 is not a drawable item in its subpath"),
    ("M0 0 L10 0 L10 10", "origin:1", "origin can only rotate closed subpaths"),
    (TWO_OPEN, "origin:2:subpath", "origin subpath index 2 is out of range"),
    # Numbers that are not finite are refused by name, as by the methods of the same names.
    (TRIANGLE, "translate:nan,0", "dx must be a finite number, not nan"),
    (TRIANGLE, "translate:0,1e400", "dy must be a finite number, not inf"),
    (TRIANGLE, "scale:-Infinity,1", "kx must be a finite number, not -inf"),
    (TRIANGLE, "scale:1,NaN", "ky must be a finite number, not nan"),
    (TRIANGLE, "rotate:inf,0,90", "ox must be a finite number, not inf"),
    (TRIANGLE, "rotate:0,nan,90", "oy must be a finite number, not nan"),
    (TRIANGLE, "rotate:0,0,1e999", "degrees must be a finite number, not inf"),
    (TRIANGLE, "matrix(1 0 0 1 nan 0)", "every matrix value must be a finite number, not nan"),
    (TRIANGLE, "matrix:1,0,0,inf,0,0", "every matrix value must be a finite number, not inf"),
])
def test_apply_operation_errors(path, operation, message):
    p = parsed(path)
    before = state(p)
    with pytest.raises(ValueError) as info:
        p.apply_operation(operation, None)
    assert str(info.value) == message
    assert state(p) == before


# --- failures leave the object exactly as it was ---

@pytest.mark.parametrize("call,error", [
    (lambda p: p.apply_operation("reverse:99", None), ValueError),
    (lambda p: p.apply_operation(1, None), TypeError),
    (lambda p: p.transform([1, 0, 0]), ValueError),
    (lambda p: p.transform("1,0,0,1,0,0"), TypeError),
    (lambda p: p.transform([1, 0, 0, 1, 0, None]), TypeError),
    (lambda p: p.translate(1, "x"), TypeError),
    (lambda p: p.translate(1), TypeError),
    (lambda p: p.scale(2, None), TypeError),
    (lambda p: p.rotate(0, 0, 10 ** 400), OverflowError),
    (lambda p: p.set_relative(0), TypeError),
    (lambda p: p.reverse(99), ValueError),
    (lambda p: p.reverse(-1), ValueError),
    (lambda p: p.reverse(1.0), TypeError),
    (lambda p: p.change_origin(99, None), ValueError),
    (lambda p: p.change_origin(0, None), ValueError),
    (lambda p: p.change_origin(7, True), ValueError),
    (lambda p: p.change_origin(1, 1), TypeError),
    (lambda p: p.change_origin(None, True), TypeError),
    (lambda p: p.optimize("bogus"), ValueError),
    (lambda p: p.optimize(5), TypeError),
    (lambda p: p.to_cubics(1), TypeError),
    (lambda p: p.to_string(-1), ValueError),
])
def test_failing_call_keeps_path(call, error):
    p = parsed("M0 0 L10 0 L10 10 L0 0 M20 20 L30 30 Q40 40 50 30 A5 5 0 0 1 60 30")
    p.optimize("closed")
    p.set_relative(True)
    before = state(p)
    with pytest.raises(error):
        call(p)
    assert state(p) == before


# --- re-entrant use ---

class Hook:
    """A number whose conversion calls back into the PathData under edit."""

    def __init__(self, action, value=1):
        self.action = action
        self.value = value

    def __index__(self):
        self.action()
        return self.value

    def __float__(self):
        self.action()
        return float(self.value)


@pytest.mark.parametrize("call", [
    lambda p: p.reverse(Hook(p.to_string)),
    lambda p: p.reverse(Hook(lambda: p.reverse(None))),
    lambda p: p.translate(Hook(lambda: p.translate(1, 1)), 0),
    lambda p: p.rotate(0, 0, Hook(p.command_items_json)),
    lambda p: p.transform([1, 0, 0, 1, Hook(p.to_cubics), 0]),
    lambda p: p.change_origin(Hook(lambda: p.set_relative(True)), None),
    lambda p: p.apply_operation("relative", Hook(lambda: p.optimize(None))),
    lambda p: p.to_string(Hook(p.to_cubics)),
])
def test_reentrant_use_raises_and_keeps_path(call):
    p = parsed(TRIANGLE)
    before = state(p)
    with pytest.raises(RuntimeError):
        call(p)
    assert state(p) == before
    p.translate(1, 1)  # the access is released after the failure
    assert p.to_string() == "M1 1 L11 1 L11 11 Z"


def test_reentrant_reading_is_shared():
    p = parsed(TRIANGLE)
    assert p.to_string(Hook(p.to_string, 0)) == "M0 0 L10 0 L10 10 Z"
    other = parsed("M1 1")
    p.translate(Hook(lambda: other.translate(1, 1)), 0)  # another object is free
    assert other.to_string() == "M2 2"
