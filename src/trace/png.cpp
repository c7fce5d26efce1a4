// The PNG reader: our own chunk walker, zlib inflating as a stream, the five row filters and
// the conversion of every 8-bit colour type to RGBA.
//
// Memory follows the data, never the header: the inflated stream passes through a small window,
// rows are put together as their bytes arrive, and the pixel list grows row by row. Bytes the
// rows do not need are inflated into the window and dropped, so the stream's checksum is still
// verified.

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/error.hpp"
#include "common/file.hpp"
#include "trace/image.hpp"
#include "trace/runs.hpp"

namespace tarnel {

namespace {

constexpr unsigned char PNG_SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Inflated bytes beyond those the rows need that are still inflated (to verify the stream)
// before the data is refused as a decompression bomb.
constexpr std::uint64_t MAX_SURPLUS_BYTES = std::uint64_t{16} << 20;

// Pixels of a row handed to the row sink at once.
constexpr std::size_t ROW_PIECE = 4096;

// Size of the window the inflater writes into.
constexpr std::size_t WINDOW_BYTES = 64 * 1024;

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

// Gives the bytes from row + i to row + end the bytes bpp before each, which is what the Sub
// and Paeth predictors make of stored zeros along a stretch of one colour: the pixel before
// repeated, in copies that double in length.
void repeat_bytes(unsigned char* row, std::size_t i, std::size_t end, std::size_t bpp) {
    if (bpp == 1) {
        std::memset(row + i, row[i - 1], end - i);
        return;
    }
    for (std::size_t period = bpp; i < end; period *= 2) {
        const std::size_t n = std::min(period, end - i);
        std::memcpy(row + i, row + i - period, n);
        i += n;
    }
}

unsigned char paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return static_cast<unsigned char>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// Undoes the Sub filter from byte bpp on. Each byte adds the one bpp before it, a chain no
// vector unit shortens; but stored zeros, the whole of a stretch of one colour, only repeat
// what came before, a stretch at a time.
void undo_sub(unsigned char* row, std::size_t stride, std::size_t bpp) {
    std::size_t i = bpp;
    while (i < stride) {
        const std::size_t zeros = run_end(row, i, stride, 0);
        if (zeros - i >= BLOCK) {
            repeat_bytes(row, i, zeros, bpp);
            i = zeros;
            continue;
        }
        for (const std::size_t end = std::max(zeros, std::min(i + BLOCK, stride)); i < end; ++i) {
            row[i] += row[i - bpp];
        }
    }
}

// Undoes the Paeth filter from byte bpp on, with the row above. Where the row above repeats
// itself (b = c) the predictor is a, so stored zeros there repeat what came before too.
void undo_paeth(unsigned char* row, const unsigned char* prior, std::size_t stride,
                std::size_t bpp) {
    std::size_t i = bpp;
    while (i < stride) {
        if (i + BLOCK <= stride && zero_block(row + i) && repeating_block(prior + i, bpp)) {
            repeat_bytes(row, i, i + BLOCK, bpp);
            i += BLOCK;
            continue;
        }
        for (const std::size_t end = std::min(i + BLOCK, stride); i < end; ++i) {
            row[i] += paeth(row[i - bpp], prior[i], prior[i - bpp]);
        }
    }
}

// Undoes one row's filter in place; prior is the reconstructed row above (null for the first).
void unfilter(unsigned filter, unsigned char* row, const unsigned char* prior, std::size_t stride,
              std::size_t bpp) {
    switch (filter) {
        case 1:
            undo_sub(row, stride, bpp);
            break;
        case 2:
            if (prior == nullptr) break;
            for (std::size_t i = 0; i < stride; ++i) row[i] += prior[i];
            break;
        case 3:
            if (prior == nullptr) {
                for (std::size_t i = bpp; i < stride; ++i) row[i] += row[i - bpp] >> 1;
                break;
            }
            for (std::size_t i = 0; i < bpp && i < stride; ++i) row[i] += prior[i] >> 1;
            for (std::size_t i = bpp; i < stride; ++i) {
                row[i] += static_cast<unsigned char>((unsigned{row[i - bpp]} + prior[i]) >> 1);
            }
            break;
        case 4:
            if (prior == nullptr) {  // b = c = 0: the predictor is a
                undo_sub(row, stride, bpp);
                break;
            }
            for (std::size_t i = 0; i < bpp && i < stride; ++i) row[i] += prior[i];
            undo_paeth(row, prior, stride, bpp);
            break;
        default:
            break;
    }
}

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
                if (stride_ == 0) finish_row();
                continue;
            }
            const std::size_t take = std::min(n, stride_ - current_.size());
            current_.insert(current_.end(), data, data + take);
            data += take;
            n -= take;
            if (current_.size() == stride_) finish_row();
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

    void finish_row() {
        if (filter_ > 4) {
            row_error_ = "Unsupported PNG row filter: " + std::to_string(filter_);
            return;
        }
        unfilter(filter_, current_.data(), row_ == 0 ? nullptr : previous_.data(), stride_, bpp_);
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
    std::vector<unsigned char> current_;
    std::vector<unsigned char> previous_;
    std::string row_error_;
    bool palette_error_ = false;
    std::size_t palette_size_ = 0;
    Rgba lut_[256] = {};
};

// Closes the inflater however decoding ends. The stream's Adler-32 is worked out here, sixteen
// bytes at a time, rather than by zlib a byte at a time; zlib still reads it.
struct Inflater {
    z_stream stream{};
    bool ready = false;
    Inflater() { ready = inflateInit(&stream) == Z_OK && inflateValidate(&stream, 0) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
};

}  // namespace

std::uint32_t adler32_update(std::uint32_t adler, const unsigned char* p, std::size_t n) {
    constexpr std::uint32_t BASE = 65521;
    constexpr std::size_t MOST = 5552;  // bytes whose sums cannot overflow between reductions
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    while (n > 0) {
        std::size_t chunk = std::min(n, MOST);
        n -= chunk;
#if defined(__SSE2__)
        // Over a block of 16 bytes, b gains 16 times a before it and each byte k times its
        // distance from the block's end; a gains the bytes.
        if (const std::size_t blocks = chunk / 16; blocks > 0) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i near = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i far = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sums = zero;      // of the bytes
            __m128i before = zero;    // of the sums at each block's start
            __m128i weighted = zero;  // of the bytes times their distances
            for (std::size_t k = 0; k < blocks; ++k, p += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                before = _mm_add_epi32(before, sums);
                sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
                weighted =
                    _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), near));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), far));
            }
            const auto total = [](__m128i v) {
                alignas(16) std::uint32_t lane[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(lane), v);
                return std::uint64_t{lane[0]} + lane[1] + lane[2] + lane[3];
            };
            const std::uint64_t wide_b =
                b + 16 * (std::uint64_t{a} * blocks + total(before)) + total(weighted);
            a += static_cast<std::uint32_t>(total(sums));
            b = static_cast<std::uint32_t>(wide_b % BASE);
            chunk -= blocks * 16;
        }
#endif
        for (; chunk > 0; --chunk) {
            a += *p++;
            b += a;
        }
        a %= BASE;
        b %= BASE;
    }
    return (b << 16) | a;
}

namespace {

[[noreturn]] void fail_decompress() {
    throw TarnelError("Could not decompress PNG image data");
}

// The Adler-32 stored at the end of a zlib stream that ends `end` bytes into the spans.
std::uint32_t stored_adler32(std::string_view bytes, const std::vector<Span>& spans,
                             std::uint64_t end) {
    std::uint32_t value = 0;
    std::uint64_t at = 0;  // of the span's start in the stream
    for (const Span& span : spans) {
        for (std::uint64_t k = end - 4; k < end; ++k) {
            if (k >= at && k < at + span.length) {
                value = (value << 8) | static_cast<unsigned char>(bytes[span.offset + (k - at)]);
            }
        }
        at += span.length;
    }
    return value;
}

// Inflates the image data spans as one zlib stream into the decoder.
void inflate_into(std::string_view bytes, const std::vector<Span>& spans, RowDecoder& rows) {
    Inflater inflater;
    if (!inflater.ready) throw std::bad_alloc();
    z_stream& z = inflater.stream;
    std::vector<unsigned char> window(WINDOW_BYTES);
    std::uint32_t adler = 1;
    bool ended = false;
    for (const Span& span : spans) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + span.offset));
        z.avail_in = 0;
        std::size_t left = span.length;
        for (;;) {
            if (z.avail_in == 0 && left > 0) {
                const auto piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
                z.avail_in = piece;
                left -= piece;
            }
            z.next_out = window.data();
            z.avail_out = static_cast<uInt>(window.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            if (status == Z_MEM_ERROR) throw std::bad_alloc();
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                fail_decompress();
            }
            const std::size_t produced = window.size() - z.avail_out;
            adler = adler32_update(adler, window.data(), produced);
            // A wrong checksum fails before the bytes it covers last are taken, as in zlib.
            if (status == Z_STREAM_END && adler != stored_adler32(bytes, spans, z.total_in)) {
                fail_decompress();
            }
            rows.feed(window.data(), produced);
            if (status == Z_STREAM_END) {
                ended = true;
                break;
            }
            // A window that was not filled means the inflater has nothing more to give.
            if (z.avail_in == 0 && left == 0 && z.avail_out != 0) break;
        }
        if (ended) break;
    }
    if (!ended) fail_decompress();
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
