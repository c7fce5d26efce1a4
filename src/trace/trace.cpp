// The tracer's two outputs. Both check their options, group the pixels, label components once
// for the whole image and trace only the outlines they write; the text is written straight out.

#include "trace/trace.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <vector>

#include "common/error.hpp"
#include "common/file.hpp"
#include "common/json.hpp"
#include "common/markup.hpp"
#include "common/numbers.hpp"
#include "trace/group.hpp"
#include "trace/outline.hpp"

namespace tarnel {

namespace {

// The checks both outputs make before any pixel is read, in their order.
void check_options(const TraceOptionsCore& options, const OptionError& curve_error) {
    if (options.decimals > MAX_DECIMALS) {
        throw OptionError("Formatting argument out of range", "Formatting argument out of range");
    }
    if (options.curve_mode != "pixel" && options.curve_mode != "exact") throw curve_error;
    if (options.max_colors == 0) {
        throw OptionError::named("--max-colors", "max_colors", " must be at least 1");
    }
    if (!(options.scale > 0.0)) {
        throw OptionError::named("--scale", "scale", " must be greater than zero");
    }
}

// Refuses a scale that takes the image's sides (and so its coordinates) past the finite numbers.
void check_scaled_size(std::uint64_t width, std::uint64_t height, const TraceOptionsCore& options) {
    const double largest = static_cast<double>(std::max(width, height));
    if (!std::isfinite(largest * options.scale)) {
        throw OptionError::named("--scale", "scale",
                                 " " + quoted_number(options.scale) +
                                     " makes the traced image's size too large to write");
    }
}

// Group numbers by pixel count, largest first; equal counts by colour text.
std::vector<std::uint32_t> group_order(const ColorGroups& groups) {
    std::vector<std::uint32_t> order(groups.colors.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (groups.counts[a] != groups.counts[b]) return groups.counts[a] > groups.counts[b];
        return groups.colors[a] < groups.colors[b];
    });
    return order;
}

// Refuses an output that may take more than MAX_TRACE_OUTPUT bytes; bound is at least its size.
void check_output_bound(std::uint64_t bound) {
    if (bound > MAX_TRACE_OUTPUT) {
        throw TarnelError("Traced output would take more than " + std::to_string(MAX_TRACE_OUTPUT) +
                          " bytes");
    }
}

// No component is as large as the smallest area asks: the input's failure, told under the
// option's name.
struct NothingTraced : OptionError {
    NothingTraced(std::string_view flag, std::string_view key)
        : OptionError(std::string(NOTHING_TRACED).append(flag),
                      std::string(NOTHING_TRACED).append(key), true) {}
    static constexpr std::string_view NOTHING_TRACED = "No traceable components survived ";
};

[[noreturn]] void fail_min_area() {
    throw NothingTraced("--min-area", "min_area");
}

void append_integer(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// "0 0 {width} {height}" with both dimensions scaled and formatted.
void append_view_box(std::string& out, const ColorGroups& image, const TraceOptionsCore& options) {
    out += "0 0 ";
    append_number(out, static_cast<double>(image.width) * options.scale, options.decimals, false);
    out += ' ';
    append_number(out, static_cast<double>(image.height) * options.scale, options.decimals, false);
}

// A box {"height","width","x","y"} of doubles (scaled) or integers.
void append_box(std::string& out, const Component& c, const double* scale) {
    const std::uint64_t values[4] = {std::uint64_t{c.max_row} - c.min_row + 1,
                                     std::uint64_t{c.max_col} - c.min_col + 1, c.min_col,
                                     c.min_row};
    const char* keys[4] = {"{\"height\":", ",\"width\":", ",\"x\":", ",\"y\":"};
    for (int i = 0; i < 4; ++i) {
        out += keys[i];
        if (scale != nullptr) {
            write_json_double(out, static_cast<double>(values[i]) * *scale);
        } else {
            append_integer(out, values[i]);
        }
    }
    out += '}';
}

// A component's entry in the report up to its path text, which needs no escaping in a JSON
// string: its opening quote is written.
void append_entry_start(std::string& out, const Component& c, const double& scale, Rgb color) {
    out += "{\"area\":";
    append_integer(out, c.area);
    out += ",\"bbox\":";
    append_box(out, c, &scale);
    out += ",\"color\":\"";
    out.append(color_text(color).data(), 7);
    out += "\",\"d\":\"";
}

// The rest of the entry after its path text.
void append_entry_end(std::string& out, const Component& c) {
    out += "\",\"pixel_bbox\":";
    append_box(out, c, nullptr);
    out += '}';
}

OptionError svg_curve_error() {
    return OptionError(
        "--curve-mode must be pixel or exact for tarnel trace; use "
        "tarnel trace2 for fitted tracing",
        "curve_mode must be pixel or exact; use "
        "trace_image_vtracer for fitted tracing");
}

OptionError report_curve_error() {
    return OptionError("--curve-mode must be pixel or exact for tarnel trace components",
                       "curve_mode must be pixel or exact");
}

// The traced SVG of the groups (their labels are taken over; rows, when given, has labelled
// their runs).
std::string trace_svg(ColorGroups& groups, const TraceOptionsCore& options,
                      RunLabeller* rows = nullptr) {
    const ColorGroups& image = groups;
    ComponentMap components = find_components(groups, rows);
    // Each kept component's loops go to its group's path.
    std::vector<std::uint32_t> owner_of(components.list.size(), NO_OWNER);
    for (std::size_t k = 0; k < components.list.size(); ++k) {
        const Component& c = components.list[k];
        if (c.area >= options.min_area) owner_of[k] = c.group;
    }
    std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"";
    append_view_box(head, image, options);
    head += "\">\n  ";
    if (options.title) {
        head += "<title>";
        head += escape_attr(*options.title);
        head += "</title>\n  ";
    }
    const CoordinateTexts coordinates(std::max(image.width, image.height) + 1, options.scale,
                                      options.decimals);
    // Each colour's path adds 50 bytes around its text and 3 before it.
    const OutlineBound text_bound = outline_text_bound(components, owner_of, coordinates);
    const std::uint64_t room = 64 * groups.colors.size() + 16;
    check_output_bound(head.size() + text_bound.bytes + room);
    const Outlines paths =
        trace_outlines(components, owner_of, groups.colors.size(), coordinates, text_bound);
    components = {};
    owner_of = {};

    std::string out;
    out.reserve(head.size() + paths.size + paths.loops.size() + room);
    out += head;
    bool wrote = false;
    for (const std::uint32_t g : group_order(groups)) {
        if (paths.empty(g)) continue;
        if (wrote) out += "\n  ";
        wrote = true;
        out += "<path fill=\"";
        out.append(color_text(groups.colors[g]).data(), 7);
        out += "\" fill-rule=\"evenodd\" d=\"";
        // Path text holds only digits, letters, blanks, points and minus signs: escaping it
        // would change nothing.
        paths.append(out, g);
        out += "\"/>";
    }
    if (!wrote) fail_min_area();
    out += "\n</svg>";
    return out;
}

// The components report of the groups (their labels are taken over; rows, when given, has
// labelled their runs).
std::string trace_report(ColorGroups& groups, const TraceOptionsCore& options,
                         RunLabeller* rows = nullptr) {
    const ColorGroups& image = groups;
    ComponentMap components = find_components(groups, rows);
    const std::vector<std::uint32_t> groups_in_order = group_order(groups);
    std::vector<std::uint32_t> rank_of_group(groups.colors.size());
    for (std::uint32_t i = 0; i < groups_in_order.size(); ++i)
        rank_of_group[groups_in_order[i]] = i;

    // Report order: group rank, then area (largest first), top row, left column; components
    // still tied keep the raster order in which they were found.
    std::vector<std::uint32_t> kept;
    for (std::uint32_t k = 0; k < components.list.size(); ++k) {
        if (components.list[k].area >= options.min_area) kept.push_back(k);
    }
    if (kept.empty()) fail_min_area();
    std::stable_sort(kept.begin(), kept.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Component& x = components.list[a];
        const Component& y = components.list[b];
        if (x.group != y.group) return rank_of_group[x.group] < rank_of_group[y.group];
        if (x.area != y.area) return x.area > y.area;
        if (x.min_row != y.min_row) return x.min_row < y.min_row;
        return x.min_col < y.min_col;
    });
    std::vector<std::uint32_t> owner_of(components.list.size(), NO_OWNER);
    for (std::uint32_t i = 0; i < kept.size(); ++i) owner_of[kept[i]] = i;
    const CoordinateTexts coordinates(std::max(image.width, image.height) + 1, options.scale,
                                      options.decimals);
    // The end of the report holds two JSON numbers and the viewBox.
    std::string view_box;
    append_view_box(view_box, image, options);
    const OutlineBound text_bound = outline_text_bound(components, owner_of, coordinates);
    // The entries without their path texts are measured as written, so the report is reserved
    // whole and never copied as it grows.
    const double scale = options.scale;
    std::uint64_t entries = 0;
    std::string entry;
    for (const std::uint32_t k : kept) {
        const Component& c = components.list[k];
        entry.clear();
        append_entry_start(entry, c, scale, groups.colors[c.group]);
        append_entry_end(entry, c);
        entries += entry.size() + 1;
    }
    const std::uint64_t bound = text_bound.bytes + entries + view_box.size() + 128;
    check_output_bound(bound);
    const Outlines paths =
        trace_outlines(components, owner_of, kept.size(), coordinates, text_bound);
    components.labels = {};
    owner_of = {};

    std::string out;
    out.reserve(static_cast<std::size_t>(entries + paths.size + paths.loops.size() +
                                         view_box.size() + 128));
    out += "{\"components\":[";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Component& c = components.list[kept[i]];
        if (i > 0) out += ',';
        append_entry_start(out, c, scale, groups.colors[c.group]);
        paths.append(out, i);
        append_entry_end(out, c);
    }
    out += "],\"height\":";
    write_json_double(out, static_cast<double>(image.height) * scale);
    out += ",\"viewBox\":\"";
    out += view_box;
    out += "\",\"width\":";
    write_json_double(out, static_cast<double>(image.width) * scale);
    out += '}';
    return out;
}

// The rows of a PNG file grouped by a RowGrouper, each row's runs labelled as soon as it is
// grouped, while its labels are at hand.
class LabellingRows final : public PngRows {
public:
    explicit LabellingRows(RowGrouper& grouper) : grouper_(grouper) {}

    void start(std::uint64_t width, std::uint64_t height, std::uint64_t room) override {
        grouper_.start(width, height, room);
        width_ = static_cast<std::size_t>(width);
    }
    Rgba* pixels(std::size_t count) override { return grouper_.pixels(count); }
    void take(std::size_t count) override {
        grouper_.take(count);
        taken(count);
    }
    bool take_bytes(const std::uint8_t* values, std::size_t count, const Rgba* colors) override {
        if (!grouper_.take_bytes(values, count, colors)) return false;
        taken(count);
        return true;
    }
    bool take_rgb(const std::uint8_t* rgb, std::size_t count) override {
        if (!grouper_.take_rgb(rgb, count)) return false;
        taken(count);
        return true;
    }

    RunLabeller labeller;

private:
    void taken(std::size_t count) {
        in_row_ += count;
        if (in_row_ < width_) return;
        in_row_ = 0;
        const GroupRaster& labels = grouper_.labels();
        labels.visit([&](const auto label) {
            labeller.add_row(label + static_cast<std::ptrdiff_t>(labels.size() - width_), width_);
        });
    }

    RowGrouper& grouper_;
    std::size_t width_ = 0;
    std::size_t in_row_ = 0;  // pixels of the row being taken
};

}  // namespace

std::string trace_image_core(const ImageCore& image, TraceOptionsCore options) {
    check_options(options, svg_curve_error());
    check_scaled_size(image.width, image.height, options);
    ColorGroups groups = group_pixels(image, options);
    return trace_svg(groups, options);
}

std::string trace_components_json(const ImageCore& image, TraceOptionsCore options) {
    check_options(options, report_curve_error());
    check_scaled_size(image.width, image.height, options);
    ColorGroups groups = group_pixels(image, options);
    return trace_report(groups, options);
}

std::string trace_png_bytes(std::string_view bytes, const TraceOptionsCore& options,
                            TraceOutput output) {
    // The pixels are grouped as the rows are decoded; the options' checks wait for the file's,
    // so the errors come in the order of decoding first and tracing after.
    RowGrouper grouper(options);
    LabellingRows rows(grouper);
    decode_png_rows(bytes, rows);
    check_options(options, output == TraceOutput::svg ? svg_curve_error() : report_curve_error());
    check_scaled_size(grouper.width(), grouper.height(), options);
    ColorGroups groups = grouper.finish(options);
    // Runs labelled by the labels the rows came with serve only while those labels stand.
    RunLabeller* labelled = grouper.relabelled() ? nullptr : &rows.labeller;
    return output == TraceOutput::svg ? trace_svg(groups, options, labelled)
                                      : trace_report(groups, options, labelled);
}

std::string trace_png_file(std::string_view path, std::optional<std::string_view> options_json,
                           TraceOutput output) {
    const std::string bytes = read_file_bytes(path);
    TraceOptionsCore options;
    try {
        options = parse_trace_options(options_json);
    } catch (const TarnelError&) {
        // A file that does not decode is reported before the options.
        naming_input(path, [&] { return decode_png(bytes); });
        throw;
    }
    return naming_input(path, [&] { return trace_png_bytes(bytes, options, output); });
}

std::string trace_png_vtracer(std::string_view path, std::optional<std::string_view> options,
                              InputKinds kinds) {
    const VTracerOptionsCore checked = parse_vtracer_options(options);
    const std::string bytes = read_file_bytes(path, kinds);
    return naming_input(path, [&] { return trace_png_bytes_vtracer(bytes, checked); });
}

std::string trace_png_bytes_vtracer(std::string_view bytes, const VTracerOptionsCore& checked) {
    // A file that does not decode is refused like any other: an empty drawing in its place
    // would pass a broken image down a pipeline as a success.
    const ImageCore image = decode_png(bytes);
    try {
        return trace_image_core(image, vtracer_trace_options(checked));
    } catch (const NothingTraced&) {
        // The smallest area is VTracer's speckle filter here.
        throw NothingTraced("--filter-speckle", "filter_speckle");
    }
}

}  // namespace tarnel
