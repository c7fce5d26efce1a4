"""sanitize_svg against a table of known script vectors (tests/data/sanitize/vectors.json).

Each row is a document, the options to sanitize it with and the rule that stops it. The check
does not trust the rules: it reads the output as a browser would (XML structure, then the raw
text as an HTML parser folding names to lower case would) and fails on anything that would run
or fetch. The same table drives the browser test (test_sanitize_browser.py). The table's harmless
documents must keep the content they list.
"""

import base64
import json
import os
import pathlib
import re
import xml.etree.ElementTree as ET

import pytest

import tarnel as t

HERE = pathlib.Path(__file__).resolve().parent
TABLE = json.loads((HERE / "data/sanitize/vectors.json").read_text())
VECTORS = TABLE["vectors"]
HARMLESS = TABLE["harmless"]
LINK_ATTRIBUTES = {"href", "src", "action", "formaction", "data", "content"}
SCRIPT_URLS = ("javascript:", "vbscript:", "data:text/html", "expression(")
EXTERNAL_URL = re.compile(r"url\(\s*['\"]?\s*(https?:|//)|@import\s*['\"]?\s*(https?:|//)")
# A network URL where a list item, a CSS string or url() argument, or a refresh target begins.
LISTED_EXTERNAL_URL = re.compile(r"(^|[\s,;=('\"])(https?:|ftp:|wss?:|//)")
DECLARATION = re.compile(r'\sxmlns(:[\w.-]+)?="[^"]*"')
# A data URL in CSS that is neither an image nor a font: a style sheet or a document.
CSS_DATA_URL = re.compile(r"(url\(\s*['\"]?|@import\s*['\"]|src\(\s*['\"])\s*data:"
                          r"(?!image/|font/|application/(x-)?font-|application/vnd\.ms-fontobject)")
# Start tags that take an HTML parser out of SVG; font only with one of these attributes.
BREAKOUT = set("b big blockquote body br center code dd div dl dt em embed h1 h2 h3 h4 h5 h6 head "
               "hr i img li listing menu meta nobr ol p pre ruby s small span strong strike sub "
               "sup table tt u ul var".split())
FONT_BREAKOUT = {"color", "face", "size"}


def css_decoded(text):
    """Text with CSS escapes decoded: a backslash and hex digits (and one blank), or any other
    character."""
    text = re.sub(r"\\([0-9a-fA-F]{1,6})[ \t\n\r\f]?",
                  lambda m: chr(min(int(m.group(1), 16), 0x10FFFF) or 0xFFFD), text)
    return re.sub(r"\\(.)", r"\1", text)


def local(name):
    return name.rsplit("}", 1)[-1].rsplit(":", 1)[-1].lower()


def browser_url(value):
    """A URL as browsers read it: tabs and line breaks dropped, leading blanks and controls
    skipped, letters folded."""
    value = re.sub(r"[\t\n\r]", "", value).lstrip("".join(map(chr, range(33)))).lower()
    return value.replace("\\", "/")


RASTER_SIGNATURES = (b"\x89PNG\r\n\x1a\n", b"\xff\xd8\xff", b"GIF87a", b"GIF89a")


def is_untyped_raster(value):
    """A base64 data URL without a media type whose bytes begin like a PNG, JPEG, GIF or WebP."""
    match = re.fullmatch(r"\s*data:\s*;\s*base64\s*,([A-Za-z0-9+/=\s]*)", value, re.I)
    if not match:
        return False
    data = re.sub(r"\s", "", match.group(1))
    head = base64.b64decode(data[:16] + "=" * (-len(data[:16]) % 4))
    return head.startswith(RASTER_SIGNATURES) or (head[:4] == b"RIFF" and head[8:12] == b"WEBP")


def elements_outside_foreign_object(element):
    """The elements below this one that an HTML parser reads as SVG, not as HTML content."""
    for child in element:
        yield child
        if local(child.tag) != "foreignobject":
            yield from elements_outside_foreign_object(child)


def html_elements(element, html=False):
    """The elements below this one that an HTML parser reads as HTML (inside foreignObject, up
    to a nested svg or math element)."""
    for child in element:
        tag = local(child.tag)
        child_html = html and tag not in ("svg", "math")
        if child_html:
            yield child
        yield from html_elements(child, child_html or tag == "foreignobject")


# How an HTML parser reads an inline document: names as written (prefix included), in lower case.
TAG = re.compile(r"<(/?)([^\s/>]+)([^>]*?)(/?)>")
ATTRIBUTE_NAME = re.compile(r"\s([^\s=]+)=")
HTML_VOID = set("area base br col embed hr img input keygen link meta param source track "
                "wbr".split())
TEXT_POINTS = {"svg": {"desc", "title"},
               "math": {"mi", "mo", "mn", "ms", "mtext", "annotation-xml"}}
PAGE_ELEMENTS = {"html", "body", "head", "frameset", "frame"}
OUTSIDE_BOX = {"transform", "transform-origin", "overflow", "filter"}


def assert_inline_reading(out, options):
    """Reads the output's tags as the HTML parser of a page that inlines it would (it is our own
    compact output: quoted, escaped attribute values, no comments or CDATA) and fails on what
    would not stay inside the svg element as the XML reading has it: prefixed SVG names, start
    tags that end SVG, elements inside desc, title or MathML text, HTML elements written
    self-closed, and elements that belong to the page. With remove_styles the root must not move
    or draw beyond its box."""
    stack = []  # (name, reading of the element, reading of its children)
    for end, name, attrs, closed in TAG.findall(out.lower()):
        if end:
            stack.pop()
            continue
        among = stack[-1][2] if stack else "html"
        reading = among
        if among == "html":
            reading = name if name in ("svg", "math") else "html"
        assert among != "text", f"<{name}> inside an HTML text point: {out}"
        if reading != "html":
            assert name not in BREAKOUT and name != "html", f"<{name}> ends the svg: {out}"
            assert not (name == "font" and FONT_BREAKOUT & set(ATTRIBUTE_NAME.findall(attrs)))
        else:
            assert name not in PAGE_ELEMENTS, f"<{name}> changes the page: {out}"
            assert not closed or name in HTML_VOID, f"<{name}/> swallows the page: {out}"
        children = reading
        if reading == "svg" and name == "foreignobject":
            children = "html"
        elif name in TEXT_POINTS.get(reading, ()):
            children = "text"
        if not stack:
            assert reading == "svg", f"the root reads as <{name}>: {out}"
            if options.get("remove_styles"):
                assert not OUTSIDE_BOX & set(ATTRIBUTE_NAME.findall(attrs)), out
        elif options.get("remove_styles") and len(stack) == 1 and (
                name == "set" or name.startswith("animate")):
            target = re.search(r'attributename="\s*([^"]*?)\s*"', attrs)
            assert not (target and target.group(1) in OUTSIDE_BOX), out
        if not closed:
            stack.append((name, reading, children))


def assert_nothing_runs(out, options):
    flat = re.sub(r"data:\s+", "data:", re.sub(r"[\t\n\r]", "", out).lower())
    # What an HTML parser reads as markup of its own: processing instructions and CDATA end at
    # the first ">" outside SVG; comments are raw text inside HTML style and similar elements.
    assert "<?" not in flat and "<![cdata[" not in flat and "<!--" not in flat
    if options.get("remove_styles"):
        assert "<style" not in flat and not re.search(r"\sstyle\s*=", flat)
    if options.get("remove_raster_images"):
        assert "<image" not in flat
    assert "<script" not in flat and not re.search(r"<\w+:script", flat)
    assert not any(s in flat for s in SCRIPT_URLS), flat
    assert not any(re.search(r"\son\w*\s*=", tag) for tag in re.findall(r"<[^>]*>", flat))
    assert "srcdoc" not in flat
    assert "<plaintext" not in flat
    assert not CSS_DATA_URL.search(css_decoded(flat)), flat
    root = ET.fromstring(out)
    for element in elements_outside_foreign_object(root):
        tag = local(element.tag)
        assert tag not in BREAKOUT, tag
        assert not (tag == "font" and FONT_BREAKOUT & {local(k) for k in element.attrib}), tag
    for element in html_elements(root):
        # Its attributes would go to the page's own body or html element.
        assert local(element.tag) not in ("body", "html"), out
    for element in root.iter():
        tag = local(element.tag)
        assert tag not in ("script", "base")
        if tag == "meta":
            assert not any(local(k) == "http-equiv" and v.strip().lower() == "refresh"
                           for k, v in element.attrib.items())
        assert not any(s in browser_url(element.text or "") for s in SCRIPT_URLS)
        if tag == "set" or tag.startswith("animate"):
            assert not local(element.get("attributeName", "").strip()).startswith("on")
        for key, value in element.attrib.items():
            name, url = local(key), browser_url(value)
            assert not any(s in url for s in SCRIPT_URLS), (key, value)
            if "data:image/svg+xml" in url:
                assert tag in ("image", "feimage", "img"), (tag, key)
            if url.startswith("data:") and not url.startswith("data:image/"):
                # Only a picture that needs no media type, shown as a picture.
                assert tag in ("image", "feimage", "img") and is_untyped_raster(value), value
            if options.get("remove_external_refs"):
                assert not (name in LINK_ATTRIBUTES and url.startswith(("http:", "https:", "//")))
                assert not EXTERNAL_URL.search(url)
            if not options.get("allow_data_images", True):
                assert not url.startswith("data:")
    assert_inline_reading(out, options)
    if options.get("remove_external_refs"):
        assert not EXTERNAL_URL.search(flat)
        undeclared = DECLARATION.sub("", flat)
        for text in (undeclared.replace("\\", "/"), css_decoded(undeclared)):
            assert not LISTED_EXTERNAL_URL.search(text), text


@pytest.mark.parametrize("row", VECTORS, ids=[row["name"] for row in VECTORS])
def test_vector_is_stopped(row):
    out = t.sanitize_svg(row["svg"], **row["options"])
    assert_nothing_runs(out, row["options"])
    assert '<path d="M0 0H1"/>' in out  # the drawing itself stays


def test_checker_catches_each_kind():
    # The check must fail on the unsanitized documents, or a passing table proves nothing.
    missed = []
    for row in VECTORS:
        try:
            assert_nothing_runs(t.optimize_svg(row["svg"], '{"preset":"none"}'), row["options"])
        except AssertionError:
            continue
        missed.append(row["name"])
    assert not missed


@pytest.mark.parametrize("row", HARMLESS, ids=[row["name"] for row in HARMLESS])
def test_harmless_content_stays(row):
    out = t.sanitize_svg(row["svg"], **row["options"])
    for kept in row["keep"]:
        assert kept in out


STRICT = {"remove_external_refs": True, "allow_data_images": False, "remove_styles": True,
          "remove_raster_images": True}


def renderer_suite():
    """The SVG files of the renderer's test suite, read in place from the shared corpora beside
    the checkout (TARNEL_RESVG_SUITE names another folder); none when it is not there."""
    named = os.environ.get("TARNEL_RESVG_SUITE")
    folders = [pathlib.Path(named)] if named else [
        HERE.parent.parent / "shared/corpora/resvg-test-suite",
        HERE.parent.parent.parent / "shared/corpora/resvg-test-suite"]
    for folder in folders:
        if folder.is_dir():
            return sorted(folder.rglob("*.svg"))
    return []


def test_every_browser_output_is_a_fixed_point():
    # Each vector with each option set that the browser test loads it with.
    changed = []
    for row in VECTORS:
        for options in ({}, {"remove_external_refs": True}, row["options"], STRICT):
            once = t.sanitize_svg(row["svg"], **options)
            if t.sanitize_svg(once, **options) != once:
                changed.append(f"{row['name']} with {options}")
    assert not changed


@pytest.mark.parametrize("options", [{}, STRICT], ids=["default", "strict"])
def test_sanitizing_twice_changes_nothing(options):
    # A second run that removes more shows that the first judged a text it did not write.
    texts = [row["svg"] for row in VECTORS + HARMLESS]
    files = renderer_suite()
    if os.environ.get("TARNEL_RESVG_SUITE") and not files:
        pytest.fail("TARNEL_RESVG_SUITE holds no SVG file")
    texts += [path.read_text(encoding="utf-8", errors="replace") for path in files]
    changed = []
    for text in texts:
        try:
            once = t.sanitize_svg(text, **options)
        except ValueError:
            continue
        if t.sanitize_svg(once, **options) != once:
            changed.append(once[:200])
    assert not changed, "\n".join(changed[:10])


SVG_NS = 'xmlns="http://www.w3.org/2000/svg"'
XHTML_NS = "http://www.w3.org/1999/xhtml"
MATHML_NS = "http://www.w3.org/1998/Math/MathML"
INLINE_ROWS = [
    # SVG and XHTML elements lose their prefixes: an HTML parser knows only the written name.
    (f'<svg {SVG_NS}><s:foreignObject xmlns:s="http://www.w3.org/2000/svg"><div xmlns="{XHTML_NS}">'
     "x</div></s:foreignObject></svg>", {},
     f'<svg {SVG_NS}><foreignObject xmlns:s="http://www.w3.org/2000/svg"><div xmlns="{XHTML_NS}">'
     "x</div></foreignObject></svg>"),
    ('<svg:svg xmlns:svg="http://www.w3.org/2000/svg" xmlns="urn:x"><svg:g><e/></svg:g></svg:svg>',
     {}, f'<svg {SVG_NS} xmlns:svg="http://www.w3.org/2000/svg"><g><e xmlns="urn:x"/></g></svg>'),
    (f'<svg {SVG_NS}><h:div xmlns:h="{XHTML_NS}"/><foreignObject><h:p xmlns:h="{XHTML_NS}"/>'
     "</foreignObject></svg>", {},
     f'<svg {SVG_NS}><foreignObject><p xmlns="{XHTML_NS}" xmlns:h="{XHTML_NS}"></p>'
     "</foreignObject></svg>"),
    # A root that an HTML parser would not read as svg: no SVG renderer draws it either.
    ('<p dir="rtl"><table/><iframe/></p>', {}, f"<svg {SVG_NS}/>"),
    ('<html dir="rtl"><body/></html>', {}, f"<svg {SVG_NS}/>"),
    # desc, title and MathML's text elements keep their text only.
    (f'<svg {SVG_NS}><desc>a<b>b</b><iframe/>c</desc><title><noscript>'
     '<g class="&lt;/noscript&gt;"/></noscript></title></svg>', {},
     f"<svg {SVG_NS}><desc>abc</desc><title/></svg>"),
    (f'<svg {SVG_NS}><foreignObject><math xmlns="{MATHML_NS}"><mi>x</mi><mtext><html dir="rtl"/>'
     "y</mtext><mrow><mo/></mrow></math></foreignObject></svg>", {},
     f'<svg {SVG_NS}><foreignObject><math xmlns="{MATHML_NS}"><mi>x</mi><mtext>y</mtext><mrow>'
     "<mo/></mrow></math></foreignObject></svg>"),
    # html, body and form become div in HTML; head and frameset go; html goes outside HTML.
    (f'<svg {SVG_NS}><foreignObject><html xmlns="{XHTML_NS}" dir="rtl"><head><style>p{{}}</style>'
     '</head><body dir="rtl"><form><frameset/></form></body></html></foreignObject><html/></svg>',
     {}, f'<svg {SVG_NS}><foreignObject><div xmlns="{XHTML_NS}" dir="rtl"><div dir="rtl"><div>'
     "</div></div></div></foreignObject></svg>"),
    # With remove_styles the root keeps nothing that moves it or draws it beyond its box.
    (f'<svg {SVG_NS} id="r" transform="scale(6)" TRANSFORM="scale(2)" overflow="visible" '
     'filter="url(#f)" transform-origin="0 0" width="9"><set attributeName="transform" '
     'to="scale(9)"/><animateTransform href="#r" attributeName="transform"/><g>'
     '<set attributeName="transform" to="scale(9)"/></g></svg>', STRICT,
     f'<svg {SVG_NS} id="r" width="9"><g><set attributeName="transform" to="scale(9)"/></g></svg>'),
    (f'<svg {SVG_NS} transform="scale(6)"/>', {}, f'<svg {SVG_NS} transform="scale(6)"/>'),
    # ">" in text as it stands, but never as the end of "]]>".
    (f'<svg {SVG_NS}><foreignObject><style xmlns="{XHTML_NS}">p > b{{}} a]]&gt;b</style>'
     "</foreignObject></svg>", {},
     f'<svg {SVG_NS}><foreignObject><style xmlns="{XHTML_NS}">p > b{{}} a]]&gt;b</style>'
     "</foreignObject></svg>"),
    # URLs are judged as a browser reads the input (tab, line feed, carriage return dropped); a
    # blank in the input is no part of a scheme.
    (f'<svg {SVG_NS}><a href="java&#9;script:x"/><a href="java&#10;script:x"/>'
     '<a href="&#9;javascript:x"/><a href="java script:x"/></svg>', {},
     f'<svg {SVG_NS}><a/><a/><a/><a href="java script:x"/></svg>'),
    # Only what stays refers: a clip path or mask that only removed containers named goes too.
    (f'<svg {SVG_NS}><clipPath id="m"/><clipPath href="#m"/><mask id="a"/><g mask="url(#a)"/>'
     '<clipPath id="z" href="#z"/></svg>', {},
     f'<svg {SVG_NS}><clipPath href="#z" id="z"/></svg>'),
]


@pytest.mark.parametrize("svg,options,expected", INLINE_ROWS)
def test_output_reads_the_same_inline(svg, options, expected):
    out = t.sanitize_svg(svg, **options)
    assert out == expected
    assert t.sanitize_svg(out, **options) == out


def data_url(data, media_type=""):
    return f"data:{media_type};base64,{base64.b64encode(data).decode()}"


PNG_HEAD = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"
RASTER_ROWS = [
    # (data URL, kept on an image with the default options)
    (data_url(PNG_HEAD), True),
    (data_url(b"\xff\xd8\xff\xe0\0\x10JFIF"), True),
    (data_url(b"GIF87a\1\0\1\0"), True),
    (data_url(b"GIF89a<svg onload=alert(1)>"), True),
    (data_url(b"RIFF\0\0\0\0WEBPVP8 "), True),
    (" DATA: ;Base64 , " + base64.b64encode(PNG_HEAD).decode() + "\n== ", True),
    (data_url(b'<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>'), False),
    (data_url(b"<html><script>alert(1)</script>"), False),
    (data_url(b"RIFF\0\0\0\0WAVEfmt "), False),
    (data_url(b"RIFF"), False),
    (data_url(b"RIFF\0\0\0"), False),
    (data_url(b"\x89PNG\r\n\x1a"), False),  # the signature cut short
    (data_url(PNG_HEAD, ";charset=x"), False),  # a parameter is no media type
    (data_url(PNG_HEAD) + "%3C", False),
    ("data:,GIF89a", False),  # not base64
]


@pytest.mark.parametrize("url,kept", RASTER_ROWS)
def test_picture_without_media_type(url, kept):
    value = html_attr(url)
    svg = (f'<svg {SVG_NS} xmlns:xlink="http://www.w3.org/1999/xlink"><image href="{value}"/>'
           f'<feImage xlink:href="{value}"/><a href="{value}"/></svg>')
    out = t.sanitize_svg(svg)
    # Kept only where the URL can be nothing but a picture; never without data images.
    assert out.lower().count("data:") == (2 if kept else 0), out
    assert "<a/>" in out
    assert "data:" not in t.sanitize_svg(svg, allow_data_images=False).lower()


def html_attr(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(
        "\n", "&#10;")
