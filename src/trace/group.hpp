#pragma once
// Pixel grouping: which pixels are visible and in which colour each is drawn.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "trace/image.hpp"
#include "trace/options.hpp"

namespace tarnel {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

// Label of a pixel that is not visible.
inline constexpr std::uint32_t NO_GROUP = 0xFFFFFFFF;

// The label of a pixel that is not visible in a raster of labels of type T: the largest value.
template <class T>
inline constexpr T NO_LABEL = static_cast<T>(~T{0});

// Labels of one bit, for a raster with one group at most: a set bit is label 0, a clear one no
// group. Used like a pointer to one-byte labels (reading 0 or NO_LABEL), bit `at` of the words
// being the label it points at; Word is std::uint64_t, const or not.
template <class Word>
struct BitLabels {
    Word* words;
    std::size_t at;

    std::uint8_t operator[](std::ptrdiff_t i) const {
        const std::size_t bit = at + static_cast<std::size_t>(i);
        return (words[bit >> 6] >> (bit & 63)) & 1 ? 0 : NO_LABEL<std::uint8_t>;
    }
    BitLabels operator+(std::ptrdiff_t i) const {
        return {words, at + static_cast<std::size_t>(i)};
    }
    BitLabels operator-(std::ptrdiff_t i) const {
        return {words, at - static_cast<std::size_t>(i)};
    }
    operator BitLabels<const std::uint64_t>() const { return {words, at}; }
};

// The label type a pointer to labels (or BitLabels) reads, and how many labels it can hold
// besides NO_LABEL.
template <class P>
struct LabelsOf {
    using Label = std::remove_cv_t<std::remove_pointer_t<P>>;
    static constexpr std::uint32_t LIMIT = NO_LABEL<Label>;
};
template <class Word>
struct LabelsOf<BitLabels<Word>> {
    using Label = std::uint8_t;
    static constexpr std::uint32_t LIMIT = 1;
};

// The first index from x (below end) whose label differs from value, or end: 64 at a time.
inline std::size_t run_end(BitLabels<const std::uint64_t> row, std::size_t x, std::size_t end,
                           std::uint8_t value) {
    const std::uint64_t flip = value == 0 ? ~std::uint64_t{0} : 0;  // looking for a clear bit
    std::size_t bit = row.at + x;
    const std::size_t stop = row.at + end;
    while (bit < stop) {
        const std::uint64_t differ = (row.words[bit >> 6] ^ flip) >> (bit & 63);
        if (differ != 0) return std::min(bit + std::countr_zero(differ), stop) - row.at;
        bit = (bit | 63) + 1;
    }
    return end;
}
inline std::size_t run_end(BitLabels<std::uint64_t> row, std::size_t x, std::size_t end,
                           std::uint8_t value) {
    return run_end(BitLabels<const std::uint64_t>(row), x, end, value);
}

// Writes value over the labels from x to end.
template <class T>
void fill_labels(T* out, std::size_t x, std::size_t end, T value) {
    std::fill(out + x, out + end, value);
}
void fill_labels(BitLabels<std::uint64_t> out, std::size_t x, std::size_t end, std::uint8_t value);

// Group labels, one per pixel, row-major: one bit each while at most one group is numbered
// (black and white), one byte while fewer than 255 are (the usual drawing), four bytes from the
// first label that does not fit in a byte; the less memory to fill and read, the faster. A
// raster grown with resize leaves its new labels unwritten.
class GroupRaster {
public:
    using Bits = std::vector<std::uint64_t, RasterAllocator<std::uint64_t>>;
    using Narrow = std::vector<std::uint8_t, RasterAllocator<std::uint8_t>>;

    bool wide() const { return width_ == 4; }
    std::size_t size() const { return size_; }
    // The label at index, NO_GROUP for a pixel that is not drawn, at any width.
    std::uint32_t operator[](std::size_t index) const;
    void reserve(std::size_t count);
    void resize(std::size_t count);
    // Moves to labels of the next width, keeping the first `written` labels and the room
    // reserved.
    void widen(std::size_t written);
    // Calls f with the labels' data: BitLabels, std::uint8_t* or std::uint32_t*.
    template <class F>
    decltype(auto) visit(F&& f) {
        if (width_ == 0) return f(BitLabels<std::uint64_t>{bits_.data(), 0});
        return width_ == 1 ? f(narrow_.data()) : f(wide_labels_.data());
    }
    template <class F>
    decltype(auto) visit(F&& f) const {
        if (width_ == 0) return f(BitLabels<const std::uint64_t>{bits_.data(), 0});
        return width_ == 1 ? f(narrow_.data()) : f(wide_labels_.data());
    }

private:
    unsigned width_ = 0;  // bytes a label: 0 for a bit
    std::size_t size_ = 0;
    Bits bits_;
    Narrow narrow_;
    LabelRaster wide_labels_;
};

inline std::uint32_t GroupRaster::operator[](std::size_t index) const {
    return visit([index](auto labels) -> std::uint32_t {
        const auto label = labels[static_cast<std::ptrdiff_t>(index)];
        return label == NO_LABEL<std::remove_const_t<decltype(label)>> ? NO_GROUP : label;
    });
}

// The visible pixels by output colour, as a dense label raster of exactly the image's size (no
// border, so a one-pixel-wide image costs no more per pixel than a square one): pixel (x, y) is
// labels[y * width + x], the index of its group or NO_GROUP when it is not drawn. Every group
// holds at least one pixel; the order of the groups carries no meaning.
struct ColorGroups {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<Rgb> colors;            // colour of each group
    std::vector<std::uint64_t> counts;  // pixels of each group
    GroupRaster labels;                 // width × height
};

// Groups the visible pixels by the options' palette, or else by their mode ("palette",
// "alpha", "exact"). Throws TarnelError "No visible pixels found", "Invalid palette color: {}"
// or "--mode must be palette, alpha, or exact", in that order of checks.
ColorGroups group_pixels(const ImageCore& image, const TraceOptionsCore& options);

class ColorTally;

// Groups pixels a row at a time, as group_pixels does for a whole image: as the rows of a PNG
// file take it (start, pixels, take), the decoded image is never held, only the label raster.
// finish makes the checks of group_pixels that follow the pixels, in its order.
class RowGrouper final : public PngRows {
public:
    explicit RowGrouper(const TraceOptionsCore& options);
    ~RowGrouper() override;

    void start(std::uint64_t width, std::uint64_t height, std::uint64_t room) override;
    Rgba* pixels(std::size_t count) override;
    void take(std::size_t count) override;
    bool take_bytes(const std::uint8_t* values, std::size_t count, const Rgba* colors) override;
    bool take_rgb(const std::uint8_t* rgb, std::size_t count) override;
    ColorGroups finish(const TraceOptionsCore& options);
    std::uint64_t width() const { return groups_.width; }
    std::uint64_t height() const { return groups_.height; }
    // The labels written so far (until finish).
    const GroupRaster& labels() const { return groups_.labels; }
    // True when finish gave the pixels labels other than the ones written as the rows came.
    bool relabelled() const { return relabelled_; }

private:
    friend ColorGroups group_pixels(const ImageCore& image, const TraceOptionsCore& options);
    // A run of equal pixels: where it ends and their label.
    struct Run {
        std::size_t end;
        std::uint32_t label;
    };
    // Labels the width pixels of row into the raster from index at.
    void add(const Rgba* row, std::size_t width, std::size_t at);
    Run pixel_run(const Rgba* row, std::size_t x, std::size_t width);
    template <class RunAt>
    void append_piece(std::size_t count, RunAt&& run_at);
    template <class RunAt>
    void label_piece(std::size_t count, std::size_t at, RunAt&& run_at);
    std::uint32_t label_of(const Rgba& p);
    template <class P>
    bool label_run(P out, std::size_t x, std::size_t end, std::uint32_t label);
    static constexpr std::uint32_t UNKNOWN_LABEL = 0xFFFFFFFE;
    std::uint32_t key_of(const Rgba& p);

    ColorGroups groups_;
    std::vector<Rgba> piece_;
    std::unique_ptr<ColorTally> tally_;
    bool quantized_;
    std::uint8_t alpha_min_;
    bool drop_white_;
    std::uint8_t white_;
    bool any_ = false;
    bool relabelled_ = false;
    std::uint8_t lut_[256];
    std::uint32_t level_[256];
    std::uint32_t levels_ = 0;
    std::vector<std::uint32_t> dense_;     // key number of each level triple met, when few levels
    std::uint32_t last_rgb_ = 0xFFFFFFFF;  // neighbouring runs mostly share their colour
    std::uint32_t last_index_ = 0;
    const Rgba* byte_colors_ = nullptr;  // the colours of the byte values last offered
    std::uint32_t byte_label_[256];      // the label of each of them, UNKNOWN_LABEL until met
};

// Reads "#rrggbb" (any number of leading "#", hex digits in either case, white space around).
// Throws TarnelError "Invalid palette color: {}" quoting the entry as given.
Rgb parse_hex_color(std::string_view entry);

// Rounds a channel to the nearest multiple of quantize (0 acts as 1), halves up, at most 255.
std::uint8_t quantize_channel(std::uint8_t value, std::uint8_t quantize);

// The candidate nearest to color by squared RGB distance, the earliest on a tie; color itself
// when there is no candidate.
Rgb nearest_color(Rgb color, const std::vector<Rgb>& candidates);

// "#rrggbb" in lowercase hexadecimal digits.
std::array<char, 7> color_text(Rgb color);

}  // namespace tarnel
