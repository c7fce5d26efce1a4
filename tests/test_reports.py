"""SVG reports: validate_svg_json, get_svg_info_json and svg_metrics_json."""

import json
import math
import os
import pathlib
import subprocess
import sys

import pytest

import tarnel

DATA = pathlib.Path(__file__).resolve().parent / "data" / "reports"
DRAWING = str(DATA / "drawing.svg")


def quoted(path):
    return json.dumps(str(path))


def failure_texts(message, source):
    """The three reports of an input that could not be read or parsed (source: JSON or null)."""
    text = json.dumps(message)
    return (
        '{"error":%s,"issues":[{"level":"error","reason":%s}],"valid":false}' % (text, text),
        '{"error":%s}' % text,
        '{"error":%s,"source":%s}' % (text, source),
    )


# ---------------------------------------------------------------------------------------------
# Inputs: markup or a path, and every way reading a path can fail.

DRAWING_INFO = (
    '{"bytes":303,"element_counts":{"g":1,"path":1,"rect":1,"svg":1,"text":1,"title":1},'
    '"elements":6,"fonts":["Serif"],"height":"10","images":0,"paths":1,"shapes":1,'
    '"source":%s,"text":1,"viewBox":"0 0 20 10","width":"20"}')
DRAWING_METRICS = (
    '{"bbox":{"cx":7.0,"cy":2.0,"height":4.0,"width":14.0,"x":0.0,"x2":14.0,"y":0.0,"y2":4.0},'
    '"length":19.0,"path_count":2,"paths":['
    '{"bbox":{"cx":12.0,"cy":1.5,"height":3.0,"width":4.0,"x":10.0,"x2":14.0,"y":0.0,"y2":3.0},'
    '"d":"M10 0L14 0L14 3L10 3Z","element":"rect","id":"box","index":0,"length":14.0,'
    '"segments":4},'
    '{"bbox":{"cx":1.5,"cy":2.0,"height":4.0,"width":3.0,"x":0.0,"x2":3.0,"y":0.0,"y2":4.0},'
    '"d":"M0 0 l3 4","element":"path","id":"","index":1,"length":5.0,"segments":1}],'
    '"source":%s,"warnings":[]}')


def reports(svg_input):
    return (tarnel.validate_svg_json(svg_input, False), tarnel.get_svg_info_json(svg_input),
            tarnel.svg_metrics_json(svg_input, None, None))


def test_file_and_its_markup_give_the_same_reports():
    markup = (DATA / "drawing.svg").read_text(encoding="utf-8")
    for svg_input, source in ((DRAWING, quoted(DRAWING)), (markup, "null")):
        assert reports(svg_input) == (
            '{"error":null,"issues":[],"source":%s,"valid":true}' % source,
            DRAWING_INFO % source,
            DRAWING_METRICS % source,
        )
    # A relative path is taken from the working directory, and reported as given.
    relative = os.path.relpath(DRAWING)
    assert json.loads(tarnel.get_svg_info_json(relative))["source"] == relative


@pytest.mark.parametrize("name, message", [
    ("not_utf8.svg", "Could not read '{path}': stream did not contain valid UTF-8"),
    # a document read from a file that does not parse names the file
    ("broken.svg", "{path}: XML parse error: mismatched tag at line 1 column 29"),
    ("empty.svg", "{path}: XML parse error: no element found at line 1 column 1"),
])
def test_fixture_failures(name, message):
    path = str(DATA / name)
    message = message.format(path=path)
    validation, info, metrics = failure_texts(message, quoted(path))
    if "XML parse error: " in message:
        # Only the metrics report keeps the tree reader's own prefix.
        metrics = failure_texts(message.replace("error: ", "error: Could not parse SVG: ", 1),
                                quoted(path))[2]
    assert reports(path) == (validation, info, metrics)
    # The same through a path-like object.
    assert reports(pathlib.Path(path)) == (validation, info, metrics)


def test_directory_missing_file_and_leading_blank(tmp_path):
    directory = str(tmp_path)
    assert reports(directory) == failure_texts(f"Could not read '{directory}': Is a directory",
                                               quoted(directory))
    # A text that cannot be markup (no "<" after white space and byte-order marks) names a
    # file, also one that is not there; markup is never read as a path.
    for text in [str(tmp_path / "missing.svg"), "missing.svg", " " + DRAWING, "", "   "]:
        assert reports(text) == failure_texts(
            f"Could not read '{text}': No such file or directory", quoted(text))
    assert json.loads(tarnel.get_svg_info_json("\ufeff typo.svg")) == {
        "error": "Could not read '\ufeff typo.svg': No such file or directory"}
    no_element = "no element found at line 1 column 1"
    for text, reader_message in [
        ("<", "unclosed token at line 1 column 1"),
        (" \ufeff\n<svg>", no_element.replace("1 column 1", "2 column 6")),
        ("a\0b", "syntax error at line 1 column 1"),  # NUL names no file
    ]:
        validation, info, _ = failure_texts("XML parse error: " + reader_message, "null")
        metrics = failure_texts("XML parse error: Could not parse SVG: " + reader_message,
                                "null")[2]
        assert reports(text) == (validation, info, metrics)


def test_unreadable_files():
    # Reading address 0 of the process's own memory fails even for root.
    assert reports("/proc/self/mem") == failure_texts(
        "Could not read '/proc/self/mem': Input/output error", quoted("/proc/self/mem"))


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads files whatever their mode")
def test_file_without_read_permission(tmp_path):
    path = tmp_path / "secret.svg"
    path.write_text("<svg/>")
    path.chmod(0)
    assert reports(str(path)) == failure_texts(f"Could not read '{path}': Permission denied",
                                               quoted(path))


def test_pipe_and_device_never_block(tmp_path):
    # In a child process, so that a call that blocked would fail the test instead of hanging it.
    fifo = tmp_path / "pipe.svg"
    os.mkfifo(fifo)
    script = ("import sys, tarnel\n"
              "for p in sys.argv[1:]:\n"
              "    print(tarnel.validate_svg_json(p, False))\n"
              "    print(tarnel.get_svg_info_json(p))\n"
              "    print(tarnel.svg_metrics_json(p, None, None))\n")
    done = subprocess.run([sys.executable, "-c", script, str(fifo), "/dev/zero"],
                          capture_output=True, text=True, timeout=60, check=True)
    expected = failure_texts(f"Could not read '{fifo}': Not a regular file", quoted(fifo))
    expected += failure_texts("Could not read '/dev/zero': Not a regular file",
                              quoted("/dev/zero"))
    assert done.stdout.splitlines() == list(expected)


def test_argument_errors():
    with pytest.raises(TypeError):
        tarnel.validate_svg_json("<svg/>")
    with pytest.raises(TypeError):
        tarnel.validate_svg_json(b"<svg/>", False)
    with pytest.raises(TypeError):
        tarnel.get_svg_info_json(None)
    with pytest.raises(TypeError):
        tarnel.svg_metrics_json("<svg/>", None)
    with pytest.raises(ValueError, match="^decimals must not be negative\n"):
        tarnel.svg_metrics_json("<svg/>", -1, None)
    assert tarnel.validate_svg_json(strict=True, svg_input="<svg/>") == (
        '{"error":null,"issues":[{"level":"warning","reason":'
        '"SVG has neither viewBox nor width/height dimensions"}],"source":null,"valid":false}')


# ---------------------------------------------------------------------------------------------
# Validation: every check, its level, its reason and the order in which issues are found.

DIMENSIONS = ("warning", "SVG has neither viewBox nor width/height dimensions")
SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1">%s</svg>'
XLINK = 'xmlns:xlink="http://www.w3.org/1999/xlink"'


def unknown(name):
    return ("warning", "Unknown or uncommon SVG element: " + name)


@pytest.mark.parametrize("markup, issues", [
    ('<svg viewBox="0 0 1 1"/>', []),
    ("<svg/>", [DIMENSIONS]),
    ('<svg width="1"/>', [DIMENSIONS]),
    ('<svg width="" height=""/>', []),
    # A viewBox given must be four finite numbers with a width and height not negative.
    ('<svg viewBox=""/>', [("warning", 'Invalid viewBox: ""')]),
    ('<svg viewBox="a b c d"/>', [("warning", 'Invalid viewBox: "a b c d"')]),
    ('<svg viewBox="0 0 -1 -1"/>', [("warning", 'Invalid viewBox: "0 0 -1 -1"')]),
    ('<svg viewBox="0 0 inf 1"/>', [("warning", 'Invalid viewBox: "0 0 inf 1"')]),
    ('<svg viewBox="0 0 1e400 1"/>', [("warning", 'Invalid viewBox: "0 0 1e400 1"')]),
    ('<svg viewBox="0 0 nan 1"/>', [("warning", 'Invalid viewBox: "0 0 nan 1"')]),
    ('<svg viewBox="0 0 1 1 1"/>', [("warning", 'Invalid viewBox: "0 0 1 1 1"')]),
    ('<svg viewBox="0 0 1px 1"/>', [("warning", 'Invalid viewBox: "0 0 1px 1"')]),
    ('<svg viewBox=" -1,-2.5e3 , 0\t1e308 "/>', []),
    ("<html/>", [("error", "Root element is not <svg>"), DIMENSIONS, unknown("html")]),
    ('<SVG viewBox="0 0 1 1"/>', [("error", "Root element is not <svg>"), unknown("SVG")]),
    ('<svg:svg xmlns:svg="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>', []),
    (SVG % "<g><script>alert(1)</script></g>", [("error", "SVG contains a <script> element")]),
    (SVG % "<filter/><foreignObject/><feGaussianBlur/><switch/><textPath/><lineargradient/>",
     [unknown(n) for n in
      ("filter", "foreignObject", "feGaussianBlur", "switch", "textPath", "lineargradient")]),
    (SVG % '<rect onload="x" ONCLICK="y" on="z" o="w"/>',
     [("error", "Event handler attribute on <rect>: onload"),
      ("error", "Event handler attribute on <rect>: ONCLICK"),
      ("error", "Event handler attribute on <rect>: on")]),
    (SVG % ('<a %s xlink:href=" \tJavaScript:alert(1)"/><a href="vbscript:x"/>'
            '<a href="data:text/html,x"/><a href="java script:x"/>'
            '<a hreflang="javascript:x"/>' % XLINK),
     [("error", "Potentially unsafe href on <a>"), ("error", "Potentially unsafe href on <a>")]),
    (SVG % '<rect style="width: expression(alert(1))"/><rect style="fill:red;stroke:blue"/>',
     [("error", "Potentially unsafe style on <rect>")]),
    (SVG % ('<rect data-figma-id="1" data-inkscape-sketch-x="2"/>'
            '<g xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" inkscape:label="l"/>'
            '<sodipodi:namedview xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/x"/>'),
     [("warning", "Editor-specific attribute on <rect>: data-figma-id"),
      ("warning", "Editor-specific attribute on <rect>: data-inkscape-sketch-x"),
      ("warning", "Editor-specific attribute on <g>: label"),
      unknown("namedview")]),
    # One attribute can draw several checks, in their order; elements inside defs are visited;
    # every issue of an element comes before those of the next element.
    (SVG % ('<defs><foo onfigma="javascript:x" style="javascript:y"/></defs>'
            '<bar xlink:href="javascript:z" %s/>' % XLINK),
     [unknown("foo"),
      ("error", "Event handler attribute on <foo>: onfigma"),
      ("warning", "Editor-specific attribute on <foo>: onfigma"),
      ("error", "Potentially unsafe style on <foo>"),
      unknown("bar"),
      ("error", "Potentially unsafe href on <bar>")]),
])
def test_validation_checks(markup, issues):
    expected_issues = [{"level": level, "reason": reason} for level, reason in issues]
    for strict in (False, True):
        valid = not issues if strict else all(level != "error" for level, _ in issues)
        expected = {"error": None, "issues": expected_issues, "source": None, "valid": valid}
        assert tarnel.validate_svg_json(markup, strict) == json.dumps(
            expected, separators=(",", ":"), sort_keys=True, ensure_ascii=False)


# Reasons repeat the element's name for each attribute, so a long name with many attributes would
# make the report grow with their product: beyond 64 times the document it is refused instead.
LONG_NAME = "x" * 20000
MANY_HANDLERS = '<svg viewBox="0 0 1 1"><%s %s/></svg>' % (
    LONG_NAME, " ".join('on%d=""' % i for i in range(200)))


@pytest.mark.parametrize("markup, message", [
    ("<svg>", "XML parse error: no element found at line 1 column 6"),
    (MANY_HANDLERS, "Validation issues would exceed 64 times the document's size"),
])
def test_failure_is_never_valid_even_when_not_strict(markup, message):
    for strict in (False, True):
        report = json.loads(tarnel.validate_svg_json(markup, strict))
        assert report == {"error": message, "issues": [{"level": "error", "reason": message}],
                          "valid": False}


def test_many_ordinary_issues_are_all_reported():
    report = json.loads(tarnel.validate_svg_json(SVG % ("<x/>" * 50000), False))
    assert report["issues"] == [{"level": "warning", "reason": unknown("x")[1]}] * 50000


# ---------------------------------------------------------------------------------------------
# Information: counts, root dimensions, fonts, bytes.

EMPTY_INFO = {"bytes": 6, "element_counts": {"svg": 1}, "elements": 1, "fonts": [],
              "height": None, "images": 0, "paths": 0, "shapes": 0, "source": None, "text": 0,
              "viewBox": None, "width": None}


def test_info_of_an_empty_root():
    assert tarnel.get_svg_info_json("<svg/>") == (
        '{"bytes":6,"element_counts":{"svg":1},"elements":1,"fonts":[],"height":null,'
        '"images":0,"paths":0,"shapes":0,"source":null,"text":0,"viewBox":null,"width":null}')
    # Leading white space belongs to the text, and bytes count UTF-8.
    assert json.loads(tarnel.get_svg_info_json("\n  <svg/>")) == dict(EMPTY_INFO, bytes=9)
    assert json.loads(tarnel.get_svg_info_json("<svg>é</svg>"))["bytes"] == 13


def test_info_counts_by_local_name():
    markup = ('<g xmlns:svg="http://www.w3.org/2000/svg" width="5" viewBox="0 0 5 5">'
              '<svg:rect/><Rect/><circle/><ellipse/><line/><polyline/><polygon/>'
              '<path/><path/><text><tspan/><tspan/></text><image/><g/></g>')
    report = json.loads(tarnel.get_svg_info_json(markup))
    assert report["element_counts"] == {
        "Rect": 1, "circle": 1, "ellipse": 1, "g": 2, "image": 1, "line": 1, "path": 2,
        "polygon": 1, "polyline": 1, "rect": 1, "text": 1, "tspan": 2}
    assert (report["elements"], report["shapes"], report["paths"], report["text"],
            report["images"]) == (15, 6, 2, 3, 1)
    assert (report["width"], report["height"], report["viewBox"]) == ("5", None, "0 0 5 5")


@pytest.mark.parametrize("body, fonts", [
    ('<text font-family="\'Open Sans\', Arial, , sans-serif"/>',
     ["Arial", "Open Sans", "sans-serif"]),
    ('<text font-family="Arial"/><tspan style="font-family: arial"/>', ["Arial", "arial"]),
    # Blanks are trimmed before the quotes are stripped, not after.
    ("<text font-family=\"' Arial '\"/>", [" Arial "]),
    ("<text font-family='\"&apos;Mono\"'/>", ["Mono"]),
    ("<style>text{font-family:Arial}</style>", []),
    ("<style>text{fill:red;font-family:Arial}</style>", ["Arial}"]),
    ("<style><![CDATA[a{fill:red; FONT-FAMILY: Serif, 'Noto Sans' }]]></style>",
     ["Noto Sans' }", "Serif"]),
    ('<text style="FONT-FAMILY: Serif"/>', []),
    ('<text style="font-family:A;font-family:B" font-family="C"/>', ["B", "C"]),
    # Ascending byte order: capitals, small letters, then anything beyond ASCII.
    ('<text font-family="é, z, Z, z"/>', ["Z", "z", "é"]),
])
def test_info_fonts(body, fonts):
    report = json.loads(tarnel.get_svg_info_json("<svg>%s</svg>" % body))
    assert report["fonts"] == fonts


# ---------------------------------------------------------------------------------------------
# Document geometry: the walk, its warnings and the report.

def metrics(body, decimals=None, error=None):
    return json.loads(tarnel.svg_metrics_json("<svg>%s</svg>" % body, decimals, error))


def test_metrics_without_geometry():
    assert tarnel.svg_metrics_json('<svg><text>a</text><image/><use/><path/></svg>', 2, None) == (
        '{"bbox":null,"length":0.0,"path_count":0,"paths":[],"source":null,"warnings":[]}')


def test_metrics_nested_transforms_and_ids():
    assert tarnel.svg_metrics_json(
        '<svg><g transform="translate(10)"><g transform="scale(2)">'
        '<path id="p" d="M1 0 L2 0"/></g></g><defs><rect id="r" width="1" height="2"/></defs>'
        '</svg>', None, None) == (
        '{"bbox":{"cx":7.0,"cy":1.0,"height":2.0,"width":14.0,"x":0.0,"x2":14.0,"y":0.0,'
        '"y2":2.0},"length":8.0,"path_count":2,"paths":['
        '{"bbox":{"cx":13.0,"cy":0.0,"height":0.0,"width":2.0,"x":12.0,"x2":14.0,"y":0.0,'
        '"y2":0.0},"d":"M12 0L14 0","element":"path","id":"p","index":0,"length":2.0,'
        '"segments":1},'
        '{"bbox":{"cx":0.5,"cy":1.0,"height":2.0,"width":1.0,"x":0.0,"x2":1.0,"y":0.0,'
        '"y2":2.0},"d":"M0 0H1V2H0Z","element":"rect","id":"r","index":1,"length":6.0,'
        '"segments":4}],"source":null,"warnings":[]}')


def test_metrics_keeps_path_text_under_the_identity():
    report = metrics('<g transform="scale(1) translate(0)"><path d="M 0 0   l 3 4"/></g>'
                     '<path transform="matrix(1 0 0 1 0 0)" d="m0,0 h1"/>')
    assert [item["d"] for item in report["paths"]] == ["M 0 0   l 3 4", "m0,0 h1"]
    assert report["length"] == 6.0


def test_metrics_warnings_and_dropped_entries():
    report = metrics('<path d="M0 0 L1 0"/><path d="M0 0 X"/><path d="M0 0 L0 2"/>'
                     '<g transform="translate(1)"><path d="M0 0 X"><path d="M0 0L9 0"/></path>'
                     '</g><g transform="rotate(">'
                     '<path d="M0 0L0 4"/></g><path transform="skewX(x)" d="M0 0L5 0"/>')
    # The invalid path without a transform is an entry whose measuring fails: index 1 is missing.
    assert [(item["index"], item["d"]) for item in report["paths"]] == [
        (0, "M0 0 L1 0"), (2, "M0 0 L0 2"), (3, "M0 0L0 4"), (4, "M0 0L5 0")]
    assert report["warnings"] == [
        'Could not parse <path> geometry: ' + path_error("M0 0 X"),
        'Could not parse transform on <g>: ' + transform_error("rotate("),
        'Could not parse transform on <path>: ' + transform_error("skewX(x)"),
    ]
    assert report["length"] == 12.0


def path_error(d):
    with pytest.raises(ValueError) as failure:
        tarnel.path_to_absolute(d)
    return str(failure.value)


def transform_error(transform):
    report = json.loads(tarnel.svg_metrics_json(
        '<svg><g transform="%s"/></svg>' % transform, None, None))
    return report["warnings"][0].split(": ", 1)[1]


def test_metrics_rounding():
    third = "M0 0L0.3333333333333333 0"
    report = metrics('<path d="%s"/><path d="%s"/>' % (third, third), decimals=2)
    assert [item["length"] for item in report["paths"]] == [0.33, 0.33]
    assert report["length"] == 0.66
    # Written path data follows the decimals, 4 when none are given.
    body = '<g transform="scale(0.3333333333)"><path d="M0 0L1 1"/></g>'
    assert metrics(body)["paths"][0]["d"] == "M0 0L.3333.3333"
    assert metrics(body, decimals=1)["paths"][0]["d"] == "M0 0L.3.3"


def test_metrics_decimals_beyond_the_formatter():
    # Nothing is written for a path under the identity, so no error ...
    assert metrics('<path d="M0 0L1 0"/>', decimals=70000)["length"] == 1.0
    # ... but a shape, or a path under a transform, must be written.
    for body in ('<rect width="1" height="1"/>', '<path transform="scale(2)" d="M0 0L1 0"/>'):
        with pytest.raises(ValueError, match="^Formatting argument out of range$"):
            metrics(body, decimals=70000)


def test_metrics_error_tolerance():
    curve = '<path d="M0 0C0 10 10 10 10 0"/>'
    assert metrics(curve, error=None) == metrics(curve, error=0.01)
    assert metrics(curve, error=1e-9) != metrics(curve, error=5.0)


@pytest.mark.parametrize("shape, d", [
    ('<rect width="4" height="3"/>', "M0 0H4V3H0Z"),
    ('<rect x="1" y="2" width="4" height="3" rx="0" ry="0"/>', "M1 2H5V5H1Z"),
    ('<rect width="10" height="8" rx="2"/>',
     "M2 0L8 0A2 2 0 0 1 10 2L10 6A2 2 0 0 1 8 8L2 8A2 2 0 0 1 0 6L0 2A2 2 0 0 1 2 0Z"),
    ('<rect width="10" height="8" ry="3"/>',
     "M3 0L7 0A3 3 0 0 1 10 3L10 5A3 3 0 0 1 7 8L3 8A3 3 0 0 1 0 5L0 3A3 3 0 0 1 3 0Z"),
    # Radii beyond half the size are drawn as half the size.
    ('<rect width="4" height="2" rx="9"/>',
     "M2 0L2 0A2 1 0 0 1 4 1L4 1A2 1 0 0 1 2 2L2 2A2 1 0 0 1 0 1L0 1A2 1 0 0 1 2 0Z"),
    ('<rect width="4"/>', None),
    ('<rect width="0" height="3"/>', None),
    ('<rect width="x" height="3"/>', None),
    ('<circle cx="10" cy="10" r="5"/>', "M5 10A5 5 0 1 0 15 10A5 5 0 1 0 5 10Z"),
    ('<circle cx="10" cy="10"/>', None),
    ('<circle r="0"/>', None),
    ('<ellipse rx="3" ry="2"/>', "M-3 0A3 2 0 1 0 3 0A3 2 0 1 0-3 0Z"),
    ('<ellipse rx="3"/>', None),
    ('<ellipse ry="3"/>', None),
    ('<line x2="3" y2="4"/>', "M0 0L3 4"),
    ('<polyline points="0,0 10,0 10"/>', "M0 0L10 0"),
    ('<polyline points="5"/>', None),
    ('<polygon points="0 0 1 0 1 1"/>', "M0 0L1 0L1 1Z"),
    ('<Rect width="1" height="1"/>', None),
    # Lengths in user units: a plain number or one in px, blanks (Unicode ones too) around it;
    # anything else, and a number that is not finite, gives no path.
    ('<circle r="5px"/>', "M-5 0A5 5 0 1 0 5 0A5 5 0 1 0-5 0Z"),
    ('<circle r="\u00a05px\u2003"/>', "M-5 0A5 5 0 1 0 5 0A5 5 0 1 0-5 0Z"),
    ('<circle r="5 px"/>', None),
    ('<circle r="+inf"/>', None),
    ('<line x2="1e400"/>', None),
    ('<line x2="1e"/>', None),
    ('<line x2="1.5.5"/>', None),
    ('<line x2="3." y2=".5E1px"/>', "M0 0L3 5"),
    ('<line x2="1e-400" y2="-0"/>', "M0 0L0 0"),
    ('<rect width="4" height="3" rx="-1" ry="1"/>',
     "M1 0L3 0A1 1 0 0 1 4 1L4 2A1 1 0 0 1 3 3L1 3A1 1 0 0 1 0 2L0 1A1 1 0 0 1 1 0Z"),
    # Points up to the first unreadable token; numbers may follow each other on a sign or a
    # second point.
    ('<polyline points="0,0 1e1-5.5.5"/>', "M0 0L10-5.5"),
    ('<polyline points=",0 0 1 1"/>', None),
    ('<polygon points="0 0,,1 1"/>', "M0 0Z"),
    ('<polygon points="0 0 1e 1 2"/>', "M0 0Z"),
    ('<polyline points="1 2 3 4 5 6x7"/>', "M1 2L3 4L5 6"),
])
def test_metrics_shapes(shape, d):
    report = metrics(shape)
    assert [item["d"] for item in report["paths"]] == ([d] if d else [])
    assert report["warnings"] == []


# The report against the path functions: nested groups with known matrices.

def compose(left, right):
    a, b, c, d, e, f = left
    g, h, i, j, k, l = right
    return (a * g + c * h, b * g + d * h, a * i + c * j, b * i + d * j,
            a * k + c * l + e, b * k + d * l + f)


ROTATE_30 = (math.cos(math.radians(30)), math.sin(math.radians(30)),
             -math.sin(math.radians(30)), math.cos(math.radians(30)), 0.0, 0.0)
TRANSFORMS = [
    ("translate(10 -4)", (1, 0, 0, 1, 10, -4)),
    ("scale(2 0.5)", (2, 0, 0, 0.5, 0, 0)),
    ("rotate(30)", ROTATE_30),
    ("matrix(1 0.2 -0.3 1.1 5 6)", (1, 0.2, -0.3, 1.1, 5, 6)),
    ("skewX(45)", (1, 0, math.tan(math.radians(45)), 1, 0, 0)),
    ("translate(3) scale(1.5)", (1.5, 0, 0, 1.5, 3, 0)),
]
PATHS = [
    "M10 10 c5 -20 30 -20 35 0 s 20 30 0 40 q -10 5 -20 -5 t -10 -20 z",
    "M0 0 A 20 10 30 1 1 40 5 L 50 50 H 10 V 30",
    "M-5 3 Q 20 40 30 0 M 100 100 l 10 0 0 10 -10 0 z",
]


@pytest.mark.parametrize("order", [(0, 1, 2), (2, 3, 4), (5, 0, 3), (4, 2, 1)])
def test_metrics_agree_with_path_functions(order):
    matrix = (1, 0, 0, 1, 0, 0)
    opening = closing = ""
    expected = []
    for depth, which in enumerate(order):
        text, local = TRANSFORMS[which]
        matrix = compose(matrix, local)
        opening += '<g transform="%s">' % text
        closing = "</g>" + closing
        d = PATHS[depth]
        opening += '<path d="%s"/>' % d
        expected.append((d, matrix))
    report = json.loads(tarnel.svg_metrics_json("<svg>" + opening + closing + "</svg>", None,
                                                0.001))
    assert report["path_count"] == len(expected) and report["warnings"] == []
    total = 0.0
    for item, (d, m) in zip(report["paths"], expected):
        # The same path data as transform_path gives for the composed matrix ...
        assert item["d"] == tarnel.transform_path(d, list(m), 4, True)
        # ... measured as path_metrics_json measures it ...
        measured = json.loads(tarnel.path_metrics_json(item["d"], None, 0.001))
        assert {k: item[k] for k in ("bbox", "length", "segments")} == measured
        # ... and within rounding of the geometry transformed at full precision.
        exact = tarnel.path_length(tarnel.transform_path(d, list(m), 12, True), 0.001)
        assert item["length"] == pytest.approx(exact, rel=1e-4)
        total += item["length"]
    assert report["length"] == total


@pytest.mark.parametrize("data", [
    '<?xml version="1.0" encoding="ISO-8859-1"?><svg xmlns="http://www.w3.org/2000/svg" '
    'viewBox="0 0 1 1"><text>caf\xe9</text></svg>'.encode("latin-1"),
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"><text>caf\xe9</text></svg>'
    .encode("utf-16"),
    '<?xml version="1.0" encoding="UTF-16"?><svg xmlns="http://www.w3.org/2000/svg" '
    'viewBox="0 0 1 1"><text>caf\xe9</text></svg>'.encode("utf-16-be"),
])
def test_files_in_other_encodings(tmp_path, data):
    # Read in the encoding they declare: the same reports as the document given as text.
    path = tmp_path / "encoded.svg"
    path.write_bytes(data)
    markup = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"><text>caf\xe9</text>'
              '</svg>')
    expected = json.loads(tarnel.get_svg_info_json(markup))
    info = json.loads(tarnel.get_svg_info_json(str(path)))
    assert {**info, "bytes": 0, "source": None} == {**expected, "bytes": 0}
    assert json.loads(tarnel.validate_svg_json(str(path), True))["valid"] is True


def test_file_in_an_unsupported_encoding(tmp_path):
    path = tmp_path / "jis.svg"
    path.write_bytes(b'<?xml version="1.0" encoding="Shift_JIS"?><svg/>')
    assert json.loads(tarnel.get_svg_info_json(str(path)))["error"] == (
        f"Could not read '{path}': unsupported encoding 'Shift_JIS' (UTF-8, UTF-16, ISO-8859-1 "
        "and US-ASCII are read)")
