"""The viewBox and size editors: set, fit to the drawing, resize; their formatters and errors."""

import math

import pytest

import tarnel as t

NS = 'xmlns="http://www.w3.org/2000/svg"'
FOUR = "viewBox requires four numbers: min-x min-y width height"
NEGATIVE = "viewBox width and height must be non-negative"
ROOT = "Root element is not <svg>"
NO_GEOMETRY = "Cannot fit viewBox: SVG has no measurable geometry"
RANGE = "Formatting argument out of range"
FINITE = "viewBox numbers must be finite"
LENGTH = '%s must be a length of 0 or more (a number with an optional unit, or auto), not "%s"'


def root_of(out):
    """The root's start tag, written as an open tag whether or not the element is empty."""
    tag = out[:out.index(">") + 1]
    return tag[:-2] + ">" if tag.endswith("/>") else tag


# (call, input, expected root start tag)
ROWS = [
    (lambda s: t.set_viewbox_svg(s, "0,0,100,50"), "<svg/>", '<svg viewBox="0 0 100 50">'),
    (lambda s: t.set_viewbox_svg(s, "0 0 100 50px"), "<svg/>", '<svg viewBox="0 0 100 50">'),
    (lambda s: t.set_viewbox_svg(s, "-10 -10 0 0"), "<svg/>", '<svg viewBox="-10 -10 0 0">'),
    (lambda s: t.set_viewbox_svg(s, "0 0 33.3333333 10"), "<svg/>",
     '<svg viewBox="0 0 33.333333 10">'),
    (lambda s: t.set_viewbox_svg(s, "0 0 33.3333333 10", 2), "<svg/>",
     '<svg viewBox="0 0 33.33 10">'),
    (lambda s: t.set_viewbox_svg(s, "0 0 33.3333333 10", 0), "<svg/>",
     '<svg viewBox="0 0 33 10">'),
    # An existing viewBox keeps its place; dimensions go only when asked.
    (lambda s: t.set_viewbox_svg(s, "1 2 3 4", None, True),
     '<svg width="5" viewBox="0 0 1 1" height="6"/>', '<svg viewBox="1 2 3 4">'),
    (lambda s: t.set_viewbox_svg(s, "1 2 3 4"), '<svg width="5" viewBox="0 0 1 1" height="6"/>',
     '<svg width="5" viewBox="1 2 3 4" height="6">'),
    (lambda s: t.fit_viewbox_svg(s, 5), f'<svg {NS}><path d="M10 20 L30 60"/></svg>',
     f'<svg {NS} viewBox="5 15 30 50">'),
    (lambda s: t.fit_viewbox_svg(s, -0.0), f'<svg {NS}><path d="M10 20 L30 60"/></svg>',
     f'<svg {NS} viewBox="10 20 20 40">'),
    (lambda s: t.fit_viewbox_svg(s),
     '<svg><g transform="translate(100,100)"><path d="M0 0 L10 10"/></g></svg>',
     '<svg viewBox="100 100 10 10">'),
    (lambda s: t.fit_viewbox_svg(s, precision=8), '<svg><path d="M0.123456789 0 H2 V2"/></svg>',
     '<svg viewBox="0.123457 0 1.876543 2">'),
    (lambda s: t.fit_viewbox_svg(s, precision=2), '<svg><path d="M0.123456789 0 H2 V2"/></svg>',
     '<svg viewBox="0.12 0 1.88 2">'),
    (lambda s: t.fit_viewbox_svg(s, remove_dimensions=True),
     '<svg width="9" height="9"><path d="M0 0 H2 V2"/></svg>', '<svg viewBox="0 0 2 2">'),
    (lambda s: t.resize_svg(s, "400", None), '<svg width="200px" height="100px"/>',
     '<svg width="400" height="100px" viewBox="0 0 200 100">'),
    (lambda s: t.resize_svg(s, "50", "60"), '<svg width="100%"/>', '<svg width="50" height="60">'),
    (lambda s: t.resize_svg(s, "50", None), '<svg width="1" height="2" viewBox="0 0 9 9"/>',
     '<svg width="50" height="2" viewBox="0 0 9 9">'),
    (lambda s: t.resize_svg(s, "12.50", "10cm"), "<svg/>", '<svg width="12.5" height="10cm">'),
    (lambda s: t.resize_svg(s, "", None), "<svg/>", '<svg width="">'),
    # Units in any letter case, blanks around, and auto are lengths a renderer reads.
    (lambda s: t.resize_svg(s, " 7Pt ", "auto"), "<svg/>", '<svg width=" 7Pt " height="auto">'),
    (lambda s: t.resize_svg(s, "1e1%", "-0"), "<svg/>", '<svg width="1e1%" height="0">'),
    (lambda s: t.resize_svg(s, None, None), '<svg width="-1" height="2"/>',
     '<svg width="-1" height="2">'),
    # A viewBox comes only from sizes in user units (plain numbers or px, blanks around allowed);
    # other units and percentages say nothing of the drawing's extent in user units.
    (lambda s: t.resize_svg(s, None, None), '<svg width="3mm" height="2.5e1"/>',
     '<svg width="3mm" height="2.5e1">'),
    (lambda s: t.resize_svg(s, "2in", "2in"), '<svg width="1in" height="1in"/>',
     '<svg width="2in" height="2in">'),
    (lambda s: t.resize_svg(s, "20", None), '<svg width="1em" height="10"/>',
     '<svg width="20" height="10">'),
    (lambda s: t.resize_svg(s, "20", "20"), '<svg width="50%" height="50%"/>',
     '<svg width="20" height="20">'),
    (lambda s: t.resize_svg(s, None, None), '<svg width="1e400" height="1"/>',
     '<svg width="1e400" height="1">'),
    (lambda s: t.resize_svg(s, "40", None), '<svg width=" 20px " height="1e1"/>',
     '<svg width="40" height="1e1" viewBox="0 0 20 10">'),
]

S = 'stroke="#000" stroke-width="2"'
# What the fit keeps in view: strokes (half their width, under their transform; miter tips;
# square caps), content that use elements draw where they place it, nested viewports, and path
# data up to a break. (input, expected viewBox)
FIT_ROWS = [
    ('<path d="M0 10 H100" stroke="#000" stroke-width="4"/>', "-2 8 104 4"),
    (f'<path d="M0 10 H100" stroke="none" stroke-width="4"/>', "0 10 100 0"),
    (f'<g stroke="#000"><rect width="10" height="10" stroke="none"/></g>', "0 0 10 10"),
    (f'<g style="stroke:#000;stroke-width:4"><rect width="10" height="10"/></g>', "-2 -2 14 14"),
    ('<style>.s{stroke:#000;stroke-width:4}</style><rect class="s" width="10" height="10"/>',
     "-2 -2 14 14"),
    ('<style>@@@{</style><rect width="10" height="10"/>', "0 0 10 10"),
    (f'<g transform="scale(2,1)"><path d="M0 0 V10" {S}/></g>', "-2 -1 4 12"),
    (f'<path d="M0 10 L5 0 L10 10" {S}/>', "-1 -2.236068 12 13.236068"),
    (f'<path d="M0 10 L5 0 L10 10" {S} stroke-linejoin="round"/>', "-1 -1 12 12"),
    (f'<path d="M0 10 L5 0 L10 10" {S} stroke-miterlimit="2"/>', "-1 -1 12 12"),
    (f'<path d="M0 0 L10 10" {S} stroke-linecap="square"/>',
     "-1.414214 -1.414214 12.828427 12.828427"),
    (f'<path d="M5 5 L5 5" {S} stroke-linecap="round"/><path d="M20 20h1"/>', "4 4 17 16"),
    (f'<path d="M5 5 L5 5" {S}/><path d="M20 20h1"/>', "20 20 1 0"),
    ('<defs><path id="p" d="M0 0h10v10H0z"/></defs><use href="#p" x="100"/>', "0 0 110 10"),
    ('<defs><path id="p" d="M0 0h10v10H0z"/></defs>'
     '<use xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="#p" y="5" '
     'transform="translate(0 50)"/>', "0 0 10 65"),
    (f'<defs><g id="p" {S}><path d="M0 0h10"/></g></defs><use href="#p" x="100"/>',
     "-1 -1 112 2"),
    ('<g id="a"><path d="M0 0h1v1z"/><use href="#a" x="5"/></g>', "0 0 1 1"),
    ('<symbol id="s" viewBox="0 0 10 10"><path d="M0 0h10v10H0z"/></symbol>'
     '<use href="#s" x="20" width="100" height="100"/>', "0 0 120 100"),
    ('<svg x="10" y="10" width="20" height="20" viewBox="0 0 2 2"><path d="M0 0h2v2H0z"/></svg>',
     "10 10 20 20"),
    ('<path d="M0 0 H10 V10 L"/>', "0 0 10 10"),
]


@pytest.mark.parametrize("inner, viewbox", FIT_ROWS)
def test_fit_keeps_what_draws(inner, viewbox):
    assert root_of(t.fit_viewbox_svg(f"<svg>{inner}</svg>")) == f'<svg viewBox="{viewbox}">'


# Markers are measured where paths draw them (start, mid and end vertices, turned by orient,
# scaled by markerUnits, placed by refX and refY through their viewBox, clipped to their viewport
# unless overflow shows more), never where they are defined; an element drawn through a filter
# element draws within its region, filter functions spread or copy the drawing. (inner markup,
# expected viewBox) rows; bench/fit_render.py renders them ("cases") to check that the fitted box
# holds every drawn pixel, reading them without importing this file: they stay plain literals.
MARKER_ROWS = [
    # The marker: the circle is drawn around the path's end, not where it is defined.
    ('<marker id="m" markerWidth="30" markerHeight="30" refX="15" refY="15" '
     'markerUnits="userSpaceOnUse"><circle cx="15" cy="15" r="15" fill="blue"/></marker>'
     '<path d="M30 50H70" stroke="black" marker-end="url(#m)"/>', "29.5 35 55.5 30"),
    ('<marker id="m" markerWidth="30" markerHeight="30" markerUnits="userSpaceOnUse" '
     'overflow="visible"><circle r="15" fill="blue"/></marker>'
     '<path d="M30 50H70" stroke="black" marker-end="url(#m)"/>', "29.5 35 55.5 30"),
    # markerUnits strokeWidth (the default) scales the marker by the stroke width.
    ('<marker id="m"><rect width="3" height="3"/></marker>'
     '<path d="M0 0H10" stroke="#000" stroke-width="4" marker-start="url(#m)"/>', "-2 -2 14 14"),
    # orient auto turns the marker with the path; auto-start-reverse turns the start one round.
    ('<marker id="m" orient="auto" markerWidth="10" markerHeight="4" refY="2">'
     '<path d="M0 0L10 2L0 4z"/></marker><path d="M0 0V20" marker-end="url(#m)"/>', "-2 0 4 30"),
    ('<marker id="m" orient="auto-start-reverse" markerWidth="10" markerHeight="4" refY="2">'
     '<path d="M0 0L10 2L0 4z"/></marker>'
     '<path d="M0 0H20" marker-start="url(#m)" marker-end="url(#m)"/>', "-10 -2 40 4"),
    # A fixed angle, in degrees or another unit.
    ('<marker id="m" orient="90" markerWidth="10" markerHeight="2"><rect width="10" '
     'height="2"/></marker><path d="M0 0H20" marker-end="url(#m)"/>', "0 0 20 10"),
    ('<marker id="m" orient="0.5turn" markerWidth="10" markerHeight="2"><rect width="10" '
     'height="2"/></marker><path d="M0 0H20" marker-end="url(#m)"/>', "0 -2 20 2"),
    # marker-mid at every vertex but the first and last, turned halfway between in and out.
    ('<marker id="m" orient="auto" markerWidth="8" markerHeight="2" refY="1" '
     'markerUnits="userSpaceOnUse"><rect width="8" height="2"/></marker>'
     '<polyline points="0 0 20 0 20 20 40 20" fill="none" marker-mid="url(#m)"/>',
     "0 -0.707107 40 27.071068"),
    # The content is clipped to the marker's viewport unless overflow shows it.
    ('<marker id="m" markerWidth="4" markerHeight="4" markerUnits="userSpaceOnUse">'
     '<circle r="50"/></marker><path d="M0 0H10" marker-end="url(#m)"/>', "0 0 14 4"),
    ('<marker id="m" markerWidth="4" markerHeight="4" markerUnits="userSpaceOnUse" '
     'style="overflow:visible"><circle r="50"/></marker><path d="M0 0H10" marker-end="url(#m)"/>',
     "-40 -50 100 100"),
    # A viewBox maps the content onto markerWidth and markerHeight; refX and refY are read in it.
    ('<marker id="m" viewBox="0 0 100 100" markerWidth="10" markerHeight="10" refX="50" '
     'refY="50" markerUnits="userSpaceOnUse"><rect width="100" height="100"/></marker>'
     '<path d="M0 0H10" marker-end="url(#m)"/>', "0 -5 15 10"),
    ('<marker id="m" viewBox="0 0 100 50" preserveAspectRatio="xMinYMin" markerWidth="10" '
     'markerHeight="10" markerUnits="userSpaceOnUse"><rect width="100" height="50"/></marker>'
     '<path d="M0 0H10" marker-end="url(#m)"/>', "0 0 20 5"),
    # line and closed polygon vertices; markers under the element's transform.
    ('<marker id="m" markerWidth="2" markerHeight="2" markerUnits="userSpaceOnUse">'
     '<rect width="2" height="2"/></marker>'
     '<line x1="0" y1="0" x2="10" y2="0" transform="translate(5 5)" marker-end="url(#m)"/>',
     "5 5 12 2"),
    ('<marker id="m" orient="auto" markerWidth="2" markerHeight="2" refX="1" refY="1" '
     'markerUnits="userSpaceOnUse"><rect width="2" height="2"/></marker>'
     '<polygon points="0 0 10 0 10 10" marker-start="url(#m)" marker-mid="url(#m)" '
     'marker-end="url(#m)"/>', "-1.414214 -1.414214 12.828427 12.720777"),
    # The shorthand in a style, inherited from a group, and undone by marker-end none.
    ('<marker id="m" markerWidth="2" markerHeight="2" markerUnits="userSpaceOnUse">'
     '<rect width="2" height="2"/></marker><g style="marker:url(#m)"><path d="M0 0H10"/></g>',
     "0 0 12 2"),
    ('<marker id="m" markerWidth="2" markerHeight="2" markerUnits="userSpaceOnUse">'
     '<rect width="2" height="2"/></marker>'
     '<g marker-end="url(#m)"><path d="M0 0H10" marker-end="none"/></g>', "0 0 10 0"),
    # A marker that is never drawn adds nothing; one drawn inside itself draws there no more.
    ('<marker id="m"><rect x="500" width="2" height="2"/></marker><path d="M0 0H10"/>',
     "0 0 10 0"),
    ('<marker id="m" markerWidth="20" markerHeight="20" markerUnits="userSpaceOnUse" '
     'overflow="visible"><path d="M0 0H10" stroke="#000" marker-end="url(#m)"/></marker>'
     '<path d="M0 0H10" marker-end="url(#m)"/>', "0 -0.5 20.5 1"),
    # A curve's end turns the marker along its last tangent, not its chord.
    ('<marker id="m" orient="auto" markerWidth="10" markerHeight="2" refY="1" '
     'markerUnits="userSpaceOnUse"><rect width="10" height="2"/></marker>'
     '<path d="M0 0C10 0 20 0 20 20" fill="none" marker-end="url(#m)"/>', "0 0 21 30"),
]

FILTER_ROWS = [
    # The shadow: the filter region is the box grown by a tenth on each side.
    ('<filter id="s"><feOffset dx="10" dy="10"/></filter>'
     '<rect x="30" y="30" width="40" height="40" filter="url(#s)"/>', "26 26 48 48"),
    ('<filter id="s"><feGaussianBlur stdDeviation="5"/></filter>'
     '<rect x="30" y="30" width="40" height="40" style="filter:url(#s)"/>', "26 26 48 48"),
    # The filter's own region, in fractions or percentages of the box.
    ('<filter id="s" x="0" y="0" width="1.5" height="150%"><feOffset dx="20" dy="20"/>'
     '</filter><rect x="30" y="30" width="40" height="40" filter="url(#s)"/>', "30 30 60 60"),
    # In user space; percentages of the viewport.
    ('<filter id="s" filterUnits="userSpaceOnUse" x="0" y="0" width="100" height="100">'
     '<feFlood flood-color="red"/></filter>'
     '<rect x="30" y="30" width="40" height="40" filter="url(#s)"/>', "0 0 100 100"),
    # A group's box in its own user space, carried out by its transform.
    ('<filter id="s"><feOffset dx="10" dy="10"/></filter><g transform="translate(100 0) '
     'scale(2)" filter="url(#s)"><rect width="10" height="10"/><rect x="20" width="10" '
     'height="10"/></g>', "94 -2 72 24"),
    # The region read from the filter that href names.
    ('<filter id="t" x="0" y="0" width="2" height="2"/>'
     '<filter id="s" href="#t"><feOffset dx="30" dy="30"/></filter>'
     '<rect width="40" height="40" filter="url(#s)"/>', "0 0 80 80"),
    # The region holds the stroke only where it reaches: the rest is cut by the renderer.
    ('<filter id="s"><feOffset dx="2" dy="2"/></filter>'
     '<rect x="30" y="30" width="40" height="40" stroke="#000" stroke-width="20" '
     'filter="url(#s)"/>', "26 26 48 48"),
    # Filter functions are cut by no region: blur spreads the drawing by three deviations,
    # drop-shadow adds a copy moved by its offset (under the element's transform) and spread by
    # its blur, a colour among its arguments aside; the rest change colours.
    ('<rect x="30" y="30" width="40" height="40" style="filter:blur(2px)"/>', "24 24 52 52"),
    ('<rect x="30" y="30" width="40" height="40" '
     'filter="drop-shadow(rgb(0 0 0) 20px 10px 2px)"/>', "30 30 66 56"),
    ('<circle cx="100" cy="100" r="60" filter="drop-shadow(blue 0 0 5)"/>', "25 25 150 150"),
    ('<g transform="scale(2)" filter="drop-shadow(5 0)"><rect x="30" y="30" width="40" '
     'height="40"/></g>', "60 60 90 80"),
    ('<rect x="30" y="30" width="40" height="40" filter="grayscale(1)"/>', "30 30 40 40"),
    # A filter named by no filter element leaves the drawing measured as it is.
    ('<rect x="30" y="30" width="40" height="40" filter="url(#missing)"/>', "30 30 40 40"),
]


@pytest.mark.parametrize("inner, viewbox", MARKER_ROWS + FILTER_ROWS)
def test_fit_holds_markers_and_filter_regions(inner, viewbox):
    assert root_of(t.fit_viewbox_svg(f"<svg>{inner}</svg>")) == f'<svg viewBox="{viewbox}">'


def test_fit_marker_percentages_of_the_viewport():
    # markerWidth, markerHeight, refX and refY in percentages of the root's viewport.
    text = ('<svg viewBox="0 0 200 100"><marker id="m" refX="5%" refY="10%" markerWidth="10%" '
            'markerHeight="20%" markerUnits="userSpaceOnUse"><rect width="40" height="40"/>'
            '</marker><path d="M100 50H150" marker-end="url(#m)"/></svg>')
    assert root_of(t.fit_viewbox_svg(text)) == '<svg viewBox="100 40 60 20">'


def test_fit_metrics_report_unchanged():
    # The metrics report still measures bare geometry where it is written.
    text = f'<svg><defs><path id="p" d="M0 0h10" {S}/></defs><use href="#p" x="100"/></svg>'
    assert t.svg_metrics_json(text, None, None).count('"x":') == 2
    assert '"bbox":{"cx":5.0,"cy":0.0,"height":0.0,"width":10.0' in \
        t.svg_metrics_json(text, None, None)


def test_fit_takes_markup_only(tmp_path):
    # A text naming a file, a folder or nothing is parsed as markup all the same: no answer
    # depends on what the file system holds.
    svg = tmp_path / "a.svg"
    svg.write_text('<svg><path d="M0 0 H1"/></svg>')
    messages = set()
    for text in [str(svg), str(tmp_path), str(tmp_path / "missing.svg")]:
        with pytest.raises(ValueError) as raised:
            t.fit_viewbox_svg(text)
        messages.add(str(raised.value))
    assert messages == {"XML parse error: Could not parse SVG: not well-formed (invalid token) "
                        "at line 1 column 1"}


def test_fit_budget_for_use_elements(bounded):
    # Ten levels of ten uses each would draw the path 10^10 times.
    levels = ['<path id="a0" d="M0 0h1"/>'] + [
        f'<g id="a{n}">' + f'<use href="#a{n - 1}"/>' * 10 + "</g>" for n in range(1, 11)]
    text = "<svg><defs>" + "".join(levels) + '</defs><use href="#a10"/></svg>'
    out = bounded(f"""
        import tarnel
        try:
            tarnel.fit_viewbox_svg({text!r})
        except ValueError as error:
            print(error)
    """, seconds=20)
    assert out.strip() == "Cannot fit viewBox: use elements repeat the drawing too often"
    # A chain of uses, each drawing a group that holds the next, is drawn up to 64 deep.
    def chain(depth):
        groups = "".join(f'<g id="g{n}"><use href="#g{n + 1}" x="1"/></g>' for n in range(depth))
        return f'<svg><defs>{groups}<path id="g{depth}" d="M0 0h1"/></defs><use href="#g0"/></svg>'
    assert root_of(t.fit_viewbox_svg(chain(63))) == '<svg viewBox="0 0 64 0">'
    with pytest.raises(ValueError, match="^Cannot fit viewBox: use elements repeat"):
        t.fit_viewbox_svg(chain(64))


def test_fit_budget_for_markers(bounded):
    # Ten levels of markers each drawing a path of ten vertices, turned differently at each,
    # with the next level's marker on every vertex would draw the last one 10^10 times.
    vertices = "M0 0" + "".join(f"l1 {n * n}" for n in range(9))
    levels = [f'<marker id="m{n}" overflow="visible" orient="auto"><path d="{vertices}" '
              f'marker-mid="url(#m{n + 1})"/></marker>' for n in range(10)]
    text = "<svg>" + "".join(levels) + f'<path d="{vertices}" marker-mid="url(#m0)"/></svg>'
    # A path of 200000 vertices with a marker on each is drawn within the budget of its size.
    out = bounded(f"""
        import tarnel
        try:
            tarnel.fit_viewbox_svg({text!r})
        except ValueError as error:
            print(error)
        many = ('<svg><marker id="m" overflow="visible"><rect width="1" height="1"/></marker>'
                '<path d="M0 0' + "h1" * 200000 + '" marker-mid="url(#m)"/></svg>')
        print(tarnel.fit_viewbox_svg(many).split(">")[0])
    """, seconds=20, megabytes=400)
    assert out.splitlines() == ["Cannot fit viewBox: markers repeat the drawing too often",
                                '<svg viewBox="0 0 200000 1"']
    # Markers drawing markers in their content: 64 deep are drawn, more are refused.
    def chain(depth):
        levels = "".join(f'<marker id="m{n}" overflow="visible" markerUnits="userSpaceOnUse">'
                         f'<path d="M0 0h1" marker-end="url(#m{n + 1})"/></marker>'
                         for n in range(depth))
        return (f'<svg>{levels}<marker id="m{depth}"/><path d="M0 0h1" marker-end="url(#m0)"/>'
                '</svg>')
    assert root_of(t.fit_viewbox_svg(chain(63))) == '<svg viewBox="0 0 64 0">'
    with pytest.raises(ValueError, match="^Cannot fit viewBox: markers repeat"):
        t.fit_viewbox_svg(chain(64))


def test_fit_bounded_through_use_markers_and_filters():
    # References that lead back to themselves through use elements, markers, filters and their
    # templates draw nothing more.
    text = ('<svg><filter id="f" href="#g"/><filter id="g" href="#f" x="0" width="2"/>'
            '<marker id="m" overflow="visible"><use href="#p"/></marker>'
            '<g id="p" filter="url(#f)"><path d="M0 0h10v10" marker-end="url(#m)"/>'
            '<use href="#p"/></g></svg>')
    assert root_of(t.fit_viewbox_svg(text)) == '<svg viewBox="0 -1 20 12">'


@pytest.mark.parametrize("call, text, expected", ROWS)
def test_editor_rows(call, text, expected):
    assert root_of(call(text)) == expected


def test_whole_document_written_compact():
    text = '<?xml version="1.0"?>\n<svg>\n  <path d="M0 0 H1"/>\n</svg>'
    assert t.set_viewbox_svg(text, "0 0 1 1") == '<svg viewBox="0 0 1 1"><path d="M0 0 H1"/></svg>'


ERRORS = [
    (lambda: t.set_viewbox_svg("<svg/>", "0 0 100"), FOUR),
    (lambda: t.set_viewbox_svg("<svg/>", "0 0 1 2 3"), FOUR),
    (lambda: t.set_viewbox_svg("<svg/>", "0 0 -1 50"), NEGATIVE),
    (lambda: t.set_viewbox_svg("<g/>", "nonsense"), ROOT),
    (lambda: t.set_viewbox_svg("<svg/>", "0 0 1 1", 70000), RANGE),
    (lambda: t.fit_viewbox_svg("<svg><text>hi</text></svg>"), NO_GEOMETRY),
    (lambda: t.fit_viewbox_svg("<g><path d='M0 0 H1 V1'/></g>"), ROOT),
    (lambda: t.fit_viewbox_svg("<g/>"), NO_GEOMETRY),
    (lambda: t.fit_viewbox_svg("<svg><path d='M0 0 H1'/></svg>", math.inf),
     "padding inf takes the viewBox past the finite numbers"),
    (lambda: t.fit_viewbox_svg("<svg><path d='M0 0 H1'/></svg>", padding=1e308),
     "padding 1e+308 takes the viewBox past the finite numbers"),
    (lambda: t.fit_viewbox_svg("<svg><path d='M0 0 H1'/></svg>", precision=70000), RANGE),
    # A padding that is not a number, or is negative, is refused before any work.
    (lambda: t.fit_viewbox_svg("<svg><path d='M0 0 H1'/></svg>", math.nan),
     "padding must be a number"),
    (lambda: t.fit_viewbox_svg("<g/>", -5), "padding must not be negative"),
    (lambda: t.fit_viewbox_svg("<svg><path d='M0 0 H1'/></svg>", -1e308),
     "padding must not be negative"),
    (lambda: t.fit_viewbox_svg("not markup", -math.inf), "padding must not be negative"),
    (lambda: t.resize_svg("<g/>", "1", "1"), ROOT),
    # No viewBox or size that is not a finite number is written.
    (lambda: t.set_viewbox_svg("<svg/>", "0 0 1e400 1"), FINITE),
    (lambda: t.set_viewbox_svg("<svg/>", "1e400 0 1 1"), FINITE),
    (lambda: t.set_viewbox_svg("<svg/>", "0 0 -1e400 1"), FINITE),
    (lambda: t.fit_viewbox_svg("<svg><path d='M-1e308 0 H1e308'/></svg>"), FINITE),
    # Only a length a renderer reads is written.
    (lambda: t.resize_svg("<svg/>", "1e400", None), LENGTH % ("width", "1e400")),
    (lambda: t.resize_svg("<svg/>", "1", "inf"), LENGTH % ("height", "inf")),
    (lambda: t.resize_svg("<svg/>", "NaN", "1"), LENGTH % ("width", "NaN")),
    (lambda: t.resize_svg("<svg/>", "abc", "-5"), LENGTH % ("width", "abc")),
    (lambda: t.resize_svg("<svg/>", "5", "-5"), LENGTH % ("height", "-5")),
    (lambda: t.resize_svg("<svg/>", "5 px", None), LENGTH % ("width", "5 px")),
    (lambda: t.resize_svg("<svg/>", "5vw", None), LENGTH % ("width", "5vw")),
]



@pytest.mark.parametrize("call, message", ERRORS)
def test_editor_errors(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert raised.value.args == (message,)


@pytest.mark.parametrize("call", [
    lambda: t.set_viewbox_svg("<svg>", "0 0 1 1"),
    lambda: t.resize_svg("<svg>", None, None),
])
def test_unparsable_markup(call):
    with pytest.raises(ValueError, match="^Could not parse SVG: "):
        call()


def test_fit_reports_the_metrics_error():
    with pytest.raises(ValueError, match="^XML parse error: Could not parse SVG: "):
        t.fit_viewbox_svg("<svg>")


def test_argument_kinds():
    with pytest.raises(TypeError):
        t.fit_viewbox_svg("<svg/>", None)
    with pytest.raises(TypeError):
        t.resize_svg("<svg/>", "1")  # height must be given
    with pytest.raises(TypeError):
        t.set_viewbox_svg("<svg/>")
