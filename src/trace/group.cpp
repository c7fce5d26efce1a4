// Pixel grouping. One pass over the image finds the visible pixels, gives each its colour key
// and counts the keys; the chosen output colour is then worked out once per distinct key, not
// once per pixel, and a second pass turns keys into group labels.

#include "trace/group.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"
#include "trace/runs.hpp"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace tarnel {

namespace {

constexpr std::uint32_t EMPTY_SLOT = 0xFFFFFFFF;

// Most distinct quantized values per channel for which colours are counted in a dense table.
constexpr std::uint32_t MAX_DENSE_LEVELS = 40;

// Most colour comparisons of the palette mode's nearest-colour step (each colour that is not an
// output against every output colour): about a second. The default of 8 output colours never
// comes near it; a million distinct colours against tens of thousands would take minutes.
constexpr std::uint64_t MAX_PALETTE_COMPARISONS = std::uint64_t{1} << 29;

Rgb rgb_of(const Rgba& p) {
    return (Rgb{p[0]} << 16) | (Rgb{p[1]} << 8) | Rgb{p[2]};
}

std::uint64_t distance(Rgb a, Rgb b) {
    const auto d = [](int x, int y) {
        const std::int64_t delta = x - y;
        return static_cast<std::uint64_t>(delta * delta);
    };
    return d(a >> 16, b >> 16) + d((a >> 8) & 0xFF, (b >> 8) & 0xFF) + d(a & 0xFF, b & 0xFF);
}

// The index in candidates of the colour nearest to color, the earliest on a tie.
std::size_t nearest_index(Rgb color, const Rgb* candidates, std::size_t count) {
    std::size_t best = 0;
    std::uint64_t best_distance = distance(color, candidates[0]);
    for (std::size_t i = 1; i < count && best_distance > 0; ++i) {
        const std::uint64_t d = distance(color, candidates[i]);
        if (d < best_distance) best = i, best_distance = d;
    }
    return best;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The colour keys of the visible pixels with their counts, numbered in order of first
// appearance; an open-addressing table finds a key's number.
class ColorTally {
public:
    ColorTally() : slots_(1024, EMPTY_SLOT) {}

    // The number of key, added with count 0 when new.
    std::uint32_t index_of(Rgb key) {
        std::size_t mask = slots_.size() - 1;
        std::size_t at = hash(key) & mask;
        for (;;) {
            const std::uint32_t index = slots_[at];
            if (index == EMPTY_SLOT) break;
            if (keys[index] == key) return index;
            at = (at + 1) & mask;
        }
        const auto index = static_cast<std::uint32_t>(keys.size());
        keys.push_back(key);
        counts.push_back(0);
        slots_[at] = index;
        if (keys.size() * 2 > slots_.size()) grow();
        return index;
    }

    std::vector<Rgb> keys;
    std::vector<std::uint64_t> counts;

private:
    static std::size_t hash(Rgb key) { return (key * 0x9E3779B1u) >> 8; }

    void grow() {
        slots_.assign(slots_.size() * 2, EMPTY_SLOT);
        const std::size_t mask = slots_.size() - 1;
        for (std::uint32_t index = 0; index < keys.size(); ++index) {
            std::size_t at = hash(keys[index]) & mask;
            while (slots_[at] != EMPTY_SLOT) at = (at + 1) & mask;
            slots_[at] = index;
        }
    }

    std::vector<std::uint32_t> slots_;
};

namespace {

std::uint32_t word_of(const Rgba& p) {
    std::uint32_t w;
    std::memcpy(&w, p.data(), 4);
    return w;
}

// The first x from `from` (below end) whose pixel differs from the word w, or end.
std::size_t pixel_run_end(const Rgba* row, std::size_t x, std::size_t end, std::uint32_t w) {
    return word_run_end(reinterpret_cast<const unsigned char*>(row), x, end, w);
}

// The first x from `from` (1 or more, below end) whose RGB pixel differs from the one before,
// or end: the first byte that differs from the byte three before it, sixteen at a time.
std::size_t rgb_run_end(const std::uint8_t* rgb, std::size_t from, std::size_t end) {
    std::size_t k = 3 * from;
    const std::size_t stop = 3 * end;
#if defined(__SSE2__)
    while (k + 16 <= stop) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + k - 3));
        const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        if (same != 0xFFFF) return (k + static_cast<std::size_t>(__builtin_ctz(~same))) / 3;
        k += 16;
    }
#endif
    while (k < stop && rgb[k] == rgb[k - 3]) ++k;
    return k / 3;
}

}  // namespace

// Rasters from this size on are worth huge pages (2 MB on the usual systems).
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t HUGE_RASTER = 4 * HUGE_PAGE;

void* allocate_raster(std::size_t bytes) {
    if (bytes < HUGE_RASTER) return ::operator new(bytes);
    const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* memory = std::aligned_alloc(HUGE_PAGE, rounded);
    if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(memory, rounded, MADV_HUGEPAGE);  // only advice: without it the pages are small
#endif
    return memory;
}

void free_raster(void* memory, std::size_t bytes) noexcept {
    if (bytes < HUGE_RASTER) {
        ::operator delete(memory);
    } else {
        std::free(memory);
    }
}

RowGrouper::RowGrouper(const TraceOptionsCore& options)
    : tally_(std::make_unique<ColorTally>()),
      quantized_(options.palette.empty()),
      alpha_min_(options.alpha_threshold),
      drop_white_(options.drop_white),
      white_(options.white_threshold) {
    for (int v = 0; v < 256; ++v) {
        lut_[v] = quantized_ ? quantize_channel(static_cast<std::uint8_t>(v), options.quantize)
                             : static_cast<std::uint8_t>(v);
    }
    // With few levels per channel a dense table of level triples replaces the hash lookups.
    for (int v = 0; v < 256; ++v) {
        levels_ += (v == 0 || lut_[v] != lut_[v - 1]) ? 1 : 0;
        level_[v] = levels_ - 1;
    }
    if (levels_ <= MAX_DENSE_LEVELS) {
        dense_.assign(std::size_t{levels_} * levels_ * levels_, EMPTY_SLOT);
    }
}

RowGrouper::~RowGrouper() = default;

void RowGrouper::start(std::uint64_t width, std::uint64_t height, std::uint64_t room) {
    groups_.width = width;
    groups_.height = height;
    groups_.labels.reserve(static_cast<std::size_t>(room));
}

Rgba* RowGrouper::pixels(std::size_t count) {
    if (piece_.size() < count) piece_.resize(count);
    return piece_.data();
}

void RowGrouper::take(std::size_t count) {
    const Rgba* row = piece_.data();
    append_piece(count, [&](std::size_t x) { return pixel_run(row, x, count); });
}

void fill_labels(BitLabels<std::uint64_t> out, std::size_t x, std::size_t end, std::uint8_t value) {
    std::size_t bit = out.at + x;
    const std::size_t stop = out.at + end;
    while (bit < stop) {
        const std::size_t in_word = std::min<std::size_t>(64 - (bit & 63), stop - bit);
        const std::uint64_t mask =
            (in_word == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << in_word) - 1) << (bit & 63);
        std::uint64_t& word = out.words[bit >> 6];
        word = value == 0 ? word | mask : word & ~mask;
        bit += in_word;
    }
}

void GroupRaster::reserve(std::size_t count) {
    if (width_ == 0) bits_.reserve(count / 64 + 1);
    if (width_ == 1) narrow_.reserve(count);
    if (width_ == 4) wide_labels_.reserve(count);
}

void GroupRaster::resize(std::size_t count) {
    if (width_ == 0) bits_.resize(count / 64 + 1);
    if (width_ == 1) narrow_.resize(count);
    if (width_ == 4) wide_labels_.resize(count);
    size_ = count;
}

void GroupRaster::widen(std::size_t written) {
    if (width_ == 0) {
        Narrow narrow;
        narrow.reserve(bits_.capacity() * 64);
        narrow.resize(size_);
        const BitLabels<const std::uint64_t> bits{bits_.data(), 0};
        for (std::size_t i = 0; i < written; ++i) narrow[i] = bits[static_cast<std::ptrdiff_t>(i)];
        bits_ = {};
        narrow_ = std::move(narrow);
        width_ = 1;
        return;
    }
    if (width_ == 4) return;
    LabelRaster wide;
    wide.reserve(narrow_.capacity());
    wide.resize(size_);
    for (std::size_t i = 0; i < written; ++i) {
        const std::uint8_t label = narrow_[i];
        wide[i] = label == NO_LABEL<std::uint8_t> ? NO_GROUP : label;
    }
    narrow_ = {};
    wide_labels_ = std::move(wide);
    width_ = 4;
}

std::uint32_t RowGrouper::key_of(const Rgba& p) {
    const Rgb rgb = rgb_of(p);
    if (rgb == last_rgb_) return last_index_;
    last_rgb_ = rgb;
    const Rgb key = (Rgb{lut_[p[0]]} << 16) | (Rgb{lut_[p[1]]} << 8) | lut_[p[2]];
    if (dense_.empty()) return last_index_ = tally_->index_of(key);
    std::uint32_t& slot = dense_[(level_[p[0]] * levels_ + level_[p[1]]) * levels_ + level_[p[2]]];
    if (slot == EMPTY_SLOT) slot = tally_->index_of(key);
    return last_index_ = slot;
}

void RowGrouper::add(const Rgba* row, std::size_t width, std::size_t at) {
    label_piece(width, at, [&](std::size_t x) { return pixel_run(row, x, width); });
}

bool RowGrouper::take_bytes(const std::uint8_t* values, std::size_t count, const Rgba* colors) {
    if (colors != byte_colors_) {
        byte_colors_ = colors;
        std::fill(byte_label_, byte_label_ + 256, UNKNOWN_LABEL);
    }
    // A byte value's label is worked out once.
    append_piece(count, [&](std::size_t x) {
        const std::uint8_t v = values[x];
        std::uint32_t& label = byte_label_[v];
        if (label == UNKNOWN_LABEL) label = label_of(byte_colors_[v]);
        return Run{run_end(values, x + 1, count, v), label};
    });
    return true;
}

bool RowGrouper::take_rgb(const std::uint8_t* rgb, std::size_t count) {
    append_piece(count, [&](std::size_t x) {
        const std::uint8_t* q = rgb + 3 * x;
        return Run{rgb_run_end(rgb, x + 1, count), label_of({q[0], q[1], q[2], 255})};
    });
    return true;
}

// The run of equal pixels from x (below width) at row.
RowGrouper::Run RowGrouper::pixel_run(const Rgba* row, std::size_t x, std::size_t width) {
    return {pixel_run_end(row, x + 1, width, word_of(row[x])), label_of(row[x])};
}

// label_piece for count pixels added at the raster's end.
template <class RunAt>
void RowGrouper::append_piece(std::size_t count, RunAt&& run_at) {
    const std::size_t at = groups_.labels.size();
    groups_.labels.resize(at + count);
    label_piece(count, at, run_at);
}

// Labels count pixels of the raster from index at, a run at a time: run_at(x) is the run of
// equal pixels from x. A label that does not fit widens the labels, and labelling goes on from
// its run.
template <class RunAt>
void RowGrouper::label_piece(std::size_t count, std::size_t at, RunAt&& run_at) {
    check_interrupt();
    std::size_t x = 0;
    while (x < count) {
        x = groups_.labels.visit([&](auto labels) {
            const auto out = labels + static_cast<std::ptrdiff_t>(at);
            for (std::size_t from = x; from < count;) {
                const Run run = run_at(from);
                if (!label_run(out, from, run.end, run.label)) return from;
                from = run.end;
            }
            return count;
        });
        if (x < count) groups_.labels.widen(at + x);
    }
}

// The number of the colour key of a pixel in the tally, or NO_GROUP when it is not visible.
// With quantize the key is the quantized colour, else the colour itself.
std::uint32_t RowGrouper::label_of(const Rgba& p) {
    if (p[3] < alpha_min_ || (drop_white_ && p[0] >= white_ && p[1] >= white_ && p[2] >= white_)) {
        return NO_GROUP;
    }
    return key_of(p);
}

// Labels out from x to end with label, counting the pixels; false, writing nothing, when the
// label does not fit.
template <class P>
bool RowGrouper::label_run(P out, std::size_t x, std::size_t end, std::uint32_t label) {
    using T = typename LabelsOf<P>::Label;
    if (label == NO_GROUP) {
        fill_labels(out, x, end, NO_LABEL<T>);
        return true;
    }
    if (label >= LabelsOf<P>::LIMIT) return false;
    tally_->counts[label] += end - x;
    fill_labels(out, x, end, static_cast<T>(label));
    any_ = true;
    return true;
}

namespace {

// Turns tally numbers into group numbers: group_of[key number] for every labelled pixel. False
// when every key is its own group, the usual case: nothing is rewritten.
bool relabel(GroupRaster& labels, const std::vector<std::uint32_t>& group_of) {
    bool same = true;
    for (std::uint32_t k = 0; k < group_of.size() && same; ++k) same = group_of[k] == k;
    if (same) return false;
    const std::size_t size = labels.size();
    labels.visit([&](auto label) {
        // Labels of one bit hold one key, which is always its own group.
        if constexpr (std::is_pointer_v<decltype(label)>) {
            using T = std::remove_pointer_t<decltype(label)>;
            for (std::size_t i = 0; i < size; ++i) {
                if (label[i] != NO_LABEL<T>) label[i] = static_cast<T>(group_of[label[i]]);
            }
        }
    });
    return true;
}

// Makes groups from the keys' chosen colours (choice[k] for key k), merging keys that chose
// the same colour; true when the labels were rewritten.
bool build_groups(const ColorTally& tally, const std::vector<Rgb>& choice, ColorGroups& groups) {
    ColorTally by_color;
    std::vector<std::uint32_t> group_of(tally.keys.size());
    for (std::size_t k = 0; k < tally.keys.size(); ++k) {
        const std::uint32_t g = by_color.index_of(choice[k]);
        by_color.counts[g] += tally.counts[k];
        group_of[k] = g;
    }
    groups.colors = std::move(by_color.keys);
    groups.counts = std::move(by_color.counts);
    return relabel(groups.labels, group_of);
}

}  // namespace

ColorGroups group_pixels(const ImageCore& image, const TraceOptionsCore& options) {
    if (image.width == 0 || image.height == 0) {
        throw TarnelError::from(std::string_view("No visible pixels found"));
    }
    check_image_size(image);
    RowGrouper grouper(options);
    grouper.start(image.width, image.height, image.width * image.height);
    grouper.groups_.labels.resize(static_cast<std::size_t>(image.width * image.height));
    const std::size_t width = static_cast<std::size_t>(image.width);
    for (std::size_t y = 0; y < image.height; ++y) {
        grouper.add(image.pixels.data() + y * width, width, y * width);
    }
    return grouper.finish(options);
}

ColorGroups RowGrouper::finish(const TraceOptionsCore& options) {
    const std::string_view no_pixels = "No visible pixels found";
    if (groups_.width == 0 || groups_.height == 0 || !any_) throw TarnelError::from(no_pixels);
    ColorTally& tally = *tally_;
    ColorGroups& groups = groups_;
    const std::size_t keys = tally.keys.size();
    std::vector<Rgb> choice(keys);

    if (!options.palette.empty()) {
        std::vector<Rgb> palette;
        palette.reserve(options.palette.size());
        for (const std::string& entry : options.palette) palette.push_back(parse_hex_color(entry));
        for (std::size_t k = 0; k < keys; ++k) {
            choice[k] = palette[nearest_index(tally.keys[k], palette.data(), palette.size())];
        }
        relabelled_ = build_groups(tally, choice, groups);
        return std::move(groups);
    }

    const std::string& mode = options.mode;
    if (mode != "palette" && mode != "alpha" && mode != "exact") {
        throw OptionError::named("--mode", "mode", " must be palette, alpha, or exact");
    }
    if (mode == "exact") {
        groups.colors = std::move(tally.keys);
        groups.counts = std::move(tally.counts);
        return std::move(groups);  // the labels already number the distinct quantized colours
    }
    // Rank the colours by count, most frequent first; equal counts by colour, so the result
    // does not depend on the order in which colours were met.
    std::vector<std::uint32_t> rank(keys);
    for (std::uint32_t k = 0; k < keys; ++k) rank[k] = k;
    std::sort(rank.begin(), rank.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (tally.counts[a] != tally.counts[b]) return tally.counts[a] > tally.counts[b];
        return tally.keys[a] < tally.keys[b];
    });
    if (mode == "alpha") {
        groups.colors = {tally.keys[rank[0]]};
        groups.counts = {0};
        for (const std::uint64_t count : tally.counts) groups.counts[0] += count;
        if (keys > 1) relabelled_ = relabel(groups.labels, std::vector<std::uint32_t>(keys, 0));
        return std::move(groups);
    }
    const std::size_t kept = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(options.max_colors, 1), keys));
    // Refused before that step, naming the options that shrink it.
    if (std::uint64_t{keys - kept} * kept > MAX_PALETTE_COMPARISONS) {
        const std::string rest = " " + std::to_string(options.max_colors) + " is too many for " +
                                 std::to_string(keys) + " distinct colours: lower ";
        throw OptionError("--max-colors" + rest + "--max-colors or raise --quantize",
                          "max_colors" + rest + "max_colors or raise quantize");
    }
    std::vector<Rgb> output(kept);
    std::vector<bool> is_output(keys, false);
    for (std::size_t i = 0; i < kept; ++i) {
        output[i] = tally.keys[rank[i]];
        is_output[rank[i]] = true;
    }
    for (std::size_t k = 0; k < keys; ++k) {
        // An output colour is at distance 0 from itself and keeps itself.
        choice[k] = is_output[k] ? tally.keys[k]
                                 : output[nearest_index(tally.keys[k], output.data(), kept)];
    }
    relabelled_ = build_groups(tally, choice, groups);
    return std::move(groups);
}

Rgb parse_hex_color(std::string_view entry) {
    std::string_view text = trim_unicode_space(entry);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    Rgb value = 0;
    bool valid = text.size() == 6;
    for (std::size_t i = 0; valid && i < 6; ++i) {
        const int digit = hex_digit(text[i]);
        valid = digit >= 0;
        value = (value << 4) | static_cast<Rgb>(digit);
    }
    if (!valid) throw TarnelError("Invalid palette color: " + std::string(entry));
    return value;
}

std::uint8_t quantize_channel(std::uint8_t value, std::uint8_t quantize) {
    const int q = quantize == 0 ? 1 : quantize;
    const double steps = std::round(static_cast<double>(value) / q);
    return static_cast<std::uint8_t>(std::clamp(steps * q, 0.0, 255.0));
}

Rgb nearest_color(Rgb color, const std::vector<Rgb>& candidates) {
    if (candidates.empty()) return color;
    return candidates[nearest_index(color, candidates.data(), candidates.size())];
}

std::array<char, 7> color_text(Rgb color) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::array<char, 7> out{'#'};
    for (int i = 0; i < 6; ++i) out[1 + i] = DIGITS[(color >> (20 - 4 * i)) & 0xF];
    return out;
}

}  // namespace tarnel
