// Attribute, element and style plugins run straight on a parsed tree (the tables that go
// through optimize_svg are in tests/test_svg_plugins_*.py): the looping plugins end at a fixed
// point, and the cases where a plugin keeps what the document still draws or references.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/json_reader.hpp"
#include "pathdata/numbers.hpp"
#include "svg/plugins/plugins.hpp"
#include "svg/tree.hpp"
#include "svg/xml.hpp"

namespace tarnel {
namespace {

std::string run(TreePlugin plugin, const std::string& body, const char* params = "null") {
    SvgElement root = parse_svg_element("<svg>" + body + "</svg>");
    JsonValue value = parse_json_value(params);
    plugin(root, PluginArgs{value, 4, std::nullopt});
    std::string out = serialize_element(root, false, 2);
    if (out == "<svg/>") return "";
    return out.substr(5, out.size() - 11);  // the body between <svg> and </svg>
}

TEST(SvgPlugins, LoopingPluginsEndAtTheFixedPoint) {
    std::string nested;
    for (int i = 0; i < 450; ++i) nested += "<g><mask>";
    for (int i = 0; i < 450; ++i) nested += "</mask></g>";
    EXPECT_EQ(run(remove_empty_containers, nested + "<g><path/></g>"), "<g><path/></g>");
    EXPECT_EQ(run(remove_useless_defs, "<defs><defs id=\"a\"><g/></defs></defs>"), "");
    std::string groups;
    for (int i = 0; i < 900; ++i) groups += "<g>";
    groups += "<path/>";
    for (int i = 0; i < 900; ++i) groups += "</g>";
    EXPECT_EQ(run(collapse_groups, groups), "<path/>");
}

TEST(SvgPlugins, KeepWhatIsReferenced) {
    EXPECT_EQ(run(remove_empty_containers, "<mask id=\"m\"/><g mask=\"url(#m)\"><path/></g>"),
              "<mask id=\"m\"/><g mask=\"url(#m)\"><path/></g>");
    EXPECT_EQ(run(remove_useless_defs,
                  "<defs><style>a{}</style><g><path id=\"p\"/></g></defs>"
                  "<use href=\"#p\"/>"),
              "<defs><style>a{}</style><g><path id=\"p\"/></g></defs><use href=\"#p\"/>");
    EXPECT_EQ(
        run(remove_hidden_elems, "<g display=\"none\"><path id=\"p\"/></g><use href=\"#p\"/>"),
        "<g display=\"none\"><path id=\"p\"/></g><use href=\"#p\"/>");
}

TEST(SvgPlugins, UnsafeAnimationsAndQuotedUrls) {
    EXPECT_EQ(run(remove_unsafe_links, "<a><set attributeName=\"href\" to=\"javascript:x\"/></a>"),
              "<a/>");
    EXPECT_EQ(run(remove_unsafe_links, "<path style=\"fill:url( 'http://x' )\"/>",
                  "{\"removeExternal\": true}"),
              "<path/>");
}

TEST(SvgPlugins, StyleAttributesStayWritable) {
    EXPECT_EQ(run(convert_style_to_attrs, "<path style=\"a b:1;fill:red;xmlns:x\"/>"),
              "<path style=\"a b:1;xmlns:x\" fill=\"red\"/>");
    EXPECT_EQ(run(inline_styles, "<style>#a{fill:red} path{fill:blue}</style><path id=\"a\"/>"),
              "<style>#a{fill:red} path{fill:blue}</style><path id=\"a\" style=\"fill:red\"/>");
}

// Values are tested eight bytes a step before the byte loop: blanks, tabs, line feeds and
// non-ASCII spaces on both sides of every word boundary, against splitting at ASCII white space
// and joining with single blanks.
TEST(SvgPlugins, CleanupAttrsCollapsesAtWordBoundaries) {
    auto collapsed = [](const std::string& value) {
        std::string out;
        std::size_t i = 0;
        while (i < value.size()) {
            while (i < value.size() && std::string_view(" \t\n\r\f\v").find(value[i]) !=
                                            std::string_view::npos) {
                ++i;
            }
            const std::size_t start = i;
            while (i < value.size() && std::string_view(" \t\n\r\f\v").find(value[i]) ==
                                           std::string_view::npos) {
                ++i;
            }
            if (i > start) out += (out.empty() ? "" : " ") + value.substr(start, i - start);
        }
        return out;
    };
    for (std::size_t at = 0; at < 20; ++at) {
        for (const char* gap : {" ", "  ", "\t", " \n ", "\r"}) {
            for (std::size_t size : {at, at + 1, std::size_t{24}}) {
                std::string value = std::string(at, 'a') + gap + std::string(size, 'b');
                SvgElement root = make_element("svg");
                root.attributes.set("x", value);
                root.attributes.set("y", " " + value);
                cleanup_attrs(root, PluginArgs{JsonValue{}, 4, std::nullopt});
                EXPECT_EQ(*root.attributes.find("x"), collapsed(value)) << value;
                EXPECT_EQ(*root.attributes.find("y"), collapsed(value)) << value;
            }
        }
    }
    SvgElement root = make_element("svg");
    root.attributes.set("x", "abcdefgh\u00a0\u00a0ijklmnop\u00e9 q");
    cleanup_attrs(root, PluginArgs{JsonValue{}, 4, std::nullopt});
    EXPECT_EQ(*root.attributes.find("x"), "abcdefgh ijklmnop\u00e9 q");
}

// Plain whole numbers are left as written without being read: what append_number would write
// for them, at several precisions.
TEST(SvgPlugins, CleanupNumericValuesKeepsPlainWholeNumbers) {
    const char* texts[] = {"0",    "7",       "24",  "00",  "007", "999999999999999",
                           "1234567890123456", "-0", "+5",  "10.0", "1e3"};
    for (std::uint64_t decimals : {std::uint64_t{0}, std::uint64_t{4}, std::uint64_t{20}}) {
        for (const char* text : texts) {
            SvgElement root = make_element("svg");
            root.attributes.set("width", text);
            root.attributes.set("viewBox", std::string(text) + " 0 " + text);
            cleanup_numeric_values(root, PluginArgs{JsonValue{}, decimals, decimals});
            std::string number;
            append_number(number, *parse_decimal(text), decimals, true);
            EXPECT_EQ(*root.attributes.find("width"), number) << text << " " << decimals;
            EXPECT_EQ(*root.attributes.find("viewBox"), number + " 0 " + number) << text;
        }
    }
}

}  // namespace
}  // namespace tarnel
