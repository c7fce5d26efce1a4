// Names, attribute lookups, style declarations, escaping and the markup and URL tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/markup.hpp"
#include "svg/css/style.hpp"
#include "svg/sanitizer/unsafe_urls.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {
namespace {

TEST(SvgHelpers, LocalName) {
    EXPECT_EQ(local_name("{http://x}xlink:href"), "href");
    EXPECT_EQ(local_name("href"), "href");
    EXPECT_EQ(local_name("a:"), "");
    EXPECT_EQ(local_name("a:b}c"), "c");
    // Keys longer than a word are scanned eight bytes at a time: a separator at every place of
    // keys around those lengths, against the plain scan back.
    for (std::size_t size = 0; size <= 25; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            for (char separator : {':', '}'}) {
                std::string key(size, 'k');
                if (at < size) key[at] = separator;
                if (size > 3 && at + 3 < size) key[at + 3] = ':';  // a later one wins
                const std::size_t last = key.find_last_of(":}");
                const std::string expected = last == std::string::npos ? key : key.substr(last + 1);
                EXPECT_EQ(local_name(key), expected) << key;
            }
        }
    }
}

TEST(SvgHelpers, AttributeStore) {
    SvgElement element = make_element("a");
    EXPECT_EQ(attr_value(element, "href"), std::nullopt);
    attr_remove(element, "href");
    EXPECT_TRUE(element.attributes.empty());

    element.attributes.set("id", "1");
    element.attributes.set("xlink:href", "#x");
    element.attributes.set("fill", "red");
    element.attributes.set("id", "2");  // keeps its place
    EXPECT_EQ(attr_value(element, "href"), "#x");
    EXPECT_EQ(attr_value(element, "xlink:href"), std::nullopt);
    EXPECT_EQ(serialize_element(element, false, 0), "<a id=\"2\" xlink:href=\"#x\" fill=\"red\"/>");
    // An unprefixed key wins over a prefixed one of the same local name, wherever it stands.
    element.attributes.set("href", "#y");
    EXPECT_EQ(attr_value(element, "href"), "#y");
    EXPECT_TRUE(element.attributes.erase("href"));
    attr_remove(element, "href");
    EXPECT_TRUE(element.attributes.erase("fill"));
    EXPECT_FALSE(element.attributes.erase("fill"));
    EXPECT_EQ(serialize_element(element, false, 0), "<a id=\"2\"/>");
}

TEST(SvgHelpers, ParseStyle) {
    struct Row {
        const char* text;
        StyleMap style;
    };
    const Row rows[] = {
        {"fill: red; stroke:blue;;x", {{"fill", "red"}, {"stroke", "blue"}}},
        {"a:b:c", {{"a", "b:c"}}},
        {":x", {{"", "x"}}},
        {"y:", {{"y", ""}}},
        {"fill:red;fill:blue", {{"fill", "blue"}}},
        {"background:url(a;b)", {{"background", "url(a"}}},
        {"\xc2\xa0"
         "a\t:\n1\xe3\x80\x80",
         {{"a", "1"}}},
        {"", {}},
        {";", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(parse_style(row.text), row.style) << row.text;
    EXPECT_TRUE(parse_style(std::nullopt).empty());

    const StyleMap style{{"b", "1"}, {"a", "2"}};
    EXPECT_EQ(style_text(style), "a:2;b:1");
    EXPECT_EQ(parse_style(style_text(style)), style);
    EXPECT_EQ(style_text({}), "");
}

// A non-empty style text is in normal form exactly when writing back its declarations gives it
// again (the empty text gives itself back but has no declaration: it is never normal).
TEST(SvgHelpers, NormalStyleText) {
    const char* texts[] = {"a:1",
                           "a:1;b:2",
                           "b:2;a:1",
                           "a:1;a:2",
                           "a:1;",
                           ";a:1",
                           "a: 1",
                           "a :1",
                           " a:1",
                           "a:1 ",
                           "a:1;;b:2",
                           "a",
                           ":1",
                           ":1;a:2",
                           "a:",
                           "a:;b:",
                           "a:b:c",
                           "a:1;b",
                           "a:\u00a0",
                           "a:1\u00a0",
                           "\u00a0a:1",
                           "a:x\u00a0y",
                           "z:1;\u00e9:2",
                           "\u00e9:2;z:1",
                           "fill:#fff;stroke:none;stroke-width:2",
                           "stroke:none;fill:#fff",
                           "a:1;b:2;b:3",
                           "a:\t",
                           "a:x\ny",
                           "A:1;a:2",
                           "a:1;A:2"};
    std::vector<StyleDeclaration> declarations;
    for (const char* text : texts) {
        EXPECT_EQ(is_normal_style_text(text), style_text(parse_style(text)) == text) << text;
        // The list of declarations writes what the map writes.
        normal_declarations(text, declarations);
        EXPECT_EQ(declarations_text(declarations, [](std::string_view v) { return v; }),
                  style_text(parse_style(text)))
            << text;
    }
    EXPECT_FALSE(is_normal_style_text(""));
    EXPECT_TRUE(is_normal_style_text("fill:red;stroke:blue"));
}

TEST(SvgHelpers, EscapeAndSearch) {
    EXPECT_EQ(escape_attr("a&b\"<>'\n"), "a&amp;b&quot;&lt;&gt;'\n");
    EXPECT_EQ(escape_attr("&amp;"), "&amp;amp;");
    EXPECT_EQ(lower_find("<!DOCTYPE svg>", "<!doctype"), 0u);
    EXPECT_EQ(lower_find("x<?XML", "<?xml"), 1u);
    EXPECT_EQ(lower_find("<!DOCTYPE svg>", "<!DOCTYPE"), std::nullopt);
    EXPECT_TRUE(contains_svg_markup("<SVG"));
    EXPECT_TRUE(contains_svg_markup("<linearGradient"));
    EXPECT_TRUE(contains_svg_markup("x <!-- <PolyGon --> y"));
    EXPECT_FALSE(contains_svg_markup("M0 0L10 10"));
    EXPECT_FALSE(contains_svg_markup("<g><text>svg</text></g>"));
}

TEST(SvgHelpers, SvgDocumentUrls) {
    EXPECT_TRUE(holds_svg_document_url(" DATA:Image/SVG+xml;base64,AA"));
    EXPECT_TRUE(holds_svg_document_url("#a;data:image/svg+xml,x"));
    EXPECT_FALSE(holds_svg_document_url("data:image/png,x"));
    EXPECT_FALSE(holds_svg_document_url("fill:url(data:image/svg+xml,x)"));
}

TEST(SvgHelpers, UnsafeUrls) {
    struct Row {
        const char* text;
        bool remove_external_refs;
        bool allow_data_images;
        bool unsafe;
    };
    const Row rows[] = {
        {" 'VBScript:x' ", false, false, true},
        {" 'VBScript:x' ", true, true, true},
        {"data:image/png,x", false, true, false},
        {"data:image/png,x", false, false, true},
        {"data:image/png,x", true, true, false},
        {"data:text/html,x", false, true, true},
        {"data:text/html,x", true, true, true},
        {"https://x", false, false, false},
        {"https://x", true, false, true},
        {"#frag", true, false, false},
        {"#frag", false, true, false},
        {"url(//x)", false, false, false},
        {"url(//x)", true, false, true},
        {"width:expression(alert(1))", false, false, true},
        // Browsers drop tab, line feed and carriage return anywhere and skip leading controls.
        {"java\tscript:alert(1)", false, false, true},
        {"jav\na\rscript:x", false, false, true},
        {"\x01\x02 data:text/html,x", false, true, true},
        {"\"' \x0b//evil\"", true, false, true},
        {"\x01http://x", true, false, true},
        {"javascript", false, false, false},
        // Only the scheme that begins a URL counts; a later "javascript:" is a query's text.
        {"https://example.com/?q=javascript:alert(1)", false, true, false},
        {"#a;javascript:x", false, true, true},
        {"0; URL = 'javascript:x'", false, true, true},
        {"a.png 1x, vbscript:x 2x", false, true, true},
        // Browsers read a backslash as a slash: these reach another host.
        {"/\\evil.example/x.png", true, true, true},
        {"\\\\evil.example/x.png", true, true, true},
        {"\t/\\evil.example/x.png", true, true, true},
        {"/\\evil.example/x.png", false, true, false},
        {"/local/x.png", true, true, false},
        {"mailto:a@example.com", true, true, false},
        {"HTTP:x", true, true, true},
        {"wss://x", true, true, true},
        {"foo://x", true, true, true},
        // Lists and refresh targets: every item is a URL.
        {"a.png 1x, http://evil.example/b.png 2x", true, true, true},
        {"0;url=//evil.example/", true, true, true},
        {"a.png 1x, b.png 2x", true, true, false},
        // CSS: escapes decoded, every url() and string read.
        {"background:\\75 rl(http://evil.example/x)", true, true, true},
        {"background:url(ht\\74 p://evil.example/x)", true, true, true},
        {"background:image-set(\"//evil.example/x\" 1x)", true, true, true},
        {"@IMPORT 'http://evil.example/x.css';", true, true, true},
        {"fill:url(#a);stroke:url( 'b.svg#c' )", true, true, false},
        {"x:url(\\6a avascript:alert(1))", false, true, true},
        {"src:url(data:font/woff2;base64,AA)", false, false, false},
        {"fill:url(data:image/png;base64,AA)", false, false, true},
        {"fill:url(data:image/png;base64,AA)", false, true, false},
        {"expres\\73 ion(alert(1))", false, true, true},
        // A refresh target or a ping address follows any white space.
        {"0\t//evil.example/x", true, true, true},
        {"p\n//evil.example/p", true, true, true},
        {"p\r\nhttp://evil.example/p", true, true, true},
        // CSS tokenized: a quote in a comment, an escaped quote, an escaped apostrophe outside
        // strings and a string that a line break ends hide nothing.
        {"/*'*/@import\"http://evil.example/c.css\";", true, true, true},
        {"a{content:\"\\\"\"}svg{background:url(//evil.example/x)}", true, true, true},
        {"a{b:\\27}svg{background:url(//evil.example/x)}", true, true, true},
        {"a{b:'x\n}svg{background:url(//evil.example/x)}", true, true, true},
        {"/*'*/url(//evil.example/m.png)", true, true, true},
        {"/* it's */ fill:url(#a)", true, true, false},
        {"font-family:'it''s', x", true, true, false},
        // In CSS only data images and data fonts may stay.
        {"@import url(\"data:text/css,x\")", false, true, true},
        {"@import url(DATA:Text/CSS;charset=utf-8,x)", false, true, true},
        {"src:url(data:application/x-font-woff;base64,AA)", false, false, false},
        {"src:url(data:;base64,AA)", false, true, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(is_unsafe_url_text(row.text, row.remove_external_refs, row.allow_data_images),
                  row.unsafe)
            << row.text << " " << row.remove_external_refs << row.allow_data_images;
    }
}

}  // namespace
}  // namespace tarnel
