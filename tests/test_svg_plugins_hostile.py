"""Every attribute, element and style plugin alone on documents built to be expensive: deep
nesting, many ids and references, a large style sheet, many attributes on one element. They
must finish with a document (no timing is asserted here; see the benchmarks)."""

import pytest

from svg_plugin_cases import run, svg

PLUGINS = [
    ("cleanupAttrs", None), ("removeEmptyAttrs", None), ("cleanupEnableBackground", None),
    ("removeUnknownsAndDefaults", None), ("removeNonInheritableGroupAttrs", None),
    ("removeUselessStrokeAndFill", None), ("removeEventAttributes", None),
    ("removeAttrs", {"attrs": ["a1*", "/9/"]}), ("removeXlink", None), ("sortAttrs", None),
    ("removeEditorsNSData", None), ("removeTitle", None), ("removeDesc", None),
    ("removeMetadata", None), ("removeScripts", None), ("removeStyleElement", None),
    ("removeRasterImages", None), ("removeHiddenElems", None), ("removeEmptyText", None),
    ("removeElementsByAttr", {"fill": "red"}),
    ("removeUnsafeLinks", {"removeExternal": True}), ("removeUselessDefs", None),
    ("removeEmptyContainers", None), ("collapseGroups", None), ("sortDefsChildren", None),
    ("mergeStyles", None), ("inlineStyles", {"removeStyleElement": True}),
    ("convertStyleToAttrs", None), ("convertColors", None),
]


def nested_groups():
    # The reader refuses nesting deeper than 1,000, so ten chains of 990 make 9,900 groups.
    chain = '<g display="none" visibility="hidden">' * 990 + "<path/>" + "</g>" * 990
    return svg(chain * 10)


def ids_and_references():
    n = 100_000
    defs = "".join(f'<linearGradient id="g{i}"/>' for i in range(n))
    uses = "".join(f'<rect fill="url(#g{i})"/><use href="#g{i}"/>' for i in range(n))
    return svg(f'<defs>{defs}<g display="none"><path id="h"/></g></defs>{uses}')


def large_style_sheet():
    rules = []
    size = 0
    i = 0
    while size < 10_000_000:
        rule = f".c{i}, rect#r{i}, g{{fill:#FFFFFF;stroke:rgb({i % 256},0,0)}} /* {i} */ "
        rules.append(rule)
        size += len(rule)
        i += 1
    body = "".join(f'<rect class="c{k} x" id="r{k}"/>' for k in range(0, i, i // 50))
    return svg(f"<style>{''.join(rules)}</style><g>{body}</g>")


def many_attributes():
    n = 100_000
    attrs = "".join(f' a{i}=" {i}  x "' for i in range(n))
    style = ";".join(f"p{i}:{i}" for i in range(n))
    classes = " ".join(f"c{i}" for i in range(n))
    return svg(f'<path{attrs} style="{style}" class="{classes}" stroke="none"/>'
               f"<style>.c5{{fill:red}}</style>")


DOCUMENTS = {
    "nested": nested_groups,
    "ids": ids_and_references,
    "sheet": large_style_sheet,
    "attributes": many_attributes,
}


@pytest.fixture(scope="module", params=sorted(DOCUMENTS))
def document(request):
    return DOCUMENTS[request.param]()


@pytest.mark.parametrize("name,params", PLUGINS, ids=[p[0] for p in PLUGINS])
def test_plugin_finishes_on_hostile_document(document, name, params):
    out = run(name, document, params)
    assert out.startswith("<svg")


def test_nesting_beyond_the_reader_limit_is_refused():
    deep = svg("<g>" * 10_000 + "</g>" * 10_000)
    with pytest.raises(ValueError, match="^Could not parse SVG: "):
        run("collapseGroups", deep)


INLINE_LIMIT = r"^Could not inline styles: the inlined declarations would take more than \d+ bytes$"


def test_inlining_beyond_the_size_limit_is_refused():
    # Every element would get the whole 10 kB rule: far more than the document's size allows.
    decls = ";".join(f"p{i}:v" for i in range(1000))
    doc = svg(f"<style>*{{{decls}}}</style>" + "<g/>" * 10_000)
    with pytest.raises(ValueError, match=INLINE_LIMIT):
        run("inlineStyles", doc)


def test_inlining_refuses_merges_out_of_proportion():
    # Class c{i} is in blocks 0 to i, each with its own 1,000 properties: merging them for 100
    # classes would hold millions of declarations for a document under a megabyte.
    blocks = []
    for j in range(100):
        selectors = ",".join(f".c{i}" for i in range(j, 100))
        decls = ";".join(f"p{j}_{k}:v" for k in range(1000))
        blocks.append(f"{selectors}{{{decls}}}")
    groups = "".join(f'<g class="c{i}"/>' for i in range(100))
    doc = svg(f"<style>{' '.join(blocks)}</style>{groups}")
    with pytest.raises(ValueError, match=INLINE_LIMIT):
        run("inlineStyles", doc)
