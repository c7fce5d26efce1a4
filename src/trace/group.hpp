#pragma once
// Pixel grouping: which pixels are visible and in which colour each is drawn.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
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

// Group labels, one per pixel, row-major: one byte each while fewer than 255 groups need
// numbers (the usual drawing: a quarter of the memory to fill and read), four bytes from the
// first label that does not fit. A raster grown with resize leaves its new labels unwritten.
class GroupRaster {
public:
    using Narrow = std::vector<std::uint8_t, RasterAllocator<std::uint8_t>>;

    bool wide() const { return wide_; }
    std::size_t size() const { return wide_ ? wide_labels_.size() : narrow_.size(); }
    // The label at index, NO_GROUP for a pixel that is not drawn, at either width.
    std::uint32_t operator[](std::size_t index) const {
        if (wide_) return wide_labels_[index];
        const std::uint8_t label = narrow_[index];
        return label == NO_LABEL<std::uint8_t> ? NO_GROUP : label;
    }
    void reserve(std::size_t count) {
        wide_ ? wide_labels_.reserve(count) : narrow_.reserve(count);
    }
    void resize(std::size_t count) { wide_ ? wide_labels_.resize(count) : narrow_.resize(count); }
    // Moves to four-byte labels, keeping the first `written` labels and the room reserved.
    void widen(std::size_t written);
    // Calls f with the labels' data pointer, std::uint8_t* or std::uint32_t*.
    template <class F>
    decltype(auto) visit(F&& f) {
        return wide_ ? f(wide_labels_.data()) : f(narrow_.data());
    }
    template <class F>
    decltype(auto) visit(F&& f) const {
        return wide_ ? f(wide_labels_.data()) : f(narrow_.data());
    }

private:
    bool wide_ = false;
    Narrow narrow_;
    LabelRaster wide_labels_;
};

// The visible pixels by output colour, as a dense label raster of exactly the image's size (no
// border, so a one-pixel-wide image costs no more per pixel than a square one): pixel (x, y) is
// labels[y * width + x], the index of its group or NO_GROUP when it is not drawn. Every group
// holds at least one pixel; the order of the groups carries no meaning.
struct ColorGroups {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<Rgb> colors;             // colour of each group
    std::vector<std::uint64_t> counts;   // pixels of each group
    GroupRaster labels;                  // width × height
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
    // Labels the width pixels of row into the raster from index at, widening it when a label
    // does not fit in a byte.
    void add(const Rgba* row, std::size_t width, std::size_t at);
    template <class T>
    std::size_t add_from(const Rgba* row, std::size_t x, std::size_t width, T* out);
    template <class T>
    std::size_t add_bytes(const std::uint8_t* values, std::size_t x, std::size_t width, T* out);
    template <class T>
    std::size_t add_rgb(const std::uint8_t* rgb, std::size_t x, std::size_t width, T* out);
    std::uint32_t label_of(const Rgba& p);
    template <class T>
    bool label_run(T* out, std::size_t x, std::size_t end, std::uint32_t label);
    template <class Add>
    void label_piece(std::size_t count, std::size_t at, Add&& add);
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
    std::vector<std::uint32_t> dense_;  // key number of each level triple met, when few levels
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
