#pragma once
// Parameters for the fuzz targets that call public routines with random arguments: the first
// bytes of an input pick numbers, texts and flags from tables of ordinary and extreme values
// (the edges of doubles, infinities, NaN, words that read as such), the rest is the text the
// routine works on. An input shorter than the picks reads zeros for the missing bytes. Also the
// checks these targets share.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "svg/xml/xml.hpp"

namespace fuzz {

// The first `count` bytes of an input, read one at a time (0 past the end of a short input), and
// the text after them.
class Picks {
public:
    Picks(const std::uint8_t* data, std::size_t size, std::size_t count)
        : data_(data), size_(size), prefix_(size < count ? size : count) {}

    std::uint8_t byte() { return next_ < prefix_ ? data_[next_++] : 0; }
    bool flag() { return (byte() & 1) != 0; }
    template <class T, std::size_t N>
    const T& pick(const T (&table)[N]) {
        return table[byte() % N];
    }
    std::string_view text() const {
        return {reinterpret_cast<const char*>(data_ + prefix_), size_ - prefix_};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t prefix_;
    std::size_t next_ = 0;
};

inline constexpr double INF = std::numeric_limits<double>::infinity();
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

inline constexpr double NUMBERS[] = {0.0,    -0.0,  1.0,    -1.0,   0.5,      2.0,  6.0,
                                     20.0,   -5.0,  1e-9,   1e-300, 4.9e-324, 1e20, 1e200,
                                     -1e200, 1e308, -1e308, INF,    -INF,     NaN,  65535.0};

inline constexpr std::string_view NUMBER_TEXTS[] = {
    "0",      "1",      "-1",  "2.5",      "1e200",     "-1e200", "1e308", "1e400",
    "-1e400", "1e-400", "inf", "Infinity", "-Infinity", "nan",    "NaN",   "",
    "abc",    "1px",    "50%", "auto",     " 3 ",       "0x10",   "1e",    "--1"};

inline constexpr std::optional<std::uint64_t> PRECISIONS[] = {std::nullopt, 0,  1, 2, 3, 4, 6,
                                                              10,           17, 20};

// When text starts with "{" or "[", its first line (all of it without a line end), taken off
// text: an option record in JSON in place of picked values.
inline std::optional<std::string_view> json_line(std::string_view& text) {
    if (!text.starts_with('{') && !text.starts_with('[')) return std::nullopt;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// Runs a routine that writes a document: a TarnelError is a refusal, and what it writes must
// read again as SVG.
template <class Write>
void written_document_reads(Write write) {
    std::string result;
    try {
        result = write();
    } catch (const tarnel::TarnelError&) {
        return;
    }
    try {
        tarnel::parse_svg_element(result);
    } catch (const tarnel::TarnelError&) {
        __builtin_trap();
    }
}

}  // namespace fuzz
