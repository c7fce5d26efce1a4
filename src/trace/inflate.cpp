// The inflater of PNG image data. Everything is checked as zlib checks it: the header, every
// block's type, the stored lengths, the code lengths (complete codes only, but for a lone
// one-bit code of literals or distances), the symbols, the distances (which may not reach
// before the stream's first byte) and the Adler-32 at the end. A stream cut short fails where
// the bytes run out.

#include "trace/inflate.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel {

namespace {

constexpr std::size_t HISTORY = 32768;  // the farthest a match reaches back
constexpr unsigned MAX_MATCH = 258;
// Room after a piece for a match copied sixteen bytes at a time past its end.
constexpr std::size_t SLACK = 64;
// Blocks read in one piece at most, so that blocks of nothing still give the caller its turn.
constexpr unsigned BLOCKS_PER_PIECE = 4096;

constexpr std::uint32_t ADLER_BASE = 65521;
// Bytes added to the checksum's sums before they are reduced (see inflate_coded).
constexpr std::size_t ADLER_SPAN = std::size_t{1} << 20;

constexpr std::uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t DIST_BASE[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t CODE_LENGTH_ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Repeats the len bytes dist before out at out (dist at least 2, the bytes there written).
// Copies run sixteen bytes at a time and may write up to fifteen bytes past the match.
void copy_match(unsigned char* out, std::size_t dist, std::size_t len) {
    if (dist >= 16) {
        const unsigned char* from = out - dist;
        unsigned char* const end = out + len;
        do {
            std::memcpy(out, from, 16);
            out += 16;
            from += 16;
        } while (out < end);
        return;
    }
    // The pattern of dist bytes is copied whole, then twice over, and so on.
    for (std::size_t period = dist; len > 0; period *= 2) {
        const std::size_t n = std::min(period, len);
        std::memcpy(out, out - period, n);
        out += n;
        len -= n;
    }
}

// Writes len copies of value at out, sixteen at a time: up to fifteen bytes past them too. The
// value comes from a register, not from the byte before, which may still be on its way to
// memory.
void fill_match(unsigned char* out, unsigned char value, std::size_t len) {
    unsigned char pattern[16];
    std::memset(pattern, value, 16);
    unsigned char* const end = out + len;
    do {
        std::memcpy(out, pattern, 16);
        out += 16;
    } while (out < end);
}

}  // namespace

std::uint32_t adler32_update(std::uint32_t adler, const unsigned char* p, std::size_t n) {
    constexpr std::uint32_t BASE = ADLER_BASE;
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

bool ZlibStream::Code::build(const std::uint8_t* lengths, unsigned n, bool lone) {
    std::fill(std::begin(count), std::end(count), std::uint16_t{0});
    for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    unsigned longest = 0;
    for (unsigned l = 1; l < 16; ++l) {
        if (count[l] != 0) longest = l;
    }
    // The table is only as wide as the longest code needs, so that the many small blocks of a
    // hostile stream each cost little to set up.
    mask = (1u << std::min(longest, FAST_BITS)) - 1;
    std::fill(fast, fast + mask + 1, std::uint16_t{0});
    if (longest == 0) return true;
    int left = 1;
    for (unsigned l = 1; l < 16; ++l) {
        left = 2 * left - count[l];
        if (left < 0) return false;
    }
    if (left > 0 && !(lone && longest == 1)) return false;
    std::uint16_t offset[16];
    std::uint16_t next[16];
    offset[1] = 0;
    next[1] = 0;
    for (unsigned l = 1; l < 15; ++l) {
        offset[l + 1] = static_cast<std::uint16_t>(offset[l] + count[l]);
        next[l + 1] = static_cast<std::uint16_t>((next[l] + count[l]) << 1);
    }
    for (unsigned s = 0; s < n; ++s) {
        const unsigned l = lengths[s];
        if (l == 0) continue;
        symbol[offset[l]++] = static_cast<std::uint16_t>(s);
        const unsigned code = next[l]++;
        if (l > FAST_BITS) continue;
        // The stream holds a code from its first bit on: the table is indexed by it reversed.
        unsigned reversed = 0;
        for (unsigned b = 0; b < l; ++b) reversed |= ((code >> b) & 1) << (l - 1 - b);
        for (unsigned k = reversed; k <= mask; k += 1u << l) {
            fast[k] = static_cast<std::uint16_t>(s | (l << 9));
        }
    }
    return true;
}

ZlibStream::ZlibStream(std::vector<std::string_view> parts)
    : parts_(std::move(parts)),
      window_(std::make_unique_for_overwrite<unsigned char[]>(HISTORY + PIECE + SLACK)) {
    next_part();
}

ZlibStream::~ZlibStream() = default;

// Moves the input to the next part that is not empty; false when there is none.
bool ZlibStream::next_part() {
    while (part_ < parts_.size()) {
        const std::string_view part = parts_[part_++];
        if (part.empty()) continue;
        in_ = reinterpret_cast<const unsigned char*>(part.data());
        end_ = in_ + part.size();
        return true;
    }
    return false;
}

// Tops the bits up to at least 56 while 8 bytes of the part remain, else byte by byte, into the
// next parts, to what is left. Bits past count_ may already hold the stream's next bits (those
// of the part at in_), and are read again the same.
void ZlibStream::refill() {
    if (end_ - in_ >= 8) {
        bits_ |= load_le64(in_) << count_;
        in_ += (63 - count_) >> 3;
        count_ |= 56;
        return;
    }
    while (count_ <= 56) {
        if (in_ == end_ && !next_part()) return;
        bits_ |= std::uint64_t{*in_++} << count_;
        count_ += 8;
    }
}

bool ZlibStream::need(unsigned n) {
    if (count_ < n) refill();
    return count_ >= n;
}

// The next n bits (need(n) has held), first bit lowest.
std::uint32_t ZlibStream::take(unsigned n) {
    const auto v = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return v;
}

// The next symbol of code, or -1 where the bits are no code or run out.
int ZlibStream::decode(const Code& code) {
    if (count_ < 15) refill();
    const unsigned entry = code.fast[bits_ & code.mask];
    if (entry == 0) return decode_slowly(code);
    const unsigned length = entry >> 9;
    if (length > count_) return -1;
    bits_ >>= length;
    count_ -= length;
    return static_cast<int>(entry & 511);
}

// A code longer than the table, or none: the code's first codes of each length in turn.
int ZlibStream::decode_slowly(const Code& code) {
    int value = 0;  // the bits read so far
    int first = 0;  // the first code of the length
    int index = 0;  // of that code's symbol
    for (unsigned length = 1; length < 16; ++length) {
        if (length > count_) return -1;
        value |= static_cast<int>((bits_ >> (length - 1)) & 1);
        const int n = code.count[length];
        if (value < first + n) {
            bits_ >>= length;
            count_ -= length;
            return code.symbol[index + (value - first)];
        }
        index += n;
        first = (first + n) << 1;
        value <<= 1;
    }
    return -1;
}

// Drops the bits up to the next byte: the whole bytes held are read from the bits first.
void ZlibStream::to_byte_boundary() {
    take(count_ & 7);
}

// The next n bytes as a number, first byte lowest (n at most 4); false when they run out.
bool ZlibStream::read_bytes(unsigned n, std::uint32_t& value) {
    if (!need(8 * n)) return false;
    value = take(8 * n);
    return true;
}

bool ZlibStream::read_zlib_header() {
    if (!need(16)) return false;
    const std::uint32_t cmf = take(8);
    const std::uint32_t flg = take(8);
    // The check bits, deflate, a window of at most 32 KiB, and no preset dictionary.
    return ((cmf << 8) | flg) % 31 == 0 && (cmf & 15) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0;
}

bool ZlibStream::read_block_header() {
    if (!need(3)) return false;
    last_ = take(1) != 0;
    switch (take(2)) {
        case 0: {
            to_byte_boundary();
            std::uint32_t lengths;
            if (!read_bytes(4, lengths)) return false;
            const std::uint32_t length = lengths & 0xFFFF;
            if (length != (~lengths >> 16)) return false;
            stored_left_ = length;
            mode_ = Mode::stored;
            return true;
        }
        case 1:
            if (!fixed_litlen_) {
                std::uint8_t lengths[288];
                std::fill(lengths, lengths + 144, 8);
                std::fill(lengths + 144, lengths + 256, 9);
                std::fill(lengths + 256, lengths + 280, 7);
                std::fill(lengths + 280, lengths + 288, 8);
                fixed_litlen_ = std::make_unique<Code>();
                fixed_litlen_->build(lengths, 288, false);
                std::fill(lengths, lengths + 32, 5);
                fixed_dist_ = std::make_unique<Code>();
                fixed_dist_->build(lengths, 32, false);
            }
            lit_code_ = fixed_litlen_.get();
            dist_code_ = fixed_dist_.get();
            mode_ = Mode::coded;
            return true;
        case 2:
            if (!read_code_lengths()) return false;
            lit_code_ = litlen_.get();
            dist_code_ = dist_.get();
            mode_ = Mode::coded;
            return true;
        default:
            return false;
    }
}

// The codes of a block with codes of its own.
bool ZlibStream::read_code_lengths() {
    if (!need(14)) return false;
    const unsigned literals = take(5) + 257;
    const unsigned distances = take(5) + 1;
    const unsigned code_lengths = take(4) + 4;
    if (literals > 286 || distances > 30) return false;
    std::uint8_t lengths[320] = {};
    for (unsigned i = 0; i < code_lengths; ++i) {
        if (!need(3)) return false;
        lengths[CODE_LENGTH_ORDER[i]] = static_cast<std::uint8_t>(take(3));
    }
    if (!litlen_) {
        litlen_ = std::make_unique<Code>();
        dist_ = std::make_unique<Code>();
    }
    // The code of the lengths is built in the literals' table, which is built again after.
    Code& lengths_code = *litlen_;
    if (!lengths_code.build(lengths, 19, false)) return false;
    const unsigned total = literals + distances;
    unsigned n = 0;
    while (n < total) {
        const int symbol = decode(lengths_code);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[n++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat;
        if (symbol == 16) {
            if (n == 0 || !need(2)) return false;
            value = lengths[n - 1];
            repeat = 3 + take(2);
        } else if (symbol == 17) {
            if (!need(3)) return false;
            repeat = 3 + take(3);
        } else {
            if (!need(7)) return false;
            repeat = 11 + take(7);
        }
        if (repeat > total - n) return false;
        std::fill(lengths + n, lengths + n + repeat, value);
        n += repeat;
    }
    if (lengths[256] == 0) return false;  // a block must be able to end
    return litlen_->build(lengths, literals, true) &&
           dist_->build(lengths + literals, distances, true);
}

ZlibStream::Status ZlibStream::fail() {
    mode_ = Mode::failed;
    return Status::error;
}

// Inflates the block's symbols until it ends or out passes stop; false when the stream is
// broken. The bits are kept in locals here: every byte written through out could otherwise be
// taken to change them.
bool ZlibStream::inflate_coded(unsigned char*& out_ref, unsigned char* stop) {
    const Code& lit = *lit_code_;
    const Code& dist = *dist_code_;
    unsigned char* out = out_ref;
    const unsigned char* const window = window_.get();
    std::uint64_t bits = bits_;
    unsigned count = count_;
    const unsigned char* in = in_;
    const unsigned char* end = end_;
    bool ok = true;
    // The checksum's two sums, reduced only once many bytes have been added (below 2^20 bytes
    // of at most 255 keep them far from overflowing).
    std::uint64_t a = adler_ & 0xFFFF;
    std::uint64_t b = adler_ >> 16;
    std::size_t unreduced = 0;
    const auto reduce = [&] {
        a %= ADLER_BASE;
        b %= ADLER_BASE;
        unreduced = 0;
    };
    // The next symbol of a code, -1 when the bits are no code or run out.
    const auto symbol_of = [&](const Code& code) -> int {
        const unsigned entry = code.fast[bits & code.mask];
        if (entry != 0 && (entry >> 9) <= count) {
            bits >>= entry >> 9;
            count -= entry >> 9;
            return static_cast<int>(entry & 511);
        }
        bits_ = bits, count_ = count, in_ = in;
        const int symbol = decode(code);
        bits = bits_, count = count_, in = in_, end = end_;
        return symbol;
    };
    // The last byte written, which a run of one byte repeats.
    unsigned char last = out > window ? out[-1] : 0;
    while (out <= stop) {
        // One top-up covers a literal or length code with its extra bits and a distance code
        // with its own (at most 48 bits); near the input's end each read checks for itself.
        if (count < 48) {
            if (end - in >= 8) {
                bits |= load_le64(in) << count;
                in += (63 - count) >> 3;
                count |= 56;
            } else {
                bits_ = bits, count_ = count, in_ = in;
                refill();
                bits = bits_, count = count_, in = in_, end = end_;
            }
        }
        const int symbol = symbol_of(lit);
        if (symbol < 256) {
            if (symbol < 0) {
                ok = false;
                break;
            }
            last = static_cast<unsigned char>(symbol);
            *out++ = last;
            a += last;
            b += a;
            if (++unreduced == ADLER_SPAN) reduce();
            continue;
        }
        if (symbol == 256) {
            mode_ = last_ ? Mode::done : Mode::block;
            break;
        }
        const unsigned l = static_cast<unsigned>(symbol) - 257;
        if (l >= 29 || count < LENGTH_EXTRA[l]) {
            ok = false;
            break;
        }
        const std::size_t length = LENGTH_BASE[l] + (bits & ((1u << LENGTH_EXTRA[l]) - 1));
        bits >>= LENGTH_EXTRA[l];
        count -= LENGTH_EXTRA[l];
        const int d = symbol_of(dist);
        if (d < 0 || d >= 30 || count < DIST_EXTRA[d]) {
            ok = false;
            break;
        }
        const std::size_t distance = DIST_BASE[d] + (bits & ((1u << DIST_EXTRA[d]) - 1));
        bits >>= DIST_EXTRA[d];
        count -= DIST_EXTRA[d];
        if (distance > before_ + static_cast<std::size_t>(out - window)) {
            ok = false;
            break;
        }
        if (distance == 1) {
            fill_match(out, last, length);
            // length copies of one byte v: a gains length × v, and b gains length × a before
            // them and v × (1 + 2 + ... + length).
            const std::uint64_t v = last;
            b += length * a + v * (length * (length + 1) / 2);
            a += length * v;
            unreduced += length;
            if (unreduced >= ADLER_SPAN) reduce();
            out += length;
            continue;
        }
        // The match's last byte, read from before the match (the pattern's place in it where
        // the match repeats a pattern shorter than itself).
        const std::size_t last_from =
            distance - (distance >= length ? length - 1 : (length - 1) % distance);
        last = *(out - last_from);
        copy_match(out, distance, length);
        if (length < 64) {
            for (std::size_t k = 0; k < length; ++k) {
                a += out[k];
                b += a;
            }
            unreduced += length;
            if (unreduced >= ADLER_SPAN) reduce();
        } else {
            reduce();
            const auto sums =
                adler32_update(static_cast<std::uint32_t>((b << 16) | a), out, length);
            a = sums & 0xFFFF;
            b = sums >> 16;
        }
        out += length;
    }
    reduce();
    adler_ = static_cast<std::uint32_t>((b << 16) | a);
    bits_ = bits;
    count_ = count;
    in_ = in;
    out_ref = out;
    return ok;
}

ZlibStream::Status ZlibStream::next() {
    if (mode_ == Mode::failed) return fail();
    // The window keeps the last HISTORY bytes before the piece, all a match can reach.
    if (pos_ > HISTORY) {
        std::memmove(window_.get(), window_.get() + pos_ - HISTORY, HISTORY);
        before_ += pos_ - HISTORY;
        pos_ = HISTORY;
    }
    piece_start_ = pos_;
    unsigned char* const window = window_.get();
    unsigned char* out = window + pos_;
    unsigned char* const limit = window + piece_start_ + PIECE;
    unsigned char* const coded_stop = limit - MAX_MATCH;  // a whole match fits before it
    for (unsigned blocks = 0; blocks < BLOCKS_PER_PIECE;) {
        switch (mode_) {
            case Mode::header:
                if (!read_zlib_header()) return fail();
                mode_ = Mode::block;
                break;
            case Mode::block:
                if (!read_block_header()) return fail();
                ++blocks;
                break;
            case Mode::stored: {
                if (stored_left_ == 0) {
                    mode_ = last_ ? Mode::done : Mode::block;
                    break;
                }
                if (out == limit) {
                    pos_ = static_cast<std::size_t>(out - window);
                    return Status::piece;
                }
                unsigned char* const from = out;
                // The whole bytes the bits hold come first, then the parts as they stand.
                for (; count_ >= 8 && stored_left_ > 0 && out < limit; --stored_left_) {
                    *out++ = static_cast<unsigned char>(take(8));
                }
                if (count_ == 0) bits_ = 0;  // the bits past count_ are read from in_ below
                if (stored_left_ > 0 && out < limit) {
                    if (in_ == end_ && !next_part()) return fail();  // the input ran out
                    const std::size_t n =
                        std::min<std::size_t>({stored_left_, static_cast<std::size_t>(limit - out),
                                               static_cast<std::size_t>(end_ - in_)});
                    std::memcpy(out, in_, n);
                    out += n;
                    in_ += n;
                    stored_left_ -= static_cast<std::uint32_t>(n);
                }
                adler_ = adler32_update(adler_, from, static_cast<std::size_t>(out - from));
                break;
            }
            case Mode::coded:
                if (!inflate_coded(out, coded_stop)) return fail();
                if (mode_ == Mode::coded) {
                    pos_ = static_cast<std::size_t>(out - window);
                    return Status::piece;
                }
                break;
            case Mode::done:
                // The checksum follows on the next byte.
                to_byte_boundary();
                std::uint32_t stored;
                // Stored highest byte first.
                if (!read_bytes(4, stored) || adler_ != __builtin_bswap32(stored)) return fail();
                pos_ = static_cast<std::size_t>(out - window);
                mode_ = Mode::failed;  // nothing more to read
                return Status::end;
            case Mode::failed:
                return fail();
        }
    }
    pos_ = static_cast<std::size_t>(out - window);
    return Status::piece;
}

}  // namespace tarnel
