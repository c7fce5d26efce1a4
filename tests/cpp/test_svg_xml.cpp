// Reading SVG text into the element tree and writing it back, compact and pretty.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

using testing::error_of;

std::string compact(std::string_view text) {
    return serialize_element(parse_svg_element(text), false, 2);
}

std::string pretty(std::string_view text, std::uint64_t indent = 2) {
    return serialize_element(parse_svg_element(text), true, indent);
}

std::string nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<g>";
    for (std::size_t i = 0; i < depth; ++i) text += "</g>";
    return text;
}

TEST(SvgXml, CompactRoundTrips) {
    struct Row {
        const char* input;
        const char* output;
    };
    const Row rows[] = {
        // Everything outside the root goes; an empty element is self-closing.
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<!-- c -->\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><g></g></svg>\n<!-- tail -->",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>"},
        // The prefix of an XLink attribute is dropped (xlink:href is SVG's href); the declaration
        // stays where it was made.
        {"<svg xmlns=\"S\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><a "
         "xlink:href=\"#a\"/></svg>",
         "<svg xmlns=\"S\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><a href=\"#a\"/></svg>"},
        // The later of href and xlink:href wins, in the earlier place.
        {"<svg xmlns:l=\"http://www.w3.org/1999/xlink\"><a href=\"1\" id=\"i\" "
         "l:href=\"2\"/></svg>",
         "<svg xmlns:l=\"http://www.w3.org/1999/xlink\"><a href=\"2\" id=\"i\"/></svg>"},
        // Also when the XLink attribute comes first, or late in a long start tag (where keys
        // are found through a map that starts at the first XLink attribute).
        {"<svg xmlns:l=\"http://www.w3.org/1999/xlink\"><a l:href=\"1\" href=\"2\"/></svg>",
         "<svg xmlns:l=\"http://www.w3.org/1999/xlink\"><a href=\"2\"/></svg>"},
        {"<svg xmlns:l=\"http://www.w3.org/1999/xlink\"><a a=\"\" b=\"\" c=\"\" d=\"\" "
         "e=\"\" f=\"\" href=\"1\" g=\"\" h=\"\" l:href=\"2\" l:title=\"3\" "
         "title=\"4\"/></svg>",
         "<svg xmlns:l=\"http://www.w3.org/1999/xlink\"><a a=\"\" b=\"\" c=\"\" d=\"\" "
         "e=\"\" f=\"\" href=\"2\" g=\"\" h=\"\" title=\"4\"/></svg>"},
        // Attributes of any other namespace keep their prefix and stand apart from SVG's own:
        // a foreign x or href (even under the prefix xlink) must not become SVG's.
        {"<svg xmlns:f=\"F\" xmlns:xlink=\"X\"><rect x=\"1\" f:x=\"9\" xml:lang=\"en\" "
         "lang=\"fr\"/><use xlink:href=\"#a\"/></svg>",
         "<svg xmlns:f=\"F\" xmlns:xlink=\"X\"><rect x=\"1\" f:x=\"9\" xml:lang=\"en\" "
         "lang=\"fr\"/><use xlink:href=\"#a\"/></svg>"},
        {"<svg b=\"1\" a=\"2\" c=\"3\"/>", "<svg b=\"1\" a=\"2\" c=\"3\"/>"},
        // White space alone is dropped, but not inside text content, where it draws, nor under
        // xml:space="preserve" (up to an xml:space="default"); text with other characters keeps
        // it everywhere.
        {"<svg>\n <text> <tspan>a</tspan> <tspan>b<a> </a></tspan> </text>\n</svg>",
         "<svg><text> <tspan>a</tspan> <tspan>b<a> </a></tspan> </text></svg>"},
        {"<svg> <g xml:space=\"preserve\"> <g> <g xml:space=\"default\"> <g> </g> </g> </g> "
         "</g> </svg>",
         "<svg><g xml:space=\"preserve\"> <g> <g xml:space=\"default\"><g/></g> </g> </g></svg>"},
        {"<svg>  a  <g/>\n</svg>", "<svg>  a  <g/></svg>"},
        {"<svg><!--x--><!-- y --><!--\tz\t--></svg>",
         "<svg><!-- x --><!-- y --><!--\tz\t--></svg>"},
        // ">" in text only where it would end "]]>", also across two texts and a CDATA
        // section: an HTML parser reads the text of an HTML style element without references.
        {"<svg><text>a &lt; b &amp; c &gt; d ]]&gt; ]&gt;</text></svg>",
         "<svg><text>a &lt; b &amp; c > d ]]&gt; ]></text></svg>"},
        {"<svg><text>]]<![CDATA[x]]>&gt;</text></svg>", "<svg><text>]]<![CDATA[x]]>></text></svg>"},
        // Tab, line feed and carriage return survive a second reading.
        {"<svg a=\"&quot;&apos;&#10;&#9;&#13;\">x&#13;y</svg>",
         "<svg a=\"&quot;&apos;&#xA;&#x9;&#xD;\">x&#xD;y</svg>"},
        // Characters to escape at either end of values and texts of 15 to 17 bytes (sixteen
        // are scanned at a time; the last sixteen once more for the rest).
        {"<svg a=\"&lt;23456789abcde\" b=\"123456789abcde&lt;\" c=\"123456789abcdef&lt;\" "
         "d=\"123456789abcdefg&lt;\" e=\"&lt;23456789abcdefg\" f=\"1&amp;3456789abcdef&lt;\">"
         "<g>&lt;23456789abcdef</g><g>123456789abcdefg&gt;</g></svg>",
         "<svg a=\"&lt;23456789abcde\" b=\"123456789abcde&lt;\" c=\"123456789abcdef&lt;\" "
         "d=\"123456789abcdefg&lt;\" e=\"&lt;23456789abcdefg\" f=\"1&amp;3456789abcdef&lt;\">"
         "<g>&lt;23456789abcdef</g><g>123456789abcdefg></g></svg>"},
        {"<svg><?pi data?><?pi?></svg>", "<svg><?pi data?><?pi?></svg>"},
        {"<svg><![CDATA[ x ]]> <![CDATA[]]></svg>", "<svg><![CDATA[ x ]]><![CDATA[]]></svg>"},
        // Internal entities are expanded, markup included.
        {"<!DOCTYPE svg [<!ENTITY e \"hello\"><!ENTITY g \"<g/>\">]>"
         "<svg><text>&e;</text>&g;</svg>",
         "<svg><text>hello</text><g/></svg>"},
        // Compaction leaves the content of comments, CDATA and instructions alone.
        {"<svg><!-- a>  <b /> --><![CDATA[> <x />]]><?p > <y />?></svg>",
         "<svg><!-- a>  <b /> --><![CDATA[> <x />]]><?p > <y />?></svg>"},
        {"<svg:svg xmlns:svg=\"S\"><svg:rect/></svg:svg>",
         "<svg:svg xmlns:svg=\"S\"><svg:rect/></svg:svg>"},
        // A declaration already in force is not repeated; an undeclared default is not written.
        {"<svg xmlns=\"S\"><g xmlns=\"S\"/><g xmlns=\"T\"/><g xmlns=\"\"><x "
         "xmlns=\"S\"/></g></svg>",
         "<svg xmlns=\"S\"><g/><g xmlns=\"T\"/><g><x/></g></svg>"},
        // A no-break space is content, not layout.
        {"<svg><text>&#160;</text> </svg>", "<svg><text>\xc2\xa0</text></svg>"},
        {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\" [<!ENTITY ns \"S\">"
         "<!ENTITY e \"1\">]><svg xmlns=\"&ns;\" a=\"&e;&amp;&#65;\"><g b=\"&e;\"/></svg>",
         "<svg xmlns=\"S\" a=\"1&amp;A\"><g b=\"1\"/></svg>"},
        {"\xef\xbb\xbf<svg>\xc3\xa9</svg>", "<svg>\xc3\xa9</svg>"},
    };
    for (const Row& row : rows) EXPECT_EQ(compact(row.input), row.output) << row.input;
}

TEST(SvgXml, PrettyLayout) {
    EXPECT_EQ(pretty("<svg xmlns=\"http://www.w3.org/2000/svg\"><g></g></svg>"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\">\n  <g />\n</svg>");
    // Text content stays on one line as written; a child after text follows it, a child after a
    // child starts a line.
    EXPECT_EQ(
        pretty("<svg><text>a<tspan>b</tspan><tspan>c</tspan></text><!--x--><g><g/></g><g>t<g/>"
               "<g/></g></svg>"),
        "<svg>\n"
        "  <text>a<tspan>b</tspan><tspan>c</tspan></text>\n"
        "  <!-- x -->\n"
        "  <g>\n"
        "    <g />\n"
        "  </g>\n"
        "  <g>t<g />\n"
        "    <g />\n"
        "  </g>\n"
        "</svg>");
    // Under xml:space="preserve" nothing is laid out either.
    EXPECT_EQ(pretty("<svg><g xml:space=\"preserve\"><g/><g/></g><g/></svg>"),
              "<svg>\n  <g xml:space=\"preserve\"><g /><g /></g>\n  <g />\n</svg>");
    EXPECT_EQ(pretty("<svg><g/></svg>", 0), "<svg>\n<g />\n</svg>");
    EXPECT_EQ(pretty("<svg/>"), "<svg />");
}

TEST(SvgXml, TreeFields) {
    const SvgElement root = parse_svg_element(
        "<s:svg xmlns:s=\"S\" xmlns=\"D\" xml:space=\"preserve\" b=\"2\">"
        "<rect x=\"1\"/>t<!--c--><![CDATA[d]]><?p q?></s:svg>");
    EXPECT_EQ(root.name, "svg");
    EXPECT_EQ(root.prefix, "s");
    EXPECT_EQ(root.namespace_uri, "S");
    ASSERT_EQ(root.attributes.size(), 2u);
    // Attributes of the xml namespace keep their prefix; others are keyed by local name.
    EXPECT_EQ(root.attributes.items[0].name, "xml:space");
    EXPECT_EQ(root.attributes.items[1].name, "b");
    const std::vector<SvgNamespaceBinding> bindings = namespace_bindings(root);
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[0].prefix, "");
    EXPECT_EQ(bindings[0].uri, "D");
    EXPECT_EQ(bindings[1].prefix, "s");
    EXPECT_EQ(bindings[2].prefix, "xml");
    EXPECT_EQ(bindings[3].prefix, "xmlns");
    ASSERT_EQ(root.children.size(), 5u);
    const SvgElement* rect = root.children[0].element();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->prefix, "");
    EXPECT_EQ(rect->namespace_uri, "D");
    EXPECT_EQ(rect->namespaces, root.namespaces);  // shared, not copied
    EXPECT_EQ(std::get<SvgText>(root.children[1].value).text, "t");
    EXPECT_EQ(std::get<SvgComment>(root.children[2].value).text, "c");
    EXPECT_EQ(std::get<SvgCData>(root.children[3].value).text, "d");
    EXPECT_EQ(std::get<SvgProcessingInstruction>(root.children[4].value).data, "q");
    EXPECT_EQ(lookup_namespace(*rect, "s"), "S");
    EXPECT_EQ(lookup_namespace(*rect, "t"), std::nullopt);
    EXPECT_TRUE(namespace_bindings(parse_svg_element("<svg/>")).empty());
}

TEST(SvgXml, ParseErrors) {
    struct Row {
        std::string input;
        const char* message;
    };
    const Row rows[] = {
        {"", "no element found at line 1 column 1"},
        {" \n\t ", "no element found at line 1 column 1"},
        {"<svg>", "no element found at line 1 column 6"},
        {"<svg><g></svg>", "mismatched tag at line 1 column 11"},
        {"<svg>&foo;</svg>", "undefined entity at line 1 column 6"},
        {"<!DOCTYPE svg SYSTEM \"x.dtd\"><svg>&foo;</svg>",
         "undefined entity &foo; at line 1 column 40"},
        {"<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><svg>&x;</svg>",
         "external entities are not loaded at line 1 column 62"},
        {"<svg/><svg/>", "junk after document element at line 1 column 7"},
        {"<a:svg/>", "unbound prefix at line 1 column 1"},
        // Two attributes can share a key only through XLink (above): expat refuses the rest.
        {"<svg xmlns:a=\"A\" xmlns:b=\"A\" a:x=\"1\" b:x=\"2\"/>",
         "duplicate attribute at line 1 column 1"},
        {nested(1001), "elements nested deeper than 1000 levels at line 1 column 3004"},
        // With an external subset (never read) or a parameter entity, expat lets undefined
        // entities in attribute values pass: they are still errors.
        {"<!DOCTYPE svg SYSTEM \"x.dtd\"><svg a=\"x&foo;y\"/>",
         "undefined entity &foo; at line 1 column 48"},
        {"<!DOCTYPE svg [<!ENTITY % p \"x\"> %p;]><svg a=\"&foo;\"/>",
         "undefined entity &foo; at line 1 column 55"},
        {"<!DOCTYPE svg SYSTEM \"x\" [<!ENTITY g \"<g a='&foo;'/>\">]><svg>&g;</svg>",
         "undefined entity &foo; at line 1 column 62"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(error_of([&] { parse_svg_element(row.input); }),
                  std::string("Could not parse SVG: ") + row.message)
            << row.input.substr(0, 80);
    }
    EXPECT_EQ(compact(nested(1000)).size(), 1000 * 3 + 2 - 1 + 999 * 4);
}

// Everything a reader puts in the tree, as one text: the compact writing and, for each element,
// its namespace URI and the bindings in scope.
std::string reading(const SvgElement& root) {
    std::string out = serialize_element(root, false, 2);
    std::vector<const SvgElement*> elements;
    walk_ref(root, elements);
    for (const SvgElement* element : elements) {
        out += "\n" + element->name + " {" + std::string(element->namespace_uri.view()) + "}";
        for (const SvgNamespaceBinding& binding : namespace_bindings(*element)) {
            out += " " + binding.prefix + "=" + binding.uri;
        }
    }
    return out;
}

// What a reader makes of the text: the reading, or the error message.
std::string outcome(SvgElement (*reader)(std::string_view), std::string_view text) {
    try {
        return reading(reader(text));
    } catch (const TarnelError& error) {
        return std::string(error.what());
    }
}

TEST(SvgXml, InPlaceReaderMatchesExpat) {
    const char* accepted[] = {
        "<svg/>",
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone='no' ?>\n<!-- a -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox='0 0 1 1'><g/></svg>\n<!-- b -->\n",
        // References, and tabs and line feeds in values (blanks) beside character references
        // (kept).
        "<svg a=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x263a;\" d=\"M1\t2\n3&#10;4&#9;\">"
        "x &amp; y&#x41;] z</svg>",
        // Text, comments and CDATA in order, white space kept in text and under xml:space.
        "<svg>\n <g xml:space=\"preserve\"> <a/> </g>\n <text> a <![CDATA[<b>]]><!--c--> d"
        "</text>\n</svg >",
        // Namespaces: prefixes on elements and attributes, XLink's dropped, redeclared inside,
        // the default one undeclared.
        "<svg xmlns=\"S\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:f=\"F\">"
        "<use xlink:href=\"#a\" href=\"#b\" f:x=\"1\"/><f:g f:y=\"2\"><h xmlns=\"\"/>"
        "<f:k xmlns:f=\"G\" f:z=\"3\"/></f:g></svg>",
        "<svg xmlns=\"\" xmlns:a=\"A\" xmlns:b=\"B\" a:x=\"1\" b:x=\"2\" x=\"3\"/>",
        // Names alike in size and last byte are no repeat; blanks around "=", layout between
        // tags, an end tag with blanks.
        "<svg xa=\"1\" ya=\"2\" a = '3' b\t=\n\"4\">\n  <g/> <g></g >\n</svg>",
        // Decoded values, more of them in a later tag than in an earlier one, with and without
        // prefixes.
        "<svg a=\"&amp;\"><g b=\"&lt;\" c=\"1\" d=\"&gt;\" e=\"\t\"/>"
        "<g xmlns:p=\"P\" p:b=\"&lt;\" c=\"1\" p:d=\"&#x263a;\" e=\"x\ny\" f=\"&quot;\"/></svg>",
    };
    for (const char* text : accepted) {
        const std::optional<SvgElement> in_place = parse_svg_element_in_place(text);
        ASSERT_TRUE(in_place.has_value()) << text;
        EXPECT_EQ(reading(*in_place), reading(parse_svg_element_with_expat(text))) << text;
    }
    // What it leaves to expat reads as expat reads it, errors included.
    const std::string handed_over[] = {
        "<!DOCTYPE svg><svg/>",
        "<?xml-stylesheet href=\"a\"?><svg/>",
        "<svg><?p x?></svg>",
        "<?xml version=\"1.1\"?><svg/>",
        "<?xml version=\"1.0\" encoding=\"latin1\"?><svg/>",
        // A pseudo-attribute named but not given: an error, never an absent one.
        "<?xml version=\"1.0\" encoding=?><svg/>",
        "<?xml version=\"1.0\" encoding?><svg/>",
        "<?xml version=\"1.0\" standalone='?><svg/>",
        "<svg a=\"\xc3\xa9\"/>",
        "<svg>\r\n</svg>",
        "<svg>&#13;</svg>",
        "<svg>&#x1F600;</svg>",
        "<xml:a/>",
        "<xmlns/>",
        "<svg xmlns:xmlfoo=\"X\"/>",
        "<svg a=\"\x7f\">\x7f</svg>",
        "<svg xmlns:a=\"\"/>",
        "<svg xmlns:a=\"A&amp;\"/>",
        "<a:svg/>",
        "<svg a=\"1\" a=\"2\"/>",
        "<svg xmlns:a=\"A\" xmlns:b=\"A\" a:x=\"1\" b:x=\"2\"/>",
        "<svg><!-- a -- b --></svg>",
        "<svg>]]></svg>",
        "<svg>&nbsp;</svg>",
        "<svg a=\"<\"/>",
        "<svg a=\"1\"b=\"2\"/>",
        "<svg/><svg/>",
        "<a:b:c/>",
        "<svg a:b:c=\"1\"/>",
        "<svg></svgx>",
        "<svg></sv>",
        "<svg></svg:a>",
        "<svg></svg\xc3\xa9>",
        "<svg / >",
        "<svg><g></svg>",
        "<svg>",
        nested(1001),
    };
    for (const std::string& text : handed_over) {
        EXPECT_FALSE(parse_svg_element_in_place(text).has_value()) << text;
        EXPECT_EQ(outcome(parse_svg_element, text), outcome(parse_svg_element_with_expat, text))
            << text;
    }
}

// Values are scanned many bytes at a time: a byte that ends the plain run (the quote, a
// reference, a tab, or one the reader leaves to expat) is found wherever it stands in a long
// value, at each place around the steps' edges, and the reading is expat's.
TEST(SvgXml, InPlaceReaderFindsEveryStopInLongValues) {
    const std::string stops[] = {"\"", "&amp;", "\t", "\n", "<", "\x7f", "\x1f", "\xc3\xa9", "'"};
    for (std::size_t at = 0; at < 40; ++at) {
        for (const std::string& stop : stops) {
            const std::string value = std::string(at, '1') + stop + std::string(40 - at, '2');
            for (const char quote : {'"', '\''}) {
                const std::string text = std::string("<svg d=") + quote + value + quote + "/>";
                const std::string expected = outcome(parse_svg_element_with_expat, text);
                EXPECT_EQ(outcome(parse_svg_element, text), expected) << text;
                // What the reader reads itself: references, tabs and line feeds, the other quote.
                const bool plain =
                    stop == "&amp;" || stop == "\t" || stop == "\n" ||
                    (stop.size() == 1 && (stop[0] == '"' || stop[0] == '\'') && stop[0] != quote);
                const auto in_place = parse_svg_element_in_place(text);
                EXPECT_EQ(in_place.has_value(), plain) << text;
                if (in_place) {
                    EXPECT_EQ(reading(*in_place), expected) << text;
                }
            }
        }
    }
}

// Names are scanned many bytes at a time: element and attribute names of every length around
// the steps' edges, with and without a prefix, and the byte that ends them, read as expat
// reads them, at the end of the text too.
TEST(SvgXml, InPlaceReaderReadsNamesOfEveryLength) {
    const std::string ends[] = {"", ":", "\xc3\xa9", "#", "::"};
    for (std::size_t length = 1; length < 40; ++length) {
        for (const std::size_t colon : {std::size_t{0}, std::size_t{1}, length / 2, length - 1}) {
            std::string name(length, 'n');
            for (std::size_t k = 0; k < length; ++k) name[k] = "aZ_9.-q"[k % 7];
            name[0] = 'x';
            if (colon > 0 && colon + 1 < length) {
                name[colon] = ':';
                name[colon + 1] = 'y';
            }
            for (const std::string& end : ends) {
                const std::string texts[] = {
                    "<svg xmlns:x=\"X\" " + name + end + "=\"1\"/>",
                    "<" + name + end + " xmlns:x=\"X\"></" + name + end + ">",
                    "<" + name + end + " xmlns:x=\"X\"/>",
                    "<svg xmlns:x=\"X\"><" + name + end,
                    "<svg xmlns:x=\"X\" " + name + end,
                };
                for (const std::string& text : texts) {
                    const std::string expected = outcome(parse_svg_element_with_expat, text);
                    EXPECT_EQ(outcome(parse_svg_element, text), expected) << text;
                    if (const auto in_place = parse_svg_element_in_place(text)) {
                        EXPECT_EQ(reading(*in_place), expected) << text;
                    }
                }
            }
        }
    }
}

TEST(SvgXml, EntityExpansionIsBounded) {
    std::string text = "<!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    for (char level = 'b'; level <= 'j'; ++level) {
        text += std::string("<!ENTITY ") + level + " \"";
        for (int i = 0; i < 10; ++i) text += std::string("&") + static_cast<char>(level - 1) + ";";
        text += "\">";
    }
    text += "]><svg>&j;</svg>";
    const std::string message = error_of([&] { parse_svg_element(text); });
    EXPECT_EQ(message.rfind("Could not parse SVG: limit on input amplification factor", 0), 0u)
        << message;
}

TEST(SvgXml, WriterGuards) {
    SvgElement root = make_element("svg");
    root.attributes.set("ok", "1");
    root.attributes.set("xlink:href", "#a");  // a key added with a prefix is written as given
    root.children.push_back(SvgNode{SvgCData{"x]]>y"}});
    root.children.push_back(SvgNode{SvgComment{"a--b"}});
    root.children.push_back(SvgNode{SvgProcessingInstruction{"p", "a?>b"}});
    root.children.push_back(SvgNode{SvgText{" \n"}});
    root.children.push_back(SvgNode{make_element("g")});
    EXPECT_EQ(serialize_element(root, false, 2),
              "<svg ok=\"1\" xlink:href=\"#a\"><![CDATA[x]]]]><![CDATA[>y]]>"
              "<!-- a- b --><?p a? >b?><g/></svg>");

    // Names that would inject markup or not read again are refused, never left out silently.
    for (const char* name : {"a\"><script", "a b", "", "1x", ":x", "x:", "a:b:c"}) {
        SvgElement bad = root;
        bad.attributes.set(name, "x");
        EXPECT_EQ(error_of([&] { serialize_element(bad, false, 2); }),
                  "Could not serialize SVG: invalid attribute name " + quoted_display(name));
    }
    root.children.push_back(SvgNode{make_element("bad name")});
    EXPECT_EQ(error_of([&] { serialize_element(root, false, 2); }),
              "Could not serialize SVG: invalid element name \"bad name\"");
    EXPECT_EQ(error_of([&] { serialize_element(parse_svg_element("<svg/>"), true, 1001); }),
              "Could not serialize SVG: indentation of 1001 blanks is above the limit of 1000");
    // The deepest legal nesting at the default indent is laid out; only indentation beyond an
    // absolute size that also outgrows the content is refused.
    const std::string laid_out = serialize_element(parse_svg_element(nested(1000)), true, 2);
    EXPECT_GT(laid_out.size(), std::size_t{2'000'000});
    EXPECT_EQ(compact(laid_out), compact(nested(1000)));
    EXPECT_EQ(error_of([&] { serialize_element(parse_svg_element(nested(1000)), true, 1000); }),
              "Could not serialize SVG: the indentation would be more than 64 MiB and more than "
              "32 times the size of the content");
    EXPECT_EQ(serialize_element(parse_svg_element(nested(1000)), false, 1000).size(),
              compact(nested(1000)).size());
}

TEST(SvgXml, TextRunsBuiltByRoutines) {
    // Compact output drops a run of adjacent text children only when all of it is XML white
    // space and it stands between markup.
    const auto text = [](const char* t) { return SvgNode{SvgText{t}}; };
    SvgElement g = make_element("g");
    g.children.push_back(text(" "));
    g.children.push_back(text("\n"));
    g.children.push_back(SvgNode{make_element("x")});
    g.children.push_back(text(" "));
    g.children.push_back(text("b"));
    g.children.push_back(SvgNode{make_element("y")});
    g.children.push_back(text("a"));
    g.children.push_back(text(" "));
    g.children.push_back(SvgNode{SvgCData{"c"}});
    g.children.push_back(SvgNode{make_element("z")});
    EXPECT_EQ(serialize_element(g, false, 2), "<g><x/> b<y/>a <![CDATA[c]]><z/></g>");
    EXPECT_EQ(serialize_element(g, true, 2), "<g> \n<x /> b<y />a <![CDATA[c]]><z />\n</g>");
}

TEST(SvgXml, MovedElementDeclaresWhatItNeeds) {
    SvgElement source = parse_svg_element("<svg xmlns:a=\"A\"><a:g a:x=\"1\"/></svg>");
    SvgElement target = make_element("svg");
    target.children.push_back(std::move(source.children[0]));
    EXPECT_EQ(serialize_element(target, false, 2), "<svg><a:g xmlns:a=\"A\" a:x=\"1\"/></svg>");

    // An attribute that repeats a written declaration is left out; other xmlns keys are written.
    SvgElement root = parse_svg_element("<svg xmlns=\"S\" xmlns:a=\"A\"/>");
    root.attributes.set("xmlns:a", "B");
    root.attributes.set("xmlns", "T");
    root.attributes.set("xmlns:b", "C");
    EXPECT_EQ(serialize_element(root, false, 2), "<svg xmlns=\"S\" xmlns:a=\"A\" xmlns:b=\"C\"/>");
}

TEST(SvgXml, ManyDeclarations) {
    // Past a handful of declarations in force the writer looks them up through an index.
    std::string open = "<svg";
    for (int i = 10; i < 50; ++i)
        open += " xmlns:p" + std::to_string(i) + "=\"u" + std::to_string(i) + "\"";
    const std::string text =
        open + "><g xmlns:p13=\"u13\" xmlns:p17=\"v\"><p17:x/></g><p19:y/></svg>";
    EXPECT_EQ(compact(text), open + "><g xmlns:p17=\"v\"><p17:x/></g><p19:y/></svg>");
}

TEST(SvgTree, WalksAndText) {
    const SvgElement root = parse_svg_element(
        "<svg id=\"0\"><g id=\"1\"><rect id=\"2\"/></g>x<circle id=\"3\"/></svg>");
    std::vector<const SvgElement*> order;
    walk_ref(root, order);
    std::string ids;
    for (const SvgElement* element : order) ids += *element->attributes.find("id");
    EXPECT_EQ(ids, "0123");

    const SvgElement text =
        parse_svg_element("<text>a<tspan>b<![CDATA[c]]></tspan><!--x--><?p y?>d</text>");
    EXPECT_EQ(element_text(text), "abcd");
    order.clear();
    walk_ref(*text.children[1].element(), order);
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(element_text(make_element("g")), "");
}

}  // namespace
}  // namespace tarnel
