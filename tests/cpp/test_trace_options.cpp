// Trace option records: blank rule, object and array forms, field types, the VTracer checks in
// their order and the mapping onto the tracer's options.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"
#include "trace/options.hpp"

namespace tarnel {
namespace {

using testing::error_of;

// Texts made only of white space, including Unicode spaces, and empty object or array forms all
// give the defaults checked below. An absent text gives them too.
TEST(TraceOptions, BlankTextsAndEmptyFormsGiveDefaults) {
    for (const char* text : {"", "   ", "\t\r\n", "\xc2\xa0\xe3\x80\x80", "{}", "[]", " [ ] "}) {
        const TraceOptionsCore o = parse_trace_options(std::string_view(text));
        EXPECT_EQ(o.mode, "palette") << text;
        EXPECT_EQ(o.alpha_threshold, 16);
        EXPECT_EQ(o.white_threshold, 250);
        EXPECT_FALSE(o.drop_white);
        EXPECT_EQ(o.quantize, 24);
        EXPECT_EQ(o.max_colors, 8u);
        EXPECT_EQ(o.min_area, 4u);
        EXPECT_EQ(o.scale, 1.0);
        EXPECT_EQ(o.decimals, 3u);
        EXPECT_FALSE(o.title.has_value());
        EXPECT_EQ(o.curve_mode, "pixel");
        EXPECT_TRUE(o.palette.empty());
    }
    EXPECT_EQ(parse_trace_options(std::nullopt).mode, "palette");
}

// The unknown field "extra" is skipped whatever it nests. The integer 2 is accepted for scale.
// Palette strings are stored untouched, spaces included. max_colors may be 0, and a null title
// leaves it absent.
TEST(TraceOptions, FieldsFromObjectAndArray) {
    const TraceOptionsCore o = parse_trace_options(
        std::string_view(R"({"mode":"alpha","extra":{"deep":[1,{"x":null}]},"scale":2,"title":"T",)"
                         R"("palette":["#fff"," 000000 "],"drop_white":true,"max_colors":0})"));
    EXPECT_EQ(o.mode, "alpha");
    EXPECT_EQ(o.scale, 2.0);
    EXPECT_EQ(o.title, "T");
    EXPECT_EQ(o.palette, (std::vector<std::string>{"#fff", " 000000 "}));
    EXPECT_TRUE(o.drop_white);
    EXPECT_EQ(o.max_colors, 0u);
    EXPECT_FALSE(parse_trace_options(std::string_view(R"({"title":null})")).title.has_value());
    // The array form fills fields by position in the order of the defaults above: mode, then
    // alpha_threshold. Positions left out keep their defaults.
    const TraceOptionsCore a = parse_trace_options(std::string_view(R"(["alpha", 0])"));
    EXPECT_EQ(a.mode, "alpha");
    EXPECT_EQ(a.alpha_threshold, 0);
    EXPECT_EQ(a.white_threshold, 250);
}

TEST(TraceOptions, Errors) {
    // Columns are 1-based and point at the last character read. In the first case, the second
    // "mode" key ends at column 18.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"mode":"a","mode":"b"})",
         "Invalid trace options JSON: duplicate field `mode` at line 1 column 18"},
        {R"({"alpha_threshold": 256})",
         "Invalid trace options JSON: invalid value: integer `256`, expected u8 at line 1 column "
         "23"},
        {R"({"quantize": 2.0})",
         "Invalid trace options JSON: invalid type: floating point `2.0`, expected u8 at line 1 "
         "column 16"},
        {R"({"mode": null})",
         "Invalid trace options JSON: invalid type: null, expected a string at line 1 column 13"},
        {R"({"min_area": -1})",
         "Invalid trace options JSON: invalid value: integer `-1`, expected usize at line 1 "
         "column 15"},
        {R"({"palette": "#fff"})",
         "Invalid trace options JSON: invalid type: string \"#fff\", expected a sequence at line "
         "1 column 18"},
        {"42",
         "Invalid trace options JSON: invalid type: integer `42`, expected struct "
         "TraceOptionsCore at line 1 column 2"},
        {R"(["palette",16,250,false,24,8,4,1.0,3,null,"pixel",[],1])",
         "Invalid trace options JSON: trailing characters at line 1 column 54"},
        {"{} x", "Invalid trace options JSON: trailing characters at line 1 column 4"},
        {"\xc2\xa0{}", "Invalid trace options JSON: expected value at line 1 column 1"},
    };
    for (const auto& [text, message] : cases) {
        // Named in the capture: clang before 16 cannot capture a structured binding.
        EXPECT_EQ(error_of([&text = text] { parse_trace_options(std::string_view(text)); }),
                  message)
            << text;
    }
}

TEST(VTracerOptions, ChecksInOrder) {
    // Each of the first cases has two bad fields, and the message names the earlier check. The
    // order is color_mode, hierarchical, curve_mode, color_precision, then segment_length. Names
    // are matched exactly, so "Color" and "Spline" fail. A negative segment_length passes the type
    // check and fails the range check.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"color_mode":"Color","curve_mode":"bad"})", "--color-mode must be color or binary"},
        {R"({"hierarchical":"flat","curve_mode":"bad"})",
         "--hierarchical must be stacked or cutout"},
        {R"({"curve_mode":"Spline","color_precision":0})",
         "--curve-mode must be pixel, polygon, or spline"},
        {R"({"color_precision":0,"segment_length":0})",
         "--color-precision must be between 1 and 8"},
        {R"({"color_precision":9})", "--color-precision must be between 1 and 8"},
        {R"({"segment_length":0})", "--segment-length must be greater than zero"},
        {R"({"segment_length":-1})", "--segment-length must be greater than zero"},
        {R"({"gradient_step":"x"})",
         "Invalid VTracer options JSON: invalid type: string \"x\", expected usize at line 1 "
         "column 20"},
        {"true",
         "Invalid VTracer options JSON: invalid type: boolean `true`, expected struct "
         "VTracerOptionsCore at line 1 column 4"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(error_of([&text = text] { parse_vtracer_options(std::string_view(text)); }),
                  message)
            << text;
    }
    // Values that are neither checked nor used.
    EXPECT_EQ(error_of([] {
                  parse_vtracer_options(std::string_view(
                      R"({"gradient_step":0,"corner_threshold":1000,"curve_mode":"polygon"})"));
              }),
              "<no error>");
}

// The defaults map to palette mode with 16 colours, quantize 4 and 8 decimals. Binary colour mode
// maps to alpha mode, and filter_speckle 0 still gives min_area 1.
TEST(VTracerOptions, Mapping) {
    const TraceOptionsCore d = vtracer_trace_options(parse_vtracer_options(std::nullopt));
    EXPECT_EQ(d.mode, "palette");
    EXPECT_EQ(d.max_colors, 16u);
    EXPECT_EQ(d.quantize, 4);
    EXPECT_EQ(d.min_area, 4u);
    EXPECT_EQ(d.decimals, 8u);
    EXPECT_EQ(d.curve_mode, "pixel");
    EXPECT_EQ(d.alpha_threshold, 16);
    EXPECT_EQ(d.scale, 1.0);
    const TraceOptionsCore b = vtracer_trace_options(parse_vtracer_options(std::string_view(
        R"({"color_mode":"binary","color_precision":1,"filter_speckle":0,"curve_mode":"spline"})")));
    EXPECT_EQ(b.mode, "alpha");
    EXPECT_EQ(b.max_colors, 2u);
    EXPECT_EQ(b.quantize, 128);
    EXPECT_EQ(b.min_area, 1u);
    // Precision p gives quantize 2^(8 − p) and max_colors 2^p, held at 16. For example, p = 3
    // gives 32 and 8.
    const int max_colors[] = {2, 4, 8, 16, 16, 16, 16, 16};
    const int quantize[] = {128, 64, 32, 16, 8, 4, 2, 1};
    for (int p = 1; p <= 8; ++p) {
        VTracerOptionsCore v;
        v.color_precision = static_cast<std::uint64_t>(p);
        const TraceOptionsCore m = vtracer_trace_options(v);
        EXPECT_EQ(m.max_colors, static_cast<std::uint64_t>(max_colors[p - 1])) << p;
        EXPECT_EQ(m.quantize, quantize[p - 1]) << p;
    }
}

}  // namespace
}  // namespace tarnel
