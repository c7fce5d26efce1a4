// JSON writer and typed reader: number forms, escaping, layout, reader messages with positions,
// record forms and hostile input.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/json_reader.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

using testing::error_of;

// Sample records shaped like the option records that read through this facility.
struct TraceSample {
    // These defaults are what a record read leaves in any field its text does not give. For
    // example, white_threshold stays 250 after the two-element array form below.
    std::string mode = "palette";
    std::uint8_t alpha_threshold = 16;
    std::uint8_t white_threshold = 250;
    bool drop_white = false;
    std::uint8_t quantize = 24;
    std::uint64_t max_colors = 8;
    std::uint64_t min_area = 4;
    double scale = 1.0;
    std::uint64_t decimals = 3;
    std::optional<std::string> title;
    std::string curve_mode = "pixel";
    std::vector<std::string> palette;
};

// Built once, on the first call. The name appears in type and length messages, and the order of
// the fields is the order the array form fills them.
const JsonRecord<TraceSample>& trace_record() {
    static const JsonRecord<TraceSample> record{
        "struct TraceOptionsCore",
        {json_field("mode", &TraceSample::mode),
         json_field("alpha_threshold", &TraceSample::alpha_threshold),
         json_field("white_threshold", &TraceSample::white_threshold),
         json_field("drop_white", &TraceSample::drop_white),
         json_field("quantize", &TraceSample::quantize),
         json_field("max_colors", &TraceSample::max_colors),
         json_field("min_area", &TraceSample::min_area), json_field("scale", &TraceSample::scale),
         json_field("decimals", &TraceSample::decimals), json_field("title", &TraceSample::title),
         json_field("curve_mode", &TraceSample::curve_mode),
         json_field("palette", &TraceSample::palette)}};
    return record;
}

struct PluginSample {
    // Holds any JSON value as read. When the key is absent it stays null, which the optimizer test
    // checks with is_null.
    std::string name;
    JsonValue params;
};

// name is required, so an object without it fails with "missing field". params is optional.
const JsonRecord<PluginSample>& plugin_record() {
    static const JsonRecord<PluginSample> record{
        "struct PluginSpecCore",
        {json_required("name", &PluginSample::name), json_field("params", &PluginSample::params)}};
    return record;
}

// Reads one PluginSample through plugin_record. OptimizeSample's plugins list is made of these,
// read both as objects and as arrays.
void read_json(JsonReader& r, PluginSample& out) {
    read_record(r, plugin_record(), out);
}

struct OptimizeSample {
    std::string preset = "default";
    std::vector<PluginSample> plugins;
    std::vector<std::string> disabled;
    // An optional field takes null as absent. A value given must still pass the field's own type
    // checks.
    std::optional<std::uint64_t> float_precision;
    bool multipass = false;
    bool pretty = false;
    std::uint64_t indent = 2;
    std::optional<std::string> eol;
    bool final_newline = false;
    std::optional<std::string> datauri;
};

const JsonRecord<OptimizeSample>& optimize_record() {
    static const JsonRecord<OptimizeSample> record{
        "struct OptimizeOptionsCore",
        {json_field("preset", &OptimizeSample::preset),
         json_field("plugins", &OptimizeSample::plugins),
         json_field("disabled", &OptimizeSample::disabled),
         json_field("float_precision", &OptimizeSample::float_precision),
         json_field("multipass", &OptimizeSample::multipass),
         json_field("pretty", &OptimizeSample::pretty),
         json_field("indent", &OptimizeSample::indent), json_field("eol", &OptimizeSample::eol),
         json_field("final_newline", &OptimizeSample::final_newline),
         json_field("datauri", &OptimizeSample::datauri)}};
    return record;
}

struct ImageSample {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::array<std::uint8_t, 4>> pixels;
};

// Every field is required. Each pixel must be an array of exactly four u8 values.
const JsonRecord<ImageSample>& image_record() {
    static const JsonRecord<ImageSample> record{
        "struct ImageCore",
        {json_required("width", &ImageSample::width), json_required("height", &ImageSample::height),
         json_required("pixels", &ImageSample::pixels)}};
    return record;
}

struct CenterSample {
    std::string emit = "path";
    double scale = 2.0;
    std::uint64_t max_size = 1600;
    bool keep_failed = false;
};

const JsonRecord<CenterSample>& center_record() {
    static const JsonRecord<CenterSample> record{
        "struct CenterlineOptionsCore",
        {json_field("emit", &CenterSample::emit), json_field("scale", &CenterSample::scale),
         json_field("max_size", &CenterSample::max_size),
         json_field("keep_failed", &CenterSample::keep_failed)}};
    return record;
}

// ---- writer ----

TEST(JsonWriter, DoubleForms) {
    // The writer keeps ".0" on integral values. It uses plain notation from 1e-5 up to 1e15 and an
    // exponent outside that range, with "+" only on positive exponents and no leading zeros. It
    // writes the shortest digits that read back to the same double, as the 17 digits of 0.1 + 0.2
    // show. The sign of -0.0 is kept, and every non-finite value becomes null.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {100.0, "100.0"},
        {3.0, "3.0"},
        {0.5, "0.5"},
        {0.00001, "0.00001"},
        {0.0001234, "0.0001234"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e-7, "1.5e-7"},
        {1e-6, "1e-6"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.2345678901234567e300, "1.2345678901234567e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        write_json_double(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
}

TEST(JsonWriter, StringEscapes) {
    const struct {
        std::string_view text;
        const char* json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string_view("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"/ \x7f \xc3\xa9 \xe2\x80\xa8", "\"/ \x7f \xc3\xa9 \xe2\x80\xa8\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        std::string out;
        write_json_string(out, c.text);
        EXPECT_EQ(out, c.json);
    }
}

TEST(JsonWriter, LayoutAndKeyOrder) {
    // Object keys are written in byte order, so "B" comes before "a", and repeated keys keep their
    // given order. The extreme uint64 and int64 values are written exactly.
    const JsonValue value = JsonObject{
        {"b", JsonArray{1, JsonValue(std::uint64_t{18446744073709551615u}), JsonArray{}}},
        {"a", JsonObject{}},
        {"c", JsonObject{{"z", nullptr}, {"y", true}, {"y", false}}},
        {"B", std::int64_t{-9223372036854775807 - 1}},
        {"s", "t"},
        {"d", 2.0},
    };
    EXPECT_EQ(write_json(value),
              "{\"B\":-9223372036854775808,\"a\":{},\"b\":[1,18446744073709551615,[]],"
              "\"c\":{\"y\":true,\"y\":false,\"z\":null},\"d\":2.0,\"s\":\"t\"}");
    // Each indented level adds the given number of spaces and ": " separates key from value. Empty
    // containers stay on one line, as do scalars at the top.
    const JsonValue small = JsonObject{{"b", JsonArray{1}}, {"a", 1}, {"e", JsonArray{}}};
    EXPECT_EQ(write_json(small, 2), "{\n  \"a\": 1,\n  \"b\": [\n    1\n  ],\n  \"e\": []\n}");
    EXPECT_EQ(write_json(small, 4),
              "{\n    \"a\": 1,\n    \"b\": [\n        1\n    ],\n    \"e\": []\n}");
    EXPECT_EQ(write_json(JsonValue(JsonArray{}), 2), "[]");
    EXPECT_EQ(write_json(JsonValue("x"), 2), "\"x\"");
    // The two-argument form appends to the string instead of replacing it.
    std::string appended = "prefix:";
    write_json(appended, JsonValue(JsonArray{nullptr, 1.5}));
    EXPECT_EQ(appended, "prefix:[null,1.5]");
}

TEST(JsonValueFind, LooksUpObjectMembers) {
    // find returns a pointer to the member's value, or nullptr when the key is missing or the
    // value is not an object.
    const JsonValue value = JsonObject{{"a", 1}, {"b", "x"}};
    ASSERT_NE(value.find("b"), nullptr);
    EXPECT_EQ(std::get<std::string>(value.find("b")->v), "x");
    EXPECT_EQ(value.find("c"), nullptr);
    EXPECT_EQ(JsonValue(JsonArray{1}).find("a"), nullptr);
}

// ---- reader: free-form values ----

TEST(JsonReaderValue, RoundTrips) {
    const struct {
        const char* text;
        const char* compact;
    } cases[] = {
        {" {\"b\": [1, -2, 3.5, true, false, null], \"a\": \"x\\u00e9\\ud83d\\ude00\\n\"} ",
         "{\"a\":\"x\xc3\xa9\xf0\x9f\x98\x80\\n\",\"b\":[1,-2,3.5,true,false,null]}"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551616", "1.8446744073709552e+19"},
        {"-0", "-0.0"},
        {"1E2", "100.0"},
        {"1e-400", "0.0"},
        {"-1e-400", "-0.0"},
        {"0e99999999999", "0.0"},
        {"1e-99999999999", "0.0"},
        {"\"\\/\\b\\f\\r\\t\\\"\\\\\"", "\"/\\b\\f\\r\\t\\\"\\\\\""},
        {"[]", "[]"},
        {"{}", "{}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_json(parse_json_value(c.text)), c.compact) << c.text;
    }
    // "5" becomes uint64, "-5" becomes int64 and "5.0" becomes double.
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(parse_json_value("5").v));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(parse_json_value("-5").v));
    EXPECT_TRUE(std::holds_alternative<double>(parse_json_value("5.0").v));
}

struct MessageCase {
    std::string text;
    std::string message;
};

TEST(JsonReaderValue, SyntaxMessages) {
    // A line is counted from 1 and a column is the 1-based place of the last byte read on that
    // line, or 0 when none was read. For example, "{\"a\" 1}" fails at column 6, where the 1
    // stands in place of ':'. A repeated key is caught at its closing quote, before its value is
    // read.
    const MessageCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        // A key given twice is an error at every depth, as in records.
        {"{\"k\": 1, \"k\": 2, \"a\": 0}", "duplicate field `k` at line 1 column 12"},
        {"[{\"a\": {\"b\": [], \"c\": 1, \"b\": 2}}]", "duplicate field `b` at line 1 column 28"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"\xc2\xa0{}", "expected value at line 1 column 1"},
        {"[1,\n  ?]", "expected value at line 2 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 7"},
        {"01", "invalid number at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1ex", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1.5e99999999999", "number out of range at line 1 column 15"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"a\tb\"",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
         "column 3"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{}\n\n  x", "trailing characters at line 3 column 3"},
        {std::string(129, '['), "recursion limit exceeded at line 1 column 129"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { parse_json_value(c.text); }), c.message) << c.text;
    }
    // 128 nested arrays are still accepted and written back unchanged, 256 characters long.
    const std::string deepest = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(write_json(parse_json_value(deepest)).size(), deepest.size());
}

// ---- reader: records ----

TEST(JsonReaderRecord, TraceOptions) {
    auto trace = [](std::string_view text) {
        // The third argument is prepended to every error message.
        return read_option_text(text, trace_record(), "Invalid trace options JSON: ");
    };
    // The unknown key x is skipped together with its nested value, and mode is still read.
    EXPECT_EQ(trace("{\"mode\": \"alpha\", \"x\": {\"a\": [1, {\"b\": null}]}}").mode, "alpha");
    // An integer is accepted for an f64 field.
    EXPECT_EQ(trace("{\"scale\": 2}").scale, 2.0);
    // Skipped numbers are never converted, so 1e999 and a 30-digit integer do no harm here,
    // although the same text would fail as a value.
    EXPECT_EQ(trace("{\"x\": 1e999, \"y\": -123456789012345678901234567890}").mode, "palette");
    EXPECT_FALSE(trace("{\"title\": null}").title.has_value());
    EXPECT_EQ(trace("{\"title\": \"T\"}").title, "T");
    // The array form fills fields in record order, and fields past the last element keep their
    // defaults.
    const auto array_form = trace("[\"alpha\", 0]");
    EXPECT_EQ(array_form.mode, "alpha");
    EXPECT_EQ(array_form.alpha_threshold, 0);
    EXPECT_EQ(array_form.white_threshold, 250);
    // Twelve elements, one for each of the record's twelve fields.
    const auto full = trace(
        "[\"exact\", 1, 2, true, 3, 4, 5, 6.5, 7, \"t\", \"exact\", [\"#000000\", \"#ffffff\"]]");
    EXPECT_EQ(full.palette, (std::vector<std::string>{"#000000", "#ffffff"}));
    EXPECT_EQ(full.scale, 6.5);
    EXPECT_TRUE(full.drop_white);
    // The top of each range is accepted: 255 for u8 and 2^64 - 1 for u64.
    const auto limits = trace("{\"alpha_threshold\": 255, \"max_colors\": 18446744073709551615}");
    EXPECT_EQ(limits.alpha_threshold, 255);
    EXPECT_EQ(limits.max_colors, 18446744073709551615u);
}

TEST(JsonReaderRecord, TraceMessages) {
    const std::string p = "Invalid trace options JSON: ";
    // Type errors name the kind found, and for a number or string also its value. A float is
    // rejected for an integer field even when it is integral, as 2.0 and -0 are. A negative or
    // oversized integer is an invalid value instead. The position is the last byte of the value:
    // in {"alpha_threshold": 256} the 6 is column 23.
    const MessageCase cases[] = {
        {"{\"mode\": \"a\", \"mode\": \"b\"}", "duplicate field `mode` at line 1 column 20"},
        {"{\"alpha_threshold\": 256}",
         "invalid value: integer `256`, expected u8 at line 1 column 23"},
        {"{\"quantize\": 2.0}",
         "invalid type: floating point `2.0`, expected u8 at line 1 column 16"},
        {"{\"quantize\": 1e2}",
         "invalid type: floating point `100.0`, expected u8 at line 1 column 16"},
        {"{\"min_area\": 1.5e300}",
         "invalid type: floating point `1.5e300`, expected usize at line 1 column 20"},
        {"{\"min_area\": -0}",
         "invalid type: floating point `-0.0`, expected usize at line 1 column 15"},
        {"{\"min_area\": -3}", "invalid value: integer `-3`, expected usize at line 1 column 15"},
        {"{\"min_area\": 18446744073709551616}",
         "invalid value: integer `18446744073709551616`, expected usize at line 1 column 33"},
        {"{\"quantize\": -9223372036854775809}",
         "invalid value: integer `-9223372036854775809`, expected u8 at line 1 column 33"},
        {"{\"mode\": 18446744073709551616}",
         "invalid type: integer `18446744073709551616`, expected a string at line 1 column 29"},
        {"{\"mode\": null}", "invalid type: null, expected a string at line 1 column 13"},
        {"{\"mode\": 5}", "invalid type: integer `5`, expected a string at line 1 column 10"},
        {"{\"mode\": [1]}", "invalid type: sequence, expected a string at line 1 column 9"},
        {"{\"mode\": {}}", "invalid type: map, expected a string at line 1 column 9"},
        {"{\"scale\": \"1\"}", "invalid type: string \"1\", expected f64 at line 1 column 13"},
        {"{\"scale\": null}", "invalid type: null, expected f64 at line 1 column 14"},
        {"{\"drop_white\": 1}",
         "invalid type: integer `1`, expected a boolean at line 1 column 16"},
        {"{\"palette\": \"x\"}",
         "invalid type: string \"x\", expected a sequence at line 1 column 15"},
        {"{\"palette\": [\"a\", false]}",
         "invalid type: boolean `false`, expected a string at line 1 column 23"},
        {"{\"quantize\": \"a\\nb\\\"\\u0001\"}",
         "invalid type: string \"a\\nb\\\"\\u{1}\", expected u8 at line 1 column 27"},
        {"42", "invalid type: integer `42`, expected struct TraceOptionsCore at line 1 column 2"},
        {"-42", "invalid type: integer `-42`, expected struct TraceOptionsCore at line 1 column 3"},
        {"true",
         "invalid type: boolean `true`, expected struct TraceOptionsCore at line 1 column 4"},
        {"\"x\"",
         "invalid type: string \"x\", expected struct TraceOptionsCore at line 1 column 3"},
        {"[\"a\", 1, 2, false, 3, 4, 5, 6, 7, null, \"c\", [], 9]",
         "trailing characters at line 1 column 50"},
        {"[\"a\",]", "trailing comma at line 1 column 6"},
        {"{\"mode\": \"a\",}", "trailing comma at line 1 column 14"},
        {"{\"mode\": \"a\"} x", "trailing characters at line 1 column 15"},
        {"{\"mode\" \"a\"}", "expected `:` at line 1 column 9"},
        {"{\"x\": [1,]}", "expected value at line 1 column 10"},
        {"{\"x\": {\"a\":1,}}", "key must be a string at line 1 column 14"},
        {"{\"x\": [[[1]]]", "EOF while parsing an object at line 1 column 13"},
        {"{\"x\": \"\\q\"}", "invalid escape at line 1 column 9"},
        {"{\"x\": 01}", "invalid number at line 1 column 8"},
        {"{\"mode\": \"a\"", "EOF while parsing an object at line 1 column 12"},
    };
    // Each message must equal the prefix plus the expected text exactly.
    for (const auto& c : cases) {
        const std::string got = error_of(
            [&] { read_option_text(c.text, trace_record(), "Invalid trace options JSON: "); });
        EXPECT_EQ(got, p + c.message) << c.text;
    }
}

TEST(JsonReaderRecord, BlankTextsGiveDefaults) {
    // No text at all, empty text, and text made only of ASCII or Unicode white space in UTF-8 all
    // give the record's defaults.
    const std::optional<std::string_view> blanks[] = {
        std::nullopt, "", "   ", " \n\t\r ", "\xc2\xa0", "\xe3\x80\x80\xe2\x80\xa8\x0b\x0c"};
    for (const auto& text : blanks) {
        EXPECT_EQ(read_option_text(text, trace_record(), "P: ").quantize, 24);
    }
    // An empty object and an empty array also leave every field at its default.
    EXPECT_EQ(read_option_text("{}", trace_record(), "P: ").mode, "palette");
    EXPECT_EQ(read_option_text("[]", trace_record(), "P: ").mode, "palette");
    EXPECT_TRUE(is_blank_option_text(""));
    // A single lead byte with no continuation is not white space, and neither is white space
    // followed by other text.
    EXPECT_FALSE(is_blank_option_text("\xc2\xa0{}"));
    EXPECT_FALSE(is_blank_option_text("\xe2\x80\x8b"));  // zero width space is no white space
    EXPECT_FALSE(is_blank_option_text("\xc2"));
    // Once text is not blank, the JSON parser reads it, and it treats Unicode white space as an
    // unexpected character, whether before the value or after it.
    EXPECT_EQ(error_of([] { read_option_text("\xc2\xa0{}", center_record(), "C: "); }),
              "C: expected value at line 1 column 1");
    EXPECT_EQ(error_of([] { read_option_text("{} \xc2\xa0", center_record(), "C: "); }),
              "C: trailing characters at line 1 column 4");
}

TEST(JsonReaderRecord, CenterlineMessages) {
    // max_size takes only integers, and null is not accepted for the boolean or as the whole
    // record. In the last case no colon follows the repeated key, yet the duplicate is what gets
    // reported.
    const MessageCase cases[] = {
        {"{\"max_size\": 1600.0}",
         "invalid type: floating point `1600.0`, expected usize at line 1 column 19"},
        {"{\"max_size\": -1}", "invalid value: integer `-1`, expected usize at line 1 column 15"},
        {"{\"emit\": 3}", "invalid type: integer `3`, expected a string at line 1 column 10"},
        {"{\"keep_failed\": null}", "invalid type: null, expected a boolean at line 1 column 20"},
        {"null", "invalid type: null, expected struct CenterlineOptionsCore at line 1 column 4"},
        {"[\"d\", 1, 2, false, 5]", "trailing characters at line 1 column 20"},
        {"{\"emit\": \"d\", \"emit\": \"e\"}", "duplicate field `emit` at line 1 column 20"},
        {"{\"emit\": \"d\",\n \"emit\"\n}", "duplicate field `emit` at line 3 column 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { read_option_text(c.text, center_record(), "C: "); }),
                  "C: " + c.message)
            << c.text;
    }
    // Keys are matched case-sensitively, so "Emit" is unknown and skipped.
    const auto read = read_option_text("{\"emit\": \"d\", \"Emit\": [1, 2]}", center_record(), "");
    EXPECT_EQ(read.emit, "d");
    EXPECT_EQ(read_option_text("{\"scale\": 3}", center_record(), "").scale, 3.0);
    // Escapes in a key are decoded before it is matched, so this key sets max_size.
    EXPECT_EQ(read_option_text("{\"m\\u0061x_size\": 7}", center_record(), "").max_size, 7u);
}

TEST(JsonReaderRecord, OptimizerOptions) {
    // Plugins may be an object with name and optional params, or an array of name then params.
    // params keeps any JSON value as it was read, and the unknown key is skipped.
    const auto o = read_option_text(
        "{\"plugins\": [{\"name\": \"removeTitle\"}, [\"removeAttrs\", {\"attrs\": \"fill\"}], "
        "{\"name\": \"x\", \"params\": [1]}], \"disabled\": [\"a\"], \"float_precision\": null, "
        "\"eol\": \"lf\", \"unknown\": [1, 2]}",
        optimize_record(), "");
    ASSERT_EQ(o.plugins.size(), 3u);
    EXPECT_EQ(o.plugins[0].name, "removeTitle");
    EXPECT_TRUE(o.plugins[0].params.is_null());
    EXPECT_EQ(o.plugins[1].name, "removeAttrs");
    EXPECT_EQ(write_json(o.plugins[1].params), "{\"attrs\":\"fill\"}");
    EXPECT_EQ(write_json(o.plugins[2].params), "[1]");
    EXPECT_EQ(o.disabled, std::vector<std::string>{"a"});
    EXPECT_FALSE(o.float_precision.has_value());
    EXPECT_EQ(o.eol, "lf");
    EXPECT_EQ(read_option_text("[\"none\"]", optimize_record(), "").preset, "none");
    EXPECT_EQ(read_option_text("{\"float_precision\": 100}", optimize_record(), "").float_precision,
              100u);
    // A one-element plugin array gives only the name. An empty one fails with an invalid length,
    // as a case below shows.
    EXPECT_EQ(read_option_text("[\"none\", [[\"a\"]]]", optimize_record(), "").plugins[0].name,
              "a");

    const std::string p = "Invalid optimizer options JSON: ";
    // A missing required field is reported at the closing brace of its object. For the last case,
    // the top object, the plugins list and the plugin object are three levels. The 37-character
    // prefix puts the 126th bracket at column 163 and the total at 129, one past the limit.
    const MessageCase cases[] = {
        {"null", "invalid type: null, expected struct OptimizeOptionsCore at line 1 column 4"},
        {"5", "invalid type: integer `5`, expected struct OptimizeOptionsCore at line 1 column 1"},
        {"\"x\"",
         "invalid type: string \"x\", expected struct OptimizeOptionsCore at line 1 column 3"},
        {"{\"preset\": \"none\", \"preset\": \"default\"}",
         "duplicate field `preset` at line 1 column 27"},
        {"{\"plugins\": [{\"params\": {}}]}", "missing field `name` at line 1 column 27"},
        {"{\"plugins\": [[]]}",
         "invalid length 0, expected struct PluginSpecCore with 2 elements at line 1 column 15"},
        {"{\"plugins\": [[\"a\", 1, 2]]}", "trailing characters at line 1 column 23"},
        {"{\"plugins\": [5]}",
         "invalid type: integer `5`, expected struct PluginSpecCore at line 1 column 14"},
        {"{\"float_precision\": -1}",
         "invalid value: integer `-1`, expected usize at line 1 column 22"},
        {"{\"float_precision\": 2.5}",
         "invalid type: floating point `2.5`, expected usize at line 1 column 23"},
        {"{\"multipass\": 1}", "invalid type: integer `1`, expected a boolean at line 1 column 15"},
        {"{\"disabled\": [null]}", "invalid type: null, expected a string at line 1 column 18"},
        {"[\"a\", [], [], null, false, false, 2, null, false, null, 1]",
         "trailing characters at line 1 column 57"},
        {"{\"plugins\": [{\"name\": \"a\", \"params\": " + std::string(127, '[') + "]}",
         "recursion limit exceeded at line 1 column 163"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { read_option_text(c.text, optimize_record(), p); }), p + c.message)
            << c.text;
    }
}

TEST(JsonReaderRecord, ImageRecord) {
    // Unlike read_option_text, empty or blank text is not defaulted here and fails as a missing
    // value. The prefix argument may be left out.
    const auto image = read_record_text(
        "{\"width\": 1, \"height\": 1, \"pixels\": [[255, 0, 0, 255]]}", image_record());
    EXPECT_EQ(image.width, 1u);
    ASSERT_EQ(image.pixels.size(), 1u);
    EXPECT_EQ(image.pixels[0], (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(read_record_text("[2, 0, []]", image_record()).width, 2u);

    const std::string p = "Invalid image JSON: ";
    // A pixel with fewer than four numbers fails with an invalid length, and one with more fails
    // with trailing characters at the fifth.
    const MessageCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"{\"width\": 1, \"height\": 1}", "missing field `pixels` at line 1 column 25"},
        {"{\"pixels\": []}", "missing field `width` at line 1 column 14"},
        {"[1, 1]",
         "invalid length 2, expected struct ImageCore with 3 elements at line 1 column 6"},
        {"[1, 1, [], 4]", "trailing characters at line 1 column 12"},
        {"[1, 1, [[1, 2, 3]]]",
         "invalid length 3, expected an array of length 4 at line 1 column 17"},
        {"[1, 1, [[1, 2, 3, 4, 5]]]", "trailing characters at line 1 column 22"},
        {"[1, 1, [[1, 2, 3, 256]]]",
         "invalid value: integer `256`, expected u8 at line 1 column 21"},
        {"[1, 1, [null]]", "invalid type: null, expected an array of length 4 at line 1 column 12"},
        {"[1, 1, {}]", "invalid type: map, expected a sequence at line 1 column 7"},
        {"{\"width\": null}", "invalid type: null, expected usize at line 1 column 14"},
        {"{\"width\": 1, \"width\": 1}", "duplicate field `width` at line 1 column 20"},
        {"[]", "invalid length 0, expected struct ImageCore with 3 elements at line 1 column 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { read_record_text(c.text, image_record(), p); }), p + c.message)
            << c.text;
    }
}

// ---- hostile input ----

TEST(JsonReaderHostile, FailsCleanly) {
    // The depth limit stops a 100000-bracket input at the 129th bracket.
    const std::string deep_open(100000, '[');
    EXPECT_EQ(error_of([&] { parse_json_value(deep_open); }),
              "recursion limit exceeded at line 1 column 129");
    // Here the top array is the array form, and its first element is an array where mode wants a
    // string, so it fails at once.
    EXPECT_EQ(error_of([&] { read_option_text(deep_open, trace_record(), ""); }),
              "invalid type: sequence, expected a string at line 1 column 1");
    // Skipped values nest without limit but must still be well-formed.
    const std::string deep_skip =
        "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"mode\": \"m\"}";
    EXPECT_EQ(read_option_text(deep_skip, trace_record(), "").mode, "m");
    // The second '{' is column 8, where a key was expected.
    const std::string deep_open_skip = "{\"x\": " + std::string(100000, '{');
    EXPECT_EQ(error_of([&] { read_option_text(deep_open_skip, trace_record(), ""); }),
              "key must be a string at line 1 column 8");
    // 6 characters of prefix and 100000 brackets put '{' at column 100007 and the misplaced ']' at
    // 100008.
    const std::string deep_objects = "{\"x\": " + std::string(100000, '[') + "{]";
    EXPECT_EQ(error_of([&] { read_option_text(deep_objects, trace_record(), ""); }),
              "key must be a string at line 1 column 100008");

    // 100000 digits are beyond even a double, so the failure comes at the last digit.
    const std::string long_integer(100000, '7');
    EXPECT_EQ(error_of([&] { parse_json_value(long_integer); }),
              "number out of range at line 1 column 100000");
    // The same number in a field is reported at column 100010, after the 10-character prefix.
    EXPECT_EQ(error_of([&] {
                  read_option_text("{\"scale\": " + long_integer + "}", trace_record(), "");
              }),
              "number out of range at line 1 column 100010");
    // The digits and the exponent are combined before the range is judged. 1e-100001 times
    // 1e100005 is 10000.
    const std::string long_fraction = "0." + std::string(100000, '0') + "1e100005";
    EXPECT_EQ(write_json(parse_json_value(long_fraction)), "10000.0");
    // A mantissa of 100000 digits rounds to the nearest double.
    const std::string long_mantissa = "1." + std::string(100000, '3');
    EXPECT_EQ(write_json(parse_json_value(long_mantissa)), "1.3333333333333333");

    // Many keys are checked for repeats through a hash set.
    const auto many_keys = [](int count, int distinct) {
        std::string text = "{";
        for (int i = 0; i < count; ++i) text += "\"k" + std::to_string(i % distinct) + "\":1,";
        text += "\"z\":2}";
        return text;
    };
    const JsonValue keys = parse_json_value(many_keys(20000, 20000));
    // 20000 distinct keys plus "z" make 20001 members.
    EXPECT_EQ(std::get<JsonObject>(keys.v).size(), 20001u);
    // With 5000 names, k0 repeats as the 5001st key. The keys before it take 48891 characters,
    // counting the opening brace, so the repeat's closing quote lands at column 48895.
    EXPECT_EQ(error_of([&] { parse_json_value(many_keys(20000, 5000)); }),
              "duplicate field `k0` at line 1 column 48895");
}

}  // namespace
}  // namespace tarnel
