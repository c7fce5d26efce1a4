#pragma once
// Builds small PNG files from bytes for the reader's tests: chunks with or without their CRC,
// raw rows filtered by any of the five filters, and the zlib stream around them.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarnel::testing {

inline const std::string PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// One chunk: length, type, data and (unless left out) its CRC.
inline std::string chunk(const std::string& type, const std::string& data, bool with_crc = true) {
    std::string out = be32(static_cast<std::uint32_t>(data.size())) + type + data;
    if (with_crc) {
        const std::string covered = type + data;
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(covered.data()),
                               static_cast<uInt>(covered.size()));
        out += be32(static_cast<std::uint32_t>(crc));
    }
    return out;
}

inline std::string ihdr(std::uint32_t width, std::uint32_t height, int depth, int color_type,
                        int compression = 0, int filter = 0, int interlace = 0) {
    return chunk("IHDR", be32(width) + be32(height) +
                             std::string{static_cast<char>(depth), static_cast<char>(color_type),
                                         static_cast<char>(compression), static_cast<char>(filter),
                                         static_cast<char>(interlace)});
}

inline std::string zlib_stream(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// Filters one row by the PNG standard's definitions (prior: the raw row above, or empty).
inline std::string filter_row(int type, const std::string& row, const std::string& prior,
                              std::size_t bpp) {
    std::string out(1, static_cast<char>(type));
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int x = static_cast<unsigned char>(row[i]);
        const int a = i >= bpp ? static_cast<unsigned char>(row[i - bpp]) : 0;
        const int b = prior.empty() ? 0 : static_cast<unsigned char>(prior[i]);
        const int c = (prior.empty() || i < bpp) ? 0 : static_cast<unsigned char>(prior[i - bpp]);
        int predictor = 0;
        if (type == 1) predictor = a;
        if (type == 2) predictor = b;
        if (type == 3) predictor = (a + b) / 2;
        if (type == 4) {
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        }
        out += static_cast<char>((x - predictor) & 0xFF);
    }
    return out;
}

// Rows filtered with filter types[y % types.size()], ready to compress.
inline std::string filtered_rows(const std::vector<std::string>& rows,
                                 const std::vector<int>& types, std::size_t bpp) {
    std::string out;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        out += filter_row(types[y % types.size()], rows[y], y == 0 ? "" : rows[y - 1], bpp);
    }
    return out;
}

// A whole file: signature, IHDR, the chunks given, one IDAT holding the stream, IEND.
inline std::string png_file(const std::string& header, const std::string& raw,
                            const std::string& before_data = "") {
    return PNG_SIGNATURE + header + before_data + chunk("IDAT", zlib_stream(raw)) +
           chunk("IEND", "");
}

}  // namespace tarnel::testing
