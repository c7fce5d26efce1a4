// The byte scans of common/bytes.hpp: every version (a word or sixteen bytes a step, each with its
// tail) answers as the byte version does, at every alignment and every position of the match,
// with the match near either end and with none.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "common/bytes.hpp"

namespace tarnel {
namespace {

using byte_scan::Byte;
using byte_scan::Outside;
using byte_scan::Set;
using byte_scan::Within;

// The sets the callers scan for, and ranges at the edges of the signed compares.
const auto MARKUP = Set{Byte('<'), Byte('&'), Byte('"'), Outside(0x20, 0x7E)};
const auto NAME =
    Set{Within('a', 'z'), Within('A', 'Z'), Within('0', '9'), Within('-', '.'), Byte('_')};
const auto ESCAPES =
    Set{Byte('&'), Byte('<'), Byte('>'), Byte('\r'), Byte('"'), Byte('\''), Byte('\n'), Byte('\t')};
const auto BLANK_OR_HIGH = Set{Within(0x09, 0x0D), Byte(' '), Within(0x80, 0xFF)};
const auto NOT_ASCII_TEXT = Set{Outside(0x20, 0x7F)};
const auto EDGES = Set{Byte(0), Byte(0xFF), Within(0x7E, 0x81), Outside(0x01, 0xFE)};
const auto UPPER_HALF = Set{Outside(0x80, 0xC0), Within(0, 0x7F)};

// Checks every version against the byte version on one text; false (with a failure added) at
// the first that differs, so that a fault is told once and not at every position after it.
template <class S1, class S2>
bool agree(std::string_view text, std::size_t from, const S1& set, const S2& second) {
    using byte_scan::Bytes;
    const std::size_t first = Bytes::first_in(text, from, set);
    const std::size_t first_not = Bytes::first_in<false>(text, from, set);
    const std::size_t last = Bytes::last_in(text, set);
    const std::size_t last_not = Bytes::last_in<false>(text, set);
    const std::size_t pair = Bytes::first_pair_in(text, from, set, second);
    auto check = [&]<class Version>(Version, const char* name) {
        const bool same = Version::first_in(text, from, set) == first &&
                          Version::template first_in<false>(text, from, set) == first_not &&
                          Version::last_in(text, set) == last &&
                          Version::template last_in<false>(text, set) == last_not &&
                          Version::first_pair_in(text, from, set, second) == pair;
        if (!same) {
            std::string shown;
            for (unsigned char ch : text) shown += std::to_string(ch) + " ";
            ADD_FAILURE() << name << " differs from the byte version on [" << shown << "] from "
                          << from;
        }
        return same;
    };
    bool same = true;
    if constexpr (WORD_SCANS) same = same && check(byte_scan::Words{}, "words");
#if defined(__SSE2__)
    same = same && check(byte_scan::Blocks{}, "blocks");
#endif
    return same;
}

// A byte in the set and one outside it.
template <class S>
std::pair<char, char> member_and_not(const S& set) {
    int in = 0, out = 0;
    while (!set.contains(static_cast<unsigned char>(in))) ++in;
    while (set.contains(static_cast<unsigned char>(out))) ++out;
    return {static_cast<char>(in), static_cast<char>(out)};
}

// Texts of every length up to 40 placed at every alignment, made of one byte with another at
// one position (or at none).
template <class S>
void every_alignment_and_position(const S& set) {
    const auto [in, out] = member_and_not(set);
    alignas(16) char storage[64];
    for (const auto& [fill, odd] : {std::pair{out, in}, std::pair{in, out}}) {
        for (std::size_t length = 0; length <= 40; ++length) {
            for (std::size_t align = 0; align < 16; ++align) {
                for (std::size_t at = 0; at <= length; ++at) {
                    std::fill(storage, storage + 64, fill);
                    if (at < length) storage[align + at] = odd;
                    const std::string_view text(storage + align, length);
                    // From the start, from just before, at and after the odd byte, and from
                    // the end.
                    for (const std::size_t from :
                         {std::size_t{0}, std::size_t{1}, at - 1, at, at + 1, length - 1, length}) {
                        if (from <= length && !agree(text, from, set, set)) return;
                    }
                }
            }
        }
    }
}

// Each of the 256 bytes at each position of a text of bytes outside the set, and of one of
// bytes in it: marks must not leak into the neighbours of the byte (borrows and carries).
template <class S>
void every_byte(const S& set) {
    const auto [in, out] = member_and_not(set);
    for (const char fill : {in, out}) {
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t at = 0; at < 40; ++at) {
                std::string text(40, fill);
                text[at] = static_cast<char>(byte);
                if (!agree(text, 0, set, set) || !agree(text, at, set, set)) return;
            }
        }
    }
}

// Random texts of members and others, with a second set for the pairs.
template <class S1, class S2>
void random_texts(const S1& set, const S2& second) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 70, '\0');
        // Mostly bytes from a few, so that members come in runs and next to each other.
        const unsigned char pool[] = {static_cast<unsigned char>(random()),
                                      static_cast<unsigned char>(random()),
                                      static_cast<unsigned char>(random())};
        for (char& ch : text) {
            ch = static_cast<char>(random() % 4 == 0 ? random() : pool[random() % 3]);
        }
        if (!agree(text, random() % (text.size() + 1), set, second)) return;
    }
}

template <class S>
void all_checks(const S& set) {
    every_alignment_and_position(set);
    every_byte(set);
    random_texts(set, set);
    random_texts(set, Set{Byte(' ')});
}

TEST(ByteScan, VersionsAgreeWithTheByteVersion) {
    all_checks(MARKUP);
    all_checks(NAME);
    all_checks(ESCAPES);
    all_checks(BLANK_OR_HIGH);
    all_checks(NOT_ASCII_TEXT);
    all_checks(EDGES);
    all_checks(UPPER_HALF);
}

TEST(ByteScan, Answers) {
    using byte_scan::first_in;
    using byte_scan::first_not_in;
    using byte_scan::first_pair_in;
    using byte_scan::last_in;
    using byte_scan::npos;
    const std::string_view path = "M10 20L30 40 50 60 70 80 90 100 110 120h5v5z";
    EXPECT_EQ(first_in(path, 0, Set{Byte('h'), Byte('v')}), 39u);
    EXPECT_EQ(first_in(path, 40, Set{Byte('h'), Byte('v')}), 41u);
    EXPECT_EQ(first_in(path, 0, Set{Byte('<')}), path.size());
    EXPECT_EQ(first_not_in(path, 1, Set{Within('0', '9')}), 3u);
    EXPECT_EQ(last_in(path, Set{Byte(' ')}), 35u);
    EXPECT_EQ(last_in(path, Set{Byte('#')}), npos);
    EXPECT_EQ(first_pair_in(path, 0, Set{Within('0', '9')}, Set{Byte('L')}), 5u);
    EXPECT_EQ(first_pair_in("a  b", 0, Set{Byte(' ')}, Set{Byte(' ')}), 1u);
    EXPECT_EQ(first_pair_in("a b ", 0, Set{Byte(' ')}, Set{Byte(' ')}), 4u);
    EXPECT_EQ(first_in("", 0, Set{Byte('a')}), 0u);
    EXPECT_EQ(last_in("", Set{Byte('a')}), npos);
}

}  // namespace
}  // namespace tarnel
