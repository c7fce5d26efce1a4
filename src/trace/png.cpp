// The PNG reader: our own chunk walker and inflater (zlib computes the chunks' CRCs), the five
// row filters and the conversion of every 8-bit colour type to RGBA.
//
// Memory follows the data, never the header: the inflated stream passes through a small window,
// rows are put together as their bytes arrive, and the pixel list grows row by row. Bytes the
// rows do not need are inflated into the window and dropped, so the stream's checksum is still
// verified.

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error.hpp"
#include "common/file.hpp"
#include "trace/image.hpp"
#include "trace/inflate.hpp"
#include "trace/runs.hpp"

namespace tarnel {

namespace {

constexpr unsigned char PNG_SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Inflated bytes beyond those the rows need that are still inflated (to verify the stream)
// before the data is refused as a decompression bomb.
constexpr std::uint64_t MAX_SURPLUS_BYTES = std::uint64_t{16} << 20;

// Pixels of a row handed to the row sink at once.
constexpr std::size_t ROW_PIECE = 4096;

// Deflate cannot expand data by more than about 1032 to 1; used only to bound a reservation.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1040;

std::uint32_t read_be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The CRC of a chunk: over its type and its data.
std::uint32_t chunk_crc(const unsigned char* type, std::uint32_t length) {
    uLong crc = crc32(0, type, 4);
    const unsigned char* data = type + 4;
    while (length > 0) {
        const uInt piece = std::min<std::uint32_t>(length, 1u << 30);
        crc = crc32(crc, data, piece);
        data += piece;
        length -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// A span of the file holding image data (one IDAT chunk's data).
struct Span {
    std::size_t offset;
    std::size_t length;
};

// What the chunk walk found.
struct Chunks {
    bool have_header = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bit_depth = 0;
    unsigned color_type = 0;
    std::string_view palette;
    std::string_view transparency;
    std::vector<Span> data;
    std::uint64_t data_bytes = 0;
};

Chunks walk_chunks(std::string_view bytes) {
    const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    Chunks found;
    std::size_t pos = 8;
    while (pos <= size && size - pos >= 8) {
        const std::uint32_t length = read_be32(base + pos);
        const std::string_view type = bytes.substr(pos + 4, 4);
        const std::size_t start = pos + 8;
        if (length > size - start) throw TarnelError("PNG chunk length exceeds file size");
        const unsigned char* data = base + start;
        const bool critical = type == "IHDR" || type == "PLTE" || type == "IDAT" || type == "IEND";
        // A critical chunk damaged in transit would be read as if whole: its CRC must match.
        // One that ends the file without a CRC is still read, as before.
        if (critical && size - start - length >= 4 &&
            read_be32(data + length) != chunk_crc(base + pos + 4, length)) {
            throw TarnelError("PNG " + std::string(type) + " chunk has a wrong CRC");
        }
        if (type == "IHDR") {
            if (found.have_header) throw TarnelError("PNG has more than one IHDR chunk");
            if (length != 13) throw TarnelError("PNG IHDR has invalid length");
            if (data[10] != 0 || data[11] != 0 || data[12] != 0) {
                throw TarnelError("Only non-interlaced standard PNG files are supported");
            }
            found.have_header = true;
            found.width = read_be32(data);
            found.height = read_be32(data + 4);
            found.bit_depth = data[8];
            found.color_type = data[9];
        } else if (type == "PLTE") {
            found.palette = bytes.substr(start, length);
        } else if (type == "tRNS") {
            found.transparency = bytes.substr(start, length);
        } else if (type == "IDAT") {
            if (length > 0) found.data.push_back({start, length});
            found.data_bytes += length;
        } else if (type == "IEND") {
            break;
        }
        pos = start + length + 4;
    }
    return found;
}

unsigned bytes_per_pixel(unsigned color_type) {
    switch (color_type) {
        case 0:
        case 3:
            return 1;
        case 2:
            return 3;
        case 4:
            return 2;
        default:
            return 4;
    }
}

// Bytes looked at together where a row may be all one colour.
constexpr std::size_t BLOCK = 16;

// True when the block at p holds only zeros.
bool zero_block(const unsigned char* p) {
    unsigned char any = 0;
    for (std::size_t k = 0; k < BLOCK; ++k) any |= p[k];
    return any == 0;
}

// True when the block at p repeats the bytes bpp before it.
bool repeating_block(const unsigned char* p, std::size_t bpp) {
    const unsigned char* before = p - bpp;
    unsigned differs = 0;
    for (std::size_t k = 0; k < BLOCK; ++k) differs |= p[k] != before[k] ? 1u : 0u;
    return differs == 0;
}

// Gives the bytes from row + i to row + end the bytes BPP before each, which is what the Sub
// and Paeth predictors make of stored zeros along a stretch of one colour: the pixel before
// repeated. Sixteen bytes of whole pixels are stored at a time (fifteen for three-byte pixels).
template <std::size_t BPP>
void repeat_pixel(unsigned char* row, std::size_t i, std::size_t end) {
    if (end - i >= 16) {
        unsigned char pattern[16];
        for (std::size_t k = 0; k < 16; ++k) pattern[k] = row[i - BPP + k % BPP];
        constexpr std::size_t STEP = 16 - 16 % BPP;
        for (; end - i >= 16; i += STEP) std::memcpy(row + i, pattern, 16);
    }
    for (; i < end; ++i) row[i] = row[i - BPP];
}

void repeat_bytes(unsigned char* row, std::size_t i, std::size_t end, std::size_t bpp) {
    switch (bpp) {
        case 1:
            std::memset(row + i, row[i - 1], end - i);
            return;
        case 2:
            return repeat_pixel<2>(row, i, end);
        case 3:
            return repeat_pixel<3>(row, i, end);
        default:
            return repeat_pixel<4>(row, i, end);
    }
}

unsigned char paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return static_cast<unsigned char>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// The filters below read a row's filtered bytes at `in` and write the reconstructed row at
// `row`: in is the inflater's window when the whole row lies there, so it is read where it was
// inflated, or else row itself, the row put together from pieces (every byte is read before it
// is written).

// Undoes the Sub filter. Each byte adds the one bpp before it, a chain no vector unit shortens;
// but stored zeros, the whole of a stretch of one colour, only repeat what came before, a
// stretch at a time.
void undo_sub(const unsigned char* in, unsigned char* row, std::size_t stride, std::size_t bpp) {
    for (std::size_t i = 0; i < bpp; ++i) row[i] = in[i];
    std::size_t i = bpp;
    while (i < stride) {
        const std::size_t zeros = run_end(in, i, stride, 0);
        if (zeros - i >= BLOCK) {
            repeat_bytes(row, i, zeros, bpp);
            i = zeros;
            continue;
        }
        for (const std::size_t end = std::max(zeros, std::min(i + BLOCK, stride)); i < end; ++i) {
            row[i] = static_cast<unsigned char>(in[i] + row[i - bpp]);
        }
    }
}

// Undoes the Paeth filter with the row above. Where the row above repeats itself (b = c) the
// predictor is a, so stored zeros there repeat what came before too.
void undo_paeth(const unsigned char* in, unsigned char* row, const unsigned char* prior,
                std::size_t stride, std::size_t bpp) {
    for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<unsigned char>(in[i] + prior[i]);
    std::size_t i = bpp;
    while (i < stride) {
        if (i + BLOCK <= stride && zero_block(in + i) && repeating_block(prior + i, bpp)) {
            repeat_bytes(row, i, i + BLOCK, bpp);
            i += BLOCK;
            continue;
        }
        for (const std::size_t end = std::min(i + BLOCK, stride); i < end; ++i) {
            row[i] =
                static_cast<unsigned char>(in[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
        }
    }
}

// Undoes one row's filter; prior is the reconstructed row above (null for the first). The row
// holds at least one pixel (stride >= bpp).
void unfilter(unsigned filter, const unsigned char* in, unsigned char* row,
              const unsigned char* prior, std::size_t stride, std::size_t bpp) {
    switch (filter) {
        case 1:
            undo_sub(in, row, stride, bpp);
            return;
        case 2:
            if (prior == nullptr) break;
            for (std::size_t i = 0; i < stride; ++i) {
                row[i] = static_cast<unsigned char>(in[i] + prior[i]);
            }
            return;
        case 3:
            if (prior == nullptr) {
                for (std::size_t i = 0; i < bpp; ++i) row[i] = in[i];
                for (std::size_t i = bpp; i < stride; ++i) {
                    row[i] = static_cast<unsigned char>(in[i] + (row[i - bpp] >> 1));
                }
                return;
            }
            for (std::size_t i = 0; i < bpp; ++i) {
                row[i] = static_cast<unsigned char>(in[i] + (prior[i] >> 1));
            }
            for (std::size_t i = bpp; i < stride; ++i) {
                row[i] =
                    static_cast<unsigned char>(in[i] + ((unsigned{row[i - bpp]} + prior[i]) >> 1));
            }
            return;
        case 4:
            if (prior == nullptr) {  // b = c = 0: the predictor is a
                undo_sub(in, row, stride, bpp);
            } else {
                undo_paeth(in, row, prior, stride, bpp);
            }
            return;
        default:
            break;
    }
    if (in != row) std::memcpy(row, in, stride);
}

// A row's bytes, grown as they arrive (never sized from the header alone). Grown with resize,
// its new bytes are left unwritten rather than zeroed: every byte is written before it is read.
using RowBytes = std::vector<unsigned char, RasterAllocator<unsigned char>>;

// Puts rows together from the inflated stream, reconstructs them and converts them to pixels.
// Errors of the rows are kept, not thrown, so that a broken stream is still reported first.
class RowDecoder {
public:
    RowDecoder(const Chunks& chunks, PngRows& sink)
        : sink_(sink),
          color_type_(chunks.color_type),
          bpp_(bytes_per_pixel(chunks.color_type)),
          stride_(std::size_t{bpp_} * chunks.width),
          rows_(chunks.height) {
        needed_ = chunks.height * (std::uint64_t{1} + stride_);
        if (color_type_ == 3) build_palette(chunks.palette, chunks.transparency);
        if (color_type_ == 0) {
            for (unsigned v = 0; v < 256; ++v) {
                const auto level = static_cast<std::uint8_t>(v);
                lut_[v] = {level, level, level, 255};
            }
        }
    }

    // Takes the next inflated bytes. Throws only when the stream holds far more than needed.
    void feed(const unsigned char* data, std::size_t n) {
        inflated_ += n;
        if (inflated_ > needed_ && inflated_ - needed_ > MAX_SURPLUS_BYTES) {
            throw TarnelError("PNG image data inflates to far more than its rows need");
        }
        if (stride_ == 0) {
            take_empty_rows(data, n);
            return;
        }
        while (n > 0 && row_ < rows_ && row_error_.empty()) {
            if (!have_filter_) {
                filter_ = *data++;
                --n;
                have_filter_ = true;
                continue;
            }
            if (current_.empty() && n >= stride_) {
                // The whole row is at hand: reconstructed where it was inflated.
                current_.resize(stride_);
                finish_row(data);
                data += stride_;
                n -= stride_;
                continue;
            }
            const std::size_t take = std::min(n, stride_ - current_.size());
            current_.insert(current_.end(), data, data + take);
            data += take;
            n -= take;
            if (current_.size() == stride_) finish_row(current_.data());
        }
    }

    // Throws the first row or palette error once the stream is known to be sound.
    void finish() const {
        if (!row_error_.empty()) throw TarnelError(row_error_);
        if (row_ < rows_) {
            throw TarnelError(have_filter_ ? "PNG image row ended unexpectedly"
                                           : "PNG image data ended unexpectedly");
        }
        if (palette_error_) throw TarnelError("PNG palette index out of range");
    }

private:
    void build_palette(std::string_view palette, std::string_view transparency) {
        const std::size_t entries = palette.size() / 3;
        palette_size_ = entries;
        for (std::size_t i = 0; i < 256 && i < entries; ++i) {
            const auto alpha = i < transparency.size() ? transparency[i] : '\xff';
            lut_[i] = {static_cast<std::uint8_t>(palette[3 * i]),
                       static_cast<std::uint8_t>(palette[3 * i + 1]),
                       static_cast<std::uint8_t>(palette[3 * i + 2]),
                       static_cast<std::uint8_t>(alpha)};
        }
    }

    // Rows of width 0 hold only their filter byte: count them without the row machinery, so a
    // stream of billions of them is read at the inflater's pace.
    void take_empty_rows(const unsigned char* data, std::size_t n) {
        const std::size_t rows = static_cast<std::size_t>(std::min<std::uint64_t>(n, rows_ - row_));
        for (std::size_t i = 0; i < rows && row_error_.empty(); ++i) {
            filter_ = data[i];
            if (filter_ > 4) {
                row_error_ = "Unsupported PNG row filter: " + std::to_string(filter_);
                return;
            }
            ++row_;
        }
    }

    // Reconstructs the row whose filtered bytes are at in into current_ and hands it over.
    void finish_row(const unsigned char* in) {
        if (filter_ > 4) {
            row_error_ = "Unsupported PNG row filter: " + std::to_string(filter_);
            return;
        }
        unfilter(filter_, in, current_.data(), row_ == 0 ? nullptr : previous_.data(), stride_,
                 bpp_);
        if (!palette_error_ && stride_ > 0) {
            // A row is handed over in pieces, so that a very wide image needs no row of pixels
            // beside it.
            const std::size_t width = stride_ / bpp_;
            for (std::size_t x = 0; x < width && !palette_error_; x += ROW_PIECE) {
                const std::size_t count = std::min(ROW_PIECE, width - x);
                if (offer(current_.data() + x * bpp_, count)) continue;
                convert(current_.data() + x * bpp_, sink_.pixels(count), count);
                if (!palette_error_) sink_.take(count);
            }
        }
        current_.swap(previous_);
        current_.clear();
        have_filter_ = false;
        ++row_;
    }

    // Offers count pixels at in to the sink as bytes where it takes them so; false to convert
    // them.
    bool offer(const unsigned char* in, std::size_t count) {
        if (bpp_ == 1) return in_palette(in, count) && sink_.take_bytes(in, count, lut_);
        return color_type_ == 2 && sink_.take_rgb(in, count);
    }

    // True when the count bytes at in may be read through lut_: always for grey levels, and
    // for palette indexes when each is within the palette.
    bool in_palette(const unsigned char* in, std::size_t count) const {
        if (color_type_ != 3) return true;
        unsigned char largest = 0;
        for (std::size_t x = 0; x < count; ++x) largest = std::max(largest, in[x]);
        return largest < palette_size_;
    }

    // Converts width pixels of the reconstructed row from in to RGBA.
    void convert(const unsigned char* in, Rgba* out, std::size_t width) {
        switch (color_type_) {
            case 0:
                for (std::size_t x = 0; x < width; ++x) out[x] = {in[x], in[x], in[x], 255};
                break;
            case 2:
                for (std::size_t x = 0; x < width; ++x, in += 3) {
                    out[x] = {in[0], in[1], in[2], 255};
                }
                break;
            case 3:
                for (std::size_t x = 0; x < width; ++x) {
                    if (in[x] >= palette_size_) {
                        palette_error_ = true;
                        return;
                    }
                    out[x] = lut_[in[x]];
                }
                break;
            case 4:
                for (std::size_t x = 0; x < width; ++x, in += 2) {
                    out[x] = {in[0], in[0], in[0], in[1]};
                }
                break;
            default:
                std::memcpy(static_cast<void*>(out), in, width * 4);
                break;
        }
    }

    PngRows& sink_;
    unsigned color_type_;
    unsigned bpp_;
    std::size_t stride_;
    std::uint64_t rows_;
    std::uint64_t needed_ = 0;
    std::uint64_t inflated_ = 0;
    std::uint64_t row_ = 0;
    bool have_filter_ = false;
    unsigned filter_ = 0;
    RowBytes current_;
    RowBytes previous_;
    std::string row_error_;
    bool palette_error_ = false;
    std::size_t palette_size_ = 0;
    Rgba lut_[256] = {};
};

[[noreturn]] void fail_decompress() {
    throw TarnelError("Could not decompress PNG image data");
}

// Inflates the image data spans as one zlib stream into the decoder.
void inflate_into(std::string_view bytes, const std::vector<Span>& spans, RowDecoder& rows) {
    std::vector<std::string_view> parts;
    parts.reserve(spans.size());
    for (const Span& span : spans) parts.push_back(bytes.substr(span.offset, span.length));
    ZlibStream stream(std::move(parts));
    for (;;) {
        // A wrong checksum fails before the bytes it covers last are taken.
        const ZlibStream::Status status = stream.next();
        if (status == ZlibStream::Status::error) fail_decompress();
        rows.feed(stream.piece(), stream.piece_size());
        if (status == ZlibStream::Status::end) return;
    }
}

}  // namespace

bool has_png_signature(std::string_view bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), PNG_SIGNATURE, 8) == 0;
}

ImageCore read_png(std::string_view path) {
    const std::string bytes = read_file_bytes(path);
    return naming_input(path, [&] { return decode_png(bytes); });
}

void decode_png_rows(std::string_view bytes, PngRows& rows) {
    if (!has_png_signature(bytes)) throw TarnelError("Input is not a PNG file");
    if (bytes.size() < 16) throw TarnelError("PNG is missing IHDR");
    const Chunks chunks = walk_chunks(bytes);
    if (!chunks.have_header) throw TarnelError("PNG is missing IHDR");
    if (chunks.bit_depth != 8) throw TarnelError("Only 8-bit PNG files are supported");
    const unsigned type = chunks.color_type;
    if (type != 0 && type != 2 && type != 3 && type != 4 && type != 6) {
        throw TarnelError("Unsupported PNG color type: " + std::to_string(type));
    }
    // An image of width or height 0 has no pixels and is under any limit; its rows still have
    // to be there, a lone filter byte each, read without storing anything.
    if (std::uint64_t{chunks.width} * chunks.height > MAX_IMAGE_PIXELS) {
        throw TarnelError("PNG image is too large: " + std::to_string(chunks.width) + " x " +
                          std::to_string(chunks.height) + " pixels is more than " +
                          std::to_string(MAX_IMAGE_PIXELS));
    }
    // Room for what the compressed data can possibly hold, never more than the header claims.
    const std::uint64_t claimed = std::uint64_t{chunks.width} * chunks.height;
    rows.start(chunks.width, chunks.height,
               std::min(claimed, chunks.data_bytes * MAX_DEFLATE_RATIO));
    RowDecoder decoder(chunks, rows);
    inflate_into(bytes, chunks.data, decoder);
    decoder.finish();
}

ImageCore decode_png(std::string_view bytes) {
    // The pixel list grows a row at a time inside the room reserved at the start.
    struct ImageRows final : PngRows {
        ImageCore image;
        void start(std::uint64_t width, std::uint64_t height, std::uint64_t room) override {
            image.width = width;
            image.height = height;
            image.pixels.reserve(room);
        }
        Rgba* pixels(std::size_t count) override {
            const std::size_t start = image.pixels.size();
            image.pixels.resize(start + count);
            return image.pixels.data() + start;
        }
        void take(std::size_t) override {}
    };
    ImageRows rows;
    decode_png_rows(bytes, rows);
    return std::move(rows.image);
}

}  // namespace tarnel
