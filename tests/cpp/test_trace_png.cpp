// Tracing a PNG file's bytes as its rows are decoded against decoding it whole first: the same
// text or the same error, for every colour type, broken files and options that fail.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_builder.hpp"
#include "test_support.hpp"
#include "trace/image.hpp"
#include "trace/options.hpp"
#include "trace/trace.hpp"

namespace tarnel {
namespace {

using testing::chunk;
using testing::filtered_rows;
using testing::ihdr;
using testing::png_file;
using testing::PNG_SIGNATURE;

// The text of a call, or its error.
template <class F>
std::string outcome(F&& call) {
    std::string text;
    // The lambda writes text by reference only when call returns, so on an error text stays empty
    // and only the error message is kept.
    const std::string error = testing::error_of([&] { text = call(); });
    // The "text " and "error " prefixes keep a traced text that happens to equal an error message
    // from comparing equal to a real error.
    return error == "<no error>" ? "text " + text : "error " + error;
}

// Rows of width × height pixels of bpp bytes with runs, repeats and noise.
std::vector<std::string> sample_rows(std::size_t width, std::size_t height, std::size_t bpp,
                                     unsigned levels) {
    std::vector<std::string> rows;
    for (std::size_t y = 0; y < height; ++y) {
        std::string row;
        for (std::size_t x = 0; x < width; ++x) {
            // Columns change every three pixels and rows every two, which gives runs, and (x*y)%5
            // adds noise; e.g. x=4, y=3, levels 5: (1+1)*7 + 12%5 = 16, and 16 % 5 = 1.
            const unsigned v = ((x / 3 + y / 2) * 7 + (x * y) % 5) % levels;
            for (std::size_t i = 0; i < bpp; ++i) {
                // For even bpp (grey with alpha, or RGBA) the last byte is alpha and takes only 0,
                // 120 or 240. Each other byte is v*61+i truncated to a char; e.g. v=1 with bpp 3
                // gives 61, 62, 63.
                row += static_cast<char>(i + 1 == bpp && bpp % 2 == 0 ? (v % 3) * 120 : v * 61 + i);
            }
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(TracePngBytes, SameAsDecodingFirst) {
    struct File {
        const char* name;
        std::string bytes;
    };
    const std::string palette = chunk("PLTE", std::string("\0\0\0\xff\xff\xff\x10\x80\x20", 9));
    std::vector<File> files;
    for (const int type : {0, 2, 3, 4, 6}) {
        // Bytes per pixel follow the PNG colour type: RGB 3, grey with alpha 2, RGBA 4, and one
        // byte for grey or a palette index.
        const std::size_t bpp = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        const std::string rows =
            filtered_rows(sample_rows(23, 9, bpp, type == 3 ? 3 : 5), {0, 1, 2, 3, 4}, bpp);
        files.push_back(
            {"colour type", png_file(ihdr(23, 9, 8, type), rows, type == 3 ? palette : "")});
    }
    // Rows wider than the pieces the reader hands over, with runs across the piece edges.
    files.push_back({"wide rows", png_file(ihdr(9000, 3, 8, 2),
                                           filtered_rows(sample_rows(9000, 3, 3, 4), {1}, 3))});
    // A leading filter byte of 0 comes first, then 9000 one-byte indices that are 0 except the one
    // set below.
    std::string wide_indices(1 + 9000, '\0');
    wide_indices[1 + 8500] = '\x05';  // out of range in the third piece of the row
    files.push_back(
        {"palette error in a later piece", png_file(ihdr(9000, 1, 8, 3), wide_indices, palette)});
    // More colours than labels of one byte number: the labels widen part way through a row.
    for (const int type : {0, 2, 3, 6}) {
        const std::size_t bpp = type == 2 ? 3 : type == 6 ? 4 : 1;
        std::vector<std::string> rows;
        for (std::size_t y = 0; y < 4; ++y) {
            std::string row;
            for (std::size_t x = 0; x < 300; ++x) {
                // One-byte types (grey, palette) can hold at most 256 values, while RGB and RGBA
                // get 300, which is more than 256 distinct colours.
                const std::size_t v = (x / 2 * 7 + y) % (type == 0 || type == 3 ? 256 : 300);
                for (std::size_t i = 0; i < bpp; ++i) {
                    // The alpha byte (i == 3) is always 255. v >> (8 - i) folds high bits in; e.g.
                    // v=260, i=0 gives 260*37 + 1, truncated to a char.
                    row += static_cast<char>(i == 3 ? 255 : (v >> i) * 37 + (v >> (8 - i)));
                }
            }
            rows.push_back(row);
        }
        std::string all_entries;
        // A full 256-entry palette, so every index the grey-style rows produce is in range.
        for (int i = 0; i < 256; ++i) all_entries += std::string(3, static_cast<char>(255 - i));
        files.push_back(
            {"many colours", png_file(ihdr(300, 4, 8, type), filtered_rows(rows, {1}, bpp),
                                      type == 3 ? chunk("PLTE", all_entries) : "")});
    }
    const std::string one_row = std::string("\0\x01\x02\x01", 4);
    // One filter byte, then three two-byte grey and alpha pixels.
    files.push_back({"no visible pixels, one colour", png_file(ihdr(3, 1, 8, 4), "\0aaa\0\0\0")});
    // With width 0, each of the three rows is only its filter byte.
    files.push_back({"width 0", png_file(ihdr(0, 3, 8, 0), std::string(3, '\0'))});
    files.push_back({"huge width, no rows", png_file(ihdr(0x31000000, 0, 8, 2), "")});
    // PLTE "abc" holds a single entry, so indices 1 and 2 are out of range.
    files.push_back(
        {"palette index error", png_file(ihdr(3, 1, 8, 3), one_row, chunk("PLTE", "abc"))});
    files.push_back(
        {"row error beats a palette error",
         png_file(ihdr(1, 2, 8, 3), std::string("\0\x07\x09\0", 4), chunk("PLTE", "abc"))});
    // Two rows of width 3 need 8 bytes, but only 5 are given.
    files.push_back({"short row", png_file(ihdr(3, 2, 8, 0), one_row + "\0")});
    files.push_back({"not a PNG", "hello"});
    std::string bad_crc = png_file(ihdr(3, 1, 8, 0), one_row);
    // In a standard IHDR chunk, offset 20 past the signature is the last data byte, so the stored
    // CRC no longer matches.
    bad_crc[PNG_SIGNATURE.size() + 20] ^= 1;
    files.push_back({"wrong CRC", bad_crc});

    std::vector<TraceOptionsCore> option_sets(8);
    option_sets[0].min_area = 1;
    option_sets[1].mode = "exact";
    option_sets[1].min_area = 1;
    option_sets[2].mode = "alpha";
    option_sets[3].palette = {"#000000", "#ffffff"};
    option_sets[4].max_colors = 2;
    option_sets[4].quantize = 0;
    option_sets[4].drop_white = true;
    option_sets[5].decimals = 70000;  // fails, but only after the file's own errors
    // 'g' is not a hex digit.
    option_sets[6].palette = {"#00000g"};
    option_sets[7].mode = "exact";
    option_sets[7].quantize = 0;
    option_sets[7].min_area = 1;
    // Every file is run against every option set. The outcome of decoding the whole file first is
    // the reference for both the SVG and the components output.
    for (const File& file : files) {
        for (std::size_t i = 0; i < option_sets.size(); ++i) {
            const TraceOptionsCore& options = option_sets[i];
            const std::string whole_svg =
                outcome([&] { return trace_image_core(decode_png(file.bytes), options); });
            const std::string whole_report =
                outcome([&] { return trace_components_json(decode_png(file.bytes), options); });
            EXPECT_EQ(
                outcome([&] { return trace_png_bytes(file.bytes, options, TraceOutput::svg); }),
                whole_svg)
                << file.name << ", options " << i;
            EXPECT_EQ(outcome([&] {
                          return trace_png_bytes(file.bytes, options, TraceOutput::components);
                      }),
                      whole_report)
                << file.name << ", options " << i;
        }
    }
}

}  // namespace
}  // namespace tarnel
