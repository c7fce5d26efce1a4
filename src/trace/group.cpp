// Pixel grouping. One pass over the image finds the visible pixels, gives each its colour key
// and counts the keys; the chosen output colour is then worked out once per distinct key, not
// once per pixel, and a second pass turns keys into group labels.

#include "trace/group.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"

namespace tarnel {

namespace {

constexpr std::uint32_t EMPTY_SLOT = 0xFFFFFFFF;

// Most distinct quantized values per channel for which colours are counted in a dense table.
constexpr std::uint32_t MAX_DENSE_LEVELS = 40;

// Most colour comparisons of the palette mode's nearest-colour step (each colour that is not an
// output against every output colour): about a second. The default of 8 output colours never
// comes near it; a million distinct colours against tens of thousands would take minutes.
constexpr std::uint64_t MAX_PALETTE_COMPARISONS = std::uint64_t{1} << 29;

// The distinct colour keys of the visible pixels with their counts, numbered in order of first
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

// Labels every pixel with the number of its colour key in the tally (NO_GROUP when it is not
// visible). With quantize the key is the quantized colour, else the colour itself.
bool tally_visible(const ImageCore& image, const TraceOptionsCore& options, bool quantized,
                   ColorTally& tally, ColorGroups& groups) {
    std::uint8_t lut[256];
    for (int v = 0; v < 256; ++v) {
        lut[v] = quantized ? quantize_channel(static_cast<std::uint8_t>(v), options.quantize)
                           : static_cast<std::uint8_t>(v);
    }
    // With few levels per channel a dense table of level triples replaces the hash lookups.
    std::uint32_t level[256];
    std::uint32_t levels = 0;
    for (int v = 0; v < 256; ++v) {
        levels += (v == 0 || lut[v] != lut[v - 1]) ? 1 : 0;
        level[v] = levels - 1;
    }
    std::vector<std::uint32_t> dense;
    if (levels <= MAX_DENSE_LEVELS) dense.assign(std::size_t{levels} * levels * levels, EMPTY_SLOT);

    const std::uint8_t alpha_min = options.alpha_threshold;
    const bool drop_white = options.drop_white;
    const std::uint8_t white = options.white_threshold;
    const std::size_t width = image.width;
    std::uint32_t* labels = groups.labels.data();
    bool any = false;
    // Neighbouring pixels mostly share their colour: remember the last one.
    std::uint32_t last_rgb = EMPTY_SLOT;
    std::uint32_t last_index = 0;
    for (std::size_t y = 0; y < image.height; ++y) {
        check_interrupt();
        const Rgba* row = image.pixels.data() + y * width;
        std::uint32_t* out = labels + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            const Rgba& p = row[x];
            if (p[3] < alpha_min ||
                (drop_white && p[0] >= white && p[1] >= white && p[2] >= white)) {
                continue;  // the label stays NO_GROUP
            }
            const Rgb rgb = rgb_of(p);
            if (rgb != last_rgb) {
                last_rgb = rgb;
                if (dense.empty()) {
                    last_index = tally.index_of((Rgb{lut[p[0]]} << 16) | (Rgb{lut[p[1]]} << 8) |
                                                lut[p[2]]);
                } else {
                    std::uint32_t& slot =
                        dense[(level[p[0]] * levels + level[p[1]]) * levels + level[p[2]]];
                    if (slot == EMPTY_SLOT) {
                        slot = tally.index_of((Rgb{lut[p[0]]} << 16) | (Rgb{lut[p[1]]} << 8) |
                                              lut[p[2]]);
                    }
                    last_index = slot;
                }
            }
            ++tally.counts[last_index];
            out[x] = last_index;
            any = true;
        }
    }
    return any;
}

// Turns tally numbers into group numbers: group_of[key number] for every labelled pixel.
void relabel(std::vector<std::uint32_t>& labels, const std::vector<std::uint32_t>& group_of) {
    for (std::uint32_t& label : labels) {
        if (label != NO_GROUP) label = group_of[label];
    }
}

// Makes groups from the keys' chosen colours (choice[k] for key k), merging keys that chose
// the same colour.
void build_groups(const ColorTally& tally, const std::vector<Rgb>& choice, ColorGroups& groups) {
    ColorTally by_color;
    std::vector<std::uint32_t> group_of(tally.keys.size());
    for (std::size_t k = 0; k < tally.keys.size(); ++k) {
        const std::uint32_t g = by_color.index_of(choice[k]);
        by_color.counts[g] += tally.counts[k];
        group_of[k] = g;
    }
    groups.colors = std::move(by_color.keys);
    groups.counts = std::move(by_color.counts);
    relabel(groups.labels, group_of);
}

}  // namespace

ColorGroups group_pixels(const ImageCore& image, const TraceOptionsCore& options) {
    const std::string_view no_pixels = "No visible pixels found";
    if (image.width == 0 || image.height == 0) throw TarnelError::from(no_pixels);
    check_image_size(image);
    ColorGroups groups;
    groups.width = image.width;
    groups.height = image.height;
    groups.labels.assign(image.width * image.height, NO_GROUP);
    ColorTally tally;
    const bool use_palette = !options.palette.empty();
    if (!tally_visible(image, options, !use_palette, tally, groups)) {
        throw TarnelError::from(no_pixels);
    }
    const std::size_t keys = tally.keys.size();
    std::vector<Rgb> choice(keys);

    if (use_palette) {
        std::vector<Rgb> palette;
        palette.reserve(options.palette.size());
        for (const std::string& entry : options.palette) palette.push_back(parse_hex_color(entry));
        for (std::size_t k = 0; k < keys; ++k) {
            choice[k] = palette[nearest_index(tally.keys[k], palette.data(), palette.size())];
        }
        build_groups(tally, choice, groups);
        return groups;
    }

    const std::string& mode = options.mode;
    if (mode != "palette" && mode != "alpha" && mode != "exact") {
        throw OptionError::named("--mode", "mode", " must be palette, alpha, or exact");
    }
    if (mode == "exact") {
        groups.colors = std::move(tally.keys);
        groups.counts = std::move(tally.counts);
        return groups;  // the labels already number the distinct quantized colours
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
        for (std::uint32_t& label : groups.labels) {
            if (label != NO_GROUP) label = 0;
        }
        return groups;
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
    build_groups(tally, choice, groups);
    return groups;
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
