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
    (lambda s: t.fit_viewbox_svg(s, -5), f'<svg {NS}><path d="M10 20 L30 60"/></svg>',
     f'<svg {NS} viewBox="10 20 20 40">'),
    (lambda s: t.fit_viewbox_svg(s, math.nan), f'<svg {NS}><path d="M10 20 L30 60"/></svg>',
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
    (lambda s: t.resize_svg(s, None, None), '<svg width="-1" height="2"/>',
     '<svg width="-1" height="2">'),
    (lambda s: t.resize_svg(s, None, None), '<svg width="3mm" height="2.5e1"/>',
     '<svg width="3mm" height="2.5e1" viewBox="0 0 3 25">'),
]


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
    (lambda: t.fit_viewbox_svg("<svg><path d='M0 0 H1'/></svg>", math.inf), FOUR),
    (lambda: t.fit_viewbox_svg("<svg><path d='M0 0 H1'/></svg>", precision=70000), RANGE),
    (lambda: t.resize_svg("<g/>", "1", "1"), ROOT),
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
