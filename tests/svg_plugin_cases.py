"""Running one optimizer plugin alone over a small document, for the plugin test tables."""

import json

import pytest

import tarnel

SVG_NS = 'xmlns="http://www.w3.org/2000/svg"'
MISSING = object()


def svg(body, attrs=""):
    """A document whose root declares the SVG namespace first, then attrs, around body."""
    return f"<svg {SVG_NS}{attrs}>{body}</svg>" if body else f"<svg {SVG_NS}{attrs}/>"


def options(name, params=MISSING):
    spec = {"name": name} if params is MISSING else {"name": name, "params": params}
    return json.dumps({"preset": "none", "plugins": [spec]})


def run(name, text, params=MISSING):
    """The document after preset "none" and the one plugin."""
    return tarnel.optimize_svg(text, options(name, params))


def check_row(name, params, body, expected, attrs="", expected_attrs=None):
    """Runs a table row; the expected document is built like the input."""
    if expected_attrs is None:
        expected_attrs = attrs
    got = run(name, svg(body, attrs), params)
    want = svg(expected, expected_attrs)
    assert got == want, f"\n got: {got}\nwant: {want}"


def check_idempotent(name, params, body, attrs=""):
    once = run(name, svg(body, attrs), params)
    twice = run(name, once, params)
    assert twice == once, f"\n  once: {once}\n twice: {twice}"


def table_tests(rows, once_only=()):
    """The two tests of a table of (plugin, params, body, expected body) rows: each row gives
    its expected document, and running the plugin again changes nothing (except for the plugins
    named in once_only, which work one pass by design)."""

    @pytest.mark.parametrize("name,params,body,expected", rows)
    def test_row(name, params, body, expected):
        check_row(name, params, body, expected)

    @pytest.mark.parametrize("name,params,body,expected", rows)
    def test_twice(name, params, body, expected):
        if name in once_only:
            pytest.skip("one pass by design")
        check_idempotent(name, params, body)

    return test_row, test_twice
