import json
import math
import random

import pytest

import tarnel

# (path data, absolute text at the default 4 decimals)
ABSOLUTE = [
    ("m10 20 l20 0 l0 20 z", "M10 20 L30 20 L30 40 Z"),
    ("M0 0 H10 V10 S20 20 30 30", "M0 0 L10 0 L10 10 C10 10 20 20 30 30"),
    ("M0 0 H10 V10 H0 Z", "M0 0 L10 0 L10 10 L0 10 Z"),
    ("M0 0 L", "M0 0"),
    ("Z", "Z"),
    ("L1 2", "L1 2"),
    ("m10 10 l5 0 z l0 5", "M10 10 L15 10 Z L10 15"),
    ("M10 20 30 40", "M10 20 L30 40"),
    ("m1 1 2 2 M5 5 6 6", "M1 1 L3 3 M5 5 L6 6"),
    ("M1 1 c1 1 2 2 3 3 1 1 2 2 3 3", "M1 1 C2 2 3 3 4 4 C5 5 6 6 7 7"),
    ("M1 1 h2 v3 H0 V0", "M1 1 L3 1 L3 4 L0 4 L0 0"),
    # Mirrored controls: S after C, T after Q, and the current point otherwise.
    ("M0 0 C0 1 1 1 1 0 S2 -1 2 0", "M0 0 C0 1 1 1 1 0 C1 -1 2 -1 2 0"),
    ("M0 0 Q1 1 2 0 T4 0", "M0 0 Q1 1 2 0 Q3 -1 4 0"),
    ("M0 0 Q1 1 2 0 T4 0 T6 0", "M0 0 Q1 1 2 0 Q3 -1 4 0 Q5 1 6 0"),
    ("M0 0 L1 1 S2 2 3 3", "M0 0 L1 1 C1 1 2 2 3 3"),
    ("M0 0 Q1 1 2 0 S3 1 4 0", "M0 0 Q1 1 2 0 C2 0 3 1 4 0"),
    ("M0 0 C0 1 1 1 1 0 C S2 -1 2 0", "M0 0 C0 1 1 1 1 0 C1 -1 2 -1 2 0"),
    ("M0 0 C0 1 1 1 1 0 L S2 -1 2 0", "M0 0 C0 1 1 1 1 0 C1 0 2 -1 2 0"),
    # Arcs: absolute radii, packed flags, relative end point only.
    ("M0 0 A-5 -5 30 1 0 10 0", "M0 0 A5 5 30 1 0 10 0"),
    ("a1 1 0 0110 20", "A1 1 0 0 1 10 20"),
    ("M1 1 a2 3 400 1 1 4 5", "M1 1 A2 3 400 1 1 5 6"),
    # Token boundaries.
    ("M 1,2 L3-4", "M1 2 L3 -4"),
    ("M1.5.5L.5-.5", "M1.5 0.5 L0.5 -0.5"),
    ("M1e2 1E-1 L+3 -4", "M100 0.1 L3 -4"),
    ("M1.\t2.\nL3\r4\f", "M1 2 L3 4"),
    ("M0\x000 L1\u00e92", "M0 0 L1 2"),
    ("M1.23456 -0.00004", "M1.2346 0"),
]


@pytest.mark.parametrize("text,expected", ABSOLUTE)
def test_path_to_absolute(text, expected):
    assert tarnel.path_to_absolute(text) == expected


@pytest.mark.parametrize("text,expected", [
    ("M10 20 L30 20 L30 40 Z", "m10 20 l20 0 l0 20 z"),
    ("M5 5 L6 6", "m5 5 l1 1"),
    ("M10 10 L20 10 Z M15 15", "m10 10 l10 0 z m5 5"),
    ("M10 10 A5 5 30 1 0 20 10", "m10 10 a5 5 30 1 0 10 0"),
    ("M1 1 C2 2 3 3 4 4 Q5 5 6 6", "m1 1 c1 1 2 2 3 3 q1 1 2 2"),
    ("L1 1 Z L2 3", "l1 1 z l2 3"),
])
def test_path_to_relative(text, expected):
    assert tarnel.path_to_relative(text) == expected


@pytest.mark.parametrize("function,text,decimals,minify,expected", [
    (tarnel.path_to_absolute, "M1.5 2.5", 0, False, "M2 3"),
    (tarnel.path_to_absolute, "M1.005 0", 2, False, "M1 0"),
    (tarnel.path_to_absolute, "M0.125 -2.5", 2, False, "M0.13 -2.5"),
    (tarnel.path_to_absolute, "M10 -20 L-5.5 0.5 L3 0.5", 4, True, "M10-20L-5.5.5L3 .5"),
    (tarnel.path_to_absolute, "M0 0 L0.25 0.75", 4, True, "M0 0L.25.75"),
    (tarnel.path_to_absolute, "M0 0 L0.25 0.75 Z M1 1", 4, True, "M0 0L.25.75ZM1 1"),
    (tarnel.path_to_absolute, "M0 0 A0.5 0.5 0 1 0 -0.5 0.5", 4, True, "M0 0A.5.5 0 1 0-.5.5"),
    (tarnel.path_to_relative, "M0.5 0.5 L1 1 L0 0", 4, True, "m.5.5l.5.5l-1-1"),
    (tarnel.path_to_relative, "M0.123456 0 L0.2 0", 3, False, "m0.123 0 l0.077 0"),
    (tarnel.path_to_absolute, "M0.5 0", 65535, False, "M0.5 0"),
    (tarnel.path_to_absolute, "M1e300 0", 20, False, "M%.0f 0" % 1e300),
    # From 17 decimals on, the fewest digits that read back to each number.
    (tarnel.path_to_absolute, "M0.1 0.3 L0.4 0.7", 20, False, "M0.1 0.3 L0.4 0.7"),
    (tarnel.path_to_absolute, "M0.1 0.3 L0.4 0.7", 16, False, "M0.1 0.3 L0.4 0.7"),
    (tarnel.path_to_absolute, "M0.1 0.3 L0.4 0.7", 17, True, "M.1.3L.4.7"),
])
def test_decimals_and_minify(function, text, decimals, minify, expected):
    assert function(text, decimals, minify) == expected


@pytest.mark.parametrize("text,message", [
    ("", "No SVG path tokens found"),
    (" , ", "No SVG path tokens found"),
    ("\u00e9\u2003", "No SVG path tokens found"),
    ("10 20", "Path data must begin with a command"),
    ("M", "M command requires x y"),
    ("M 1 L 2", "M command requires x y"),
    ("M1e+x", "M command requires x y"),
    ("L", "Path did not produce any commands"),
    ("X1 2", "Unsupported path command: X"),
    ("b", "Unsupported path command: b"),
    ("M0 0 e", "Unsupported path command: e"),
    ("M0 0 L5", "Unexpected end of path data"),
    ("M0 0 C1 2 3 4 Z", "x requires a number"),
    ("M0 0 L5 Z", "y requires a number"),
    ("M0 0 L1e 2", "y requires a number"),
    ("M0 0 A5 Z", "ry requires a number"),
    ("M0 0 A5 5 Z", "x-axis-rotation requires a number"),
    ("M0 0 L - 5", "Invalid numeric token: -"),
    ("M0 0 L1 .", "Invalid numeric token: ."),
    ("M0 0 L1 -e5", "Invalid numeric token: -e5"),
    ("M0 0 A5 5 0 2 0 10 0", "Arc command large-arc-flag must be 0 or 1"),
    ("M0 0 A5 5 0 1 -1 10 0", "Arc command sweep-flag must be 0 or 1"),
    ("M0 0 A5 5 0 .5 0 10 0", "Arc command large-arc-flag must be 0 or 1"),
    ("M0 0 A5 5 0 Z", "Arc command requires large-arc-flag"),
    ("M0 0 A5 5 0 1", "Arc command requires sweep-flag"),
    ("M0 0 A5 5 0 1e5 1", "Arc command sweep-flag must be 0 or 1"),
    ("M0 0 A5 5 0 11e5 1", "Invalid numeric token: e5"),
    ("M0 0 A5 5 0 1.5 1", "Arc command sweep-flag must be 0 or 1"),
    ("M0 0 L1 1 Z 5 5", "Unexpected number after Z: 5"),
    ("m0 0 z -.5", "Unexpected number after z: -.5"),
])
@pytest.mark.parametrize("function", [tarnel.path_to_absolute, tarnel.path_to_relative,
                                      tarnel.parse_path_json])
def test_parse_errors(function, text, message):
    with pytest.raises(ValueError) as caught:
        function(text)
    assert type(caught.value) is ValueError
    assert str(caught.value) == message


@pytest.mark.parametrize("text,expected", [
    ("M10 20 L30 40",
     '[{"args":[10.0,20.0],"command":"M","index":0},{"args":[30.0,40.0],"command":"L","index":1}]'),
    ("M0 0 A5 5 30 1 0 10 0",
     '[{"args":[0.0,0.0],"command":"M","index":0},'
     '{"args":[5.0,5.0,30.0,1.0,0.0,10.0,0.0],"command":"A","index":1}]'),
    ("m1 1 q1 2 3 4 s1 1 .5 .5 Z",
     '[{"args":[1.0,1.0],"command":"M","index":0},'
     '{"args":[2.0,3.0,4.0,5.0],"command":"Q","index":1},'
     '{"args":[4.0,5.0,5.0,6.0,4.5,5.5],"command":"C","index":2},'
     '{"args":[],"command":"Z","index":3}]'),
    ("M1e16 1e-7 L-0 1e400", '[{"args":[1e+16,1e-7],"command":"M","index":0},'
                              '{"args":[-0.0,null],"command":"L","index":1}]'),
])
def test_parse_path_json(text, expected):
    assert tarnel.parse_path_json(text) == expected


def test_command_items_of_text_and_of_pathdata_agree():
    text = "M1e16 1e-7 L-0 1e400 Q.5 -1e-300 3 4 A1e308 2 370 1 0 -5e-324 7 zm3 3 C1 2 3 4 5 6"
    assert tarnel.parse_path_json(text) == tarnel.PathData.parse(text).command_items_json()


@pytest.mark.parametrize("call,megabytes", [
    # Text in, text out: a few times the text, no segment list (once 20 to 36 bytes a byte).
    ("tarnel.path_to_absolute(lines)", 100),
    ("tarnel.path_to_relative(lines, 2, True)", 100),
    ("tarnel.transform_path(lines, [1, 0, 0, 1, 2, 3])", 150),
    ("tarnel.path_to_cubics(lines)", 150),
    # The items are written while parsing: twice their text (once a value tree of 5 times it).
    ("tarnel.parse_path_json(closes)", 400),
    ("tarnel.PathData.parse(closes).command_items_json()", 600),
])
def test_memory_stays_near_the_size_of_the_text(bounded, call, megabytes):
    bounded(f"""
        import tarnel
        lines = "M0 0" + " L1 1" * 2_000_000  # 10 MB
        closes = "Z" * 2_000_000
        assert {call}
    """, seconds=60, megabytes=megabytes)


@pytest.mark.parametrize("call,error,message", [
    (lambda: tarnel.path_to_absolute("M1 2", 65536), ValueError, "Formatting argument out of range"),
    (lambda: tarnel.path_to_relative("M1 2", 2**64 - 1), ValueError,
     "Formatting argument out of range"),
    (lambda: tarnel.path_to_absolute("M1 2", -1), ValueError, "decimals must not be negative"),
    (lambda: tarnel.path_to_absolute("M1 2", 2**64), OverflowError, None),
    (lambda: tarnel.path_to_absolute("M1 2", 2.0), TypeError, None),
    (lambda: tarnel.path_to_absolute("M1 2", None), TypeError, None),
    (lambda: tarnel.path_to_absolute("M1 2", 4, 1), TypeError, None),
    (lambda: tarnel.path_to_relative(b"M1 2"), TypeError, None),
    (lambda: tarnel.parse_path_json(None), TypeError, None),
    (lambda: tarnel.parse_path_json(), TypeError, None),
    (lambda: tarnel.path_to_absolute("M1 2", decimal=3), TypeError, None),
    (lambda: tarnel.path_to_absolute("\ud800"), UnicodeEncodeError, None),
])
def test_argument_and_range_errors(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert type(caught.value) is error
    if message is not None:
        assert str(caught.value) == message


def test_positional_and_keyword_calls_agree():
    expected = tarnel.path_to_absolute("M1.234 2", 2, True)
    assert expected == "M1.23 2"
    assert tarnel.path_to_absolute(minify=True, path_data="M1.234 2", decimals=2) == expected
    assert tarnel.path_to_absolute("M1.234 2", minify=True, decimals=2) == expected


@pytest.mark.parametrize("text", [row[0] for row in ABSOLUTE if "inf" not in row[1]])
def test_round_trips(text):
    absolute = tarnel.path_to_absolute(text, 12)
    assert tarnel.path_to_absolute(absolute, 12) == absolute
    assert tarnel.path_to_absolute(tarnel.path_to_relative(text, 12), 12) == absolute
    minified = tarnel.path_to_absolute(text, 12, True)
    assert tarnel.path_to_absolute(minified, 12) == absolute
    assert tarnel.parse_path_json(absolute) == tarnel.parse_path_json(text)


def test_many_segments():
    count = 50_000
    text = "M0 0" + " l1 2" * count + " z"
    absolute = tarnel.path_to_absolute(text)
    assert absolute.startswith("M0 0 L1 2 L2 4 ")
    assert absolute.endswith(f" L{count} {2 * count} Z")
    assert tarnel.path_to_relative(absolute) == "m0 0" + " l1 2" * count + " z"
    items = json.loads(tarnel.parse_path_json(text))
    assert len(items) == count + 2 and items[-1] == {"args": [], "command": "Z", "index": count + 1}
    # Bare letters add nothing and cost no recursion.
    assert tarnel.path_to_absolute("M0 0" + "L" * 200_000 + "1 1") == "M0 0 L1 1"


@pytest.mark.parametrize("digits,expected", [
    ("0." + "0" * 100_000 + "1", "M0 1"),
    ("1" * 300, None),
    ("0" * 100_000 + "7", "M7 1"),
])
def test_very_long_numbers(digits, expected):
    text = tarnel.path_to_absolute(f"M{digits} 1")
    if expected is None:
        assert float(text[1:].split()[0]) == pytest.approx(float(digits))
    else:
        assert text == expected


NOT_FINITE = "path_data has a coordinate that is not a finite number"
UNDER_MATRIX = "path_data under matrix has a coordinate that is not a finite number"


# No text comes back with a number a renderer cannot read ("inf", "NaN"): the call is refused.
@pytest.mark.parametrize("call, message", [
    (lambda: tarnel.path_to_absolute("M1e308 0 l1e308 0"), NOT_FINITE),
    (lambda: tarnel.path_to_absolute("M1e-999 1e400"), NOT_FINITE),
    (lambda: tarnel.path_to_absolute("M" + "1" * 100_000 + " 1"), NOT_FINITE),
    (lambda: tarnel.path_to_relative("M-1e308 0 L1e308 0"), NOT_FINITE),
    (lambda: tarnel.path_to_cubics("M1e308 0 l1e308 0"), NOT_FINITE),
    (lambda: tarnel.transform_path("M1e200 1 L2 2", [1e200, 0, 0, 1, 0, 0]), UNDER_MATRIX),
    (lambda: tarnel.transform_path("M1 1", [math.nan, 0, 0, 1, 0, 0]), UNDER_MATRIX),
    (lambda: tarnel.PathData.parse("M0 0 L1 1").translate(math.nan, 0),
     "dx must be a finite number, not nan"),
    (lambda: tarnel.PathData.parse("M0 0 L1 1").scale(1, -math.inf),
     "ky must be a finite number, not -inf"),
    (lambda: tarnel.PathData.parse("M0 0 L1 1").rotate(0, 0, math.inf),
     "degrees must be a finite number, not inf"),
    (lambda: tarnel.PathData.parse("M0 0 L1 1").transform([1, 0, 0, math.nan, 0, 0]),
     "every matrix value must be a finite number, not nan"),
    (lambda: tarnel.PathData.parse("M1e400 0").to_string(),
     "PathData has a coordinate that is not a finite number"),
    (lambda: tarnel.cli_run(["path", "--path", "M1e308 0 l1e308 0"]),
     "Edited path data has a coordinate that is not a finite number"),
    # An operation's number that is not finite is refused by name before the edit.
    (lambda: tarnel.cli_run(["path", "--path", "M1 0", "--op", "translate:nan,0"]),
     "dx must be a finite number, not nan"),
    (lambda: tarnel.cli_run(["path", "--path", "M1e308 0", "--op", "translate:1e308,0"]),
     "Edited path data has a coordinate that is not a finite number"),
])
def test_numbers_past_the_finite_ones_are_refused(outcome, call, message):
    assert outcome(call) == message


TRICKY_NUMBERS = [
    "9007199254740992", "9007199254740993", "9007199254740995", "1234567890123456789",
    "12345678901234567890", "0000000000000000000001.5", "1e22", "1e23", "1.5e-22", "1e-23",
    "123456789e-30", "0.1", "0.30000000000000004", "2.2250738585072011e-308", "4.9e-324",
    "2e-324", "1.7976931348623157e308", "1.7976931348623158e308", "-.0", "+.5e+1", "7.e0",
]


def test_numbers_read_as_correctly_rounded_doubles():
    rng = random.Random(7)
    generated = [
        f"{rng.choice(['', '-', '+'])}{rng.randrange(10 ** rng.randrange(1, 21))}"
        f".{rng.randrange(10 ** rng.randrange(1, 12))}e{rng.randrange(-40, 40)}"
        for _ in range(3000)
    ]
    tokens = TRICKY_NUMBERS + generated
    items = json.loads(tarnel.parse_path_json("M0 0 L" + " ".join(tokens) + (" 0" if len(tokens) % 2 else "")))
    values = [value for item in items[1:] for value in item["args"]]
    for token, value in zip(tokens, values):
        expected = float(token)
        assert value == expected and math.copysign(1, value) == math.copysign(1, expected), token
