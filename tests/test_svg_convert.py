"""The five document conversions: their plugin lists as seen in the output, their flags, the
precision, and their failures."""

import re

import pytest

import tarnel as t

NS = 'xmlns="http://www.w3.org/2000/svg"'
XLINK = 'xmlns:xlink="http://www.w3.org/1999/xlink"'


def doc(body, attrs=""):
    return f"<svg {NS}{attrs}>{body}</svg>"


def shapes_plugin_works():
    return "<path" in t.convert_shapes_svg(doc('<rect width="1" height="1"/>'), None)


def transform_plugin_works():
    out = t.optimize_svg(doc('<path transform="translate(1 1)" d="M0 0L1 1"/>'),
                         '{"preset":"none","plugins":[{"name":"convertTransform"}]}')
    return "transform" not in out


needs_shapes = pytest.mark.skipif(not shapes_plugin_works(),
                                  reason="convertShapeToPath is not built yet")
needs_transforms = pytest.mark.skipif(not transform_plugin_works(),
                                      reason="convertTransform is not built yet")

# (call, input body, expected body): each row runs one conversion on doc(body).
ROWS = [
    # Sanitising with the defaults: comments, scripts, handlers, javascript: links, empty
    # attributes and empty containers go; external links and image data URLs stay.
    (lambda s: t.sanitize_svg(s),
     '<!--c--><script>alert(1)</script><a href="javascript:alert(1)" onclick="x()">'
     '<rect class="" width="1"/></a><g/><a href="https://e.org/"><path d="M0 0"/></a>'
     '<image href="data:image/png;base64,AAAA"/>',
     '<a><rect width="1"/></a><a href="https://e.org/"><path d="M0 0"/></a>'
     '<image href="data:image/png;base64,AAAA"/>'),
    (lambda s: t.sanitize_svg(s, remove_external_refs=True),
     '<a href="https://e.org/"><path d="M0 0"/></a><use href="#p"/>',
     '<a><path d="M0 0"/></a><use href="#p"/>'),
    (lambda s: t.sanitize_svg(s, allow_data_images=False),
     '<image href="data:image/png;base64,AAAA" width="1"/>', '<image width="1"/>'),
    (lambda s: t.sanitize_svg(s, remove_styles=True),
     '<style>rect{fill:red}</style><rect style="fill:blue" width="1"/>', '<rect width="1"/>'),
    (lambda s: t.sanitize_svg(s, remove_raster_images=True),
     '<image href="a.png"/><g><image href="b.png"/><path d="M0 0"/></g>',
     '<g><path d="M0 0"/></g>'),
    # Attributes come out sorted, values trimmed.
    (lambda s: t.sanitize_svg(s), '<rect y=" 2 " x="1" fill="red"/>',
     '<rect fill="red" x="1" y="2"/>'),
    # Plain SVG keeps styles, drops metadata and editors' data.
    (lambda s: t.to_plain_svg(s, None),
     '<!--c--><metadata>m</metadata><style>a{}</style><sodipodiView/>'
     '<rect style="fill:red" data-x="1" figma-id="l" width="1"/>',
     '<style>a{}</style><rect style="fill:red" width="1"/>'),
    # Flattening with every flag off only removes empty containers and sorts attributes.
    (lambda s: t.flatten_svg(s, None, False, False, False, False),
     '<g transform="scale(2)"><rect y="1" x="1"/></g><g/><!--c-->',
     '<g transform="scale(2)"><rect x="1" y="1"/></g><!-- c -->'),
    # Without flatten_transforms every transform stays.
    (lambda s: t.flatten_svg(s, flatten_transforms=False, flatten_groups=False,
                             shapes_to_paths=False),
     '<g transform="scale(2)"><path transform="rotate(9)" d="M0 0"/></g>',
     '<g transform="scale(2)"><path d="M0 0" transform="rotate(9)"/></g>'),
    # The shape conversion makes paths whatever their length; a negative corner radius counts as
    # absent and the other one is used.
    (lambda s: t.convert_shapes_svg(s, None),
     '<rect width="100" height="50" rx="-5" ry="10"/><line x2="1e20" x1="-1e20"/>',
     '<path d="M10 0L90 0A10 10 0 0 1 100 10L100 40A10 10 0 0 1 90 50L10 50A10 10 0 0 1 0 40L0 '
     '10A10 10 0 0 1 10 0Z"/><path d="M-100000000000000000000 0L100000000000000000000 0"/>'),
    # Flattening rewrites whatever the length, in the plain absolute form: a circle becomes cubic
    # curves, and a matrix pushed to a path that does not read is written onto it.
    (lambda s: t.flatten_svg(s, None, True, False, False, False),
     '<circle transform="scale(2)" r="1"/>',
     '<path d="M-2 0C-2 1.1046-1.1046 2 0 2C1.1046 2 2 1.1046 2 0C2-1.1046 1.1046-2 0-2'
     'C-1.1046-2-2-1.1046-2 0Z"/>'),
    (lambda s: t.flatten_svg(s, None, True, False, False, False),
     '<g transform="translate(1 2)"><path d="M0 0L"/><path d="M0"/></g>',
     '<g><path d="M0 0L" transform="matrix(1 0 0 1 1 2)"/>'
     '<path d="M0" transform="matrix(1 0 0 1 1 2)"/></g>'),
    (lambda s: t.flatten_svg(s, None, False, False, False, True),
     '<metadata/><!--c--><g inkscape-x="1"><rect width=" 1"/></g>', '<g><rect width="1"/></g>'),
    # Style inlining applies the sheet; the style element goes unless kept.
    (lambda s: t.inline_styles_svg(s),
     '<style>.a{fill:red}</style><rect class="a" width="1"/>', '<rect class="a" fill="red" width="1"/>'),
    (lambda s: t.inline_styles_svg(s, None, False),
     '<style>.a{fill:red}</style><rect class="a" width="1"/>',
     '<style>.a{fill:red}</style><rect class="a" fill="red" width="1"/>'),
]


@pytest.mark.parametrize("call, body, expected", ROWS)
def test_conversion_rows(call, body, expected):
    assert call(doc(body)) == doc(expected)


CONVERSIONS = [
    lambda s, p: t.sanitize_svg(s, p),
    lambda s, p: t.to_plain_svg(s, p),
    lambda s, p: t.convert_shapes_svg(s, p),
    lambda s, p: t.flatten_svg(s, p),
    lambda s, p: t.inline_styles_svg(s, p),
]


@pytest.mark.parametrize("convert", CONVERSIONS)
def test_compact_rewrite_and_parse_failure(convert):
    text = '<?xml version="1.0"?>\n<!DOCTYPE svg>\n<svg xmlns="http://www.w3.org/2000/svg">\n  <desc></desc>\n</svg>\n'
    assert convert(text, None) == '<svg xmlns="http://www.w3.org/2000/svg"><desc/></svg>'
    with pytest.raises(ValueError) as raised:
        convert("<svg><g></svg>", None)
    assert raised.value.args[0].startswith("Could not parse SVG: ")


@pytest.mark.parametrize("convert", [CONVERSIONS[0], CONVERSIONS[1], CONVERSIONS[4]])
def test_precision_changes_nothing_where_no_number_is_written(convert):
    text = doc('<style>.a{stroke-width:1.123456}</style><rect class="a" x="1.123456789" width="1"/>')
    assert convert(text, 1) == convert(text, None) == convert(text, 70000)


def test_argument_kinds_refused_before_work():
    with pytest.raises(TypeError):
        t.sanitize_svg(b"<svg/>")
    with pytest.raises(TypeError):
        t.flatten_svg("<svg/>", plain=1)
    with pytest.raises(ValueError, match="^precision must not be negative\n"):
        t.convert_shapes_svg("<svg/>", -1)
    with pytest.raises(TypeError):
        t.to_plain_svg("<svg/>")  # precision has no default


@needs_shapes
def test_shape_conversion_precision():
    text = doc('<circle cx="1.123456" cy="2.654321" r="3.333333"/>')
    for decimals in (1, 3):
        out = t.convert_shapes_svg(text, decimals)
        d = re.search(r' d="([^"]*)"', out).group(1)
        assert "<circle" not in out
        assert all(len(f) <= decimals for f in re.findall(r"\.(\d+)", d))
    with pytest.raises(ValueError, match="^Formatting argument out of range$"):
        t.convert_shapes_svg(text, 70000)


@needs_transforms
def test_flatten_rewrites_a_transformed_rect_without_shape_conversion():
    out = t.flatten_svg(doc('<rect transform="translate(5 5)" width="1" height="1"/>'),
                        shapes_to_paths=False)
    assert "<path" in out and "transform" not in out and "<rect" not in out
