// Pixel grouping: visibility, palette texts, quantizing, nearest colours and the three modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "trace/group.hpp"

namespace tarnel {
namespace {

using testing::error_of;

// Width is set from the pixel count and height to one, so a pixel's index in the vector is also
// its x position.
ImageCore row_image(std::vector<Rgba> pixels) {
    ImageCore image;
    image.width = pixels.size();
    image.height = 1;
    image.pixels = std::move(pixels);
    return image;
}

// Colour of each group with its pixel count, and the group colour of each pixel ("" when the
// pixel is not drawn).
struct Grouped {
    std::map<std::string, std::uint64_t> counts;
    std::vector<std::string> per_pixel;
};

// Runs group_pixels once and rewrites the result by colour text, so tests compare strings, not
// label numbers. Every reported group must hold at least one pixel. Labels are read row by row at
// y * width + x, and NO_GROUP becomes "".
Grouped grouped(const ImageCore& image, const TraceOptionsCore& options) {
    const ColorGroups g = group_pixels(image, options);
    Grouped out;
    for (std::size_t i = 0; i < g.colors.size(); ++i) {
        EXPECT_GT(g.counts[i], 0u);
        // Only the first seven characters are kept, which is the "#rrggbb" form the expectations
        // use.
        out.counts[std::string(color_text(g.colors[i]).data(), 7)] = g.counts[i];
    }
    for (std::size_t y = 0; y < g.height; ++y) {
        for (std::size_t x = 0; x < g.width; ++x) {
            const std::uint32_t label = g.labels[y * g.width + x];
            out.per_pixel.push_back(
                label == NO_GROUP ? "" : std::string(color_text(g.colors[label]).data(), 7));
        }
    }
    return out;
}

// With a step of 24 a channel goes to the nearest multiple, halves rounding up: 11 gives 0, 12
// gives 24 and 36 gives 48. At 252 the nearest multiples, 240 and 264, tie, so it rounds up to 264
// and is held at 255. Steps of 1 and 0 leave every value as it is. A step of 255 splits the range
// at 128.
TEST(TraceGroup, QuantizeChannel) {
    const std::vector<std::pair<int, int>> q24 = {{11, 0},   {12, 24},   {35, 24},   {36, 48},
                                                  {100, 96}, {250, 240}, {252, 255}, {255, 255}};
    for (const auto& [value, expected] : q24) {
        EXPECT_EQ(quantize_channel(static_cast<std::uint8_t>(value), 24), expected) << value;
    }
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(quantize_channel(static_cast<std::uint8_t>(v), 1), v);
        EXPECT_EQ(quantize_channel(static_cast<std::uint8_t>(v), 0), v);
    }
    EXPECT_EQ(quantize_channel(128, 255), 255);
    EXPECT_EQ(quantize_channel(127, 255), 0);
}

// Leading Unicode white space, including a no-break space, is dropped. Any run of '#' is accepted,
// and hex digits may be either case. Exactly six digits must follow, with no space among them. The
// error quotes the text as given, leading space included.
TEST(TraceGroup, ParseHexColor) {
    for (const char* ok : {"ff8000", "#ff8000", "###FF8000", " \t#Ff8000\n",
                           "\xc2\xa0"
                           "ff8000"}) {
        EXPECT_EQ(parse_hex_color(ok), 0xFF8000u) << ok;
    }
    for (const char* bad :
         {"fff", "#ff800", "#ff800000", "# ff8000", "gg8000", " #12345", "", "#", "ff80 00"}) {
        EXPECT_EQ(error_of([&] { parse_hex_color(bad); }),
                  std::string("Invalid palette color: ") + bad);
    }
}

// 0x7f7f7f is 127 from black and 128 from white in each channel, so black wins. 0x808080 goes the
// other way. With an empty list the input comes back unchanged.
TEST(TraceGroup, NearestColorPrefersTheEarliestOnATie) {
    EXPECT_EQ(nearest_color(0x010101, {0x000000, 0x020202}), 0x000000u);
    EXPECT_EQ(nearest_color(0x010101, {0x020202, 0x000000}), 0x020202u);
    EXPECT_EQ(nearest_color(0x123456, {}), 0x123456u);
    EXPECT_EQ(nearest_color(0x7f7f7f, {0x000000, 0xffffff}), 0x000000u);
    EXPECT_EQ(nearest_color(0x808080, {0x000000, 0xffffff}), 0xffffffu);
}

// The alpha threshold defaults to 16, so alpha 15 is hidden and 16 is shown. drop_white hides
// 250,250,250 but keeps 249,255,255, so one channel below the white threshold keeps a pixel. An
// alpha threshold of 0 shows every pixel.
TEST(TraceGroup, Visibility) {
    TraceOptionsCore options;
    options.mode = "exact";
    options.quantize = 1;
    const ImageCore image =
        row_image({{10, 10, 10, 15}, {20, 20, 20, 16}, {250, 250, 250, 255}, {249, 255, 255, 255}});
    EXPECT_EQ(grouped(image, options).per_pixel,
              (std::vector<std::string>{"", "#141414", "#fafafa", "#f9ffff"}));
    options.drop_white = true;
    EXPECT_EQ(grouped(image, options).per_pixel,
              (std::vector<std::string>{"", "#141414", "", "#f9ffff"}));
    options.alpha_threshold = 0;
    EXPECT_EQ(grouped(image, options).per_pixel[0], "#0a0a0a");
}

TEST(TraceGroup, MoreColoursThanOneByteLabelsNumber) {
    // 300 colours met over two rows, every third pixel hidden: the labels widen from one byte to
    // four part way through the first row, and every pixel keeps its colour.
    ImageCore image;
    image.width = 450;
    image.height = 2;
    std::vector<std::string> expected;
    for (std::uint32_t i = 0; i < 900; ++i) {
        // Each run of three pixels shares colour index i / 3. Because 7 and 300 share no factor,
        // (i / 3 * 7) % 300 meets all 300 values once as i / 3 goes from 0 to 299; for example, i
        // = 3 to 5 gives 7. Red is the low byte of the index and green the high byte.
        const std::uint32_t c = (i / 3 * 7) % 300;
        const Rgba p = {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8), 9,
                        static_cast<std::uint8_t>(i % 3 == 2 ? 0 : 255)};
        image.pixels.push_back(p);
        // Quantize 1 leaves channels as they are, so the group colour is the pixel's own red,
        // green and 9.
        const Rgb rgb = (Rgb{p[0]} << 16) | (Rgb{p[1]} << 8) | 9;
        expected.push_back(p[3] == 0 ? "" : std::string(color_text(rgb).data(), 7));
    }
    TraceOptionsCore options;
    options.mode = "exact";
    options.quantize = 1;
    const Grouped exact = grouped(image, options);
    EXPECT_EQ(exact.per_pixel, expected);
    EXPECT_EQ(exact.counts.size(), 300u);
    // One group in the alpha mode, the most frequent colour's, also rewritten at four bytes.
    options.mode = "alpha";
    const Grouped alpha = grouped(image, options);
    ASSERT_EQ(alpha.counts.size(), 1u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(alpha.per_pixel[i], expected[i].empty() ? "" : alpha.counts.begin()->first) << i;
    }
}

// "#000000" and "000000" parse to the same colour, so three entries give two groups. As in the
// nearest-colour test, grey 127 goes to black and 128 goes to white.
TEST(TraceGroup, Palette) {
    TraceOptionsCore options;
    options.mode = "no such mode";  // not read when a palette is given
    options.palette = {"#000000", "ffffff", "000000"};
    const ImageCore image = row_image({{127, 127, 127, 255}, {128, 128, 128, 255}, {1, 1, 1, 255}});
    const Grouped g = grouped(image, options);
    EXPECT_EQ(g.per_pixel, (std::vector<std::string>{"#000000", "#ffffff", "#000000"}));
    EXPECT_EQ(g.counts.size(), 2u);
    options.palette = {"#000000", "#zzzzzz", "bad"};
    // Only the first bad entry, "#zzzzzz", is reported, not "bad".
    EXPECT_EQ(error_of([&] { group_pixels(image, options); }), "Invalid palette color: #zzzzzz");
    // Visibility is tested first.
    options.alpha_threshold = 255;
    // The palette here is still invalid, yet the visibility error is raised, so parsing the
    // palette comes after that check.
    EXPECT_EQ(error_of([&] {
                  group_pixels(row_image({{0, 0, 0, 254}}), options);
              }),
              "No visible pixels found");
}

// These are the defaults, quantize 24 and at most 8 colours. 245, 239 and 240 all go to 240, and 2
// and 3 go to 0. Blue 230 goes to 240, which is 10 away, rather than 216, which is 14 away. Green
// 200 goes to 192, which is #00c000.
TEST(TraceGroup, Modes) {
    TraceOptionsCore options;
    // Three quantized colours, counts 3, 2 and 1.
    const ImageCore image = row_image({{245, 0, 0, 255},
                                       {239, 2, 3, 255},
                                       {240, 0, 0, 255},
                                       {0, 0, 245, 255},
                                       {0, 0, 230, 255},
                                       {0, 200, 0, 255}});
    EXPECT_EQ(grouped(image, options).counts, (std::map<std::string, std::uint64_t>{
                                                  {"#0000f0", 2}, {"#00c000", 1}, {"#f00000", 3}}));
    options.max_colors = 1;
    EXPECT_EQ(grouped(image, options).counts,
              (std::map<std::string, std::uint64_t>{{"#f00000", 6}}));
    // Green is as near to red as to blue: the colour ranked first wins.
    options.max_colors = 2;
    EXPECT_EQ(grouped(image, options).counts,
              (std::map<std::string, std::uint64_t>{{"#0000f0", 2}, {"#f00000", 4}}));
    options.mode = "alpha";
    EXPECT_EQ(grouped(image, options).counts,
              (std::map<std::string, std::uint64_t>{{"#f00000", 6}}));
    // Exact mode ignores max_colors: three quantized colours stay three, and quantize 1 or 0 keeps
    // all six.
    options.mode = "exact";
    options.max_colors = 1;
    EXPECT_EQ(grouped(image, options).counts.size(), 3u);
    options.quantize = 1;
    EXPECT_EQ(grouped(image, options).counts.size(), 6u);
    options.quantize = 0;
    EXPECT_EQ(grouped(image, options).counts.size(), 6u);
    // The mode name must match exactly; case and trailing spaces are rejected.
    for (const char* bad : {"Palette", "EXACT", "", "alpha "}) {
        options.mode = bad;
        EXPECT_EQ(error_of([&] { group_pixels(image, options); }),
                  "--mode must be palette, alpha, or exact");
    }
}

// Mode and palette are both invalid, yet each case reports its shape error, so shape checks run
// first.
TEST(TraceGroup, ImageShapeErrors) {
    TraceOptionsCore options;
    options.mode = "bad";
    options.palette = {"bad"};
    ImageCore empty;
    empty.width = 0;
    empty.height = 5;
    EXPECT_EQ(error_of([&] { group_pixels(empty, options); }), "No visible pixels found");
    ImageCore short_list = row_image({{1, 2, 3, 255}});
    short_list.height = 2;
    EXPECT_EQ(error_of([&] { group_pixels(short_list, options); }),
              "Image has 1 pixels, fewer than width x height (1 x 2)");
    ImageCore huge = row_image({});
    // The product, 2^80, does not fit in 64 bits, yet the size error is still raised with both
    // sides printed.
    huge.width = std::uint64_t{1} << 40;
    huge.height = std::uint64_t{1} << 40;
    EXPECT_EQ(error_of([&] { group_pixels(huge, options); }),
              "Image is too large: 1099511627776 x 1099511627776 pixels is more than 268435456");
    // Entries beyond width × height are ignored.
    ImageCore longer = row_image({{1, 2, 3, 255}, {200, 200, 200, 255}});
    longer.width = 1;
    // Defaults quantize pixel (1,2,3) by 24 to #000000, and the second entry lies past width ×
    // height.
    options = TraceOptionsCore{};
    EXPECT_EQ(grouped(longer, options).per_pixel, (std::vector<std::string>{"#000000"}));
}

}  // namespace
}  // namespace tarnel
