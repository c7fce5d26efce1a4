"""Attribute plugins, each run alone through optimize_svg with the preset "none"."""

import json

import tarnel

from svg_plugin_cases import MISSING, run, svg, table_tests

# (plugin, params, body, expected body)
ROWS = [
    # cleanupAttrs: white-space runs to one blank, ends trimmed, every attribute.
    ("cleanupAttrs", MISSING, '<path d=" M0 0\t\n L1 1 " fill="  " id="a"/>',
     '<path d="M0 0 L1 1" fill="" id="a"/>'),
    ("cleanupAttrs", MISSING, '<g class="a\u00a0\u2003b"/>', '<g class="a b"/>'),
    ("cleanupAttrs", MISSING, '<g class="\u00e9  \u00e9"/>', '<g class="\u00e9 \u00e9"/>'),
    # removeEmptyAttrs keeps a single blank.
    ("removeEmptyAttrs", MISSING, '<g fill="" stroke=" " id=""/>', '<g stroke=" "/>'),
    ("cleanupEnableBackground", MISSING,
     '<g enable-background="new 0 0 1 1"><path enable-background=""/></g>', "<g><path/></g>"),
    # removeUnknownsAndDefaults: version 1.1 and type text/css on any element.
    ("removeUnknownsAndDefaults", MISSING,
     '<g version="1.1"/><g version="1.0"/><style type="text/css"/><script type="text/javascript"/>'
     '<style type=" text/css"/>',
     '<g/><g version="1.0"/><style/><script type="text/javascript"/><style type=" text/css"/>'),
    ("removeNonInheritableGroupAttrs", MISSING,
     '<g x="1" y="2" width="3" height="4" fill="red"/><rect x="1" width="3"/>',
     '<g fill="red"/><rect x="1" width="3"/>'),
    # removeUselessStrokeAndFill on leaves.
    ("removeUselessStrokeAndFill", MISSING,
     '<path fill="none" stroke="none" stroke-width="2" stroke-linecap="round" '
     'stroke-linejoin="round" stroke-opacity=".5" fill-opacity=".5"/>'
     '<path fill="none" fill-opacity=".5"/><path stroke="None" stroke-width="2"/>',
     '<path fill="none" stroke="none" fill-opacity=".5"/><path fill="none"/>'
     '<path stroke="None" stroke-width="2"/>'),
    # A group passes the details on to children that paint, and its own style may paint.
    ("removeUselessStrokeAndFill", MISSING,
     '<g stroke="none" stroke-width="5"><path stroke="red"/></g>'
     '<path stroke="none" stroke-width="5" style="stroke:red"/>'
     '<use stroke="none" stroke-width="5" href="#p"/>',
     '<g stroke="none" stroke-width="5"><path stroke="red"/></g>'
     '<path stroke="none" stroke-width="5" style="stroke:red"/>'
     '<use stroke="none" stroke-width="5" href="#p"/>'),
    ("removeUselessStrokeAndFill", MISSING,
     '<style>.s{stroke:red}</style><path class="s" stroke="none" stroke-width="5"/>'
     '<path fill="none" fill-opacity=".5"/>',
     '<style>.s{stroke:red}</style><path class="s" stroke="none" stroke-width="5"/>'
     '<path fill="none"/>'),
    ("removeEventAttributes", MISSING,
     '<g onClick="x" onmouseover="x" one="1" ONLOAD="x" on="1" data-on="1" xon="1"/>',
     '<g data-on="1" xon="1"/>'),
    # removeAttrs: one pattern, lists, prefixes, substrings, the first present key.
    ("removeAttrs", {"attrs": "fill"}, '<g fill="red" Fill="x"><path fill="red"/></g>',
     '<g Fill="x"><path/></g>'),
    ("removeAttrs", {"attrs": ["stroke-*", 5, "/opacity/"]},
     '<path stroke-width="1" stroke="red" fill-opacity="1" opacity="1" d="M0 0"/>',
     '<path stroke="red" d="M0 0"/>'),
    ("removeAttrs", {"attrs": None, "name": "fill"}, '<g fill="red"/>', '<g fill="red"/>'),
    ("removeAttrs", {"attributes": "fill", "name": "stroke"}, '<g fill="r" stroke="b"/>',
     '<g stroke="b"/>'),
    ("removeAttrs", {"name": ["Fill", "", "/"]}, '<g fill="red"/>', '<g fill="red"/>'),
    ("removeAttrs", {"name": "//"}, '<g fill="red" id="a"/>', "<g/>"),
    ("removeAttrs", None, '<g fill="red"/>', '<g fill="red"/>'),
    ("removeAttrs", MISSING, '<g fill="red"/>', '<g fill="red"/>'),
    ("removeAttrs", [1], '<g fill="red"/>', '<g fill="red"/>'),
    ("removeAttributesBySelector", {"attrs": "fill"}, '<g fill="red" id="a"/>', '<g id="a"/>'),
    # removeXlink: a prefixed href written in the input is stored as href and stays.
    ("removeXlink", MISSING,
     '<use xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="#a" xlinkfoo="1" x="0"/>',
     '<use xmlns:xlink="http://www.w3.org/1999/xlink" href="#a" x="0"/>'),
    ("sortAttrs", MISSING, '<path y="1" d="M0 0" fill="red" X="2"/>',
     '<path d="M0 0" X="2" fill="red" y="1"/>'),
]


test_attribute_plugin, test_attribute_plugins_are_idempotent = table_tests(ROWS)


def test_plugins_reach_the_root():
    doc = svg('<g data-x="1"/>', ' version="1.1" data-name="n" onload="x" fill=" a  b "')
    assert run("removeUnknownsAndDefaults", doc) == svg('<g data-x="1"/>',
                                                        ' data-name="n" onload="x" fill=" a  b "')
    assert run("removeEventAttributes", doc) == svg('<g data-x="1"/>',
                                                    ' version="1.1" data-name="n" fill=" a  b "')
    assert run("cleanupAttrs", doc) == svg('<g data-x="1"/>',
                                           ' version="1.1" data-name="n" onload="x" fill="a b"')
    assert run("removeAttrs", doc, {"attrs": "*"}) == svg("<g/>")


def test_xlink_key_added_by_a_routine_becomes_href():
    # The added key declared the xlink prefix, which stays declared.
    plugins = [{"name": "addAttributesToSVGElement", "params": {"xlink:href": "#a", "xlinkx": "1"}},
               {"name": "removeXlink"}]
    out = tarnel.optimize_svg(svg(""), json.dumps({"preset": "none", "plugins": plugins}))
    declared = ' xmlns:xlink="http://www.w3.org/1999/xlink"'
    assert out == svg("", declared + ' href="#a"')
    plugins[0]["params"]["href"] = "#b"
    out = tarnel.optimize_svg(svg(""), json.dumps({"preset": "none", "plugins": plugins}))
    assert out == svg("", declared + ' href="#b"')


def test_editors_data_attributes_and_elements():
    doc = svg(
        '<g data-x="1" Data-x="2" inkscapeVersion="1" '
        'xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" inkscape:label="l">'
        '<sodipodi:namedview xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/'
        'sodipodi-0.dtd"/><inkscapeThing><path/></inkscapeThing><figmaNode/></g>',
        ' data-name="n"')
    assert run("removeEditorsNSData", doc) == svg(
        '<g xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" Data-x="2">'
        '<sodipodi:namedview xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/'
        'sodipodi-0.dtd"/></g>')
