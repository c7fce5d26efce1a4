"""Reading and writing whole documents through optimize_svg with preset none, and the documents
it refuses."""

import json

import pytest

import _tarnel

SVG = "http://www.w3.org/2000/svg"
XLINK = "http://www.w3.org/1999/xlink"


def plain(svg, **options):
    return _tarnel.optimize_svg(svg, json.dumps({"preset": "none", **options}))


ROUND_TRIPS = [
    # Prolog, document type and comments outside the root are not written.
    ('<?xml version="1.0" encoding="UTF-8"?>\n<!-- head -->\n<!DOCTYPE svg>\n'
     f'<svg xmlns="{SVG}" width="10"><g></g></svg>\n<!-- tail -->\n',
     f'<svg xmlns="{SVG}" width="10"><g/></svg>'),
    # Declarations on the element that made them, default first; attribute prefixes dropped.
    (f'<svg xmlns:xlink="{XLINK}" xmlns="{SVG}"><a xlink:href="#x" href="#y"><svg:rect '
     f'xmlns:svg="{SVG}" svg:width="1"/></a></svg>',
     f'<svg xmlns="{SVG}" xmlns:xlink="{XLINK}"><a href="#y"><svg:rect xmlns:svg="{SVG}" '
     'width="1"/></a></svg>'),
    # A redeclaration with the same URI is already in scope; another URI is written; an
    # undeclaration of the default namespace is not.
    (f'<svg xmlns="{SVG}" xmlns:p="urn:a"><g xmlns="{SVG}" xmlns:p="urn:b" p:k="v"><g xmlns=""/>'
     '<foreignObject><div xmlns="http://www.w3.org/1999/xhtml"><p>x</p></div></foreignObject>'
     '</g></svg>',
     f'<svg xmlns="{SVG}" xmlns:p="urn:a"><g xmlns:p="urn:b" k="v"><g/><foreignObject><div '
     'xmlns="http://www.w3.org/1999/xhtml"><p>x</p></div></foreignObject></g></svg>'),
    # Entities of an internal subset, character references and escaping.
    ('<!DOCTYPE svg [<!ENTITY fill "red"><!ENTITY t "a &amp; b">]>'
     '<svg><rect fill="&fill;" title="&quot;q&apos;&#10;&#13;"/><text>&t; &#60; &#x3e; &gt;</text></svg>',
     f'<svg xmlns="{SVG}"><rect fill="red" title="&quot;q&apos;&#xA;&#xD;"/>'
     '<text>a &amp; b &lt; &gt; &gt;</text></svg>'),
    # Comments get blanks unless their text has them; CDATA and processing instructions stay.
    ('<svg><!--c--><!-- d --><style><![CDATA[a>b{}]]></style><?pi some data?><?bare?></svg>',
     f'<svg xmlns="{SVG}"><!-- c --><!-- d --><style><![CDATA[a>b{{}}]]></style>'
     '<?pi some data?><?bare?></svg>'),
    # White-space-only runs go everywhere (also in text and with xml:space); other text stays.
    ('<svg>\n  <text xml:space="preserve"> <tspan>a</tspan> <tspan> b  c </tspan>\n</text>\n</svg>',
     f'<svg xmlns="{SVG}"><text space="preserve"><tspan>a</tspan><tspan> b  c </tspan></text></svg>'),
    # Non-ASCII text and names pass through as characters.
    ('<svg><text id="\u00e9">\u20ac \U0001F600</text></svg>',
     f'<svg xmlns="{SVG}"><text id="\u00e9">\u20ac \U0001F600</text></svg>'),
]


@pytest.mark.parametrize("svg,expected", ROUND_TRIPS)
def test_documents_round_trip(svg, expected):
    assert plain(svg) == expected
    # Reading the result again gives it back unchanged.
    assert plain(expected) == expected


def test_pretty_and_compact_layout():
    svg = ('<svg><g><rect/><!--c--><?p d?></g><text>hi<tspan>x</tspan> there<tspan>y</tspan>'
           '</text><g></g></svg>')
    assert plain(svg, pretty=True, indent=2) == (
        f'<svg xmlns="{SVG}">\n'
        '  <g>\n'
        '    <rect />\n'
        '    <!-- c -->\n'
        '    <?p d?>\n'
        '  </g>\n'
        '  <text>hi<tspan>x</tspan> there<tspan>y</tspan>\n'
        '  </text>\n'
        '  <g />\n'
        '</svg>')
    assert plain(svg, pretty=True, indent=0) == (
        f'<svg xmlns="{SVG}">\n<g>\n<rect />\n<!-- c -->\n<?p d?>\n</g>\n'
        '<text>hi<tspan>x</tspan> there<tspan>y</tspan>\n</text>\n<g />\n</svg>')
    compact = plain(svg)
    assert compact == (f'<svg xmlns="{SVG}"><g><rect/><!-- c --><?p d?></g><text>hi<tspan>x</tspan>'
                       ' there<tspan>y</tspan></text><g/></svg>')
    assert " />" not in compact


def test_deep_but_allowed_nesting():
    depth = 1000
    svg = "<svg>" + "<g>" * (depth - 1) + "</g>" * (depth - 1) + "</svg>"
    assert plain(svg).count("<g") == depth - 1


BOMB = ('<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa">'
        + "".join(f'<!ENTITY {chr(98 + i)} "{("&" + chr(97 + i) + ";") * 10}">' for i in range(9))
        + ']><svg><text>&j;</text></svg>')


@pytest.mark.parametrize("svg", [
    "",
    "   \n",
    "<svg>",
    "<svg></g>",
    "<svg><g></svg>",
    "plain text",
    "<svg/><svg/>",
    "<svg/>trailing",
    "<svg>&undefined;</svg>",
    "<svg a='1' a='2'/>",
    "<svg><p:g/></svg>",
    "<svg>&#0;</svg>",
    "<svg>&#xD800;</svg>",
    "<svg>" + "<g>" * 1000 + "</g>" * 1000 + "</svg>",
    BOMB,
    '<!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/hostname">]><svg>&x;</svg>',
    '<!DOCTYPE svg SYSTEM "http://example.invalid/x.dtd"><svg>&x;</svg>',
])
def test_refused_documents(svg):
    with pytest.raises(ValueError) as info:
        plain(svg)
    assert str(info.value).startswith("Could not parse SVG: ")
    assert len(str(info.value)) > len("Could not parse SVG: ")


def test_unencodable_text_is_a_type_error_before_any_work():
    with pytest.raises(UnicodeEncodeError):
        plain("<svg>\udc80</svg>")
