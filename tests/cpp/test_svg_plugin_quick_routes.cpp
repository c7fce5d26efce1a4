// The quick routes of the attribute and number plugins, which take whole words or leave values
// unread, against what the general route writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/numbers.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {
namespace {

// Values are tested eight bytes a step before the byte loop: blanks, tabs, line feeds and
// non-ASCII spaces on both sides of every word boundary, against splitting at ASCII white space
// and joining with single blanks.
TEST(SvgPlugins, CleanupAttrsCollapsesAtWordBoundaries) {
    auto collapsed = [](const std::string& value) {
        std::string out;
        std::size_t i = 0;
        while (i < value.size()) {
            while (i < value.size() &&
                   std::string_view(" \t\n\r\f\v").find(value[i]) != std::string_view::npos) {
                ++i;
            }
            const std::size_t start = i;
            while (i < value.size() &&
                   std::string_view(" \t\n\r\f\v").find(value[i]) == std::string_view::npos) {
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

// Each text as the value of the attribute (alone and in a list of numbers) comes out of
// cleanup_numeric_values as append_number writes it, at each precision, or as written where
// that text would be longer.
void expect_written_as_numbers(std::span<const char* const> texts,
                               std::initializer_list<std::uint64_t> precisions,
                               const char* attribute) {
    for (std::uint64_t decimals : precisions) {
        for (const char* text : texts) {
            SvgElement root = make_element("svg");
            root.attributes.set(attribute, text);
            root.attributes.set("viewBox", std::string(text) + " 0 " + text);
            cleanup_numeric_values(root, PluginArgs{JsonValue{}, decimals, decimals});
            std::string number;
            append_number(number, *parse_decimal(text), decimals, true);
            if (number.size() > std::string_view(text).size()) number = text;
            EXPECT_EQ(*root.attributes.find(attribute), number) << text << " " << decimals;
            EXPECT_EQ(*root.attributes.find("viewBox"), number + " 0 " + number) << text;
        }
    }
}

// Plain whole numbers are left as written without being read: what append_number would write
// for them, at several precisions.
TEST(SvgPlugins, CleanupNumericValuesKeepsPlainWholeNumbers) {
    const char* texts[] = {"0",  "7",  "24",   "00", "007", "999999999999999", "1234567890123456",
                           "-0", "+5", "10.0", "1e3"};
    expect_written_as_numbers(texts, {0, 4, 20}, "width");
}

// Short decimals are left as written without being read: what append_number would write for
// them, on both sides of the limits (fraction digits against the precision, 15 digits in all).
TEST(SvgPlugins, CleanupNumericValuesKeepsPlainShortDecimals) {
    const char* texts[] = {"12.5",
                           "-3.25",
                           "1.230",
                           "0.5",
                           "-0.5",
                           "1.0005",
                           "82536.38",
                           "-27.48",
                           "123456789012.5",
                           "1234567890123.5",
                           "99999999999.999",
                           "5.",
                           "-.5",
                           "1.5e1",
                           "+2.5"};
    expect_written_as_numbers(texts, {0, 1, 2, 3, 4, 12, 13, 14, 15, 16, 20}, "x");
}

}  // namespace
}  // namespace tarnel
