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
    # Declarations on the element that made them, default first; the prefix of XLink attributes
    # dropped, those of other namespaces (the SVG one too: svg:width is no width) kept.
    (f'<svg xmlns:xlink="{XLINK}" xmlns="{SVG}"><a xlink:href="#x" href="#y"><svg:rect '
     f'xmlns:svg="{SVG}" svg:width="1"/></a></svg>',
     f'<svg xmlns="{SVG}" xmlns:xlink="{XLINK}"><a href="#y"><svg:rect xmlns:svg="{SVG}" '
     'svg:width="1"/></a></svg>'),
    # A redeclaration with the same URI is already in scope; another URI is written; an
    # undeclaration of the default namespace is not.
    (f'<svg xmlns="{SVG}" xmlns:p="urn:a"><g xmlns="{SVG}" xmlns:p="urn:b" p:k="v"><g xmlns=""/>'
     '<foreignObject><div xmlns="http://www.w3.org/1999/xhtml"><p>x</p></div></foreignObject>'
     '</g></svg>',
     f'<svg xmlns="{SVG}" xmlns:p="urn:a"><g xmlns:p="urn:b" p:k="v"><g/><foreignObject><div '
     'xmlns="http://www.w3.org/1999/xhtml"><p>x</p></div></foreignObject></g></svg>'),
    # Entities of an internal subset, character references and escaping.
    ('<!DOCTYPE svg [<!ENTITY fill "red"><!ENTITY t "a &amp; b">]>'
     '<svg><rect fill="&fill;" title="&quot;q&apos;&#10;&#13;"/><text>&t; &#60; &#x3e; &gt;</text></svg>',
     f'<svg xmlns="{SVG}"><rect fill="red" title="&quot;q&apos;&#xA;&#xD;"/>'
     '<text>a &amp; b &lt; > ></text></svg>'),
    # Comments get blanks unless their text has them; CDATA and processing instructions stay.
    ('<svg><!--c--><!-- d --><style><![CDATA[a>b{}]]></style><?pi some data?><?bare?></svg>',
     f'<svg xmlns="{SVG}"><!-- c --><!-- d --><style><![CDATA[a>b{{}}]]></style>'
     '<?pi some data?><?bare?></svg>'),
    # White-space-only runs go, but not inside text content nor under xml:space="preserve";
    # other text stays.
    ('<svg>\n  <text xml:space="preserve"> <tspan>a</tspan> <tspan> b  c </tspan>\n</text>\n</svg>',
     f'<svg xmlns="{SVG}"><text xml:space="preserve"> <tspan>a</tspan> <tspan> b  c </tspan>\n'
     '</text></svg>'),
    ('<svg xml:space="preserve">\n  <g>\n <rect/> </g>\n</svg>',
     f'<svg xmlns="{SVG}" xml:space="preserve">\n  <g>\n <rect/> </g>\n</svg>'),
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
        '  <text>hi<tspan>x</tspan> there<tspan>y</tspan></text>\n'
        '  <g />\n'
        '</svg>')
    assert plain(svg, pretty=True, indent=0) == (
        f'<svg xmlns="{SVG}">\n<g>\n<rect />\n<!-- c -->\n<?p d?>\n</g>\n'
        '<text>hi<tspan>x</tspan> there<tspan>y</tspan></text>\n<g />\n</svg>')
    compact = plain(svg)
    assert compact == (f'<svg xmlns="{SVG}"><g><rect/><!-- c --><?p d?></g><text>hi<tspan>x</tspan>'
                       ' there<tspan>y</tspan></text><g/></svg>')
    assert " />" not in compact


def request(name, params=None):
    return {"plugins": [{"name": name, "params": params}]}


def deep(depth):
    return "<svg>" + "<g>" * (depth - 1) + "</g>" * (depth - 1) + "</svg>"


# Documents the reader and writer once changed in what they draw, or refused to write or read:
# (svg, options beside preset "none", expected text, or an exception type and its message).
FAULTS = [
    # White space between runs of text content draws: kept inside text and its content elements
    # at any depth, and anywhere under xml:space="preserve" until xml:space="default".
    ("<svg><text><tspan>0</tspan> <tspan>75678</tspan></text></svg>", {},
     f'<svg xmlns="{SVG}"><text><tspan>0</tspan> <tspan>75678</tspan></text></svg>'),
    ('<svg><text x="1"><a><tspan>a</tspan> </a><textPath> <tspan>b</tspan></textPath>\t</text>'
     '</svg>', {},
     f'<svg xmlns="{SVG}"><text x="1"><a><tspan>a</tspan> </a><textPath> <tspan>b</tspan>'
     '</textPath>\t</text></svg>'),
    ('<svg> <g xml:space="preserve"> <rect/> <g xml:space="default"> <rect/> </g> </g> </svg>',
     {}, f'<svg xmlns="{SVG}"><g xml:space="preserve"> <rect/> <g xml:space="default"><rect/></g>'
     ' </g></svg>'),
    # White space between HTML elements inside foreignObject shows; right inside foreignObject,
    # or inside another language there, it is layout, and pretty output adds none in HTML.
    ('<svg><foreignObject>\n <p xmlns="http://www.w3.org/1999/xhtml">Hello <b>big</b> '
     '<i>world</i></p>\n<x:d xmlns:x="x"> <x:e/> </x:d></foreignObject></svg>',
     {"pretty": True},
     f'<svg xmlns="{SVG}">\n  <foreignObject>\n    <p xmlns="http://www.w3.org/1999/xhtml">'
     'Hello <b>big</b> <i>world</i></p>\n    <x:d xmlns:x="x">\n      <x:e />\n    </x:d>\n'
     '  </foreignObject>\n</svg>'),
    # Pretty output writes text content on one line as written, and adds nothing under
    # xml:space="preserve".
    ('<svg><g><text>a <tspan>b</tspan><tspan>c</tspan></text></g><g xml:space="preserve"><g/>'
     '</g></svg>', {"pretty": True},
     f'<svg xmlns="{SVG}">\n  <g>\n    <text>a <tspan>b</tspan><tspan>c</tspan></text>\n  </g>\n'
     '  <g xml:space="preserve"><g /></g>\n</svg>'),
    # Attributes of the xml namespace keep their prefix; lookups by local name still find them.
    ('<svg xml:space="preserve" xml:lang="en" xml:base="a/"/>', {},
     f'<svg xmlns="{SVG}" xml:space="preserve" xml:lang="en" xml:base="a/"/>'),
    ('<svg xml:space="preserve" xml:lang="en"/>', request("removeAttrs", {"attrs": "lang"}),
     f'<svg xmlns="{SVG}" xml:space="preserve"/>'),
    # Attributes of other namespaces keep their prefix too, never taking the place of SVG's own
    # (the prefix xlink bound to some other URI gives no SVG href).
    ('<svg xmlns:f="urn:f" xmlns:xlink="urn:x"><rect x="1" f:x="9"/><use xlink:href="#a"/></svg>',
     {}, f'<svg xmlns="{SVG}" xmlns:f="urn:f" xmlns:xlink="urn:x"><rect x="1" f:x="9"/>'
     '<use xlink:href="#a"/></svg>'),
    # A prefixed key is written with its prefix declared: xlink and xml are known, a prefix the
    # root or the request declares is used, any other is refused.
    ("<svg/>", request("addAttributesToSVGElement", {"xlink:title": "t", "xml:lang": "en"}),
     f'<svg xmlns="{SVG}" xmlns:xlink="{XLINK}" xlink:title="t" xml:lang="en"/>'),
    ('<svg xmlns:p="urn:p"/>', request("addAttributesToSVGElement", {"p:a": "1", "xmlns:q": "urn:q",
                                                                   "q:b": "2"}),
     f'<svg xmlns="{SVG}" xmlns:p="urn:p" xmlns:q="urn:q" p:a="1" q:b="2"/>'),
    ("<svg/>", request("addAttributesToSVGElement", {"dc:title": "t"}),
     (ValueError, 'addAttributesToSVGElement: attribute "dc:title" uses the undeclared prefix '
      '"dc"; declare it with an "xmlns:dc" entry')),
    # A key that is not an attribute name fails the writing, as an invalid element name does.
    ("<svg/>", request("addAttributesToSVGElement", {"a b": "1"}),
     (ValueError, 'Could not serialize SVG: invalid attribute name "a b"')),
    ("<svg/>", request("addAttributesToSVGElement", {"": "1"}),
     (ValueError, 'Could not serialize SVG: invalid attribute name ""')),
    ("<svg/>", request("addAttributesToSVGElement", {"1x": "1"}),
     (ValueError, 'Could not serialize SVG: invalid attribute name "1x"')),
    # The deepest legal nesting is written pretty at the default indent.
    (deep(1000), {"pretty": True}, "\n".join(
        [f'<svg xmlns="{SVG}">'] + ["  " * i + "<g>" for i in range(1, 999)] + ["  " * 999 + "<g />"]
        + ["  " * i + "</g>" for i in range(998, 0, -1)] + ["</svg>"])),
    # removeDoctype takes a quote outside the internal subset as plain text.
    ("<!-- <!doctype isn't > --><svg><text>it's</text></svg>", request("removeDoctype"),
     f'<svg xmlns="{SVG}"><text>it\'s</text></svg>'),
]


@pytest.mark.parametrize("svg,options,expected", FAULTS)
def test_read_and_written_as_drawn(svg, options, expected):
    if isinstance(expected, tuple):
        with pytest.raises(expected[0]) as info:
            plain(svg, **options)
        assert str(info.value) == expected[1]
    else:
        assert plain(svg, **options) == expected
        # Reading the result again and writing it alike gives it back.
        if "plugins" not in options:
            assert plain(expected, **options) == expected


@pytest.mark.parametrize("options,column", [
    ('{"preset": "none", "plugins": [{"name": "addAttributesToSVGElement", '
     '"params": {"a": "1", "a": "2"}}]}', 93),
    ('{"preset": "none", "plugins": [["removeAttrs", {"attrs": [{"x": 1, "y": {}, "x": 2}]}]]}',
     79),
])
def test_keys_given_twice_in_parameters(options, column):
    with pytest.raises(ValueError) as info:
        _tarnel.optimize_svg("<svg/>", options)
    key = "a" if "addAttributes" in options else "x"
    assert str(info.value) == \
        f"Invalid optimizer options JSON: duplicate field `{key}` at line 1 column {column}"


def test_pretty_indentation_refused_only_past_an_absolute_size():
    with pytest.raises(ValueError) as info:
        plain(deep(1000), pretty=True, indent=1000)
    assert str(info.value) == ("Could not serialize SVG: the indentation would be more than 64 MiB "
                               "and more than 32 times the size of the content")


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
