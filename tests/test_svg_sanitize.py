"""sanitize_svg against a table of known script vectors (tests/data/sanitize/vectors.json).

Each row is a document, the options to sanitize it with and the rule that stops it. The check
does not trust the rules: it reads the output as a browser would (XML structure, then the raw
text as an HTML parser folding names to lower case would) and fails on anything that would run
or fetch. The same table drives the browser test (test_sanitize_browser.py). The table's harmless
documents must keep the content they list.
"""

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
            if options.get("remove_external_refs"):
                assert not (name in LINK_ATTRIBUTES and url.startswith(("http:", "https:", "//")))
                assert not EXTERNAL_URL.search(url)
            if not options.get("allow_data_images", True):
                assert not url.startswith("data:")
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
