#pragma once
// Finding the end of a run of equal values (labels of one or four bytes, or RGBA pixels), the
// inner loop of grouping, labelling and tracing: runs are long in most images.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/bytes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel {

// The first index from x (below end) whose 4-byte word at words + 4 × index differs from
// value, or end. Eight words are compared at a time, with vector compares where the processor
// has them.
inline std::size_t word_run_end(const unsigned char* words, std::size_t x, std::size_t end,
                                std::uint32_t value) {
    const auto word = [words](std::size_t i) {
        std::uint32_t w;
        std::memcpy(&w, words + 4 * i, 4);
        return w;
    };
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi32(static_cast<int>(value));
    while (x + 8 <= end) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * x + 16));
        const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(a, wanted), _mm_cmpeq_epi32(b, wanted));
        if (_mm_movemask_epi8(same) != 0xFFFF) break;
        x += 8;
    }
#else
    while (x + 8 <= end) {
        unsigned differs = 0;
        for (std::size_t k = 0; k < 8; ++k) differs |= word(x + k) != value ? 1u : 0u;
        if (differs != 0) break;
        x += 8;
    }
#endif
    while (x < end && word(x) == value) ++x;
    return x;
}

// The first index from x (below end) whose value differs from value, or end.
inline std::size_t run_end(const std::uint32_t* row, std::size_t x, std::size_t end,
                           std::uint32_t value) {
    return word_run_end(reinterpret_cast<const unsigned char*>(row), x, end, value);
}

// The same for a row of bytes: the common byte scanner, sixteen bytes a step where the processor
// has vector compares.
inline std::size_t run_end(const std::uint8_t* row, std::size_t x, std::size_t end,
                           std::uint8_t value) {
    const std::string_view bytes(reinterpret_cast<const char*>(row), end);
    return byte_scan::first_not_in(bytes, x, byte_scan::Set{byte_scan::Byte(value)});
}

}  // namespace tarnel
