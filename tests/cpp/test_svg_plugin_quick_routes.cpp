// The quick routes of the attribute and number plugins, which take whole words or leave values
// unread, against what the general route writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "pathdata/numbers.hpp"
#include "svg/plugins/plugins.hpp"
#include "svg/tree.hpp"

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
