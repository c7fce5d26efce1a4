// The shortest form of one colour value.

#include <gtest/gtest.h>

#include <string>

#include "svg/css/color.hpp"

namespace tarnel {
namespace {

TEST(MinColor, Table) {
    struct Row {
        const char* value;
        const char* expected;
    };
    const Row rows[] = {
        {"#FFFFFF", "#fff"},
        {" #AABBCC ", "#abc"},
        {"#A1B2C3", "#a1b2c3"},
        {"#fff", "#fff"},
        {"red", "red"},
        {"white", "#fff"},
        {"black", "#000"},
        {"White", "White"},
        {" white", " white"},
        {"none", "none"},
        {"currentColor", "currentColor"},
        {"rgb(255, 0, 0)", "#f00"},
        {"RGB(0,0,0)", "#000"},
        {"rgb(-10, 300, 20)", "#00ff14"},
        // Fractions of whole numbers are newer CSS than some renderers read.
        {"rgb(-10, 300, 20.5)", "rgb(-10, 300, 20.5)"},
        // A percentage is of 255.
        {"rgb(100%, 0%, 0%)", "#f00"},
        {"rgb(86.27%,86.67%,87.06%)", "#dcddde"},
        {"rgb(1, 2)", "rgb(1, 2)"},
        // An alpha part cannot be written in three hexadecimal pairs.
        {"rgb(1,2,3,4)", "rgb(1,2,3,4)"},
        {"rgb(255 0 0 / 10%)", "rgb(255 0 0 / 10%)"},
        {"rgb(1e400, 0, 0)", "rgb(1e400, 0, 0)"},
        {"rgba(1,2,3,0.5)", "rgba(1,2,3,0.5)"},
        {"hsl(0,100%,50%)", "hsl(0,100%,50%)"},
        {"#GGGGGG", "#GGGGGG"},
        {"#1234567", "#1234567"},
        {"", ""},
        {"url(#a)", "url(#a)"},
    };
    for (const Row& row : rows) EXPECT_EQ(min_color(row.value), row.expected) << row.value;
}

// The rewrite may give back a value equal to the one written; a value it leaves alone is always
// what min_color gives.
TEST(MinColor, RewriteNeverMissesAChange) {
    const char* values[] = {"#FFFFFF",
                            " #AABBCC ",
                            "#a1b2c3",
                            "#fff",
                            "red",
                            "white",
                            "black",
                            "White",
                            " white",
                            "none",
                            "rgb(255, 0, 0)",
                            "RGB(0,0,0)",
                            " rgb(1,2,3)\u00a0",
                            "\u00a0#ABCDEF",
                            "rgba(1,2,3,0.5)",
                            "#1234567",
                            "",
                            "url(#a)",
                            "M0 0h24v24H0z"};
    for (const char* value : values) {
        if (!min_color_rewrite(value)) {
            EXPECT_EQ(min_color(value), value) << value;
        }
    }
    EXPECT_EQ(min_color_rewrite("#AABBCC"), "#abc");
    EXPECT_EQ(min_color_rewrite(" rgb(1,2,3) "), "#010203");
    EXPECT_FALSE(min_color_rewrite("none"));
}

}  // namespace
}  // namespace tarnel
