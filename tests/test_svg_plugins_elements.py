"""Element-removal plugins, each run alone through optimize_svg with the preset "none"."""

from svg_plugin_cases import MISSING, run, svg, table_tests

XLINK = 'xmlns:xlink="http://www.w3.org/1999/xlink"'

# (plugin, params, body, expected body)
ROWS = [
    ("removeTitle", MISSING, "<title>t</title><g><g><title/><path/></g></g>",
     "<g><g><path/></g></g>"),
    ("removeDesc", MISSING, "<desc>d</desc><g><desc/>x</g>", "<g>x</g>"),
    ("removeMetadata", MISSING, "<metadata><rdf/></metadata><g><metadata/></g>", "<g/>"),
    ("removeScripts", MISSING, '<script>alert(1)</script><g><script href="x.js"/></g>', "<g/>"),
    ("removeScriptElement", MISSING, "<script/><a><script/></a>", "<a/>"),
    # Processing instructions go and CDATA becomes text: an HTML parser would read either as
    # markup ending at the first ">".
    ("removeScripts", MISSING,
     '<SCRIPT/><?x ><img?><text><?y z?>t</text><style><![CDATA[a>b]]></style>',
     "<text>t</text><style>a>b</style>"),
    ("removeStyleElement", MISSING, "<style>a{}</style><defs><style/></defs>", "<defs/>"),
    ("removeStyleElement", MISSING, "<STYLE>a{}</STYLE><Style/><g/>", "<g/>"),
    ("removeRasterImages", MISSING, '<image href="a.svg"/><g><image href="a.png"/></g>', "<g/>"),
    ("removeRasterImages", MISSING, '<IMAGE href="a.png"/><g/>', "<g/>"),
    # removeHiddenElems: by attribute or own style, exact values only, with the subtree.
    ("removeHiddenElems", MISSING,
     '<g style="display:none"><path/></g><path visibility="hidden"/><path display="None"/>'
     '<path display=" none"/><path opacity="0"/><g display="none"><path display="inline"/></g>'
     '<path style="visibility: hidden"/>',
     '<path display="None"/><path display=" none"/><path opacity="0"/>'),
    # What the document references stays, wherever it is hidden.
    ("removeHiddenElems", MISSING,
     '<g display="none"><linearGradient id="lg"/><path/></g><linearGradient id="g2" '
     'visibility="hidden"/><path id="p" display="none"/>'
     '<rect fill="url(#lg)" stroke="url(&quot;#g2&quot;)"/><use href="#p"/>',
     '<g display="none"><linearGradient id="lg"/><path/></g><linearGradient id="g2" '
     'visibility="hidden"/><path id="p" display="none"/>'
     '<rect fill="url(#lg)" stroke="url(&quot;#g2&quot;)"/><use href="#p"/>'),
    # A child that makes itself visible again is drawn: its hidden group stays.
    ("removeHiddenElems", MISSING,
     '<g visibility="hidden"><path visibility="visible"/></g>'
     '<g visibility="hidden"><path style="visibility:visible"/></g>'
     '<g visibility="hidden"><path/></g>',
     '<g visibility="hidden"><path visibility="visible"/></g>'
     '<g visibility="hidden"><path style="visibility:visible"/></g>'),
    # A style sheet that mentions the property may override the attribute.
    ("removeHiddenElems", MISSING,
     '<style>.x{display:inline}</style><path class="x" display="none"/>'
     '<path style="display:none"/><path visibility="hidden"/>',
     '<style>.x{display:inline}</style><path class="x" display="none"/>'),
    # removeEmptyText: one pass; a text left empty by it stays.
    ("removeEmptyText", MISSING,
     "<text><tspan> </tspan></text><text> </text><text><![CDATA[a]]></text><tspan>x</tspan>",
     "<text/><text><![CDATA[a]]></text><tspan>x</tspan>"),
    # removeElementsByAttr: strings exactly, other values as their JSON text.
    ("removeElementsByAttr", {"fill": "red"},
     '<path fill="red"/><path fill="RED"/><g fill="red"><path/></g><path/>',
     '<path fill="RED"/><path/>'),
    ("removeElementsByAttr", {"opacity": 1, "id": "a"},
     '<path opacity="1" id="a"/><path opacity="1.0" id="a"/><path opacity="1"/>',
     '<path opacity="1.0" id="a"/><path opacity="1"/>'),
    ("removeElementsByAttr", {"data-x": True}, '<g data-x="true"/><g data-x="1"/>',
     '<g data-x="1"/>'),
    # Without criteria nothing is removed.
    ("removeElementsByAttr", {}, "<g><path/></g>text", "<g><path/></g>text"),
    ("removeElementsByAttr", None, "<g/>", "<g/>"),
    ("removeElementsByAttr", MISSING, "<g/>", "<g/>"),
    # removeUnsafeLinks with the defaults.
    ("removeUnsafeLinks", MISSING,
     '<a href="javascript:alert(1)"><path/></a><a href="https://example.org/"/>'
     '<a href="java&#9;script:x"/><a href="&#10; JavaScript:x"/>'
     '<image src="data:image/png;base64,AA"/><image href="data:text/html,x"/>'
     '<path style="fill:url(javascript:x)"/><style>a{b:expression(1)}</style><style>a{}</style>',
     '<a><path/></a><a href="https://example.org/"/><a/><a/>'
     '<image src="data:image/png;base64,AA"/><image/><path/><style>a{}</style>'),
    # Animations that would set a link attribute to an unsafe URL go with the link.
    ("removeUnsafeLinks", MISSING,
     '<a href="#x"><set attributeName="href" to="javascript:alert(1)"/>'
     '<animate attributeName="xlink:href" values="#a;javascript:x"/>'
     '<animate attributeName=" href " from="vbscript:x"/>'
     '<set attributeName="src" by="java&#10;script:x"/>'
     '<set attributeName="fill" to="javascript:x"/><set attributeName="href" to="#b"/></a>',
     '<a href="#x"><set attributeName="fill"/><set attributeName="href" to="#b"/></a>'),
    ("removeUnsafeLinks", {"removeExternal": True, "allowDataImages": False},
     '<a href="https://x/"/><a href="//x"/><a href="#frag"/><image href="data:image/png,x"/>'
     '<path style="fill:url(//x)"/><path style="fill:url( \'https://x\' )"/>'
     '<path style="fill:URL(&quot;http://x&quot;)"/><path style="fill:url(#a)"/>',
     '<a/><a/><a href="#frag"/><image/><path/><path/><path/><path style="fill:url(#a)"/>'),
    # Every attribute is read for URLs, whatever its name; imported sheets are links too.
    ("removeUnsafeLinks", {"removeExternal": True},
     '<foreignObject><form action="javascript:x"><button formaction="javascript:y"/></form>'
     '<object data="javascript:z"/><g data="javascript:w"/>'
     '<set attributeName="formaction" to="javascript:v"/></foreignObject>'
     "<style>@import 'https://x/a.css';</style><style>@IMPORT \"//x/b.css\";</style>"
     '<style>@import "local.css";</style>',
     # Empty HTML elements keep an end tag, which an HTML parser needs; an empty g goes. A form
     # becomes a div: inside a form of the page around it, its end tag would end that one.
     '<foreignObject><div><button></button></div><object></object></foreignObject>'
     '<style>@import "local.css";</style>'),
    # Names in any letter case; base elements and animations of event handlers always go.
    ("removeUnsafeLinks", MISSING,
     '<a><SET attributeName="href" TO="javascript:x"/><ANIMATE ATTRIBUTENAME="href" '
     'values="#a;vbscript:x"/><animateTransform attributeName="ONCLICK"/></a>'
     '<foreignObject><base href="b/"/><object DATA="data:image/svg+xml,x"/></foreignObject>'
     '<STYLE>a{b:url(javascript:x)}</STYLE><image href="data:image/svg+xml,x"/>',
     '<a/><foreignObject><object></object></foreignObject><image href="data:image/svg+xml,x"/>'),
    ("removeUnsafeLinks", MISSING, "<style>@import 'https://x/a.css';</style>",
     "<style>@import 'https://x/a.css';</style>"),
    ("removeUnsafeLinks", {"removeExternal": "yes", "allowDataImages": 0},
     '<a href="https://x/"/><image href="data:image/png,x"/>',
     '<a href="https://x/"/><image href="data:image/png,x"/>'),
    # removeUselessDefs: direct children of defs need an id; empty defs go in the same visit.
    ("removeUselessDefs", MISSING,
     '<defs><linearGradient id="a"><stop/></linearGradient><g><path/></g></defs>'
     '<defs><g/><!--c--></defs><g><defs><defs id="x"><g/></defs></defs></g>',
     '<defs><linearGradient id="a"><stop/></linearGradient></defs><g/>'),
    # A style sheet or script in defs applies unreferenced; a referenced id inside stays.
    ("removeUselessDefs", MISSING,
     '<defs><style>path{fill:red}</style><script>x()</script>'
     '<g><linearGradient id="lg"/></g><g><linearGradient id="unused"/></g></defs>'
     '<path fill="url(#lg)"/>',
     '<defs><style>path{fill:red}</style><script>x()</script>'
     '<g><linearGradient id="lg"/></g></defs><path fill="url(#lg)"/>'),
    # removeEmptyContainers: until nothing changes; comments and CDATA are no content.
    ("removeEmptyContainers", MISSING,
     '<g><g><!--c--></g></g><mask><![CDATA[x]]></mask><g><path/></g><pattern> </pattern>'
     '<g>t</g><defs><g/></defs>',
     "<g><path/></g><g>t</g>"),
    # Empty containers that something references stay: they hide or lend content.
    ("removeEmptyContainers", MISSING,
     '<clipPath id="c"/><mask id="m"/><pattern id="p2" href="#p1"/><g id="unused"/>'
     '<path clip-path="url(#c)" mask="url(#m)" fill="url(#p2)"/>',
     '<clipPath id="c"/><mask id="m"/><pattern id="p2" href="#p1"/>'
     '<path clip-path="url(#c)" mask="url(#m)" fill="url(#p2)"/>'),
    # Only references from what stays count: what only removed containers referred to goes in
    # the same run, down a chain too; a container that refers to itself stays.
    ("removeEmptyContainers", MISSING,
     '<clipPath id="m"/><clipPath href="#m"/><mask id="a"/><g mask="url(#a)"/>'
     '<pattern id="p3"/><pattern id="p2" href="#p3"/><pattern id="p1" href="#p2"/>'
     '<clipPath id="z" href="#z"/><g><g clip-path="url(#k)"/></g><clipPath id="k"><path/>'
     "</clipPath>",
     '<clipPath id="z" href="#z"/><clipPath id="k"><path/></clipPath>'),
    # collapseGroups: attribute-less groups unwrap bottom-up, declarations do not count.
    ("collapseGroups", MISSING,
     '<g><g><path/>t</g><!--c--></g><g id="a"><g/></g><g transform="scale(2)"/>'
     '<g xmlns:x="urn:x"><x:y/></g>',
     '<path/>t<!-- c --><g id="a"/><g transform="scale(2)"/><x:y xmlns:x="urn:x"/>'),
    # A switch draws its first suitable child only: its groups stay whole.
    ("collapseGroups", MISSING, "<switch><g><path/><rect/></g><text/></switch>",
     "<switch><g><path/><rect/></g><text/></switch>"),
    ("sortDefsChildren", MISSING,
     '<defs><linearGradient id="b"/><linearGradient id="a"/><clipPath/></defs>',
     '<defs><clipPath/><linearGradient id="a"/><linearGradient id="b"/></defs>'),
    # Comments split the children into runs sorted each on their own.
    ("sortDefsChildren", MISSING,
     "<defs><p/><b/><!--x--><z/><a/><a id='2'/><a id='1'/></defs><g><b/><a/></g>",
     '<defs><b/><p/><!-- x --><a/><a id="1"/><a id="2"/><z/></defs><g><b/><a/></g>'),
]


# A text that removeEmptyText leaves empty goes on the next run only.
test_element_plugin, test_element_plugins_are_idempotent = table_tests(
    ROWS, once_only={"removeEmptyText"})


def test_root_is_never_removed_or_collapsed():
    assert run("removeTitle", "<title><title/></title>") == "<title/>"
    assert run("removeEmptyContainers", "<g><g/></g>") == "<g/>"
    assert run("collapseGroups", "<g><g><path/></g></g>") == "<g><path/></g>"
    assert run("removeUselessDefs", "<defs><g/></defs>") == "<defs><g/></defs>"
    assert run("removeElementsByAttr", '<g id="a"/>', {"id": "a"}) == '<g id="a"/>'


def test_unsafe_links_reach_the_root():
    doc = svg("<a/>", f' {XLINK} xlink:href="javascript:x" style="x:expression(1)"')
    assert run("removeUnsafeLinks", doc) == svg("<a/>", f" {XLINK}")


def test_empty_container_chain_goes_in_one_run():
    # Each pattern is referred to only by the one before it, which goes first: a run that
    # gathered references once and visited until nothing changed would stop after one, and one
    # that gathered them again on every visit would take a visit per link.
    count = 20000
    chain = "".join(f'<pattern id="p{i}" href="#p{i + 1}"/>' for i in range(count))
    assert run("removeEmptyContainers", svg(chain + f'<pattern id="p{count}"/>')) == svg("")
