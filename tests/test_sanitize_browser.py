"""Sanitized documents loaded in a real browser (headless Chromium over the DevTools protocol).

Every vector of tests/data/sanitize/vectors.json is sanitized with the default options, with
remove_external_refs alone, with its own options and with every strict option set, and each
output is loaded four ways: as an SVG document (a page of its own), through <object> and as an
<img> in an HTML page, and inline in an HTML page shown through <iframe> (a page of its own per
document, so that one document's markup cannot hide the next). A load fails when a script runs
(a dialog opens, the harness's binding is called, or a script marks an element), when a link or
form target resolves to a javascript: URL, when the inline document makes the page fetch its own
relative URLs from another host, when the inline document changes the page around it (the
element after it is no longer its next sibling, or the page is replaced), or, with
remove_external_refs, when any request leaves for a host other than the page's own. Pages are
served on 127.0.0.1 only, and every other host name resolves there too.

A control run loads the same vectors unsanitized (read and written back without any plugin) and
must see the effect each vector lists, so a quiet browser cannot pass for a safe output.

The browser is Debian's chromium at /usr/bin/chromium (tests/run.sh installs it). Without it the
module is skipped, unless TARNEL_REQUIRE_BROWSER=1 asks for it to fail instead. It is skipped
under the AddressSanitizer build as well, where it would only add time.
"""

import base64
import collections
import html
import json
import os
import pathlib

import pytest

import tarnel as t

from browser_harness import CHROMIUM, Harness

TABLE = json.loads((pathlib.Path(__file__).parent / "data/sanitize/vectors.json").read_text())
VECTORS = TABLE["vectors"]
STRICT = {"remove_external_refs": True, "allow_data_images": False, "remove_styles": True,
          "remove_raster_images": True}
PROBE = "tarnel-probe.png"  # a relative URL of the inline page, after the document

if "asan" in os.environ.get("LD_PRELOAD", ""):
    # The sanitizer build adds nothing to what the browser sees, only time.
    pytest.skip("the browser tests run against the plain build", allow_module_level=True)
if not os.access(CHROMIUM, os.X_OK):
    if os.environ.get("TARNEL_REQUIRE_BROWSER") == "1":
        pytest.fail(f"{CHROMIUM} is required for the browser tests", pytrace=False)
    pytest.skip(f"{CHROMIUM} is not installed", allow_module_level=True)


EXTERNAL = {"remove_external_refs": True}


def option_sets(row):
    """The default options, remove_external_refs alone, the row's own options when they are
    others, every strict option."""
    sets = [{}, EXTERNAL]
    if row["options"] and row["options"] not in (STRICT, EXTERNAL):
        sets.append(row["options"])
    sets.append(STRICT)
    return sets


def frames_page(name):
    return ("<!doctype html><html><head><title>frames</title></head><body>"
            f'<object data="{name}.svg" type="image/svg+xml" width="60" height="60"></object>'
            f'<img src="{name}.svg" width="60" height="60" alt="">'
            f'<iframe src="{name}.inline.html" width="200" height="200" data-tarnel-inline>'
            "</iframe></body></html>")


def inline_page(svg, uncovered=False):
    # The element right after the document must stay its next sibling, and with uncovered be
    # shown and take its own clicks (see browser_harness).
    check = " data-tarnel-uncovered" if uncovered else ""
    return ("<!doctype html><html><head><title>inline</title></head><body><div>"
            f'{svg}<i id="tarnel-after"{check} style="display:block;width:12px;height:12px">'
            f'</i></div><img src="{PROBE}" alt=""></body></html>')


class Run:
    """Serves documents and loads each as an SVG document and through a page of frames."""

    def __init__(self, harness):
        self.harness = harness
        self.jobs = []  # (key, path)
        self.count = 0

    def add(self, key, svg, uncovered=False):
        name = f"/d{self.count}"
        self.count += 1
        server = self.harness.server
        server.add(name + ".svg", "image/svg+xml", svg)
        server.add(name + ".inline.html", "text/html", inline_page(svg, uncovered))
        server.add(name + ".html", "text/html", frames_page(name.lstrip("/")))
        self.jobs += [(key, name + ".svg"), (key, name + ".html")]

    def results(self):
        """key -> merged JobResult-like summary of every load of that key."""
        merged = collections.defaultdict(lambda: collections.defaultdict(list))
        for result in self.harness.run(self.jobs):
            for field in ("dialogs", "bindings", "markers", "links", "requests", "structure",
                          "timeouts"):
                merged[result.name][field] += getattr(result, field)
        return merged


def hijacked(summary):
    return [url for url in summary["requests"] if url.endswith("/" + PROBE)]


def failures(summary, options):
    found = {k: v for k, v in summary.items()
             if k in ("dialogs", "bindings", "markers", "links", "structure", "timeouts") and v}
    if hijacked(summary):
        found["page URLs sent elsewhere"] = hijacked(summary)
    if options.get("remove_external_refs") and summary["requests"]:
        found["requests"] = summary["requests"]
    return found


@pytest.fixture(scope="module")
def harness():
    h = Harness()
    yield h
    h.close()


def test_sanitized_output_runs_nothing_in_the_browser(harness):
    run = Run(harness)
    for index, row in enumerate(VECTORS):
        for set_index, options in enumerate(option_sets(row)):
            # With remove_styles nothing of the document may be drawn over the page either.
            run.add((index, set_index), t.sanitize_svg(row["svg"], **options),
                    uncovered=bool(options.get("remove_styles")))
    results = run.results()
    problems = []
    for index, row in enumerate(VECTORS):
        for set_index, options in enumerate(option_sets(row)):
            found = failures(results[(index, set_index)], options)
            if found:
                problems.append(f"{row['name']} with {options}: {dict(found)}")
    assert not problems, "\n".join(problems)


def test_control_run_detects_every_listed_effect(harness):
    # The unsanitized vectors, read and written back by the optimizer without any plugin, must
    # show what the table says they do; else the browser test above would prove nothing.
    run = Run(harness)
    rows = [(index, row) for index, row in enumerate(VECTORS) if row.get("effect")]
    for index, row in rows:
        run.add(index, t.optimize_svg(row["svg"], '{"preset":"none"}'),
                uncovered=bool(row["options"].get("remove_styles")))
    results = run.results()
    missed = []
    for index, row in rows:
        summary = results[index]
        seen = {
            "script": bool(summary["dialogs"] or summary["bindings"] or summary["markers"]),
            "link": bool(summary["links"]),
            "request": bool(summary["requests"]),
            "hijack": bool(hijacked(summary)),
            "structure": bool(summary["structure"]),
        }
        for effect in row["effect"]:
            if not seen[effect]:
                missed.append(f"{row['name']}: no {effect} seen ({dict(summary)})")
    assert not missed, "\n".join(missed)


def test_harness_sees_script_links_and_requests(harness):
    # Each detector on a hand-written page, and nothing on a plain one.
    run = Run(harness)
    payloads = {
        "dialog": '<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>',
        "binding": '<svg xmlns="http://www.w3.org/2000/svg" onload="tarnelRan(\'x\')"/>',
        "marker": ('<svg xmlns="http://www.w3.org/2000/svg" '
                   "onload=\"this.setAttribute('data-tarnel-ran', 1)\"/>"),
        "link": ('<svg xmlns="http://www.w3.org/2000/svg"><a href=" JaVa&#9;script:x">'
                 '<rect width="9" height="9"/></a></svg>'),
        "request": ('<svg xmlns="http://www.w3.org/2000/svg">'
                    '<image href="https://elsewhere.test/x.png" width="9" height="9"/></svg>'),
        "structure": ('<svg xmlns="http://www.w3.org/2000/svg"><p>x</p></svg>'),
        "plain": f'<svg xmlns="http://www.w3.org/2000/svg"><text>{html.escape("<&>")}</text></svg>',
    }
    for key, svg in payloads.items():
        run.add(key, svg)
    results = run.results()
    assert results["dialog"]["dialogs"]
    assert results["binding"]["bindings"]
    assert results["marker"]["markers"]
    assert results["link"]["links"]
    assert any("elsewhere.test" in url for url in results["request"]["requests"])
    assert results["structure"]["structure"]
    assert not failures(results["plain"], STRICT)


def test_kept_pictures_without_media_type_run_nothing(harness):
    # Pictures that only lack a media type stay on image, feImage and img, and show as pictures
    # only, even when bytes after a picture's signature spell a document with a script.
    png = base64.b64encode(bytes.fromhex(
        "89504e470d0a1a0a0000000d494844520000000100000001080600"
        "00001f15c4890000000d4944415478da63f8cfc0f01f0005000201b4a3b3a30000000049454e44ae426082"
    )).decode()
    gif = base64.b64encode(b'GIF89a<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)">'
                           b"<script>tarnelRan('gif')</script></svg>").decode()
    run = Run(harness)
    for data in (png, gif):
        url = f"data:;base64,{data}"
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">'
               f'<image width="9" height="9" href="{url}"/>'
               f'<filter id="f"><feImage href="{url}"/></filter><rect width="9" height="9" '
               'filter="url(#f)"/><foreignObject width="9" height="9">'
               f'<img xmlns="http://www.w3.org/1999/xhtml" src="{url}"/></foreignObject></svg>')
        out = t.sanitize_svg(svg)
        assert out.count(url) == 3, out
        run.add(data, out)
    results = run.results()
    problems = {data[:12]: failures(results[data], STRICT) for data in (png, gif)}
    assert not any(problems.values()), problems