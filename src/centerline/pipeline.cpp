// The pipeline driver and the stroke output of one outline.

#include "centerline/pipeline.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "centerline/chains.hpp"
#include "centerline/ends.hpp"
#include "centerline/flatten.hpp"
#include "centerline/raster.hpp"
#include "centerline/simplify.hpp"
#include "centerline/skeleton.hpp"
#include "centerline/thin.hpp"
#include "centerline/width.hpp"
#include "common/error.hpp"
#include "common/markup.hpp"
#include "common/numbers.hpp"

namespace tarnel {

namespace {

// max(value, 0) with NaN as 0.
double non_negative(double value) {
    return value > 0 ? value : 0.0;
}

// The checks that come before any work, in the pipeline's order.
void check_center_options(const CenterlineOptionsCore& options) {
    check_center_decimals(options);
    check_center_numbers(options);
    if (options.mode != "longest" && options.mode != "all") {
        throw OptionError::named("--mode", "mode", " must be longest or all");
    }
    if (options.fill_rule != "evenodd") {
        const std::string message = "Only evenodd fill rule is supported";
        throw OptionError(message, message);
    }
}

// The outline read into the raster: each pass reads the path's tokens again and keeps no
// point, so the flattening costs memory by the raster it lands on, not by its sample count.
struct OutlineRaster {
    TokenStream tokens;
    std::uint64_t curve_samples;
    RasterContext ctx{};
    double crossing_bound = 0;  // at least the number of edge crossings of the fill

    OutlineRaster(std::string_view path_data, const CenterlineOptionsCore& options)
        : tokens(tokenize_path(path_data)), curve_samples(options.curve_samples) {
        struct Box final : FlatSink {
            OutlineBox box;
            double rise = 0;          // the edges' vertical extents, summed
            std::uint64_t count = 0;  // the number of edges
            bool has_last = false;
            Point last{};
            void begin_subpath() override { has_last = false; }
            void point(Point p) override {
                box.add(p);
                if (has_last) {
                    rise += std::fabs(p.y - last.y);
                    ++count;
                }
                last = p;
                has_last = true;
            }
        } box;
        flatten_outline_into(tokens, curve_samples, box);
        ctx = raster_context(box.box, options.scale, options.max_size);
        // An edge crosses at most its height in pixels, plus one, of row centre lines.
        crossing_bound = box.rise * ctx.scale + static_cast<double>(box.count);
    }

    // Calls edge(p0, p1) for every edge, in raster coordinates.
    template <typename Edge>
    void edges(Edge edge) {
        struct Edges final : FlatSink {
            const RasterContext& ctx;
            Edge& edge;
            bool has_last = false;
            Point last{};
            Edges(const RasterContext& c, Edge& e) : ctx(c), edge(e) {}
            void begin_subpath() override { has_last = false; }
            void point(Point p) override {
                const double pad = static_cast<double>(ctx.pad);
                const Point q{(p.x - ctx.min_x) * ctx.scale + pad,
                              (p.y - ctx.min_y) * ctx.scale + pad};
                if (has_last) edge(last, q);
                last = q;
                has_last = true;
            }
        } sink(ctx, edge);
        flatten_outline_into(tokens, curve_samples, sink);
    }

    PixelGrid fill() {
        check_raster_size(ctx.width, ctx.height);
        // Counted exactly only where the bound, with room for rounding, leaves doubt (NaN
        // included).
        if (!(crossing_bound <= static_cast<double>(MAX_SCANLINE_CROSSINGS) * (1 - 1e-9))) {
            std::uint64_t crossings = 0;
            edges([&](Point p0, Point p1) {
                crossings += ScanlineFill::rows_crossed(p0, p1, ctx.height);
                check_scanline_crossings(crossings);
            });
        }
        ScanlineFill scan(ctx.width, ctx.height);
        edges([&](Point p0, Point p1) { scan.add_edge(p0, p1); });
        return scan.finish();
    }
};

}  // namespace

std::uint64_t centerline_raster_pixels(std::string_view path_data,
                                       const CenterlineOptionsCore& options) {
    check_center_options(options);
    const RasterContext ctx = OutlineRaster(path_data, options).ctx;
    return ctx.width * ctx.height;  // checked by the placement
}

CenterlineResult centerline_path_data_core(std::string_view path_data,
                                           CenterlineOptionsCore options) {
    check_center_options(options);
    OutlineRaster outline(path_data, options);
    const RasterContext ctx = outline.ctx;
    check_raster_size(ctx.width, ctx.height);
    if (ctx.width * ctx.height > options.max_pixels) {
        throw TarnelError("Path data needs more than " + std::to_string(options.max_pixels) +
                          " raster pixels");
    }
    PixelGrid grid = outline.fill();
    outline.tokens.tokens = {};
    const double s = ctx.scale;
    zhang_suen_thin(grid);
    const std::vector<double> distances = chamfer_distance(grid);
    trim_skeleton_ends(grid, distances);
    const double stroke_width = estimate_stroke_width(options.stroke_width, s, grid, distances);
    SkeletonSet skeleton =
        bridge_skeleton_gaps(SkeletonSet::from_grid(grid), non_negative(options.bridge_gap) * s);
    std::vector<ChainJoint> joints;
    std::vector<PixelChain> chains = trace_skeleton(
        skeleton, options.mode, non_negative(options.min_length * s), &joints, &distances);
    // Ends are placed for the width drawn; a bridge may have joined a line end to another
    // piece, and it ends nothing then.
    const std::vector<ChainEndPair> ends =
        place_chain_ends(chains, grid, skeleton, stroke_width / 2 * s, joints);
    std::string d = join_chain_paths(chains, ctx, options.simplify, options.decimals,
                                     options.polyline, stroke_width / 2, &ends, &joints);
    return CenterlineResult{std::move(d), stroke_width, ctx};
}

std::string build_centerline_output(const std::string& d, std::string_view emit,
                                    const CenterlineOptionsCore& options, const RasterContext& ctx,
                                    double stroke_width) {
    if (emit == "d") return d;
    // The cap and join come from the caller unchecked; escaped like the document form does, a
    // quote in them cannot end the attribute and start another. The stroke takes the colour of
    // its surroundings, as the document form's strokes do where the outline has none: without
    // one it would draw nothing.
    const std::string width = fmt_number(stroke_width, options.decimals, false);
    const std::string style =
        "fill: none; stroke: currentColor; stroke-linecap: " + options.linecap +
        "; stroke-width: " + width + "px; stroke-linejoin: " + options.linejoin + ";";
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
