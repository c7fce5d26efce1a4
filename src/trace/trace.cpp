// The tracer's two outputs. Both check their options, group the pixels, label components once
// for the whole image and trace only the outlines they write; the text is written straight out.

#include "trace/trace.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <vector>

#include "common/error.hpp"
#include "common/file.hpp"
#include "common/json.hpp"
#include "pathdata/numbers.hpp"
#include "svg/text.hpp"
#include "trace/group.hpp"
#include "trace/outline.hpp"

namespace tarnel {

namespace {

// The checks both outputs make before any pixel is read, in their order.
void check_options(const TraceOptionsCore& options, const char* curve_message) {
    if (options.decimals > MAX_DECIMALS) throw TarnelError("Formatting argument out of range");
    if (options.curve_mode != "pixel" && options.curve_mode != "exact") {
        throw TarnelError(curve_message);
    }
    if (options.max_colors == 0) throw TarnelError("--max-colors must be at least 1");
    if (!(options.scale > 0.0)) throw TarnelError("--scale must be greater than zero");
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

[[noreturn]] void fail_min_area() {
    throw TarnelError("No traceable components survived --min-area");
}

void append_integer(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// "0 0 {width} {height}" with both dimensions scaled and formatted.
void append_view_box(std::string& out, const ImageCore& image, const TraceOptionsCore& options) {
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

}  // namespace

std::string trace_image_core(const ImageCore& image, TraceOptionsCore options) {
    check_options(options,
                  "--curve-mode must be pixel or exact for tarnel trace; use tarnel trace2 for "
                  "fitted tracing");
    ColorGroups groups = group_pixels(image, options);
    const ComponentMap components = find_components(groups);
    // Each kept component's loops go to its group's path.
    std::vector<std::uint32_t> owner_of(components.list.size(), NO_OWNER);
    for (std::size_t k = 0; k < components.list.size(); ++k) {
        const Component& c = components.list[k];
        if (c.area >= options.min_area) owner_of[k] = c.group;
    }
    const CoordinateTexts coordinates(std::max(image.width, image.height) + 1, options.scale,
                                      options.decimals);
    const Outlines paths = trace_outlines(components, owner_of, groups.colors.size(), coordinates);

    std::string out;
    out.reserve(paths.size + paths.loops.size() + 64 * groups.colors.size() + 256);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"";
    append_view_box(out, image, options);
    out += "\">\n  ";
    if (options.title) {
        out += "<title>";
        out += escape_attr(*options.title);
        out += "</title>\n  ";
    }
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

std::string trace_components_json(const ImageCore& image, TraceOptionsCore options) {
    check_options(options, "--curve-mode must be pixel or exact for tarnel trace components");
    ColorGroups groups = group_pixels(image, options);
    const ComponentMap components = find_components(groups);
    const std::vector<std::uint32_t> groups_in_order = group_order(groups);
    std::vector<std::uint32_t> rank_of_group(groups.colors.size());
    for (std::uint32_t i = 0; i < groups_in_order.size(); ++i) rank_of_group[groups_in_order[i]] = i;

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
    const Outlines paths = trace_outlines(components, owner_of, kept.size(), coordinates);

    const double scale = options.scale;
    std::string out;
    out.reserve(paths.size + 220 * kept.size() + 128);
    out += "{\"components\":[";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Component& c = components.list[kept[i]];
        if (i > 0) out += ',';
        out += "{\"area\":";
        append_integer(out, c.area);
        out += ",\"bbox\":";
        append_box(out, c, &scale);
        out += ",\"color\":\"";
        out.append(color_text(groups.colors[c.group]).data(), 7);
        // Path text needs no escaping in a JSON string either.
        out += "\",\"d\":\"";
        paths.append(out, i);
        out += '"';
        out += ",\"pixel_bbox\":";
        append_box(out, c, nullptr);
        out += '}';
    }
    out += "],\"height\":";
    write_json_double(out, static_cast<double>(image.height) * scale);
    out += ",\"viewBox\":\"";
    append_view_box(out, image, options);
    out += "\",\"width\":";
    write_json_double(out, static_cast<double>(image.width) * scale);
    out += '}';
    return out;
}

std::string trace_png_vtracer(std::string_view path, std::optional<std::string_view> options,
                              InputKinds kinds) {
    const VTracerOptionsCore checked = parse_vtracer_options(options);
    return trace_png_bytes_vtracer(read_file_bytes(path, kinds), checked);
}

std::string trace_png_bytes_vtracer(std::string_view bytes, const VTracerOptionsCore& checked) {
    ImageCore image;
    try {
        image = decode_png(bytes);
    } catch (const TarnelError&) {
        // A file that carries the PNG signature gets the placeholder; in every other case the
        // decoder's own error stands.
        if (has_png_signature(bytes)) return std::string(PLACEHOLDER_SVG);
        throw;
    }
    return trace_image_core(image, vtracer_trace_options(checked));
}

}  // namespace tarnel
