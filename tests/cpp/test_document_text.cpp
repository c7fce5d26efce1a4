// Document bytes read in the encoding they declare: UTF-8 as it stands, UTF-16, ISO-8859-1 and
// US-ASCII turned into UTF-8 with the declaration saying so, any other encoding refused by name.

#include <gtest/gtest.h>

#include <string>

#include "common/document_text.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

using testing::error_of;

std::string decoded(const std::string& bytes) {
    std::string text;
    const std::string error = error_of([&] { text = decode_document_text(bytes); });
    return error == "<no error>" ? text : "error: " + error;
}

// The UTF-16 form of an ASCII text, with or without its byte-order mark.
std::string utf16(std::string_view ascii, bool little_endian, bool mark) {
    std::string out;
    if (mark) out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char ch : ascii) {
        out += little_endian ? std::string{ch, '\0'} : std::string{'\0', ch};
    }
    return out;
}

TEST(DocumentText, DeclaredEncodings) {
    const std::string latin1_decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const std::string utf8_decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    struct Row {
        std::string bytes;
        std::string text;  // or "error: " and the message
    };
    const Row rows[] = {
        {"<svg>\xC3\xA9</svg>", "<svg>\xC3\xA9</svg>"},
        {"\xEF\xBB\xBF<svg/>", "\xEF\xBB\xBF<svg/>"},  // a UTF-8 mark stays for the reader
        {latin1_decl + "<svg>\xE9</svg>", utf8_decl + "<svg>\xC3\xA9</svg>"},
        {"<?xml version='1.0' encoding = 'iso-8859-1' ?><a>\xFF</a>",
         "<?xml version='1.0' encoding = 'UTF-8' ?><a>\xC3\xBF</a>"},
        {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><svg/>", utf8_decl + "<svg/>"},
        {"<?xml version=\"1.0\" encoding=\"us-ascii\"?><svg>\xE9</svg>",
         "error: stream did not contain valid US-ASCII"},
        {utf16("<svg>x</svg>", true, true), "<svg>x</svg>"},
        {utf16("<svg>x</svg>", false, true), "<svg>x</svg>"},
        {utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><svg/>", true, false),
         utf8_decl + "<svg/>"},
        {utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><svg/>", false, false),
         utf8_decl + "<svg/>"},
        // A pair of surrogates is one character; a lone one is no UTF-16.
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
        {std::string("\xFF\xFE\x00\xDE", 4), "error: stream did not contain valid UTF-16"},
        {std::string("\xFF\xFE\x3D\xD8", 4), "error: stream did not contain valid UTF-16"},
        {std::string("\xFF\xFE<", 3), "error: stream did not contain valid UTF-16"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><svg/>",
         "error: stream did not contain valid UTF-16"},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><svg/>",
         "error: unsupported encoding 'Shift_JIS' (UTF-8, UTF-16, ISO-8859-1 and US-ASCII are "
         "read)"},
        {"<svg>\xE9</svg>", "error: stream did not contain valid UTF-8"},
        // Only a declaration at the very start declares anything.
        {" " + latin1_decl + "<svg/>", " " + latin1_decl + "<svg/>"},
        {"<svg><?xml-stylesheet encoding=\"x\"?></svg>",
         "<svg><?xml-stylesheet encoding=\"x\"?></svg>"},
        {"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(decoded(row.bytes), row.text) << row.bytes;
    }
}

}  // namespace
}  // namespace tarnel
