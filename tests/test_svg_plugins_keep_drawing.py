"""Plugin rules that must not change what a document draws: each row is a document on which a
looser rule changed the rendering (checked against a real renderer), run through one plugin
alone with the preset "none"."""

import json

import tarnel
from svg_plugin_cases import MISSING, svg, table_tests

HALF_ARCS = ("M 56.143108 35.797283 A 25.372366 15.205425 0 1 0 5.3983765,35.797283 "
             "A 25.372366 15.205425 0 1 0 56.143108 35.797283 z")

# (plugin, params, body, expected body)
ROWS = [
    # inlineStyles: a rule that cannot be matched stays in the sheet and keeps its properties;
    # a simpler rule for the same property is not inlined over it.
    ("inlineStyles", MISSING,
     "<style>g rect{fill:blue} rect{fill:red;stroke:green}</style><g><rect/></g>",
     '<style>g rect{fill:blue} rect{fill:red;stroke:green}</style><g><rect style="stroke:green"/>'
     "</g>"),
    ("inlineStyles", {"removeStyleElement": True},
     "<style>g rect{fill:blue} rect{fill:red;stroke:green}</style><g><rect/></g>",
     '<style>g rect{fill:blue} rect{fill:red;stroke:green}</style><g><rect style="stroke:green"/>'
     "</g>"),
    # A block split wrongly by a ";" in quotes, an at-rule or a media-only sheet is not inlined,
    # and its sheet stays; a sheet inlined whole goes.
    ("inlineStyles", {"removeStyleElement": True},
     "<style>rect{fill:url(\"a;b\")} circle{stroke:red}</style><rect/><circle/>",
     "<style>rect{fill:url(\"a;b\")} circle{stroke:red}</style><rect/>"
     '<circle style="stroke:red"/>'),
    ("inlineStyles", {"removeStyleElement": True},
     "<style>@media print{rect{fill:red}} rect{stroke:red;fill:blue}</style><rect/>",
     '<style>@media print{rect{fill:red}} rect{stroke:red;fill:blue}</style>'
     '<rect style="stroke:red"/>'),
    ("inlineStyles", {"removeStyleElement": True},
     '<style media="print">rect{fill:red}</style><style>circle{fill:blue;stroke:red}</style>'
     '<style>rect{opacity:.5}</style><rect/><circle/>',
     '<style media="print">rect{fill:red}</style><style>circle{fill:blue;stroke:red}</style>'
     '<rect style="opacity:.5"/><circle style="stroke:red"/>'),
    ("inlineStyles", {"removeStyleElement": True},
     "<style>@import url(a.css); rect{stroke:red}</style><rect/>",
     "<style>@import url(a.css); rect{stroke:red}</style><rect/>"),
    # A style element in another language than CSS is left alone.
    ("inlineStyles", {"removeStyleElement": True},
     '<style type="text/foo">rect{fill:red}</style><rect/>',
     '<style type="text/foo">rect{fill:red}</style><rect/>'),
    ("inlineStyles", {"removeStyleElement": True},
     '<style type="text/css">rect{fill:red}</style><rect/>', '<rect style="fill:red"/>'),
    # A style whose last value leaves a string open (an unquoted name with an apostrophe) is
    # not reordered: before other declarations, the string would swallow them.
    ("mergeStyles", MISSING, '<text style="stroke:red;font-family:Baker\'s"/>',
     '<text style="stroke:red;font-family:Baker&apos;s"/>'),
    ("convertColors", MISSING, '<text style="stroke:white;font-family:f(x"/>',
     '<text style="stroke:white;font-family:f(x"/>'),
    # convertColors: percentages are of 255; an alpha part, mixed or unread parts, and the newer
    # forms some renderers reject (fractions, blanks as separators) stay.
    ("convertColors", MISSING,
     '<g fill="rgb(100%, 0%, 0%)" stroke="rgb(86.27%,86.67%,87.06%)" color="rgb(-10%, 50%, 120%)"'
     ' stop-color="rgb( 255 ,0,0 )" flood-color="RGB(0,0,0)"/>',
     '<g fill="#f00" stroke="#dcddde" color="#0080ff" stop-color="#f00" flood-color="#000"/>'),
    ("convertColors", MISSING,
     '<g fill="rgb(255 0 0 / 10%)" stroke="rgb(0, 127, 0, 0.5)" color="rgb(100%, 0, 0)"'
     ' stop-color="rgb(1,2)" flood-color="rgb(1,2,3,)" lighting-color="rgb(1e999,0,0)"'
     ' style="fill:rgb(0 0 0/0);stroke:rgb(0.8, 127.5, 14.2)" x="rgb(255 0 0)"/>',
     '<g fill="rgb(255 0 0 / 10%)" stroke="rgb(0, 127, 0, 0.5)" color="rgb(100%, 0, 0)"'
     ' stop-color="rgb(1,2)" flood-color="rgb(1,2,3,)" lighting-color="rgb(1e999,0,0)"'
     ' style="fill:rgb(0 0 0/0);stroke:rgb(0.8, 127.5, 14.2)" x="rgb(255 0 0)"/>'),
    # removeEmptyAttrs: an empty conditional attribute hides its element.
    ("removeEmptyAttrs", MISSING,
     '<g requiredFeatures="" requiredExtensions="" systemLanguage="" fill=""/>',
     '<g requiredFeatures="" requiredExtensions="" systemLanguage=""/>'),
    # removeEmptyContainers: a filter draws even on an empty group.
    ("removeEmptyContainers", MISSING,
     '<filter id="f"/><g filter="url(#f)"/><g style="filter:url(#f)"/><g filter="none"/><g/>',
     '<filter id="f"/><g filter="url(#f)"/><g style="filter:url(#f)"/>'),
    # convertStyleToAttrs: only presentation attributes do anything as attributes.
    ("convertStyleToAttrs", MISSING,
     '<path style="fill:red;mix-blend-mode:multiply;isolation:isolate;font-kerning:none;'
     'font:12px serif;transform:rotate(45deg);paint-order:stroke"/>',
     '<path style="font:12px serif;font-kerning:none;isolation:isolate;mix-blend-mode:multiply;'
     'transform:rotate(45deg)" fill="red" paint-order="stroke"/>'),
    # collapseGroups: a group that holds an animation, one that a clip path ignores, and groups
    # that structural selectors see stay.
    ("collapseGroups", MISSING,
     '<g><rect/><animate attributeName="opacity" to="0"/></g><g><set attributeName="x" to="1"/>'
     '<rect/></g><g><g><animateTransform attributeName="transform"/></g></g>',
     '<g><rect/><animate attributeName="opacity" to="0"/></g><g><set attributeName="x" to="1"/>'
     '<rect/></g><g><animateTransform attributeName="transform"/></g>'),
    ("collapseGroups", MISSING,
     '<clipPath id="c"><path d="M0 0H9V9Z"/><g><circle r="1"/></g></clipPath>',
     '<clipPath id="c"><path d="M0 0H9V9Z"/><g><circle r="1"/></g></clipPath>'),
    ("collapseGroups", MISSING,
     "<style>g#a * rect{fill:green}</style><g id=\"a\"><g><g><rect/></g></g></g>",
     "<style>g#a * rect{fill:green}</style><g id=\"a\"><g><g><rect/></g></g></g>"),
    ("collapseGroups", MISSING,
     "<style>rect:first-child{fill:green}</style><g><rect/></g><g><rect/></g>",
     "<style>rect:first-child{fill:green}</style><g><rect/></g><g><rect/></g>"),
    ("collapseGroups", MISSING, "<style>rect{fill:green}</style><g><g><rect/></g></g>",
     "<style>rect{fill:green}</style><rect/>"),
    # convertTransform: only transform lists of SVG's grammar are baked; others stay as written,
    # and no transform is pushed through them.
    ("convertTransform", MISSING,
     '<path transform="translate(20px,20px)" d="M0 0L1 1"/>'
     '<path transform="translate(10 20 30)" d="M0 0L1 1"/>'
     '<path transform="rotate(45deg)" d="M0 0L1 1"/><path transform="scale(2,)" d="M0 0L1 1"/>'
     '<g transform="rotate(45deg)"><path d="M0 0L1 1"/></g>'
     '<g transform="scale(2)"><path transform="translate(1px)" d="M0 0L1 1"/></g>',
     '<path transform="translate(20px,20px)" d="M0 0L1 1"/>'
     '<path transform="translate(10 20 30)" d="M0 0L1 1"/>'
     '<path transform="rotate(45deg)" d="M0 0L1 1"/><path transform="scale(2,)" d="M0 0L1 1"/>'
     '<g transform="rotate(45deg)"><path d="M0 0L1 1"/></g>'
     '<g transform="scale(2)"><path transform="translate(1px)" d="M0 0L1 1"/></g>'),
    ("convertTransform", MISSING,
     '<path transform=" translate(1)scale(2) , rotate(0 5 5)" d="M1 1L2 2"/>',
     '<path d="M3 2L5 4"/>'),
    # convertShapeToPath: points are read up to the first error, as a renderer reads them; a
    # negative corner radius counts as absent and the other one is used (the rounded rect stays:
    # its path would be longer; the shape conversion's path is tested in test_svg_convert).
    ("convertShapeToPath", MISSING,
     '<polyline points="10,10 90,10 x 90,90"/><polygon points="10,,10 20 20 30 30"/>'
     '<polyline points="0,0 10-5.5.5"/>',
     '<path d="M10 10L90 10"/><polygon points="10,,10 20 20 30 30"/><path d="M0 0L10-5.5"/>'),
    ("convertShapeToPath", MISSING,
     '<rect width="100" height="50" rx="-5" ry="10"/><rect width="100" height="50" ry="-5"/>',
     '<rect width="100" height="50" rx="-5" ry="10"/><path d="M0 0H100V50H0Z"/>'),
    # prefixIds: "#id" is rewritten where it is a reference, never in a colour; every item of
    # the values of a link animation is.
    ("prefixIds", {"prefix": "p-"},
     '<rect id="abc" fill="#abc" stroke="url(#abc)" style="fill:#abc"/><use href="#abc"/>'
     '<set attributeName="href" to="#abc" values="#abc; #x;#abc"/>'
     '<animate attributeName="fill" values="#abc;url(#abc)"/>',
     '<rect id="p-abc" fill="#abc" stroke="url(#p-abc)" style="fill:#abc"/><use href="#p-abc"/>'
     '<set attributeName="href" to="#p-abc" values="#p-abc; #x;#p-abc"/>'
     '<animate attributeName="fill" values="#abc;url(#p-abc)"/>'),
    # convertPathData: half arcs keep radii that just span their written chord.
    ("convertPathData", MISSING, f'<path d="{HALF_ARCS}"/>',
     '<path d="M56.1431 35.7973a25.3723 15.2054 0 1 0-50.7447 0a25.3723 15.2054 0 1 0 50.7447 '
     '0Z"/>'),
    # An arc whose centre lies just off its chord keeps its radii: made a half, it would move.
    ("convertPathData", MISSING, '<path d="M5.637 5.635a9 9 0 1 0 12.725 12.73"/>',
     '<path d="M5.637 5.635a9 9 0 1 0 12.725 12.73"/>'),
    # Path data a renderer stops reading (a stray character, a doubled comma, a comma before a
    # command, an exponent without digits) and numbers that overflow stay as written.
    ("convertPathData", MISSING,
     '<path d="M 30 40 L 110 160 L 150#80"/><path d="M0,,0 L1 1"/><path d="M0 0 L1 1,L2 2"/>'
     '<path d="M.5 1e L2 2"/><path d="M1e999 1L1 1"/><path d="M0 0L1e308 5l1e308 0"/>',
     '<path d="M 30 40 L 110 160 L 150#80"/><path d="M0,,0 L1 1"/><path d="M0 0 L1 1,L2 2"/>'
     '<path d="M.5 1e L2 2"/><path d="M1e999 1L1 1"/><path d="M0 0L1e308 5l1e308 0"/>'),
    ("convertPathData", MISSING, '<path d="M10-5l.5.5e2 1,2 3 4z m1 1"/>',
     '<path d="M10-5l.5 50l1 2l3 4Zm1 1"/>'),
    ("cleanupNumericValues", MISSING, '<rect x="1e400" y="-1e999" width="1.50"/>',
     '<rect x="1e400" y="-1e999" width="1.5"/>'),
    ("convertTransform", MISSING, '<path transform="scale(1e300)" d="M1e10 1L2 2"/>',
     '<path transform="scale(1e300)" d="M1e10 1L2 2"/>'),
    # A line whose path would write its huge numbers in full stays a line.
    ("convertShapeToPath", MISSING, '<line x2="1e308" x1="-1e308"/>',
     '<line x2="1e308" x1="-1e308"/>'),
    # cleanupIds: ids that are prefixes of one another, and an id holding "#".
    ("cleanupIds", MISSING,
     '<g id="a"/><g id="aa"/><g id="aaa"/><g id="x#y"/><g id="y"/><g id="z"/>'
     '<use href="#aa"/><use href="#x#y"/>',
     '<g id="a"/><g id="aa"/><g/><g id="x#y"/><g id="y"/><g/>'
     '<use href="#aa"/><use href="#x#y"/>'),
]

# prefixIds prefixes again on every run.
test_keeps_drawing, test_keeps_drawing_twice = table_tests(ROWS, once_only=("prefixIds",))


def test_default_preset_keeps_an_unmatched_rule_winning():
    doc = svg("<style>g rect{fill:blue} rect{fill:red}</style><g><rect width=\"5\" height=\"5\"/>"
              "</g>")
    out = tarnel.optimize_svg(doc, json.dumps({"plugins": [
        {"name": "inlineStyles", "params": {"removeStyleElement": True}}]}))
    assert "g rect{fill:blue}" in out and "fill:red\"" not in out and "fill=\"red\"" not in out
