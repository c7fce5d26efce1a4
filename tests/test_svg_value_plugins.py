"""Optimizer plugins over numbers, ids, path data, shapes and transforms, run through optimize_svg."""

import json

import pytest

import _tarnel

SVG = '<svg xmlns="http://www.w3.org/2000/svg">%s</svg>'


def run(body, *plugins, precision=None):
    requests = [{"name": p} if isinstance(p, str) else {"name": p[0], "params": p[1]}
                for p in plugins]
    options = {"preset": "none", "plugins": requests}
    if precision is not None:
        options["float_precision"] = precision
    out = _tarnel.optimize_svg(SVG % body, json.dumps(options))
    assert out.startswith(SVG.split("%s")[0]) and out.endswith("</svg>")
    return out[len(SVG.split("%s")[0]):-len("</svg>")]


NUMERIC_CASES = [
    ('<rect width="10.123456" x="0.50" y="-0.50" stroke-width="1.50px" opacity="1"/>',
     '<rect width="10.1235" x=".5" y="-.5" stroke-width="1.5px" opacity="1"/>'),
    ('<svg viewBox="0 0 100.00 50.5"/><polygon points="1.0,2.0 3.0,4.0"/>',
     '<svg viewBox="0 0 100 50.5"/><polygon points="1,2 3,4"/>'),
    ('<g transform="translate(1.0)" x="10px" y="50%" d="M1.000 2"/>',
     '<g transform="translate(1.0)" x="10px" y="50%" d="M1.000 2"/>'),
    # A number whose text would get longer (1e3 as 1000) stays as written.
    ('<g a="1e3" b="1e" c="+" e="." f="1.2.3" g="10-5" h="1.50,2.250 3" k="1e+" m=""/>',
     '<g a="1e3" b="1e" c="+" e="." f="1.2.3" g="10-5" h="1.5,2.25 3" k="1e+" m=""/>'),
    ('<rect width="1.0e3" x="2E+2" y="1e-7" height="1e300"/>',
     '<rect width="1000" x="200" y="0" height="1e300"/>'),
    # Names and clock values that only look like numbers keep their text.
    ('<g id="1.50" class="2.0"/><animate begin="0.50" dur="1.0" repeatCount="0.50"/>',
     '<g id="1.50" class="2.0"/><animate begin="0.50" dur="1.0" repeatCount=".5"/>'),
]


@pytest.mark.parametrize("name", ["cleanupNumericValues", "cleanupListOfValues"])
@pytest.mark.parametrize("body,expected", NUMERIC_CASES)
def test_cleanup_numeric_values(name, body, expected):
    assert run(body, name) == expected


def test_cleanup_numeric_values_decimals():
    assert run('<rect x="1.23456"/>', "cleanupNumericValues", precision=1) == '<rect x="1.2"/>'
    assert run('<rect x="0.00001"/>', "cleanupNumericValues") == '<rect x="0"/>'


ID_CASES = [
    # Referenced from a style sheet, by a longer text that begins with it, nowhere.
    ('<style>#s{fill:red}</style><g id="s"/><g id="a"/><g id="n"/><path fill="#abc"/>',
     '<style>#s{fill:red}</style><g id="s"/><g id="a"/><g/><path fill="#abc"/>'),
    # href, url() in attributes and styles, quoted or not.
    ('<g id="h"/><g id="u"/><g id="q"/><use href="#h" fill="url(#u)" style="a:url(&quot;#q&quot;)"/>',
     '<g id="h"/><g id="u"/><g id="q"/><use href="#h" fill="url(#u)" style="a:url(&quot;#q&quot;)"/>'),
    # Animation timing and accessibility attributes name ids without "#".
    ('<g id="b"/><g id="e"/><g id="l"/><animate begin="b.click; 2s" end="e.end"/>'
     '<g aria-labelledby="x l"/>',
     '<g id="b"/><g id="e"/><g id="l"/><animate begin="b.click; 2s" end="e.end"/>'
     '<g aria-labelledby="x l"/>'),
    # An id with characters that the writer escapes, and one that looks like a number.
    ('<g id="a&amp;b"/><g id="1"/><use href="#a&amp;b"/><use href="#1"/>',
     '<g id="a&amp;b"/><g id="1"/><use href="#a&amp;b"/><use href="#1"/>'),
]


@pytest.mark.parametrize("name", ["cleanupIds", "cleanupIDs"])
@pytest.mark.parametrize("body,expected", ID_CASES)
def test_cleanup_ids(name, body, expected):
    assert run(body, name) == expected


def test_ids_survive_number_cleanup_and_id_cleanup_together():
    body = '<g id="1.50"/><use href="#1.50"/>'
    assert run(body, "cleanupNumericValues", "cleanupIds") == body


PREFIX_CASES = [
    ({"prefix": "p-"},
     '<g id="a"/><use href="#a" fill="url(#a)" stroke="url(a)"/>',
     '<g id="p-a"/><use href="#p-a" fill="url(#p-a)" stroke="url(p-a)"/>'),
    (None, '<g id="a"/>', '<g id="prefixa"/>'),
    ({"prefix": 5}, '<g id="a"/>', '<g id="prefixa"/>'),
    ({"prefix": "p"}, '<g fill="#fff"/>', '<g fill="#fff"/>'),
    # Colours that begin with an id stay colours; only whole references change.
    ({"prefix": "p"},
     '<g id="f"/><g id="a"/><path fill="#fff" stroke="#abc" href="x.svg#a" style="fill:url(&quot;#f&quot;)"/>',
     '<g id="pf"/><g id="pa"/><path fill="#fff" stroke="#abc" href="x.svg#a" style="fill:url(&quot;#pf&quot;)"/>'),
    # Animation timing, accessibility lists and style sheets follow the new ids.
    ({"prefix": "p"},
     '<g id="a"/><g id="b"/><animate begin="a.end; 2s" end=" b.click"/><g aria-describedby="a b c"/>'
     '<style>#a, g #b:hover { fill: #abc } @media print { #b { stroke: url(#a) } }</style>',
     '<g id="pa"/><g id="pb"/><animate begin="pa.end; 2s" end=" pb.click"/><g aria-describedby="pa pb c"/>'
     '<style>#pa, g #pb:hover { fill: #abc } @media print { #pb { stroke: url(#pa) } }</style>'),
]


@pytest.mark.parametrize("params,body,expected", PREFIX_CASES)
def test_prefix_ids(params, body, expected):
    assert run(body, ("prefixIds", params)) == expected


PATH_DATA_CASES = [
    ('<path d="M 10 10 L 20 10"/>', '<path d="M10 10H20"/>'),
    ('<path d="M 10"/><path/>', '<path d="M 10"/><path/>'),
    ('<path d="M0 0L0 0L10 0"/>', '<path d="M0 0H10"/>'),
    # A stroked path keeps zero-length segments: with round caps they draw dots.
    ('<path stroke="red" d="M0 0L0 0M5 5z"/>', '<path stroke="red" d="M0 0H0M5 5Z"/>'),
    ('<g style="stroke:red"><path d="M0 0L0 0"/></g>', '<g style="stroke:red"><path d="M0 0H0"/></g>'),
    # A curve back to its start through controls elsewhere encloses area and stays.
    ('<path d="M1 2C5 5 -5 5 1 2L3 3"/>', '<path d="M1 2C5 5-5 5 1 2L3 3"/>'),
    # A command without numbers ends the drawing there: such data stays as written.
    ('<path d="M0 0 L M5 5 L 6 6"/>', None),
    ('<g stroke="red"><path stroke="none" d="M0 0L0 0L1 0"/></g>',
     '<g stroke="red"><path stroke="none" d="M0 0H1"/></g>'),
    # A letter that repeats the one before is left out where nothing joins the numbers (a line
    # after a move, l after m); where a blank would take its place it stays.
    ('<path d="M0 0L1.5 2.5L-3 -4.5L.5 .5z"/>', '<path d="M0 0L1.5 2.5-3-4.5.5.5Z"/>'),
    ('<path d="M10 10L-5 -5"/>', '<path d="M10 10-5-5"/>'),
    ('<path d="M50.5 50.5m1 1l-1 -2"/>', '<path d="M50.5 50.5m1 1-1-2"/>'),
    ('<path d="M0 0L1 2L3 4"/>', None),
    # S and T follow any command whose end is the control they mirror to.
    ('<path d="M10 10c0 0 3 1 9 1"/>', '<path d="M10 10s3 1 9 1"/>'),
    ('<path d="M0 0L5 5C5 5 8 8 10 5"/>', '<path d="M0 0L5 5s3 3 5 0"/>'),
    ('<path d="M0 0L5 5Q5 5 8 8"/>', '<path d="M0 0L5 5T8 8"/>'),
    ('<path d="M0 0&#10;L1 1"/>', '<path d="M0 0L1 1"/>'),
]


@pytest.mark.parametrize("body,expected", PATH_DATA_CASES)
def test_convert_path_data(body, expected):
    assert run(body, "convertPathData") == (body if expected is None else expected)


# Huge numbers: written in exponent form where that is shorter, and never longer than given (108
# KB of l1e300-1e300 was written as 5.4 MB).
HUGE_NUMBER_CASES = [
    ("M0 0" + "l1e300-1e300" * 9000, None),
    ("M0 0" + "l1e300-1e300" * 3, "M0 0L1e300-1e300L2e300-2e300L3e300-3e300"),
    ("M1E+300 0L-2.5e+300 3", "M1e300 0-2.5e300 3"),
    ("M0 0L10000000000000000000000 5", "M0 0L1e22 5"),
    ("M0 0c1e20 0 1e20 1e20 0 1e20", "M0 0C1e20 0 1e20 1e20 0 1e20"),
    # The relative form of the line would overflow: the data stays as written.
    ("M-1e308 0L1e308 0", None),
]


@pytest.mark.parametrize("d,expected", HUGE_NUMBER_CASES)
def test_convert_path_data_huge_numbers(d, expected):
    out = run('<path d="%s"/>' % d, "convertPathData")
    assert out == '<path d="%s"/>' % (d if expected is None else expected)


def test_convert_path_data_decimals():
    assert run('<path d="M0.123456 0L1 1"/>', "convertPathData", precision=2) == \
        '<path d="M.12 0L1 1"/>'


MERGE_CASES = [
    ('<path fill="red" d="M0 0h1"/><path fill="red" d="M5 5h1"/>',
     '<path fill="red" d="M0 0h1 M5 5h1"/>'),
    ('<path fill="red" d="M0 0h1"/><path fill="blue" d="M5 5h1"/>',
     '<path fill="red" d="M0 0h1"/><path fill="blue" d="M5 5h1"/>'),
    ('<path fill="red" d="M0 0h1"/><path fill="red" stroke="red" d="M5 5h1"/>', None),
    ('<path fill="red" stroke="red" d="M0 0h1"/><path stroke="red" fill="red" d="M5 5h1"/>',
     '<path fill="red" stroke="red" d="M0 0h1 M5 5h1"/>'),
    ('<path d="M0 0h1"/><!-- c --><path d="M5 5h1"/>', None),
    ('<path d="M0 0h1"/><path d="M5 5h1"><title>t</title></path><path d=""/>',
     '<path d="M0 0h1 M5 5h1"/>'),
    # A leading relative move is made absolute, its later pairs staying relative lines.
    ('<path d="M0 0h1"/><path d=" m5,5 1 1"/><path d="m9-9"/>',
     '<path d="M0 0h1 M5 5l1 1 M9 -9"/>'),
    # Overlapping paths, paths with ids, references, markers or effects, style sheets, and data
    # that does not read stay apart.
    ('<path d="M0 0h10v10z"/><path d="M5 5h10v10z"/>', None),
    ('<path stroke="red" stroke-width="4" d="M0 0h1"/><path stroke="red" stroke-width="4" d="M4.5 0h1"/>',
     None),
    # Strokes reach half their width past the data; square caps and mitred corners reach
    # further, a corner past the miter limit is bevelled.
    ('<path stroke="red" stroke-width="4" d="M0 0h1"/><path stroke="red" stroke-width="4" d="M5.5 0h1"/>',
     '<path stroke="red" stroke-width="4" d="M0 0h1 M5.5 0h1"/>'),
    ('<g stroke-linecap="square"><path stroke="red" stroke-width="4" d="M0 0h1"/>'
     '<path stroke="red" stroke-width="4" d="M5.5 0h1"/></g>', None),
    ('<path stroke="red" d="M0 0L10 1L0 2"/><path stroke="red" d="M13 1h1"/>',
     '<path stroke="red" d="M0 0L10 1L0 2 M13 1h1"/>'),
    ('<path stroke="red" stroke-miterlimit="20" d="M0 0L10 1L0 2"/>'
     '<path stroke="red" stroke-miterlimit="20" d="M13 1h1"/>', None),
    ('<path stroke="red" stroke-miterlimit="20" stroke-linejoin="round" d="M0 0L10 1L0 2"/>'
     '<path stroke="red" stroke-miterlimit="20" stroke-linejoin="round" d="M13 1h1"/>',
     '<path stroke="red" stroke-miterlimit="20" stroke-linejoin="round" d="M0 0L10 1L0 2 M13 1h1"/>'),
    # A segment that does not move makes no corner.
    ('<path stroke="red" stroke-miterlimit="20" d="M0 0h5h0h5"/>'
     '<path stroke="red" stroke-miterlimit="20" d="M13 0h1"/>',
     '<path stroke="red" stroke-miterlimit="20" d="M0 0h5h0h5 M13 0h1"/>'),
    # Strokes whose boxes overlap but whose hulls lie apart are joined; a shape inside another's
    # hull (here in the notch of an L) is not, though it meets no drawn part.
    ('<path stroke="red" d="M0 0L10 10"/><path stroke="red" d="M6 0L16 10"/>',
     '<path stroke="red" d="M0 0L10 10 M6 0L16 10"/>'),
    ('<path d="M0 0h2v8h8v2H0z"/><path d="M5 1h4v4H5z"/>', None),
    # Filled triangles whose boxes overlap: apart across their long sides, touching along them
    # (no inside shared), or overlapping; stroked, apart by more or by less than the strokes'
    # mitred corners reach.
    ('<path d="M0 0h10L0 10z"/><path d="M10 10H2l8-8z"/>',
     '<path d="M0 0h10L0 10z M10 10H2l8-8z"/>'),
    ('<path d="M0 0h10L0 10z"/><path d="M9 9H1l8-8z"/>',
     '<path d="M0 0h10L0 10z M9 9H1l8-8z"/>'),
    ('<path d="M0 0h10L0 10z"/><path d="M8 8H1l7-7z"/>', None),
    ('<path stroke="red" stroke-width="2" d="M0 0h10L0 10z"/>'
     '<path stroke="red" stroke-width="2" d="M12 12H6l6-6z"/>',
     '<path stroke="red" stroke-width="2" d="M0 0h10L0 10z M12 12H6l6-6z"/>'),
    ('<path stroke="red" stroke-width="2" d="M0 0h10L0 10z"/>'
     '<path stroke="red" stroke-width="2" d="M11 11H5l6-6z"/>', None),
    # Without a fill only the strokes draw, near the segments: a line inside a square's outline
    # joins it; filled, the square covers the line and they stay apart.
    ('<g fill="none" stroke="red"><path d="M0 0h10v10H0z"/><path d="M4 5h2"/></g>',
     '<g fill="none" stroke="red"><path d="M0 0h10v10H0z M4 5h2"/></g>'),
    ('<g stroke="red"><path d="M0 0h10v10H0z"/><path d="M4 5h2"/></g>', None),
    # Dots and a line drawn backwards, whose boxes overlap: apart, or within the strokes.
    ('<g fill="none" stroke="red"><path d="M0 0h0M10 10h0"/><path d="M6 0H5"/></g>',
     '<g fill="none" stroke="red"><path d="M0 0h0M10 10h0 M6 0H5"/></g>'),
    ('<g fill="none" stroke="red"><path d="M0 0h0M10 10h0"/><path d="M6 0H.5"/></g>', None),
    ('<path stroke="red" d="M0 0h1"/><path stroke="red" d="M5 0h1"/>',
     '<path stroke="red" d="M0 0h1 M5 0h1"/>'),
    ('<path id="a" d="M0 0h1"/><path id="a" d="M5 5h1"/>', None),
    # Attributes alike but in another order may draw otherwise (the first of two names for one
    # property counts), and a reference in another attribute named "d" keeps a path apart.
    ('<path fill="red" stroke="none" xml:stroke="red" stroke-width="4" d="M0 0h1"/>'
     '<path fill="red" stroke="none" xml:stroke="red" stroke-width="4" d="M0 3h1"/>'
     '<path fill="red" xml:stroke="red" stroke="none" stroke-width="4" d="M0 4h1"/>',
     '<path fill="red" stroke="none" xml:stroke="red" stroke-width="4" d="M0 0h1 M0 3h1"/>'
     '<path fill="red" xml:stroke="red" stroke="none" stroke-width="4" d="M0 4h1"/>'),
    ('<path fill="red" d="M0 0h1"/><path fill="red" d="M5 5h1"/>'
     '<path fill="red" xml:d="url(#a)" d="M9 9h1"/><path fill="red" d="M13 13h1"/>',
     '<path fill="red" d="M0 0h1 M5 5h1"/><path fill="red" xml:d="url(#a)" d="M9 9h1 M13 13h1"/>'),
    ('<path fill="url(#g)" d="M0 0h1"/><path fill="url(#g)" d="M5 5h1"/>', None),
    ('<g fill="url(#g)"><path d="M0 0h1"/><path d="M5 5h1"/></g>', None),
    ('<path marker-end="url(#m)" d="M0 0h1"/><path marker-end="url(#m)" d="M5 5h1"/>', None),
    ('<path clip-path="inset(1px)" d="M0 0h1"/><path clip-path="inset(1px)" d="M5 5h1"/>', None),
    ('<style>path{stroke:red}</style><path d="M0 0h1"/><path d="M5 5h1"/>', None),
    ('<path d="M0 0h1 L"/><path d="M5 5h1"/>', None),
    ('<path d="M0 0 L 1 1 2"/><path d="M5 5h1"/>', None),
    # Coordinates so large that the hull tests would overflow: such paths stay apart.
    ('<g fill="none" stroke="red"><path d="M0 0 C1e200 1e200 2e200 2e200 3e200 3e200"/>'
     '<path d="M9 9h1"/></g>', None),
    ('<g fill="none" stroke="red"><path d="M0 0 C1e400 1e400 2e400 2e400 3e400 3e400"/>'
     '<path d="M9 9h1"/></g>', None),
    ('<g fill="none" stroke="red"><path d="M0 0L1e200 1e200"/><path d="M9 9h1"/></g>', None),
    ('<g fill="none" stroke="red"><path d="M0 0L1e200 0M0 1L1e200 1"/><path d="M9 0h1"/></g>',
     None),
    ('<path d="M-1e200-1e200H1e200V1e200z"/><path d="M9 9h1v1z"/>', None),
]


@pytest.mark.parametrize("body,expected", MERGE_CASES)
def test_merge_paths(body, expected):
    assert run(body, "mergePaths") == (body if expected is None else expected)


def test_default_preset_with_overflowing_segment_hulls():
    # The hull of one segment once took more corners than it has room for.
    body = '<path d="M0 0 C1e200 1e200 2e200 2e200 3e200 3e200"/><path d="M9 9h1"/>'
    for big in ("1e200", "1e400"):
        document = ('<svg xmlns="http://www.w3.org/2000/svg" fill="none" stroke="red">'
                    + body.replace("1e200", big) + "</svg>")
        assert _tarnel.optimize_svg(document, None).count("<path ") == 2


def test_merge_paths_from_the_leaves_up():
    body = '<g><g><path d="M0 0h1"/><path d="M2 2h1"/></g><path d="M9 9h1"/></g>'
    assert run(body, "mergePaths") == '<g><g><path d="M0 0h1 M2 2h1"/></g><path d="M9 9h1"/></g>'


SHAPE_CASES = [
    ('<rect width="10"/>', None),
    ('<rect width="0" height="1"/>', None),
    ('<rect width="2" height="3"/>', '<path d="M0 0H2V3H0Z"/>'),
    # A shape whose path would be longer stays (SHAPES_LONGER_AS_PATHS: the conversion's paths).
    ('<rect x="1" y="1" width="10" height="10" rx="2"/>', None),
    ('<rect width="10" height="10" ry="3"/>', None),
    ('<rect width="10" height="10" rx="0" ry="0"/>', '<path d="M0 0H10V10H0Z"/>'),
    ('<circle cx="10" cy="10" r="5"/>', None),
    ('<circle/><circle r="0"/><ellipse rx="1"/><ellipse ry="1"/>', None),
    ('<ellipse rx="2" ry="1"/>', None),
    ('<line x1="1" y1="2" x2="3" y2="4"/>', '<path d="M1 2L3 4"/>'),
    ('<polyline points="0,0 10,0 10"/>', '<path d="M0 0L10 0"/>'),
    ('<polyline points="1"/>', None),
    ('<polygon points="0 0 1 1 2 0"/>', '<path d="M0 0L1 1L2 0Z"/>'),
    # Sizes that depend on the viewport or the font are left to the renderer.
    ('<rect width="100%" height="100%"/><circle r="1em"/><line x2="5mm"/>', None),
    ('<rect width="2px" height=" 3 "/>', '<path d="M0 0H2V3H0Z"/>'),
    # A path draws markers where a rect, circle or ellipse draws none, and its dashes would start
    # elsewhere on a circle or ellipse.
    ('<g marker-start="url(#m)"><rect width="1" height="1"/><circle r="1"/></g>', None),
    ('<circle r="1" stroke="red" stroke-dasharray="1 2"/>', None),
    ('<g style="stroke-dasharray:1"><ellipse rx="1" ry="2" stroke="red"/></g>', None),
    ('<rect width="1" height="1" stroke="red" stroke-dasharray="1 2"/>',
     '<path stroke="red" stroke-dasharray="1 2" d="M0 0H1V1H0Z"/>'),
    ('<rect fill="red" id="x" transform="scale(2)" width="1" height="1"><title>t</title></rect>',
     '<path fill="red" id="x" transform="scale(2)" d="M0 0H1V1H0Z"><title>t</title></path>'),
]


@pytest.mark.parametrize("name", ["convertShapeToPath", "convertEllipseToCircle"])
@pytest.mark.parametrize("body,expected", SHAPE_CASES)
def test_convert_shape_to_path(name, body, expected):
    assert run(body, name) == (body if expected is None else expected)


# Shapes longer as paths, and the paths the shape conversion makes of them all the same.
SHAPES_LONGER_AS_PATHS = [
    ('<rect x="1" y="1" width="10" height="10" rx="2"/>',
     '<path d="M3 1L9 1A2 2 0 0 1 11 3L11 9A2 2 0 0 1 9 11L3 11A2 2 0 0 1 1 9L1 3A2 2 0 0 1 3 1Z"/>'),
    ('<rect width="10" height="10" ry="3"/>',
     '<path d="M3 0L7 0A3 3 0 0 1 10 3L10 7A3 3 0 0 1 7 10L3 10A3 3 0 0 1 0 7L0 3A3 3 0 0 1 3 0Z"/>'),
    ('<circle cx="10" cy="10" r="5"/>', '<path d="M5 10A5 5 0 1 0 15 10A5 5 0 1 0 5 10Z"/>'),
    ('<ellipse rx="2" ry="1"/>', '<path d="M-2 0A2 1 0 1 0 2 0A2 1 0 1 0-2 0Z"/>'),
    # With convertPathData after it, a shape is weighed by the path data that writes: this
    # circle is longer either way, the rect only as written now (M0 0H2V3H0Z).
    ('<circle cx="18" cy="18" r="18"/><rect width="2" height="3"/>', None),
]


@pytest.mark.parametrize("body,path", SHAPES_LONGER_AS_PATHS)
def test_shapes_stay_where_paths_are_longer(body, path):
    assert run(body, "convertShapeToPath", "convertPathData") == body.replace(
        '<rect width="2" height="3"/>', '<path d="M0 0H2V3H0Z"/>')
    if path is not None:
        out = _tarnel.convert_shapes_svg(SVG % body, None)
        assert out[len(SVG.split("%s")[0]):-len("</svg>")] == path


def test_convert_shape_to_path_root_and_precision():
    out = _tarnel.optimize_svg(
        '<rect xmlns="http://www.w3.org/2000/svg" width="1.23456" height="1"/>',
        '{"preset": "none", "plugins": [["convertShapeToPath"]], "float_precision": 2}')
    assert out == '<path xmlns="http://www.w3.org/2000/svg" d="M0 0H1.23V1H0Z"/>'


TRANSFORM_CASES = [
    # The data moved is written as convertPathData writes it.
    ('<g transform="translate(10 20)"><rect width="10" height="10"/></g>',
     '<g><path d="M10 20H20V30H10Z"/></g>'),
    ('<g transform="translate(10 20)"><rect width="10" height="10"/><text>x</text></g>', None),
    ('<a transform="translate(10)"><rect width="10" height="10"/></a>', None),
    ('<path transform="scale(2)" d="M1 1L2 2"/>', '<path d="M2 2L4 4"/>'),
    # A transform whose path data would be longer than the shape and transform stays.
    ('<circle transform="scale(2)" r="1"/>', None),
    ('<g transform="translate(10 20)"><circle r="1"/><path d="M0 0h1"/></g>', None),
    ('<path transform="scale(2)" d="M0 0c1 1 2 1 3 0s2-1 3 0 2 1 3 0 2-1 3 0"/>',
     '<path d="M0 0C2 2 4 2 6 0s4-2 6 0s4 2 6 0s4-2 6 0"/>'),
    ('<path transform="translate(1000.123 2000.456)" d="M0 0h1v1h-1z"/>',
     '<path d="M1000.123 2000.456h1v1h-1Z"/>'),
    ('<path transform="rotate(33)" d="M0 0h10v10h-10z"/>', None),
    ('<g transform="rotate(33)"><path d="M0 0h10v10h-10z"/><path d="M0 0h1"/></g>', None),
    # A transform a renderer rejects stays as written.
    ('<rect transform="x(" width="1" height="1"/>', None),
    ('<g transform="scale(2)"><g transform="translate(1)"><path d="M0 0L1 0"/></g></g>',
     '<g><g><path d="M2 0H4"/></g></g>'),
    # A stroke keeps its width: only a rotation, reflection or translation goes into its path.
    ('<g transform="scale(2)" stroke="red"><path d="M1 1L2 2"/></g>', None),
    ('<g transform="rotate(90)" stroke="red"><path d="M1 1L2 2"/></g>',
     '<g stroke="red"><path d="M-1 1-2 2"/></g>'),
    ('<path transform="scale(2)" style="stroke:#000" d="M1 1L2 2"/>', None),
    # Content drawn elsewhere or in a space of its own keeps its ancestors' transforms out.
    ('<g transform="scale(2)"><path id="p" d="M1 1L2 2"/></g><use href="#p"/>', None),
    ('<defs transform="scale(2)"><path d="M1 1"/></defs>', None),
    ('<g transform="scale(2)"><clipPath id="c"><path d="M1 1"/></clipPath></g>', None),
    ('<clipPath id="c"><path transform="scale(2)" d="M1 1L2 2"/></clipPath>',
     '<clipPath id="c"><path d="M2 2L4 4"/></clipPath>'),
    ('<g transform="scale(2)" clip-path="url(#c)"><path d="M1 1"/></g>', None),
    ('<g transform="scale(2)"><path fill="url(#g)" d="M1 1"/></g>', None),
    ('<g transform="scale(2)" fill="url(#g)"><path d="M1 1"/></g>', None),
    ('<g transform="scale(2)"><path marker-end="url(#m)" d="M1 1"/></g>', None),
    ('<g transform="scale(2)"><path d="M1 1"><animate/></path></g>', None),
    ('<style>.a{}</style><g transform="scale(2)"><path d="M1 1L2 2"/></g>', None),
    ('<svg transform="scale(2)"><path d="M1 1"/></svg>', None),
    # Path data that does not read would keep the matrix pushed down to it, which is longer
    # than the group's transform (the flattening conversion writes it: test_svg_convert).
    ('<g transform="translate(1 2)"><path d="M0 0L"/><path d="M0"/></g>', None),
]


@pytest.mark.parametrize("body,expected", TRANSFORM_CASES)
def test_convert_transform(body, expected):
    assert run(body, "convertTransform") == (body if expected is None else expected)


def test_shape_geometry_in_document_metrics():
    report = json.loads(_tarnel.svg_metrics_json(
        SVG % '<rect id="r" width="2" height="3"/><rect width="50%" height="1"/>', None, None))
    assert [(p["element"], p["id"], p["d"]) for p in report["paths"]] == \
        [("rect", "r", "M0 0H2V3H0Z")]


DOCUMENTS = [
    SVG % '<g transform="rotate(30 5 5)"><rect x="1" y="1" width="8" height="8" rx="1"/>'
          '<circle cx="5" cy="5" r="2" fill="red"/><path d="m1 1 2 2"/><path d="m5 5 2 0"/></g>'
          '<g id="u" stroke="blue"><line x2="9" y2="9"/><polyline points="0 0 1 1 2 0"/></g>'
          '<use href="#u" transform="scale(0.5)"/>',
    SVG % '<defs><linearGradient id="lg"><stop offset="0.50"/></linearGradient></defs>'
          '<ellipse rx="3.3333333" ry="1.5" fill="url(#lg)" transform="translate(2 2)"/>',
]


@pytest.mark.parametrize("document", DOCUMENTS)
@pytest.mark.parametrize("options", [None, '{"multipass": true}', '{"float_precision": 0}'])
def test_default_preset_output_reads_again_and_settles(document, options):
    once = _tarnel.optimize_svg(document, options)
    again = _tarnel.optimize_svg(once, options)
    assert _tarnel.optimize_svg(again, '{"preset": "none"}') == again
    if options and "multipass" in options:
        assert len(again) <= len(once)
