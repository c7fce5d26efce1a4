"""Style and colour plugins, each run alone through optimize_svg with the preset "none"."""

from svg_plugin_cases import MISSING, run, svg, table_tests

SHEET = "<style>rect { fill: red } .a { fill: blue; stroke: black }</style>"

# (plugin, params, body, expected body)
ROWS = [
    ("mergeStyles", MISSING,
     '<g style=" stroke : blue ; fill: red;"/><g style=""/><g style="x"/><g style="a:"/>'
     '<g style="fill:red;fill:blue"/>',
     '<g style="fill:red;stroke:blue"/><g/><g/><g style="a:"/><g style="fill:blue"/>'),
    ("minifyStyles", MISSING, '<g style="b:1; a:2"/>', '<g style="a:2;b:1"/>'),
    # A ";" inside brackets or quotes would cut a declaration: such a style is left as it is.
    ("mergeStyles", MISSING,
     '<g style="stroke:red; fill:url(data:image/png;base64,AA)"/><g style="b:1;font:\'a;b\'"/>',
     '<g style="stroke:red; fill:url(data:image/png;base64,AA)"/>'
     '<g style="b:1;font:&apos;a;b&apos;"/>'),
    ("convertStyleToAttrs", MISSING, '<g style="fill:url(data:a;b)"/>',
     '<g style="fill:url(data:a;b)"/>'),
    ("convertColors", MISSING, '<g style="fill:black;x:url(a;b)" stroke="black"/>',
     '<g style="fill:black;x:url(a;b)" stroke="#000"/>'),
    ("inlineStyles", MISSING,
     '<style>g{content:"a;b"} path{fill:red}</style><g/><path/><path style="x:url(a;b)"/>',
     '<style>g{content:"a;b"} path{fill:red}</style><g/><path style="fill:red"/>'
     '<path style="x:url(a;b)"/>'),
    # Style text is read by the CSS tokenizer: "/*" inside a string opens no comment, "{" inside
    # a string opens no block, and an escaped ";" separates nothing.
    ("inlineStyles", MISSING,
     '<style>g{content:"/*"} path{fill:red} a{content:"*/"} b{content:"{"} rect{fill:blue}</style>'
     '<path/><rect/>',
     '<style>g{content:"/*"} path{fill:red} a{content:"*/"} b{content:"{"} rect{fill:blue}</style>'
     '<path style="fill:red"/><rect style="fill:blue"/>'),
    ("mergeStyles", MISSING, '<g style="b:1;content:\\;x"/><g style="b:1;a:2/*;*/"/>',
     '<g style="b:1;content:\\;x"/><g style="b:1;a:2/*;*/"/>'),
    # inlineStyles: a later rule of equal weight wins, the element's own declarations win.
    ("inlineStyles", MISSING, SHEET + '<rect class="a"/><rect class="a" style="fill: green"/>'
     '<circle/>',
     SHEET + '<rect class="a" style="fill:blue;stroke:black"/>'
     '<rect class="a" style="fill:green;stroke:black"/><circle/>'),
    ("inlineStyles", {"removeStyleElement": True}, SHEET + '<g><style>g{x:y}</style></g>',
     '<g style="x:y"/>'),
    ("inlineStyles", {"removeStyleElement": 1}, "<style>g{x:y}</style><g/>",
     '<style>g{x:y}</style><g style="x:y"/>'),
    # Unsupported selectors never match; names are case-sensitive; lists give each selector.
    ("inlineStyles", MISSING,
     "<style>g rect{a:1} rect:hover{a:2} [fill]{a:3} rect>path{a:4} RECT{a:5}"
     " rect, circle {opacity:.5}</style><rect/><circle/>",
     "<style>g rect{a:1} rect:hover{a:2} [fill]{a:3} rect>path{a:4} RECT{a:5}"
     ' rect, circle {opacity:.5}</style><rect style="opacity:.5"/><circle style="opacity:.5"/>'),
    # Ids, classes and their combinations with a name; the rest after "." is one class.
    ("inlineStyles", MISSING,
     "<style>#i{a:1} .c{b:1} rect.c{c:1} rect#i{d:1} circle{e:1} .c.d{f:1}</style>"
     '<rect id="i" class="x c"/><circle class="c.d"/>',
     "<style>#i{a:1} .c{b:1} rect.c{c:1} rect#i{d:1} circle{e:1} .c.d{f:1}</style>"
     '<rect id="i" class="x c" style="a:1;b:1;c:1;d:1"/><circle class="c.d" style="e:1;f:1"/>'),
    # A sheet in CDATA with comments; an unterminated comment joins the next selector.
    ("inlineStyles", MISSING,
     "<style><![CDATA[/* g{a:1} */ g{b:2} /* x */ path{c:3} /* open rect{d:4}]]></style>"
     "<g/><path/><rect/>",
     "<style><![CDATA[/* g{a:1} */ g{b:2} /* x */ path{c:3} /* open rect{d:4}]]></style>"
     '<g style="b:2"/><path style="c:3"/><rect/>'),
    # Text outside ASCII is read like any other.
    ("inlineStyles", MISSING, "<style>text{font-family:'Ünï'} /* é */</style><text/>",
     "<style>text{font-family:'Ünï'} /* é */</style>"
     '<text style="font-family:&apos;Ünï&apos;"/>'),
    # An at-rule block ends at its first "}"; the next rule's selector text then starts there.
    ("inlineStyles", MISSING,
     "<style>@media print{g{a:1}} path{b:2} @import 'x'; circle{c:3}</style><g/><path/><circle/>",
     "<style>@media print{g{a:1}} path{b:2} @import 'x'; circle{c:3}</style><g/><path/><circle/>"),
    # The more specific selector wins as it does when drawn, whatever the order.
    ("inlineStyles", MISSING, "<style>#x{fill:red} .c{fill:green} rect{fill:blue}</style>"
     '<rect id="x" class="c"/><rect class="c"/>',
     "<style>#x{fill:red} .c{fill:green} rect{fill:blue}</style>"
     '<rect id="x" class="c" style="fill:red"/><rect class="c" style="fill:green"/>'),
    # An important rule wins over the element's own declaration unless that is important too.
    ("inlineStyles", MISSING, "<style>rect{fill:red !important} g{fill:red!important}</style>"
     '<rect style="fill:blue"/><g style="fill:blue !important"/>',
     "<style>rect{fill:red !important} g{fill:red!important}</style>"
     '<rect style="fill:red !important"/><g style="fill:blue !important"/>'),
    # convertStyleToAttrs: presentation attributes only; a shorthand such as font does nothing
    # as an attribute and stays in the style.
    ("convertStyleToAttrs", MISSING,
     '<path style="fill:red;stroke-width:2"/><path style=" "/><path style="x"/>'
     '<path style="font: 12px serif"/>',
     '<path fill="red" stroke-width="2"/><path style=" "/><path style="x"/>'
     '<path style="font:12px serif"/>'),
    # The declaration is what is drawn, so it replaces the attribute of the same name.
    ("convertStyleToAttrs", MISSING, '<path fill="blue" style="fill:red" id="a"/>',
     '<path fill="red" id="a"/>'),
    # Names that cannot be attributes stay in the style; "!important" cannot be in a value.
    ("convertStyleToAttrs", MISSING,
     '<path style="1x:1;a b:2;:3;--v:4;xmlns:urn:x;XMLfoo:5;x:y:6;fill:red !important"/>',
     '<path style=":3;--v:4;1x:1;XMLfoo:5;a b:2;x:y:6;xmlns:urn:x" fill="red"/>'),
    # convertColors: every attribute's value and every declaration.
    ("convertColors", MISSING,
     '<path fill="#FFFFFF" stroke="rgb(255, 0, 0)" stop-color="white" color="red" '
     'style="stroke:#AABBCC;fill:black" data-c="black"/><g fill="none"/>',
     '<path fill="#fff" stroke="#f00" stop-color="#fff" color="red" style="fill:#000;stroke:#abc"'
     ' data-c="#000"/><g fill="none"/>'),
    # Names are not colours: an id, a class or a fragment link keeps its text.
    ("convertColors", MISSING,
     '<linearGradient id="white"/><g class="black"/><use href="#AABBCC"/>'
     '<rect fill="url(#white)"/>',
     '<linearGradient id="white"/><g class="black"/><use href="#AABBCC"/>'
     '<rect fill="url(#white)"/>'),
    ("convertColors", MISSING, '<g style="white"/><text>white</text><style>a{fill:white}</style>',
     '<g style="#fff"/><text>white</text><style>a{fill:white}</style>'),
]


test_style_plugin, test_style_plugins_are_idempotent = table_tests(ROWS)


def test_style_plugins_reach_the_root():
    assert run("convertColors", svg("", ' fill="#FFFFFF"')) == svg("", ' fill="#fff"')
    assert run("convertStyleToAttrs", svg("", ' style="fill:red"')) == svg("", ' fill="red"')
    doc = svg("<style>svg{a:1} *{b:2}</style><g/>", "")
    assert run("inlineStyles", doc) == svg('<style>svg{a:1} *{b:2}</style><g style="b:2"/>',
                                           ' style="a:1;b:2"')
