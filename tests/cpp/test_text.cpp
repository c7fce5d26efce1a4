// UTF-8 helpers and the quoted display of user text in messages.

#include <gtest/gtest.h>

#include <string>

#include "common/text.hpp"

namespace tarnel {
namespace {

TEST(QuotedDisplay, Escapes) {
    EXPECT_EQ(quoted_display("x"), "\"x\"");
    EXPECT_EQ(quoted_display("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quoted_display(std::string("\0\x0b\x7f", 3)), "\"\\0\\u{b}\\u{7f}\"");
    EXPECT_EQ(quoted_display("\xc2\x85\xc3\xa9"), "\"\\u{85}\xc3\xa9\"");
    EXPECT_EQ(quoted_display("\t\n\r"), "\"\\t\\n\\r\"");
}

TEST(TrimUnicodeSpace, BothEndsOnly) {
    struct Row {
        const char* text;
        const char* trimmed;
    };
    const Row rows[] = {
        {"", ""},
        {" \t1 2\n", "1 2"},
        {"\xc2\xa0"
         "5\xe2\x80\xaf",
         "5"},                               // no-break spaces
        {"\xe3\x80\x80x\xe2\x80\xa8", "x"},  // ideographic space, line separator
        {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},  // zero width space is not white space
        {"x\xc2", "x\xc2"},                  // a cut sequence is kept
        {"\x85x", "\x85x"},                  // a stray continuation byte is kept
        // Printable ASCII at both ends is kept whole; any other end byte is looked at.
        {"!a b~", "!a b~"},
        {"x\x0b", "x"},
        {"\x0cx", "x"},
        {"x\x7f", "x\x7f"},
        {"a\xc2\xa0", "a"},
    };
    for (const Row& row : rows) EXPECT_EQ(trim_unicode_space(row.text), row.trimmed) << row.text;
}

}  // namespace
}  // namespace tarnel
