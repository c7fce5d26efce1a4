// The PNG reader's inflater against zlib: streams of every kind zlib writes, streams that cross
// its pieces and its window, every rule a hand-made block can break, and broken streams.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "inflate_reference.hpp"

namespace tarnel {
namespace {

using testing::our_inflated;
using testing::with_right_check;
using testing::zlib_inflated;

// Builds a complete zlib stream with a 32 KiB window (window bits 15) and memory level 8 in a
// single deflate call. The output is sized by deflateBound, so Z_FINISH can end the stream in that
// one call. If it could not, deflate would return something other than Z_STREAM_END and the EXPECT
// would record a failure without stopping the test. total_out then trims the buffer to the bytes
// actually written.
std::string compressed(const std::string& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, data.size()), '\0');
    // zlib's next_in is not const, and deflate only reads through it, so the const_cast is needed.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Data of the shapes image rows take: runs of a byte, of a three-byte pixel, rows repeated from
// far back, text and noise, in lengths that cross the inflater's pieces.
std::vector<std::string> samples() {
    // A fixed seed makes every run build the same samples, so a failure reported by size, level
    // and strategy can be reproduced.
    std::mt19937 random(48);
    std::string noise(70000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string pixels;
    // Each run repeats one three-byte pixel 0 to 899 times, so some runs add nothing. The first
    // two bytes change from run to run. The loop stops once the data reaches 3,000,000 bytes.
    for (int run = 0; pixels.size() < 3'000'000; ++run) {
        const char rgb[3] = {static_cast<char>(run * 7), static_cast<char>(run * 13), 'x'};
        for (unsigned k = random() % 900; k > 0; --k) pixels.append(rgb, 3);
    }
    std::string rows;
    // Sixty copies of one 24577-byte noise row, each cut short by 0 to 2 bytes and followed by 0
    // to 4 'r' bytes. The matches therefore reach back about 24.5 KB, inside the 32 KiB window, at
    // distances that shift slightly from copy to copy.
    const std::string row = noise.substr(0, 24577);
    for (int i = 0; i < 60; ++i) rows += row.substr(0, 24577 - (i % 3)) + std::string(i % 5, 'r');
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "row " + std::to_string(i * i) + " of text; ";
    std::string mixed;
    // Forty rounds of a byte run, a slice of noise and a slice of text, with random offsets and
    // lengths. Any of the three may be empty.
    for (int i = 0; i < 40; ++i) {
        mixed += std::string(random() % 20000, static_cast<char>(i));
        mixed += noise.substr(random() % 60000, random() % 5000);
        mixed += text.substr(random() % 100000, random() % 30000);
    }
    // Covers empty and one-byte inputs and a long run of zero bytes, alongside the shaped data.
    return {"", "a", std::string(600'000, '\0'), noise, pixels, rows, text, mixed};
}

// Tries every sample under four levels and five strategies. Level 0 yields stored blocks,
// Z_HUFFMAN_ONLY yields literals only, Z_RLE yields only distance-1 matches, and Z_FIXED yields
// only the fixed codes.
TEST(Inflate, GivesZlibsBytesForEveryLevelAndStrategy) {
    for (const std::string& data : samples()) {
        for (const int level : {0, 1, 6, 9}) {
            for (const int strategy :
                 {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                const std::string stream = compressed(data, level, strategy);
                const testing::Inflated ours = our_inflated(stream);
                // ASSERT stops at the first mismatch, and the streamed size, level and strategy
                // identify the case.
                ASSERT_TRUE(ours.ok) << data.size() << " " << level << " " << strategy;
                ASSERT_EQ(ours.bytes, data) << data.size() << " " << level << " " << strategy;
                // A stream split into parts (image data chunks) reads the same.
                for (const std::size_t part : {1, 7, 4096}) {
                    // Skips splits that would give more than 100000 parts. For example, a
                    // 150,000-byte stream is skipped at part size 1 but read in 21,428 parts of 7.
                    if (stream.size() / part > 100000) continue;
                    // Compares the whole Inflated result, both the ok flag and the bytes, with the
                    // unsplit reading.
                    ASSERT_EQ(our_inflated(stream, part), ours) << part;
                }
                // Bytes after the stream are not read; a wrong checksum fails.
                EXPECT_EQ(our_inflated(stream + "trailing"), ours);
                std::string wrong = stream;
                // The Adler-32 trailer is the stream's last four bytes, so flipping the lowest bit
                // of the final byte spoils only the checksum.
                wrong.back() = static_cast<char>(wrong.back() ^ 1);
                EXPECT_FALSE(our_inflated(wrong).ok);
            }
        }
    }
}

// Checks every proper prefix of the stream, whole and in 3-byte parts, and every single-bit flip.
// Each result must match zlib's own result exactly, whether that is a failure or a success.
TEST(Inflate, CutOrFlippedStreamsFailOrPassAsInZlib) {
    std::mt19937 random(7);
    // The data combines short repeats, a 3000-byte run and 2000 letters drawn from a to d, so the
    // stream holds matches, long lengths and varied literals.
    std::string data = "abcabcabcabc" + std::string(3000, 'z');
    for (int i = 0; i < 2000; ++i) data += static_cast<char>('a' + random() % 4);
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const std::string stream = compressed(data, 9, strategy);
        // The loop stops before the full length, so the uncut stream is never included here.
        for (std::size_t length = 0; length < stream.size(); ++length) {
            const std::string cut = stream.substr(0, length);
            ASSERT_EQ(our_inflated(cut), zlib_inflated(cut)) << "cut at " << length;
            ASSERT_EQ(our_inflated(cut, 3), zlib_inflated(cut)) << "cut at " << length;
        }
        for (std::size_t bit = 0; bit < 8 * stream.size(); ++bit) {
            std::string flipped = stream;
            // Byte bit / 8, bit bit % 8 within it. For example, bit 13 is bit 5 of byte 1.
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            ASSERT_EQ(our_inflated(flipped), zlib_inflated(flipped)) << "bit " << bit;
            // Made to pass its checksum, a flip that keeps the stream whole changes its bytes.
            const std::string mended = with_right_check(flipped);
            ASSERT_EQ(our_inflated(mended), zlib_inflated(mended)) << "bit " << bit << " mended";
        }
    }
}

// Writes a deflate stream bit by bit, first bit lowest, behind the zlib header 78 9c.
class BitWriter {
public:
    // Starts with the two zlib header bytes. Later bits are packed into the last byte from its
    // lowest free bit upward.
    BitWriter() : bytes_("\x78\x9c", 2) {}
    // Writes value least significant bit first, the way deflate packs header fields and extra
    // bits. For example, put(2, 2) writes 0 and then 1.
    void put(std::uint32_t value, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i) bit((value >> i) & 1);
    }
    // A prefix code's bits go first bit first, the highest.
    void code(std::uint32_t value, unsigned bits) {
        for (unsigned i = bits; i > 0; --i) bit((value >> (i - 1)) & 1);
    }
    void symbol(const std::vector<unsigned>& lengths, unsigned s) {
        // Writes symbol s with the canonical code built from lengths. A symbol whose length is 0
        // writes nothing.
        code(canonical(lengths)[s], lengths[s]);
    }
    // The dynamic block header for the lengths of literals and distances, each length as one of
    // sixteen four-bit codes (a complete code of code lengths).
    void dynamic(bool last, const std::vector<unsigned>& literals,
                 const std::vector<unsigned>& distances, unsigned hlit_extra = 0) {
        // BFINAL, then BTYPE 2 (dynamic Huffman codes).
        put(last ? 1 : 0, 1);
        put(2, 2);
        // HLIT is the literal count minus 257. hlit_extra raises the announced count beyond the
        // lengths actually written, so the reader takes the following bits as more lengths. The
        // field is five bits, so the sum must stay below 32.
        put(static_cast<std::uint32_t>(literals.size() - 257 + hlit_extra), 5);
        // HDIST is the distance count minus 1. For example, 31 lengths announce HDIST 30.
        put(static_cast<std::uint32_t>(distances.size() - 1), 5);
        put(15, 4);  // all nineteen code length codes
        const unsigned order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
        // Code length symbols 0 to 15 get length 4 and 16 to 18 get none. The result is sixteen
        // four-bit codes assigned in symbol order, so each length's code is the length itself in
        // four bits. That is why the lengths below are written with code(l, 4).
        for (unsigned s : order) put(s < 16 ? 4 : 0, 3);
        for (unsigned l : literals) code(l, 4);
        for (unsigned l : distances) code(l, 4);
    }
    // Pads the last byte with zero bits, then appends the check as four big-endian bytes. The
    // default of 0 is only right when the caller later corrects the check, as the tests do with
    // with_right_check.
    std::string finish(std::uint32_t check = 0) {
        while (used_ != 0) bit(0);
        for (int i = 3; i >= 0; --i) bytes_ += static_cast<char>(check >> (8 * i));
        return bytes_;
    }
    // The deflate canonical code construction. count[0] is cleared so unused symbols do not move
    // the codes, next[l] is the first code of length l, and codes are handed out in symbol order.
    // For small_literals, count[1] = 1 and count[2] = 2, so next[2] = 2: 'a' gets 0, symbol 256
    // gets 10 and symbol 257 gets 11. Lengths must be at most 15 to index count.
    static std::vector<std::uint32_t> canonical(const std::vector<unsigned>& lengths) {
        std::vector<std::uint32_t> count(16, 0), next(16, 0), codes(lengths.size(), 0);
        for (unsigned l : lengths) ++count[l];
        count[0] = 0;
        for (unsigned l = 1; l < 16; ++l) next[l] = (next[l - 1] + count[l - 1]) << 1;
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
        }
        return codes;
    }

private:
    // When the last byte is full (used_ is 0), a zero byte is appended first. Then b, which must
    // be 0 or 1, is ORed in at bit used_, and used_ wraps modulo 8.
    void bit(unsigned b) {
        if (used_ == 0) bytes_ += '\0';
        bytes_.back() = static_cast<char>(bytes_.back() | (b << used_));
        used_ = (used_ + 1) & 7;
    }
    std::string bytes_;
    unsigned used_ = 0;
};

// Literal and length code lengths: n symbols, all without a code but those given.
std::vector<unsigned> literal_lengths(unsigned n,
                                      std::initializer_list<std::pair<unsigned, unsigned>> codes) {
    // Every given symbol must be below n, or the write runs past the vector.
    std::vector<unsigned> l(n, 0);
    for (const auto& [symbol, length] : codes) l[symbol] = length;
    return l;
}

// 'a' (1 bit), end (2 bits) and length 3 (2 bits).
std::vector<unsigned> small_literals() {
    // 258 entries, so length symbol 257 exists. It gets code 11, next to 'a' (0) and end of block
    // (10).
    return literal_lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
}

// Writes one final fixed-code block (BTYPE 1) of the given symbols and ends it with symbol 256.
// Numbers from 1000 up stand for distance codes, written as five-bit fixed codes of value s -
// 1000. Length symbol 257 means length 3 with no extra bits, and distance codes 0 and 1 mean
// distances 1 and 2.
std::string fixed_block(const std::vector<int>& symbols) {
    std::vector<unsigned> fixed(288);
    // The fixed literal and length code lengths of deflate: 8 bits for 0 to 143, 9 for 144 to 255,
    // 7 for 256 to 279 and 8 for 280 to 287.
    for (unsigned s = 0; s < 288; ++s) fixed[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (int s : symbols) {
        if (s >= 1000) {
            w.code(static_cast<std::uint32_t>(s - 1000), 5);  // a distance code
        } else {
            w.symbol(fixed, static_cast<unsigned>(s));
        }
    }
    w.symbol(fixed, 256);
    return w.finish();
}

TEST(Inflate, HandMadeBlocksPassOrFailAsInZlib) {
    // Writes a final dynamic block, then each listed symbol. A negative s writes one raw bit from
    // the pair's second value, s of 1000 or more writes distance symbol s - 1000, and any other s
    // writes a literal or length symbol. The second value is used only for raw bits.
    const auto dynamic = [](std::vector<unsigned> literals, std::vector<unsigned> distances,
                            const std::vector<std::pair<int, unsigned>>& codes,
                            unsigned hlit_extra = 0) {
        BitWriter w;
        w.dynamic(true, literals, distances, hlit_extra);
        const auto lit = BitWriter::canonical(literals);
        const auto dist = BitWriter::canonical(distances);
        for (const auto& [s, raw] : codes) {
            if (s < 0) {
                w.code(raw, 1);  // a bit as it stands
            } else if (s >= 1000) {
                w.code(dist[s - 1000], distances[s - 1000]);
            } else {
                w.code(lit[s], literals[s]);
            }
        }
        return w.finish();
    };
    // A single distance code one bit long. Its code is 0, and the bit value 1 has no meaning.
    const std::vector<unsigned> lone_distance = {1};
    struct Case {
        const char* name;
        std::string stream;
        bool ok;
    };
    // A final stored block: a length of 3, its ones' complement, then "abc" and four check bytes.
    // The explicit length of 10 keeps the embedded zero bytes.
    const std::string stored = std::string(
                                   "\x78\x9c\x01\x03\x00\xfc\xff"
                                   "abc",
                                   10) +
                               std::string(4, '\0');
    std::string stored_bad = stored;
    // Byte 5 is the complement's low byte. Once changed, it no longer matches the length 3.
    stored_bad[5] = '\xfd';
    const Case cases[] = {
        {"fixed literal and a repeat", fixed_block({'a', 257, 1000}), true},
        {"a repeat before any byte", fixed_block({257, 1000}), false},
        {"a repeat reaching before the first byte", fixed_block({'a', 257, 1001}), false},
        {"distance code 30", fixed_block({'a', 257, 1030}), false},
        {"literal code 286", fixed_block({'a', 286}), false},
        {"stored", stored, true},
        {"stored length not matching its complement", stored_bad, false},
        {"block type 3", std::string("\x78\x9c\x07\0\0\0\0\0", 8), false},
        {"preset dictionary", std::string("\x78\xbb\x03\0\0\0\0\0", 8), false},
        {"header check bits wrong", std::string("\x78\x9d\x03\0\0\0\0\0", 8), false},
        {"method 7", std::string("\x77\x09\x03\0\0\0\0\0", 8), false},
        {"window of 64 KiB", std::string("\x88\x98\x03\0\0\0\0\0", 8), false},
        {"lone one-bit distance code",
         dynamic(small_literals(), lone_distance, {{'a', 0}, {257, 0}, {1000, 0}, {256, 0}}), true},
        {"the unused half of a lone distance code",
         dynamic(small_literals(), lone_distance, {{'a', 0}, {257, 0}, {-1, 1}}), false},
        {"lone one-bit literal code", dynamic(literal_lengths(257, {{256, 1}}), {0}, {{256, 0}}),
         true},
        {"no end-of-block code", dynamic(literal_lengths(258, {{'a', 1}, {257, 1}}), {1, 1}, {}),
         false},
        {"incomplete literal code",
         dynamic(literal_lengths(258, {{'a', 2}, {256, 2}}), {1, 1}, {{'a', 0}, {256, 0}}), false},
        {"over-subscribed literal code",
         dynamic(literal_lengths(258, {{'a', 1}, {'b', 1}, {256, 1}}), {1, 1}, {{256, 0}}), false},
        {"incomplete distance code of two bits", dynamic(small_literals(), {2}, {{256, 0}}), false},
        {"no distance codes, none used", dynamic(small_literals(), {0}, {{'a', 0}, {256, 0}}),
         true},
        {"no distance codes, one used",
         dynamic(small_literals(), {0}, {{'a', 0}, {257, 0}, {-1, 0}}), false},
        {"287 literal lengths", dynamic(small_literals(), {1, 1}, {{256, 0}}, 30), false},
        {"31 distance lengths", dynamic(small_literals(), std::vector<unsigned>(31, 5), {{256, 0}}),
         false},
    };
    // Each case gets a correct check first, so only the rule the case breaks decides its outcome.
    // Both inflaters must then give the expected ok and agree with each other.
    for (const Case& c : cases) {
        const std::string stream = with_right_check(c.stream);
        EXPECT_EQ(our_inflated(stream).ok, c.ok) << c.name;
        EXPECT_EQ(zlib_inflated(stream).ok, c.ok) << c.name;
        EXPECT_EQ(our_inflated(stream), zlib_inflated(stream)) << c.name;
    }
    // After one 'a', a length-3 copy at distance 1 overlaps its own output and yields three more
    // 'a' bytes.
    EXPECT_EQ(our_inflated(with_right_check(fixed_block({'a', 257, 1000}))).bytes, "aaaa");
}

}  // namespace
}  // namespace tarnel
