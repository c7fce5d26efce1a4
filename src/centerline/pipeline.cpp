// The pipeline driver and the stroke output of one outline.

#include "centerline/pipeline.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "centerline/chains.hpp"
#include "centerline/flatten.hpp"
#include "centerline/raster.hpp"
#include "centerline/simplify.hpp"
#include "centerline/skeleton.hpp"
#include "centerline/thin.hpp"
#include "centerline/width.hpp"
#include "common/error.hpp"
#include "pathdata/numbers.hpp"
#include "svg/text.hpp"

namespace tarnel {

namespace {

// max(value, 0) with NaN as 0.
double non_negative(double value) {
    return value > 0 ? value : 0.0;
}

// The checks that come before any work, in the pipeline's order.
void check_center_options(const CenterlineOptionsCore& options) {
    check_center_decimals(options);
    if (options.mode != "longest" && options.mode != "all") {
        throw TarnelError("--mode must be longest or all");
    }
    if (options.fill_rule != "evenodd") throw TarnelError("Only evenodd fill rule is supported");
}

}  // namespace

std::uint64_t centerline_raster_pixels(std::string_view path_data,
                                       const CenterlineOptionsCore& options) {
    check_center_options(options);
    const std::vector<FlatSubpath> subpaths = flatten_outline(path_data, options.curve_samples);
    const RasterContext ctx = place_raster(subpaths, options.scale, options.max_size).ctx;
    return ctx.width * ctx.height;  // checked by the placement
}

CenterlineResult centerline_path_data_core(std::string_view path_data,
                                           CenterlineOptionsCore options) {
    check_center_options(options);
    std::vector<FlatSubpath> subpaths = flatten_outline(path_data, options.curve_samples);
    Placement placement = place_raster(subpaths, options.scale, options.max_size);
    subpaths = {};
    const RasterContext ctx = placement.ctx;
    const double s = ctx.scale;
    PixelGrid grid = rasterize_evenodd(placement.polylines, ctx.width, ctx.height);
    placement.polylines = {};
    zhang_suen_thin(grid);
    double stroke_width = 0;
    {
        const std::vector<double> distances = chamfer_distance(grid);
        trim_skeleton_ends(grid, distances);
        stroke_width = estimate_stroke_width(options.stroke_width, s, grid, distances);
    }
    SkeletonSet skeleton = SkeletonSet::from_grid(grid);
    grid = {};
    skeleton = bridge_skeleton_gaps(std::move(skeleton), non_negative(options.bridge_gap) * s);
    const std::vector<PixelChain> chains =
        trace_skeleton(skeleton, options.mode, non_negative(options.min_length * s));
    std::string d =
        join_chain_paths(chains, ctx, options.simplify, options.decimals, options.polyline,
                         stroke_width / 2);
    return CenterlineResult{std::move(d), stroke_width, ctx};
}

std::string build_centerline_output(const std::string& d, std::string_view emit,
                                    const CenterlineOptionsCore& options, const RasterContext& ctx,
                                    double stroke_width) {
    if (emit == "d") return d;
    // The cap and join come from the caller unchecked; escaped like the document form does, a
    // quote in them cannot end the attribute and start another.
    const std::string style = "fill: none; stroke-linecap: " + options.linecap +
                              "; stroke-width: " + fmt_number(stroke_width, options.decimals, false) +
                              "px; stroke-linejoin: " + options.linejoin + ";";
    std::string element =
        "<path style=\"" + escape_attr(style) + "\" d=\"" + escape_attr(d) + "\"/>";
    if (emit == "path") return element;
    const double inner_width = static_cast<double>(ctx.width - 2 * ctx.pad);
    const double inner_height = static_cast<double>(ctx.height - 2 * ctx.pad);
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"";
    append_number(out, ctx.min_x, options.decimals, false);
    out += ' ';
    append_number(out, ctx.min_y, options.decimals, false);
    out += ' ';
    append_number(out, inner_width / ctx.scale, options.decimals, false);
    out += ' ';
    append_number(out, inner_height / ctx.scale, options.decimals, false);
    out += "\">";
    out += element;
    out += "</svg>";
    return out;
}

JsonValue centerline_result_value(const CenterlineResult& result) {
    return JsonObject{
        {"ctx", result.ctx.serialize()}, {"d", result.d}, {"stroke_width", result.stroke_width}};
}

}  // namespace tarnel
