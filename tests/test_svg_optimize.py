"""The document optimizer: option records, presets and requests, passes and output forms."""

import json

import pytest

import _tarnel


def test_builtin_plugins_json_lists_the_registry():
    text = _tarnel.builtin_plugins_json()
    names = json.loads(text)
    assert text == json.dumps(names, separators=(",", ":"))
    assert len(names) == len(set(names)) == 57
    assert names[0] == "removeDoctype" and names[33] == "removeDesc"
    assert names[34] == "addAttributesToSVGElement" and names[-1] == "reusePaths"
    assert "preset-default" not in names
    assert _tarnel.builtin_plugins_json.__text_signature__ == "()"
    with pytest.raises(TypeError):
        _tarnel.builtin_plugins_json(1)


SVG_NS = 'xmlns="http://www.w3.org/2000/svg"'


def optimize(svg, **options):
    return _tarnel.optimize_svg(svg, json.dumps(options))


def none(svg, *plugins, **options):
    """Preset none with the given requests: names, or (name, params) pairs."""
    requests = [{"name": p} if isinstance(p, str) else {"name": p[0], "params": p[1]}
                for p in plugins]
    return optimize(svg, preset="none", plugins=requests, **options)


PREFIX = "Invalid optimizer options JSON: "


@pytest.mark.parametrize("options_json,message", [
    ("null", "invalid type: null, expected struct OptimizeOptionsCore at line 1 column 4"),
    ("5", "invalid type: integer `5`, expected struct OptimizeOptionsCore at line 1 column 1"),
    ('"x"', 'invalid type: string "x", expected struct OptimizeOptionsCore at line 1 column 3'),
    ('{"preset": "none", "preset": "default"}', "duplicate field `preset` at line 1 column 27"),
    ('{"plugins": [{"params": {}}]}', "missing field `name` at line 1 column 27"),
    ('{"plugins": [[]]}',
     "invalid length 0, expected struct PluginSpecCore with 2 elements at line 1 column 15"),
    ('{"plugins": [["a", {}, 3]]}', "trailing characters at line 1 column 24"),
    ('["default", [], [], null, false, false, 2, null, false, null, 1]',
     "trailing characters at line 1 column 63"),
    ('{"plugins": [5]}',
     "invalid type: integer `5`, expected struct PluginSpecCore at line 1 column 14"),
    ('{"plugins": {}}', "invalid type: map, expected a sequence at line 1 column 12"),
    ('{"float_precision": -1}',
     "invalid value: integer `-1`, expected usize at line 1 column 22"),
    ('{"float_precision": 2.5}',
     "invalid type: floating point `2.5`, expected usize at line 1 column 23"),
    ('{"indent": null}', "invalid type: null, expected usize at line 1 column 15"),
    ('{"multipass": 1}', "invalid type: integer `1`, expected a boolean at line 1 column 15"),
    ('{"preset": null}', "invalid type: null, expected a string at line 1 column 15"),
    ('{"disabled": [1]}', "invalid type: integer `1`, expected a string at line 1 column 15"),
    ('{\n  "eol": 5\n}', "invalid type: integer `5`, expected a string at line 2 column 10"),
    ("{} x", "trailing characters at line 1 column 4"),
    ("{}\u00a0", "trailing characters at line 1 column 3"),
])
def test_option_messages(options_json, message):
    with pytest.raises(ValueError) as info:
        _tarnel.optimize_svg("<svg/>", options_json)
    assert str(info.value) == PREFIX + message


def test_both_parameters_required():
    assert _tarnel.optimize_svg.__text_signature__ == "(svg_text, options_json)"
    with pytest.raises(TypeError):
        _tarnel.optimize_svg("<svg/>")
    assert _tarnel.optimize_svg(svg_text="<svg/>", options_json='["none"]') == f"<svg {SVG_NS}/>"


def test_blank_options_mean_defaults():
    svg = "<svg><!-- c --><g/></svg>"
    expected = _tarnel.optimize_svg(svg, "{}")
    for blank in (None, "", " \n\t", "\u3000"):
        assert _tarnel.optimize_svg(svg, blank) == expected
    # Unknown keys are skipped whatever they hold; the array form gives fields in order.
    assert _tarnel.optimize_svg(svg, '{"unknown": [1, {"a": null}]}') == expected
    assert _tarnel.optimize_svg(svg, '["none"]') == f"<svg {SVG_NS}><!-- c --><g/></svg>"


@pytest.mark.parametrize("options_json", [
    '{"preset": "none", "plugins": [["addAttributesToSVGElement", {"a": "1"}]]}',
    '{"preset": "none", "plugins": [{"name": "addAttributesToSVGElement", "params": {"a": "1"}}]}',
    '["none", [["addAttributesToSVGElement", {"a": "1"}]]]',
])
def test_request_forms_agree(options_json):
    assert _tarnel.optimize_svg("<svg/>", options_json) == f'<svg {SVG_NS} a="1"/>'


@pytest.mark.parametrize("preset", ["Default", "", "NONE", "default "])
def test_preset_refused_before_the_document(preset):
    with pytest.raises(ValueError) as info:
        optimize("<not xml", preset=preset)
    assert str(info.value) == "preset must be default or none"


def test_preset_disabled_and_requests():
    svg = "<!-- before --><svg><!-- inside --><title>t</title></svg>"
    # The default preset removes comments; disabling keeps the ones inside the root.
    assert optimize(svg) == f"<svg {SVG_NS}><title>t</title></svg>"
    assert optimize(svg, disabled=["removeComments", "noSuchPlugin"]) == \
        f"<svg {SVG_NS}><!-- inside --><title>t</title></svg>"
    # A request runs even when its name is disabled; preset none runs only the requests.
    assert optimize(svg, disabled=["removeComments"], plugins=[{"name": "removeComments"}]) == \
        f"<svg {SVG_NS}><title>t</title></svg>"
    assert none(svg, "removeComments", "preset-default") == f"<svg {SVG_NS}><title>t</title></svg>"
    assert none(svg) == f"<svg {SVG_NS}><!-- inside --><title>t</title></svg>"


def test_unknown_plugin_fails_in_its_turn():
    with pytest.raises(ValueError) as info:
        none("<svg/>", "RemoveComments")
    assert str(info.value) == "Unknown TARNEL plugin: RemoveComments"
    # A document that does not parse reports that first.
    with pytest.raises(ValueError) as info:
        none("<svg>", "noSuchPlugin")
    assert str(info.value).startswith("Could not parse SVG: ")


def test_text_plugins_act_on_raw_text():
    doctype = '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">'
    svg = ('<?xml version="1.0"?>' + doctype +
           '<svg><style><![CDATA[a{}<!-- x -->b{}<?xml-x y?>]]></style></svg>')
    # CDATA sections are passed over: their text is not markup.
    assert none(svg, "removeComments", "removeXMLProcInst") == \
        f"<svg {SVG_NS}><style><![CDATA[a{{}}<!-- x -->b{{}}<?xml-x y?>]]></style></svg>"
    script = '<script><![CDATA[a = "<!DOCTYPE html><?xml ?>";]]></script>'
    assert none(f"<!DOCTYPE svg><svg>{script}</svg>", "removeDoctype", "removeXMLProcInst") == \
        f"<svg {SVG_NS}>{script}</svg>"
    sheet = "<style><![CDATA[/* <!-- */ rect{fill:red} /* --> */]]></style>"
    assert none(f"<svg>{sheet}</svg>", "removeComments") == f"<svg {SVG_NS}>{sheet}</svg>"
    # Comments that an entity brings in reach the tree, and go there.
    entity = '<!DOCTYPE svg [<!ENTITY c "<!--x-->">]><svg><g>&c;<!--y--></g></svg>'
    assert none(entity, "removeComments") == f"<svg {SVG_NS}><g/></svg>"
    # The internal subset goes with its declaration, not just up to its first ">".
    subset = '<!DOCTYPE svg [<!ATTLIST svg a CDATA "x]>y"><!-- ]> -->]><svg width="2"/>'
    assert none(subset, "removeDoctype") == f'<svg {SVG_NS} width="2"/>'
    # Entities declared there stay readable, also with the default preset.
    entities = ('<!DOCTYPE svg [<!ENTITY ns "http://www.w3.org/2000/svg"><!ENTITY w "2">]>'
                '<svg xmlns="&ns;" width="&w;"/>')
    assert none(entities, "removeDoctype") == f'<svg {SVG_NS} width="2"/>'
    assert optimize(entities) == f'<svg {SVG_NS} width="2"/>'


@pytest.mark.parametrize("svg, expected", [
    ("<svg><!--! Icons 1.0, licence: CC BY 4.0 --><!-- editor --><g/></svg>",
     f"<svg {SVG_NS}><!--! Icons 1.0, licence: CC BY 4.0 --><g/></svg>"),
    # What a kept comment holds is its text: a CDATA opener there hides no later comment.
    ("<svg><!--!a <![CDATA[ --><g><!-- gone --></g></svg>",
     f"<svg {SVG_NS}><!--!a <![CDATA[ --><g/></svg>"),
    ("<!--! before the root --><svg><!--!--></svg>", f"<svg {SVG_NS}><!--! --></svg>"),
    # Also where an entity brings it into the tree.
    ('<!DOCTYPE svg [<!ENTITY c "<!--!lic--><!--x-->">]><svg><g>&c;</g></svg>',
     f"<svg {SVG_NS}><g><!--!lic --></g></svg>"),
])
def test_licence_comments_stay(svg, expected):
    assert none(svg, "removeComments") == expected
    # Written back with its "!" in place, it stays through the default preset and its passes.
    assert optimize(expected, multipass=True) == optimize(svg, multipass=True)
    assert "<!--!" in optimize(svg, multipass=True)


def test_root_namespace_declared_once():
    assert none("<svg/>") == f"<svg {SVG_NS}/>"
    assert none(f"<svg {SVG_NS}/>") == f"<svg {SVG_NS}/>"
    assert none('<svg xmlns="urn:other"/>') == '<svg xmlns="urn:other"/>'
    assert none('<s:svg xmlns:s="http://www.w3.org/2000/svg"/>') == \
        f'<s:svg {SVG_NS} xmlns:s="http://www.w3.org/2000/svg"/>'
    assert none("<g/>") == "<g/>"
    # Scopes declared below the root keep their own declarations and see the new one.
    assert none('<svg><g xmlns:p="urn:p"><p:x/><g xmlns="urn:o"><h/></g></g></svg>') == \
        f'<svg {SVG_NS}><g xmlns:p="urn:p"><p:x/><g xmlns="urn:o"><h/></g></g></svg>'
    assert none(f'<svg xmlns:p="urn:p"><g xmlns="" xmlns:p="urn:p"/><g {SVG_NS}/></svg>') == \
        f'<svg {SVG_NS} xmlns:p="urn:p"><g/><g/></svg>'
    # A prefixed attribute named xmlns declares nothing: it stays an attribute of its namespace.
    for svg in ('<svg xmlns:f="urn:f" f:xmlns="urn:x"/>', f'<svg {SVG_NS} xmlns:f="urn:f" f:xmlns="urn:x"/>'):
        assert none(svg) == f'<svg {SVG_NS} xmlns:f="urn:f" f:xmlns="urn:x"/>'
    # The declaration is no attribute: plugins that add or sort attributes never meet it.
    assert none('<svg a="1"/>', ("addAttributesToSVGElement", {"xmlns": "urn:x", "b": "2"})) == \
        '<svg xmlns="urn:x" a="1" b="2"/>'


def test_add_attributes_to_svg_element():
    svg = '<svg aria-label="old"><g/></svg>'
    params = {"data-x": 1, "aria-label": "new", "t": True, "n": None, "l": [1, "a"], "f": 1.5}
    assert none(svg, ("addAttributesToSVGElement", params)) == (
        f'<svg {SVG_NS} aria-label="new" data-x="1" f="1.5" l="[1,&quot;a&quot;]" n="null" '
        't="true"><g/></svg>')
    for params in (None, {}, [1], "x"):
        assert none(svg, ("addAttributesToSVGElement", params)) == \
            f'<svg {SVG_NS} aria-label="old"><g/></svg>'
    # A prefix declaration goes where declarations go and is written once.
    assert none('<svg><a xlink:href="#a" xmlns:xlink="http://www.w3.org/1999/xlink"/></svg>',
                ("addAttributesToSVGElement", {"xmlns:xlink": "http://www.w3.org/1999/xlink"})) == \
        (f'<svg {SVG_NS} xmlns:xlink="http://www.w3.org/1999/xlink"><a href="#a"/></svg>')


def test_root_plugins_scale_with_large_requests():
    # Each key and each request costs no scan or copy of what is already there.
    params = {f"k{i}": str(i) for i in range(100_000)}
    params.update({f"xmlns:p{i}": f"urn:{i}" for i in range(20_000)})
    out = none("<svg>" + "<g/>" * 10_000 + "</svg>", ("addAttributesToSVGElement", params))
    assert out.count(' k') == 100_000 and out.count("xmlns:p") == 20_000
    requests = [("addClassesToSVGElement", {"class": "c"})] * 20_000
    assert none("<svg/>", *requests) == f'<svg {SVG_NS} class="{" ".join(["c"] * 20_000)}"/>'


@pytest.mark.parametrize("root,params,expected", [
    ('<svg class="c"/>', {"classNames": ["a", "b"]}, "c a b"),
    ("<svg/>", {"classNames": ["a", 5, "b"]}, "a b"),
    ('<svg class="a"/>', {"class": "a"}, "a a"),
    ("<svg/>", {"classes": ""}, ""),
    ('<svg class="c"/>', {"classNames": 5, "classes": ["a"]}, "c"),
    ('<svg class="c"/>', {"classNames": []}, "c"),
    ('<svg class="c"/>', None, "c"),
])
def test_add_classes_to_svg_element(root, params, expected):
    assert none(root, ("addClassesToSVGElement", params)) == f'<svg {SVG_NS} class="{expected}"/>'


def test_root_only_removals():
    svg = '<svg width="1" height="2" viewBox="0 0 1 2"><svg width="3" viewBox="0 0 3 3"/></svg>'
    assert none(svg, "removeDimensions") == \
        f'<svg {SVG_NS} viewBox="0 0 1 2"><svg width="3" viewBox="0 0 3 3"/></svg>'
    assert none(svg, "removeViewBox") == \
        f'<svg {SVG_NS} width="1" height="2"><svg width="3" viewBox="0 0 3 3"/></svg>'


def test_remove_xmlns_keeps_a_readable_document():
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
           'xmlns:e="urn:e"><e:g/><use xlink:href="#a"/></svg>')
    once = none(svg, "removeXMLNS", pretty=True)
    assert once == '<svg xmlns:e="urn:e">\n  <e:g />\n  <use href="#a" />\n</svg>'
    # The result parses again: multipass runs further passes on it.
    assert none(svg, "removeXMLNS", multipass=True) == '<svg xmlns:e="urn:e"><e:g/><use href="#a"/></svg>'


def test_multipass_keeps_only_shorter_results():
    svg = "<svg><!--" + "x" * 40 + "--></svg>"
    # Pass 1 drops the comment and adds a class; pass 2 would only add it again, so it is dropped.
    requests = ["removeComments", ("addClassesToSVGElement", {"class": "a"})]
    assert none(svg, *requests, multipass=True) == f'<svg {SVG_NS} class="a"/>'
    # A first pass that does not shorten the text is the only one.
    assert none("<svg/>", ("addClassesToSVGElement", {"class": "a"}), multipass=True) == \
        f'<svg {SVG_NS} class="a"/>'


def test_float_precision_capped_and_defaulted():
    # Every value is accepted; above 20 is read as 20, null as none.
    for value in (0, 20, 100, 2**64 - 1, None):
        assert optimize("<svg/>", float_precision=value) == f"<svg {SVG_NS}/>"


def test_output_forms():
    svg = '<svg><text>a b</text></svg>'
    compact = f'<svg {SVG_NS}><text>a b</text></svg>'
    assert none(svg, datauri="unenc") == "data:image/svg+xml," + compact
    assert none(svg, datauri="enc") == (
        "data:image/svg+xml,%3Csvg%20xmlns=%22http://www.w3.org/2000/svg%22%3E%3Ctext%3Ea%20b"
        "%3C/text%3E%3C/svg%3E")
    import base64
    assert none(svg, datauri="base64", final_newline=True) == \
        "data:image/svg+xml;base64," + base64.b64encode(compact.encode()).decode() + "\n"
    assert none("<svg><text>\u00e9</text></svg>", datauri="enc").endswith("%C3%A9%3C/text%3E%3C/svg%3E")
    for bad in ("BASE64", "", "url"):
        with pytest.raises(ValueError) as info:
            none(svg, datauri=bad)
        assert str(info.value) == "datauri must be base64, enc, or unenc"
    pretty = none("<svg><g/></svg>", pretty=True, eol="crlf", final_newline=True)
    # The final line end is of the kind the others are.
    assert pretty == f"<svg {SVG_NS}>\r\n  <g />\r\n</svg>\r\n"
    assert none("<svg/>", eol="crlf", final_newline=True) == f"<svg {SVG_NS}/>\r\n"
    assert none("<svg><g/></svg>", pretty=True, eol="CRLF") == f"<svg {SVG_NS}>\n  <g />\n</svg>"
    assert none("<svg/>", final_newline=True) == f"<svg {SVG_NS}/>\n"


def test_indent_bounded():
    assert none("<svg><g/></svg>", pretty=True, indent=1000).count(" ") == 1002
    for pretty in (True, False):
        with pytest.raises(ValueError) as info:
            optimize("<svg/>", pretty=pretty, indent=1001)
        assert str(info.value) == "indent must be at most 1000"
