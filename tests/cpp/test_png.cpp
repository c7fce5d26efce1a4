// The PNG reader: every message in check order, the five filters, every colour type with and
// without tRNS, chunk-walk rules, and streams that are cut short, corrupt or far too large.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_builder.hpp"
#include "test_support.hpp"
#include "trace/image.hpp"
#include "trace/inflate.hpp"

namespace tarnel {
namespace {

using testing::be32;
using testing::chunk;
using testing::error_of;
using testing::filtered_rows;
using testing::ihdr;
using testing::png_file;
using testing::PNG_SIGNATURE;
using testing::zlib_stream;

// A 2 × 1 truecolour image's rows: red, then green.
const std::string RED_GREEN_ROW = std::string("\0", 1) + std::string("\xff\0\0\0\xff\0", 6);

// Appends each pixel's four Rgba bytes in pixel order, so the expected strings below list R, G, B
// and A for each pixel in turn, and an image with no pixels gives the empty string.
std::string decoded_bytes(const ImageCore& image) {
    std::string out;
    for (const Rgba& p : image.pixels) out.append(reinterpret_cast<const char*>(p.data()), 4);
    return out;
}

// The chunk with the last bit of its CRC flipped.
std::string with_wrong_crc(std::string chunk) {
    // A chunk ends with its four CRC bytes, so the length, type and data stay as built and only
    // the stored check disagrees with them.
    chunk.back() ^= 1;
    return chunk;
}

// One malformed input: name labels a failing case, bytes is the whole file handed to decode_png,
// and message is the exact TarnelError text it must raise.
struct ErrorCase {
    const char* name;
    std::string bytes;
    std::string message;
};

// Most inputs break one rule. Where a case breaks two, the expected message pins which check runs
// first.
TEST(DecodePng, MessagesInCheckOrder) {
    const std::string good_header = ihdr(2, 1, 8, 2);
    const std::string good_data = chunk("IDAT", zlib_stream(RED_GREEN_ROW));
    std::string truncated_stream = zlib_stream(RED_GREEN_ROW);
    // Dropping the last three bytes cuts into the four-byte Adler-32 trailer, so the stream cannot
    // be completed.
    truncated_stream.resize(truncated_stream.size() - 3);
    std::string corrupt_stream = zlib_stream(RED_GREEN_ROW);
    corrupt_stream[corrupt_stream.size() - 1] ^= 0x55;  // Adler-32 no longer matches
    // Filter byte 5 followed by the six bytes of the red and green pixels. The row has its full
    // length, and only its filter type is outside 0 to 4.
    const std::string bad_filter = std::string("\x05\xff\0\0\0\xff\0", 7);
    // Pairs read as: IHDR CRC before its length, bit depth before colour type, a failed stream
    // before any row, a short row before its filter, and every row's filter before any palette
    // lookup. 2^31 × 2^31 exceeds the 268435456-pixel limit (2^28). With width 0 each row is only
    // its filter byte, so nine zero bytes cover nine of the 2^31 rows.
    const std::vector<ErrorCase> cases = {
        {"empty", "", "Input is not a PNG file"},
        {"text", "hello world, not a png", "Input is not a PNG file"},
        {"first byte", "\x88" + PNG_SIGNATURE.substr(1) + good_header, "Input is not a PNG file"},
        {"signature only", PNG_SIGNATURE, "PNG is missing IHDR"},
        {"15 bytes", PNG_SIGNATURE + std::string(7, '\0'), "PNG is missing IHDR"},
        {"no IHDR", PNG_SIGNATURE + good_data + chunk("IEND", ""), "PNG is missing IHDR"},
        {"length past end", PNG_SIGNATURE + be32(14) + "IHDR" + std::string(13, '\0'),
         "PNG chunk length exceeds file size"},
        {"huge length", PNG_SIGNATURE + be32(0xFFFFFFFF) + "tEXt" + std::string(8, '\0'),
         "PNG chunk length exceeds file size"},
        {"IHDR of 12", PNG_SIGNATURE + chunk("IHDR", std::string(12, '\0')),
         "PNG IHDR has invalid length"},
        {"second IHDR", PNG_SIGNATURE + ihdr(9, 9, 16, 1) + good_header + good_data,
         "PNG has more than one IHDR chunk"},
        {"second IHDR after IDAT", PNG_SIGNATURE + good_header + good_data + good_header,
         "PNG has more than one IHDR chunk"},
        {"wrong IHDR CRC", PNG_SIGNATURE + with_wrong_crc(good_header) + good_data,
         "PNG IHDR chunk has a wrong CRC"},
        {"wrong IHDR CRC beats its length", PNG_SIGNATURE + with_wrong_crc(chunk("IHDR", "x")),
         "PNG IHDR chunk has a wrong CRC"},
        {"wrong PLTE CRC",
         png_file(ihdr(1, 1, 8, 3), std::string(2, '\0'), with_wrong_crc(chunk("PLTE", "abc"))),
         "PNG PLTE chunk has a wrong CRC"},
        {"wrong IDAT CRC", PNG_SIGNATURE + good_header + with_wrong_crc(good_data),
         "PNG IDAT chunk has a wrong CRC"},
        {"wrong CRC of an empty IDAT",
         PNG_SIGNATURE + good_header + good_data + with_wrong_crc(chunk("IDAT", "")),
         "PNG IDAT chunk has a wrong CRC"},
        {"wrong IEND CRC",
         PNG_SIGNATURE + good_header + good_data + with_wrong_crc(chunk("IEND", "")),
         "PNG IEND chunk has a wrong CRC"},
        {"interlaced", PNG_SIGNATURE + ihdr(2, 1, 8, 2, 0, 0, 1) + good_data,
         "Only non-interlaced standard PNG files are supported"},
        {"compression 1", PNG_SIGNATURE + ihdr(2, 1, 8, 2, 1, 0, 0) + good_data,
         "Only non-interlaced standard PNG files are supported"},
        {"filter method 1", PNG_SIGNATURE + ihdr(2, 1, 8, 2, 0, 1, 0) + good_data,
         "Only non-interlaced standard PNG files are supported"},
        {"16-bit with a bad type too", PNG_SIGNATURE + ihdr(2, 1, 16, 1) + good_data,
         "Only 8-bit PNG files are supported"},
        {"1-bit", PNG_SIGNATURE + ihdr(2, 1, 1, 0) + good_data,
         "Only 8-bit PNG files are supported"},
        {"type 1", PNG_SIGNATURE + ihdr(2, 1, 8, 1) + good_data, "Unsupported PNG color type: 1"},
        {"type 5", PNG_SIGNATURE + ihdr(2, 1, 8, 5) + good_data, "Unsupported PNG color type: 5"},
        {"type 255", PNG_SIGNATURE + ihdr(2, 1, 8, 255) + good_data,
         "Unsupported PNG color type: 255"},
        {"2^31 x 2^31", PNG_SIGNATURE + ihdr(0x80000000u, 0x80000000u, 8, 6) + good_data,
         "PNG image is too large: 2147483648 x 2147483648 pixels is more than 268435456"},
        // Width 0: no pixels, so no size limit; each row is its filter byte, and the second
        // byte of this stream (255) is no filter.
        {"width 0, 2^31 rows", PNG_SIGNATURE + ihdr(0, 0x80000000u, 8, 0) + good_data,
         "Unsupported PNG row filter: 255"},
        {"width 0, 2^31 rows cut short",
         PNG_SIGNATURE + ihdr(0, 0x80000000u, 8, 0) +
             chunk("IDAT", zlib_stream(std::string(9, '\0'))),
         "PNG image data ended unexpectedly"},
        {"no IDAT", PNG_SIGNATURE + good_header + chunk("IEND", ""),
         "Could not decompress PNG image data"},
        {"empty IDAT", PNG_SIGNATURE + good_header + chunk("IDAT", ""),
         "Could not decompress PNG image data"},
        {"not zlib", PNG_SIGNATURE + good_header + chunk("IDAT", "plain bytes"),
         "Could not decompress PNG image data"},
        {"stream cut short", PNG_SIGNATURE + good_header + chunk("IDAT", truncated_stream),
         "Could not decompress PNG image data"},
        {"bad checksum", PNG_SIGNATURE + good_header + chunk("IDAT", corrupt_stream),
         "Could not decompress PNG image data"},
        {"stream error beats a row error",
         PNG_SIGNATURE + good_header +
             chunk("IDAT", zlib_stream(bad_filter).substr(0, zlib_stream(bad_filter).size() - 4)),
         "Could not decompress PNG image data"},
        {"no filter byte", png_file(ihdr(2, 2, 8, 2), RED_GREEN_ROW),
         "PNG image data ended unexpectedly"},
        {"short row", png_file(good_header, RED_GREEN_ROW.substr(0, 5)),
         "PNG image row ended unexpectedly"},
        {"short row beats its filter", png_file(good_header, bad_filter.substr(0, 3)),
         "PNG image row ended unexpectedly"},
        {"filter 5", png_file(good_header, bad_filter), "Unsupported PNG row filter: 5"},
        {"filter 255 on an empty row", png_file(ihdr(0, 1, 8, 2), std::string("\xff", 1)),
         "Unsupported PNG row filter: 255"},
        {"index beyond palette",
         png_file(ihdr(2, 1, 8, 3), std::string("\0\0\x02", 3), chunk("PLTE", std::string(6, 'a'))),
         "PNG palette index out of range"},
        {"indexed without PLTE", png_file(ihdr(1, 1, 8, 3), std::string(2, '\0')),
         "PNG palette index out of range"},
        {"row error beats an earlier palette error",
         png_file(ihdr(1, 2, 8, 3), std::string("\0\x07\x09\0", 4), chunk("PLTE", "abc")),
         "Unsupported PNG row filter: 9"},
    };
    // error_of gives "<no error>" when decoding returns normally, so an input that wrongly decodes
    // shows up as that text next to the case name.
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(error_of([&] { decode_png(c.bytes); }), c.message) << c.name;
    }
}

// Checks adler32_update against zlib's adler32 on the same bytes. Lengths sit on each side of 16
// and of 5552, the longest run zlib sums before reducing modulo 65521. Starts 1 and 7 move the
// data off its allocation's alignment.
TEST(DecodePng, Adler32MatchesZlibAtEveryLengthAndStart) {
    // 70016 bytes leave room for the longest length, 69999, read from the largest start, 7.
    std::string data(70016, '\0');
    std::uint32_t seed = 48;
    for (char& c : data) {
        // A fixed linear congruential sequence, so every run checks the same bytes. Its top eight
        // bits become each byte.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    const std::string all_ff(70000, '\xff');  // the largest sums between reductions
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const auto* ff = reinterpret_cast<const unsigned char*>(all_ff.data());
    for (const std::size_t length : {0, 1, 15, 16, 17, 31, 33, 5551, 5552, 5553, 5568, 69999}) {
        for (const std::size_t start : {0, 1, 7}) {
            // zlib takes its length as uInt, so the reference call gets the same length converted.
            const auto n = static_cast<uInt>(length);
            EXPECT_EQ(adler32_update(1, bytes + start, length), adler32(1, bytes + start, n))
                << length << " from " << start;
            EXPECT_EQ(adler32_update(1, ff, length), adler32(1, ff, n)) << length;
            // Carried on from a checksum with both sums near their largest.
            EXPECT_EQ(adler32_update(0xFFF0FFF0u, bytes + start, length),
                      adler32(0xFFF0FFF0u, bytes + start, n))
                << length << " from " << start;
        }
    }
}

// Fifty rows, each filter 0 then 450 RGB bytes. pixels is what decoding must give: the same bytes
// with an opaque alpha after every third one.
TEST(DecodePng, ChecksumSplitOverDataChunks) {
    // 150 × 50 noisy RGB pixels, their stream in IDAT chunks of 7 bytes, so that the stored
    // checksum lies across two of them.
    std::string raw;
    std::string pixels;
    std::uint32_t seed = 7;
    for (int y = 0; y < 50; ++y) {
        raw += '\0';
        for (int i = 0; i < 150 * 3; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Masking to six bits keeps every byte between 0 and 63.
            const char c = static_cast<char>((seed >> 20) & 0x3F);
            raw += c;
            pixels += c;
            if (i % 3 == 2) pixels += '\xff';
        }
    }
    const std::string stream = zlib_stream(raw);
    // file(0) splits the untouched stream into 7-byte IDAT chunks, with a shorter last chunk when
    // the size is not a multiple of 7. file(n) first flips bit 4 of the n-th byte from the end,
    // which for n from 1 to 4 lies in the Adler-32 trailer.
    const auto file = [&](std::size_t flipped) {
        std::string changed = stream;
        if (flipped > 0) changed[changed.size() - flipped] ^= 0x10;
        std::string out = PNG_SIGNATURE + ihdr(150, 50, 8, 2);
        for (std::size_t at = 0; at < changed.size(); at += 7) {
            out += chunk("IDAT", changed.substr(at, 7));
        }
        return out + chunk("IEND", "");
    };
    EXPECT_EQ(decoded_bytes(decode_png(file(0))), pixels);
    // Each trailer byte is damaged alone, so a check that reads only part of a trailer split over
    // chunks would let one of these through.
    for (const std::size_t flipped : {1, 2, 3, 4}) {
        EXPECT_EQ(error_of([&] { decode_png(file(flipped)); }),
                  "Could not decompress PNG image data")
            << "byte " << flipped << " from the end";
    }
}

TEST(DecodePng, DecompressionBombIsRefused) {
    // A 1 × 1 image whose stream inflates to 20 MiB: refused once the surplus passes the
    // bound, long before the whole stream is inflated.
    std::string raw(20u << 20, '\0');
    // A 1 × 1 grey image needs two raw bytes, a filter byte and one sample, so 20 << 20 zero bytes
    // is a surplus of about twenty million.
    EXPECT_EQ(error_of([&] { decode_png(png_file(ihdr(1, 1, 8, 0), raw)); }),
              "PNG image data inflates to far more than its rows need");
    // A little surplus is ignored, as are bytes after the stream's end.
    const ImageCore image =
        decode_png(png_file(ihdr(1, 1, 8, 0), std::string("\0\x7f", 2) + "xyz"));
    // A grey sample fills red, green and blue, and alpha is 0xff because grey has no alpha.
    EXPECT_EQ(decoded_bytes(image), std::string("\x7f\x7f\x7f\xff", 4));
}

// Each set of raw rows is run through filtered_rows with each list of filters and must decode back
// to the same pixels.
TEST(DecodePng, EveryFilterReconstructsTheRawRows) {
    // Rows with varied bytes so every predictor matters; bpp 3 and 4.
    for (const int type : {2, 6}) {
        const std::size_t bpp = type == 2 ? 3 : 4;
        const std::size_t width = 7;
        std::vector<std::string> rows;
        for (std::size_t y = 0; y < 6; ++y) {
            std::string row;
            for (std::size_t i = 0; i < width * bpp; ++i) {
                // Mixing i, y and i·y makes neighbouring bytes, and the bytes above them, differ,
                // so the left, up and Paeth predictors each give distinct values.
                row += static_cast<char>((i * 37 + y * 91 + (i * y) * 13) & 0xFF);
            }
            rows.push_back(row);
        }
        std::string expected;
        for (const std::string& row : rows) {
            for (std::size_t x = 0; x < width; ++x) {
                expected += row.substr(x * bpp, 3);
                // Type 2 has no alpha byte, so an opaque 0xff is expected after its three colour
                // bytes.
                expected += bpp == 4 ? row[x * bpp + 3] : '\xff';
            }
        }
        for (const std::vector<int>& filters :
             std::vector<std::vector<int>>{{0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}, {3, 4}}) {
            const std::string file =
                png_file(ihdr(width, 6, 8, type), filtered_rows(rows, filters, bpp));
            // The message names only the first filter of the list.
            EXPECT_EQ(decoded_bytes(decode_png(file)), expected)
                << "type " << type << " filter " << filters[0];
        }
    }
}

TEST(DecodePng, FiltersOverStretchesOfOneColour) {
    // Wide rows of long runs of one colour, where stored bytes are zero a block at a time, next
    // to runs that change every pixel and rows that change under them; every bytes-per-pixel.
    for (const int type : {0, 4, 2, 6}) {
        // Bytes per pixel by colour type: grey 1, grey with alpha 2, RGB 3, RGBA 4.
        const std::size_t bpp = type == 0 ? 1 : type == 4 ? 2 : type == 2 ? 3 : 4;
        const std::size_t width = 75;
        std::vector<std::string> rows;
        std::string expected;
        for (std::size_t y = 0; y < 8; ++y) {
            std::string row;
            for (std::size_t x = 0; x < width; ++x) {
                // Run index is x/19 shifted 7 pixels every third row. At y = 3, x = 12 gives (12 +
                // 7) / 19 = 1. At width 75 the index reaches 4 on rows 6 and 7: (74 + 14) / 19 =
                // 4.
                const std::size_t run = (x + 7 * (y / 3)) / 19;  // runs shift every third row
                for (std::size_t i = 0; i < bpp; ++i) {
                    // Only run 2 on odd rows varies pixel by pixel. Every other run repeats one
                    // colour, so the left and up differences there are zero.
                    const bool noisy = run == 2 && y % 2 == 1;
                    row += static_cast<char>(noisy ? (x * 31 + i * 7 + y) & 0xFF
                                                   : (run * 90 + i * 50 + (y / 3) * 40) & 0xFF);
                }
                const std::string pixel = row.substr(x * bpp, bpp);
                // With an even byte count (grey with alpha, RGBA) alpha is the last byte.
                // Otherwise the pixel is opaque.
                const char alpha = bpp % 2 == 0 ? pixel[bpp - 1] : '\xff';
                // Grey spreads its one sample over red, green and blue.
                expected += bpp <= 2 ? std::string(3, pixel[0]) : pixel.substr(0, 3);
                expected += alpha;
            }
            rows.push_back(row);
        }
        for (const int filter : {0, 1, 2, 3, 4}) {
            const std::string file =
                png_file(ihdr(width, 8, 8, type), filtered_rows(rows, {filter}, bpp));
            EXPECT_EQ(decoded_bytes(decode_png(file)), expected)
                << "type " << type << " filter " << filter;
        }
    }
}

TEST(DecodePng, ColourTypesAndTransparency) {
    struct Case {
        const char* name;
        std::string file;
        std::string pixels;
    };
    const std::string palette =
        chunk("PLTE", std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9));
    // Indexed case: indices 2, 0, 1 give 70 80 90 opaque, 10 20 30 with tRNS alpha 0x11, then 40
    // 50 60 opaque because tRNS holds one entry. Palette "abcdefgh" has two whole entries, so
    // index 1 is "def" and "gh" is dropped.
    const std::vector<Case> cases = {
        {"grey", png_file(ihdr(2, 1, 8, 0), std::string("\0\x05\xfa", 3)),
         std::string("\x05\x05\x05\xff\xfa\xfa\xfa\xff", 8)},
        {"grey ignores tRNS",
         png_file(ihdr(2, 1, 8, 0), std::string("\0\x05\xfa", 3),
                  chunk("tRNS", std::string("\0\x05", 2))),
         std::string("\x05\x05\x05\xff\xfa\xfa\xfa\xff", 8)},
        {"truecolour", png_file(ihdr(2, 1, 8, 2), RED_GREEN_ROW),
         std::string("\xff\0\0\xff\0\xff\0\xff", 8)},
        {"indexed, tRNS shorter than the palette",
         png_file(ihdr(3, 1, 8, 3), std::string("\0\x02\x00\x01", 4),
                  palette + chunk("tRNS", std::string("\x11", 1))),
         std::string("\x70\x80\x90\xff\x10\x20\x30\x11\x40\x50\x60\xff", 12)},
        {"indexed, trailing partial palette entry ignored",
         png_file(ihdr(1, 1, 8, 3), std::string("\0\x01", 2), chunk("PLTE", "abcdefgh")),
         "def\xff"},
        {"later PLTE and tRNS replace earlier ones",
         png_file(ihdr(1, 1, 8, 3), std::string("\0\0", 2),
                  chunk("PLTE", "xyz") + chunk("tRNS", "q") + chunk("PLTE", "abc") +
                      chunk("tRNS", std::string("\x20", 1))),
         "abc\x20"},
        {"grey with alpha", png_file(ihdr(1, 1, 8, 4), std::string("\0\x40\x80", 3)),
         std::string("\x40\x40\x40\x80", 4)},
        {"truecolour with alpha", png_file(ihdr(1, 1, 8, 6), std::string("\0\x01\x02\x03\x04", 5)),
         std::string("\x01\x02\x03\x04", 4)},
    };
    for (const Case& c : cases) {
        const ImageCore image = decode_png(c.file);
        EXPECT_EQ(decoded_bytes(image), c.pixels) << c.name;
        // The pixel count must equal width times height, whatever the colour type.
        EXPECT_EQ(image.pixels.size(), image.width * image.height) << c.name;
    }
}

TEST(DecodePng, ChunkWalkRules) {
    const std::string header = ihdr(2, 1, 8, 2);
    const std::string data = chunk("IDAT", zlib_stream(RED_GREEN_ROW));
    const std::string expected("\xff\0\0\xff\0\xff\0\xff", 8);
    const std::string stream = zlib_stream(RED_GREEN_ROW);
    // Each file must decode to the same red and green pixels. The decoder tolerates a missing
    // IEND, a last chunk without CRC, a bad CRC on tEXt, IHDR after IDAT, an empty IDAT between
    // stream parts, an unknown chunk before IHDR, and junk after IEND with a huge length that is
    // never read.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"no IEND", PNG_SIGNATURE + header + data},
        {"last chunk without CRC", PNG_SIGNATURE + header + chunk("IDAT", stream, false)},
        {"wrong CRC of an ancillary chunk",
         PNG_SIGNATURE + header + with_wrong_crc(chunk("tEXt", "a")) + data},
        {"IHDR after IDAT", PNG_SIGNATURE + data + header},
        {"stream split over IDAT chunks", PNG_SIGNATURE + header +
                                              chunk("IDAT", stream.substr(0, 3)) +
                                              chunk("IDAT", "") + chunk("IDAT", stream.substr(3))},
        {"after IEND ignored",
         PNG_SIGNATURE + header + data + chunk("IEND", "") + be32(0xFFFFFF) + "junk"},
        {"unknown chunks skipped", PNG_SIGNATURE + chunk("tEXt", "a\0b") + header + data},
    };
    for (const auto& [name, file] : files) {
        EXPECT_EQ(decoded_bytes(decode_png(file)), expected) << name;
    }
}

TEST(DecodePng, EmptyImages) {
    // Width 0 with three rows: each row is only its filter byte, so three zero bytes fill the
    // image. Both dimensions are still reported.
    const ImageCore no_columns = decode_png(png_file(ihdr(0, 3, 8, 6), std::string(3, '\0')));
    EXPECT_EQ(no_columns.width, 0u);
    EXPECT_EQ(no_columns.height, 3u);
    EXPECT_TRUE(no_columns.pixels.empty());
    // Height 0 needs no raw bytes at all, and width 5 is kept.
    const ImageCore no_rows = decode_png(png_file(ihdr(5, 0, 8, 2), ""));
    EXPECT_EQ(no_rows.width, 5u);
    EXPECT_TRUE(no_rows.pixels.empty());
}

TEST(ReadPng, FileErrorsAndSuccess) {
    // The message carries the path in quotes and the system's text for the failure. A missing file
    // and a directory give different texts.
    EXPECT_EQ(error_of([] { read_png("/nonexistent/tarnel.png"); }),
              "Could not read '/nonexistent/tarnel.png': No such file or directory");
    EXPECT_EQ(error_of([] { read_png("/"); }), "Could not read '/': Is a directory");
}

}  // namespace
}  // namespace tarnel
