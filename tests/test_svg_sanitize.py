"""sanitize_svg against a table of known script vectors (tests/data/sanitize/vectors.json).

Each row is a document, the options to sanitize it with and the rule that stops it. The check
does not trust the rules: it reads the output as a browser would (XML structure, then the raw
text as an HTML parser folding names to lower case would) and fails on anything that would run.
"""

import json
import pathlib
import re
import xml.etree.ElementTree as ET

import pytest

import tarnel as t

VECTORS = json.loads((pathlib.Path(__file__).parent / "data/sanitize/vectors.json").read_text())
LINK_ATTRIBUTES = {"href", "src", "action", "formaction", "data", "content"}
SCRIPT_URLS = ("javascript:", "vbscript:", "data:text/html", "expression(")
EXTERNAL_URL = re.compile(r"url\(\s*['\"]?\s*(https?:|//)|@import\s*['\"]?\s*(https?:|//)")


def local(name):
    return name.rsplit("}", 1)[-1].rsplit(":", 1)[-1].lower()


def browser_url(value):
    """A URL as browsers read it: tabs and line breaks dropped, leading blanks and controls
    skipped, letters folded."""
    return re.sub(r"[\t\n\r]", "", value).lstrip("".join(map(chr, range(33)))).lower()


def assert_nothing_runs(out, options):
    flat = re.sub(r"[\t\n\r]", "", out).lower()
    assert "<script" not in flat and not re.search(r"<\w+:script", flat)
    assert not any(s in flat for s in SCRIPT_URLS), flat
    assert not re.search(r"\son\w*\s*=", flat)
    assert "srcdoc" not in flat
    root = ET.fromstring(out)
    for element in root.iter():
        tag = local(element.tag)
        assert tag != "script"
        assert not any(s in browser_url(element.text or "") for s in SCRIPT_URLS)
        if tag in ("set", "animate"):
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


@pytest.mark.parametrize("row", VECTORS, ids=[row["name"] for row in VECTORS])
def test_vector_is_stopped(row):
    out = t.sanitize_svg(row["svg"], **row["options"])
    assert_nothing_runs(out, row["options"])
    assert '<path d="M0 0H1"/>' in out  # the drawing itself stays


def test_checker_catches_each_kind():
    # The check must fail on the unsanitized documents, or a passing table proves nothing.
    for row in VECTORS:
        with pytest.raises(AssertionError):
            assert_nothing_runs(t.optimize_svg(row["svg"], '{"preset":"none"}'), row["options"])
