// The optimizer's text-level pieces: Base64 and percent-encoding, the raw-text plugins, the
// written-text namespace pass, the registry table and the output forms.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/encoding.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

using testing::error_of;

// `append_base64` appends to the string it is given, so starting from an empty string makes the
// result exactly the encoding of `bytes`.
std::string base64(std::string_view bytes) {
    std::string out;
    append_base64(out, bytes);
    return out;
}

// Same wrapper for `append_percent_encoded`, so each expectation compares the encoding alone.
std::string percent(std::string_view bytes) {
    std::string out;
    append_percent_encoded(out, bytes);
    return out;
}

// Each group of three bytes becomes four characters, and a short tail is padded with "=". For
// example, "foo" gives "Zm9v", while "f" gives "Zg==". The high-byte rows reach the last two
// alphabet characters: 0xff 0xfe 0xfd splits into the 6-bit values 63, 63, 59 and 61, which gives
// "//79".
TEST(Encoding, Base64Rfc4648Vectors) {
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
        {"\xfb\xef", "++8="},
    };
    // The streamed `bytes` names the failing row, since several rows hold unprintable bytes.
    for (const auto& [bytes, encoded] : rows) EXPECT_EQ(base64(bytes), encoded) << bytes;
}

TEST(Encoding, PercentEncodesExactlyTheListedBytes) {
    EXPECT_EQ(percent("<svg a=\"b\"/>"), "%3Csvg%20a=%22b%22/%3E");
    EXPECT_EQ(percent("\xc3\xa9"), "%C3%A9");
    // The explicit length 4 keeps the trailing NUL byte, which a plain literal would end at.
    EXPECT_EQ(percent(std::string("\t\n\x7f\x00", 4)), "%09%0A%7F%00");
    EXPECT_EQ(percent("#%[\\]^`{|}"), "%23%25%5B%5C%5D%5E%60%7B%7C%7D");
    // Letters, digits and this punctuation pass through unchanged. Quotes, space, "<", ">", "#",
    // "%", control bytes and bytes of 0x80 and above become "%" plus two uppercase hex digits, as
    // the rows above show.
    const std::string kept = "AZaz09!$&'()*+,-./:;=?@_~";
    EXPECT_EQ(percent(kept), kept);
}

// One case for a plugin that rewrites raw text in place, before or after parsing.
struct TextRow {
    void (*plugin)(std::string&);
    std::string input;
    std::string expected;
};

TEST(TextPlugins, DeleteEveryOccurrence) {
    const TextRow rows[] = {
        {remove_doctype, "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\"><svg/>",
         "<svg/>"},
        // An internal subset is deleted whole, "]" and ">" inside literals and comments included.
        {remove_doctype,
         "<!doctype svg [<!ATTLIST a b CDATA \"x>]\"><!-- ]> <!ENTITY c 'd'> --><?p ]>?>"
         "<!ENTITY % e 'f'>]><svg/>",
         "<svg/>"},
        // A subset that declares general entities stays for the parser; later ones still go.
        {remove_doctype, "<!DOCTYPE svg [<!ENTITY a 'x'>]><!doctype y><svg>&a;</svg>",
         "<!DOCTYPE svg [<!ENTITY a 'x'>]><svg>&a;</svg>"},
        // Outside the internal subset a quote is plain text: the first ">" ends the deletion,
        // also where the keyword stands in a comment.
        {remove_doctype, "<!DocType svg SYSTEM 'a>b'>x", "b'>x"},
        {remove_doctype, "<!-- <!doctype isn't > --><svg/><!-- it's -->",
         "<!--  --><svg/><!-- it's -->"},
        // Unterminated: left to the parser.
        {remove_doctype, "<!DOCTYPE svg [<!ENTITY a 'x'>", "<!DOCTYPE svg [<!ENTITY a 'x'>"},
        {remove_doctype, "a<!doctype x>b<!DOCTYPE y>c", "abc"},
        // A keyword that forms across a deletion is found as a search from the start would.
        {remove_doctype, "<!doc<!doctype x>type y>z", "z"},
        {remove_xml_proc_inst, "<?xml version=\"1.0\"?><?XML-stylesheet href=\"a\"?><svg/>",
         "<svg/>"},
        {remove_xml_proc_inst, "<?xml no end", "<?xml no end"},
        {remove_xml_proc_inst, "<?x<?xml?>ml ?>!", "!"},
        {remove_comments, "<svg a=\"<!--\">-->x<!-- b --></svg>", "<svg a=\"x</svg>"},
        {remove_comments, "a<!-->b-->c", "ac"},
        {remove_comments, "a<!-- open", "a<!-- open"},
        {remove_comments, "<!<!-- x -->-- y -->z", "z"},
        // A CDATA section that forms across a deletion is passed over as a search from the start
        // would; a search again never begins inside a section passed over.
        {remove_comments, "<![CD<!---->ATA[<!--x-->]]><!--y-->", "<![CDATA[<!--x-->]]>"},
        {remove_comments, "<![CDATA[ab<!--]]><!--x-->-->z", "<![CDATA[ab<!--]]>-->z"},
        {remove_xmlns,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"x\" a=\"1\"><g xmlns:e=\"e\" "
         "e:k=\"v\"/></svg>",
         "<svg a=\"1\"><g xmlns:e=\"e\" e:k=\"v\"/></svg>"},
        // Prefixes used by element names stay declared; text and comments are not markup.
        {remove_xmlns,
         "<s:svg xmlns:s=\"u\">\n  <!-- <g xmlns=\"n\"> -->xmlns=\"t\"<![CDATA[<a xmlns=\"c\">]]>"
         "<g xmlns=\"d\" />\n</s:svg>",
         "<s:svg xmlns:s=\"u\">\n  <!-- <g xmlns=\"n\"> -->xmlns=\"t\"<![CDATA[<a xmlns=\"c\">]]>"
         "<g />\n</s:svg>"},
    };
    // Each row works on its own copy, because the rows are const and the plugin edits its
    // argument.
    for (const TextRow& row : rows) {
        std::string text = row.input;
        row.plugin(text);
        EXPECT_EQ(text, row.expected) << row.input;
    }
}

// 200000 copies of the shortest comment with an "x" after each, about 1.6 MB. Deleting every one
// must leave exactly the 200000 x's. At this size, a pass that rescans or shifts the rest of the
// text on each deletion shows up as a slow run.
TEST(TextPlugins, LinearOnManyOccurrences) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "<!---->x";
    remove_comments(text);
    EXPECT_EQ(text, std::string(200000, 'x'));
}

TEST(Registry, FiftySevenUniqueNamesInOrder) {
    const auto names = builtin_plugins();
    ASSERT_EQ(names.size(), 57u);
    // Building a set from the names and getting the same count proves that no name appears twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 57u);
    EXPECT_EQ(names.front(), "removeDoctype");
    EXPECT_EQ(names[33], "removeDesc");
    EXPECT_EQ(names[34], "addAttributesToSVGElement");
    EXPECT_EQ(names.back(), "reusePaths");
    EXPECT_EQ(default_preset().size(), 34u);
    // The removeXMLNS entry carries `remove_xmlns` as its `after_write` hook, so it runs on the
    // written text. Lookup is case-sensitive, as "removexmlns" shows, and a preset name is not a
    // plugin.
    EXPECT_EQ(find_plugin("removeXMLNS")->after_write, remove_xmlns);
    EXPECT_EQ(find_plugin("removexmlns"), nullptr);
    EXPECT_EQ(find_plugin("preset-default"), nullptr);
}

TEST(Registry, PluginListText) {
    const std::string text = plugin_list_text();
    EXPECT_TRUE(text.starts_with("removeDoctype\tplugin\nremoveXMLProcInst\tplugin\n"));
    EXPECT_TRUE(text.ends_with("\nreusePaths\tplugin"));
    // Each of the 57 names gives a "name\tplugin" line. The lines are joined without a trailing
    // newline, so there are 56 newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 56);
}

// Only the three output fields are set; every other option keeps its default.
OptimizeOptionsCore output_options(std::optional<std::string> datauri,
                                   std::optional<std::string> eol, bool final_newline) {
    OptimizeOptionsCore options;
    options.datauri = std::move(datauri);
    options.eol = std::move(eol);
    options.final_newline = final_newline;
    return options;
}

TEST(OutputForms, DataUriLineEndsAndFinalNewline) {
    struct Row {
        std::optional<std::string> datauri, eol;
        bool final_newline;
        std::string input, expected;
    };
    // Traced line-end rows: "crlf" puts "\r" before every "\n", even one already preceded by "\r",
    // so "a\r\n" becomes "a\r\r\n". "lf" turns each "\r\n" pair into "\n", so "\r\r\n" becomes
    // "\r\n". A lone "\r" is kept in both cases. "CRLF" and "" leave the text as it is. The final
    // newline is added only when the text does not already end with one, so "" becomes "\n".
    const Row rows[] = {
        {std::nullopt, std::nullopt, false, "<a/>", "<a/>"},
        {"base64", std::nullopt, false, "<a/>", "data:image/svg+xml;base64,PGEvPg=="},
        {"base64", std::nullopt, true, "<a/>", "data:image/svg+xml;base64,PGEvPg==\n"},
        {"enc", std::nullopt, false, "<a b=\"#\"/>\xc3\xa9",
         "data:image/svg+xml,%3Ca%20b=%22%23%22/%3E%C3%A9"},
        {"unenc", "crlf", false, "<a>\n</a>", "data:image/svg+xml,<a>\r\n</a>"},
        {std::nullopt, "crlf", false, "a\r\nb\nc\r", "a\r\r\nb\r\nc\r"},
        {std::nullopt, "lf", false, "a\r\nb\r\r\nc\r", "a\nb\r\nc\r"},
        {std::nullopt, "CRLF", false, "a\nb", "a\nb"},
        {std::nullopt, "", true, "a\n", "a\n"},
        {std::nullopt, std::nullopt, true, "", "\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(
            apply_output_forms(row.input, output_options(row.datauri, row.eol, row.final_newline)),
            row.expected)
            << row.input;
    }
    // The datauri form is matched case-sensitively, and an empty name is rejected too. `error_of`
    // returns the message of the error the call throws.
    for (const char* form : {"BASE64", "", "url"}) {
        EXPECT_EQ(error_of([&] { apply_output_forms("<a/>", output_options(form, {}, false)); }),
                  "--tarnel-datauri must be base64, enc, or unenc");
    }
}

TEST(OptimizeSvgCore, InvalidUtf8IsAParseError) {
    // Python texts are always valid UTF-8; files read by the command line need not be.
    for (const std::string& text :
         {std::string("<svg>\xff</svg>"), std::string("<svg a=\"\xc3\"/>"),
          std::string("<svg>\xed\xa0\x80</svg>"), std::string("<svg>\xc0\xaf</svg>"),
          std::string("<svg/>\0", 7)}) {
        OptimizeOptionsCore options;
        // With no plugins selected, any error can only come from parsing.
        options.preset = "none";
        EXPECT_TRUE(error_of([&] {
                        optimize_svg_core(text, options.clone());
                    }).starts_with("Could not parse SVG: "))
            << text;
    }
}

TEST(RootPlugins, AddAttributesTakesTheLastOfARepeatedKey) {
    // The command line builds its own parameter objects, which may repeat a key.
    SvgElement root = parse_svg_element("<svg c=\"0\"/>");
    // Key "b" comes twice. The serialized result shows the existing "c" updated in place, while
    // "a" and then "b" are appended. So the last "b" decides both its value "3" and its position
    // after "a".
    const JsonValue params(JsonObject{{"b", "1"}, {"c", "2"}, {"b", "3"}, {"a", "4"}});
    add_attributes_to_svg_element(root, PluginArgs{params, 4, std::nullopt});
    EXPECT_EQ(serialize_element(root, false, 2), "<svg c=\"2\" a=\"4\" b=\"3\"/>");
}

TEST(OptimizeOptionsCore, CloneIsDeep) {
    OptimizeOptionsCore options;
    options.plugins.push_back({"addAttributesToSVGElement", JsonValue(JsonObject{{"a", "1"}})});
    options.disabled.push_back("removeComments");
    options.eol = "lf";
    OptimizeOptionsCore copy = options.clone();
    // Changing the original's parameter value and disabled list after cloning must leave the copy
    // untouched.
    std::get<JsonObject>(options.plugins[0].params.v)[0].second = "2";
    options.disabled[0] = "x";
    EXPECT_EQ(write_json(copy.plugins[0].params), "{\"a\":\"1\"}");
    EXPECT_EQ(copy.disabled[0], "removeComments");
    EXPECT_EQ(copy.eol, "lf");
    // The copy still carries the plugin parameters, since a="1" reaches the output.
    EXPECT_EQ(optimize_svg_core("<svg/>", std::move(copy)),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" a=\"1\"/>");
}

}  // namespace
}  // namespace tarnel
