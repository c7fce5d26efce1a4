// Attribute, element and style plugins run straight on a parsed tree (the tables that go
// through optimize_svg are in tests/test_svg_plugins_*.py): the looping plugins end at a fixed
// point, and the cases where a plugin keeps what the document still draws or references.

#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"
#include "common/json_reader.hpp"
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

}  // namespace
}  // namespace tarnel
