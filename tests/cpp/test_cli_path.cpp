// The byte scan for d attributes that the path and center commands share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/path_edit.hpp"

namespace tarnel {
namespace {

// "start-end quote value" for each attribute found.
std::vector<std::string> scan(std::string_view text) {
    std::vector<std::string> found;
    for (const DAttribute& a : find_d_attributes(text)) {
        found.push_back(std::to_string(a.start) + "-" + std::to_string(a.end) + a.quote + a.value);
    }
    return found;
}

TEST(FindDAttributes, Rules) {
    using V = std::vector<std::string>;
    EXPECT_EQ(scan(R"(<path d="M0 0"/>)"), V{"6-14\"M0 0"});
    EXPECT_EQ(scan("<p d \t= \n'a\"b'/>"), V{"3-14'a\"b"});
    EXPECT_EQ(scan(R"(<p id="x" pid="y" d2="z" xd="w"/>)"), V{});
    EXPECT_EQ(scan(R"(<p data-d="q" _d="r" :d="s"/>)"), (V{"8-13\"q", "15-20\"r", "22-27\"s"}));
    EXPECT_EQ(scan(R"(d="1"d="2")"), (V{"0-5\"1", "5-10\"2"}));
    // An apostrophe that never closes yields nothing; the later attribute is still found.
    EXPECT_EQ(scan(R"(<a d='x/><b d="y"/>)"), V{"12-17\"y"});
    // An unmatched double quote is closed by the next double quote in the text.
    EXPECT_EQ(scan(R"(<a d="x/><b d="y"/>)"), V{"3-15\"x/><b d="});
    EXPECT_EQ(scan("d\v=\"x\""), V{});  // vertical tab is no blank here
    EXPECT_EQ(scan("d='d='d='d='"), (V{"0-6'd=", "6-12'd="}));
    EXPECT_EQ(scan("d="), V{});
    EXPECT_EQ(scan(""), V{});
}

}  // namespace
}  // namespace tarnel
