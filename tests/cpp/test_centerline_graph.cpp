// Centerline reconstruction below the Python surface, graph half: skeleton components,
// endpoints, gap bridging, chain tracing, simplification, the chain texts and the stroke output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "centerline/chains.hpp"
#include "centerline/document.hpp"
#include "centerline/pipeline.hpp"
#include "centerline/simplify.hpp"
#include "centerline/skeleton.hpp"
#include "common/json.hpp"
#include "common/numbers.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

using testing::error_of;

SkeletonSet set_of(std::vector<Pixel> pixels, std::uint64_t size = 40) {
    return SkeletonSet::from_pixels(size, size, std::move(pixels));
}

std::vector<Pixel> run(std::uint64_t row, std::uint64_t from, std::uint64_t to) {
    std::vector<Pixel> out;
    for (std::uint64_t c = from; c <= to; ++c) out.push_back({row, c});
    return out;
}

std::string text(const std::vector<Pixel>& pixels) {
    std::string out;
    for (const Pixel p : pixels)
        out += "(" + std::to_string(p.row) + "," + std::to_string(p.column) + ")";
    return out;
}

std::string text(const SkeletonSet& set, const std::vector<std::uint32_t>& members) {
    std::vector<Pixel> pixels;
    for (const auto m : members) pixels.push_back(set.pixels[m]);
    return text(pixels);
}

std::vector<std::string> chain_texts(const SkeletonSet& set, const char* mode, double minimum) {
    std::vector<std::string> out;
    for (const auto& chain : trace_skeleton(set, mode, minimum)) out.push_back(text(chain));
    return out;
}

TEST(CenterlineSkeleton, ComponentsAndEndpoints) {
    EXPECT_TRUE(connected_components_skeleton(set_of({})).empty());
    struct Row {
        std::vector<Pixel> pixels;
        std::vector<std::string> components;
        std::vector<std::string> endpoints;
    };
    const std::vector<Row> rows = {
        {{{3, 3}}, {"(3,3)"}, {"(3,3)"}},
        {{{1, 2}, {2, 1}}, {"(1,2)(2,1)"}, {"(1,2)(2,1)"}},
        {{{0, 0}, {0, 1}, {1, 0}}, {"(0,0)(0,1)(1,0)"}, {""}},
        {run(4, 2, 6), {"(4,2)(4,3)(4,4)(4,5)(4,6)"}, {"(4,2)(4,6)"}},
        {{{5, 5}, {0, 9}, {0, 8}, {9, 0}},
         {"(0,8)(0,9)", "(5,5)", "(9,0)"},
         {"(0,8)(0,9)", "(5,5)", "(9,0)"}},
    };
    for (const auto& row : rows) {
        const SkeletonSet set = set_of(row.pixels);
        std::vector<std::string> components, endpoints;
        for (const auto& component : connected_components_skeleton(set)) {
            components.push_back(text(set, component));
            endpoints.push_back(text(set, skeleton_component_endpoints(set, component)));
        }
        EXPECT_EQ(components, row.components);
        EXPECT_EQ(endpoints, row.endpoints);
    }
}

TEST(CenterlineSkeleton, Bridging) {
    auto pieces = run(5, 2, 10);
    const auto right = run(5, 15, 20);
    pieces.insert(pieces.end(), right.begin(), right.end());
    EXPECT_EQ(text(bridge_skeleton_gaps(set_of(pieces), 5).pixels), text(run(5, 2, 20)));
    for (const double gap : {4.99, 0.0, -3.0, std::nan("")}) {
        EXPECT_EQ(text(bridge_skeleton_gaps(set_of(pieces), gap).pixels),
                  text(set_of(pieces).pixels))
            << gap;
    }
    EXPECT_EQ(text(bridge_skeleton_gaps(set_of({{0, 0}, {1, 3}}), 4).pixels),
              "(0,0)(0,1)(1,2)(1,3)");
    EXPECT_EQ(text(bridge_skeleton_gaps(set_of({{0, 0}, {3, 3}}), 5).pixels),
              "(0,0)(1,1)(2,2)(3,3)");
    EXPECT_TRUE(bridge_skeleton_gaps(set_of({}), 5).pixels.empty());
    // A loop has no endpoints and takes no part; the nearby end is not joined to it.
    const std::vector<Pixel> loop_and_end = {{0, 2}, {1, 1}, {1, 3}, {2, 2}, {2, 6}};
    EXPECT_EQ(bridge_skeleton_gaps(set_of(loop_and_end), 10).size(), 5u);
    // Only endpoints within the gap are joined.
    const SkeletonSet tie = bridge_skeleton_gaps(set_of({{0, 0}, {0, 3}, {6, 3}}), 3);
    EXPECT_EQ(text(tie.pixels), "(0,0)(0,1)(0,2)(0,3)(6,3)");
}

TEST(CenterlineSkeleton, BridgingStopsAfter128Lines) {
    std::vector<Pixel> dots;
    for (std::uint64_t k = 0; k < 130; ++k) dots.push_back({2, 1 + 3 * k});
    const SkeletonSet bridged = SkeletonSet::from_pixels(400, 5, dots);
    const SkeletonSet result = bridge_skeleton_gaps(bridged, 3);
    EXPECT_EQ(connected_components_skeleton(result).size(), 2u);
    EXPECT_EQ(result.size(), 130u + 128u * 2u);
}

TEST(CenterlineChains, LongestAndAll) {
    const SkeletonSet line = set_of(run(5, 0, 9));
    // From the far end found first back to the start endpoint.
    EXPECT_EQ(chain_texts(line, "longest", 0),
              std::vector<std::string>{"(5,9)(5,8)(5,7)(5,6)(5,5)(5,4)(5,3)(5,2)(5,1)(5,0)"});
    EXPECT_EQ(chain_texts(line, "all", 0), std::vector<std::string>{"(5,0)" + text(run(5, 0, 9))});
    EXPECT_EQ(chain_pixel_length(trace_skeleton(line, "all", 0)[0]), 9.0);

    std::vector<Pixel> plus = run(5, 0, 10);
    for (std::uint64_t r = 0; r <= 10; ++r) {
        if (r != 5) plus.push_back({r, 5});
    }
    EXPECT_EQ(chain_texts(set_of(plus), "all", 0),
              (std::vector<std::string>{
                  "(0,5)(0,5)(1,5)(2,5)(3,5)(4,5)(5,5)", "(5,5)(5,4)(5,3)(5,2)(5,1)(5,0)",
                  "(5,5)(5,6)(5,7)(5,8)(5,9)(5,10)", "(5,5)(6,5)(7,5)(8,5)(9,5)(10,5)"}));

    const SkeletonSet diamond =
        set_of({{0, 2}, {1, 3}, {2, 4}, {3, 3}, {4, 2}, {3, 1}, {2, 0}, {1, 1}});
    EXPECT_EQ(chain_texts(diamond, "all", 0),
              std::vector<std::string>{"(0,2)(1,1)(2,0)(3,1)(4,2)(3,3)(2,4)(1,3)(0,2)"});
    EXPECT_EQ(chain_texts(set_of({{0, 0}, {0, 1}, {1, 0}}), "all", 0),
              std::vector<std::string>{"(0,0)(0,1)(1,0)(0,0)"});
    // A lone pixel is a dot: it keeps its one-pixel chain.
    EXPECT_EQ(chain_texts(set_of({{4, 4}}), "all", 0), std::vector<std::string>{"(4,4)"});
    EXPECT_EQ(chain_texts(set_of({{4, 4}}), "longest", 0), std::vector<std::string>{"(4,4)"});
    EXPECT_TRUE(trace_skeleton(set_of({}), "longest", 0).empty());
}

TEST(CenterlineChains, LengthFilterAndOrder) {
    // Three runs of pixel lengths 5, 30 and 12, in this component order.
    std::vector<Pixel> pixels = run(0, 0, 5);
    for (const auto& part : {run(2, 0, 30), run(4, 0, 12)})
        pixels.insert(pixels.end(), part.begin(), part.end());
    const SkeletonSet set = set_of(pixels);
    auto lengths = [&](const char* mode, double minimum) {
        std::vector<double> out;
        for (const auto& chain : trace_skeleton(set, mode, minimum))
            out.push_back(chain_pixel_length(chain));
        return out;
    };
    // Each run is a whole piece of ink, which no minimum removes.
    for (const double minimum : {0.0, 10.0, 40.0}) {
        EXPECT_EQ(lengths("all", minimum), (std::vector<double>{30, 12, 5}));
    }
    EXPECT_EQ(lengths("longest", 10), (std::vector<double>{30}));
    EXPECT_EQ(lengths("longest", 40), (std::vector<double>{30}));
    // Equal lengths keep their tracing order.
    std::vector<Pixel> twins = run(3, 0, 2);
    for (const Pixel p : run(0, 5, 7)) twins.push_back(p);
    EXPECT_EQ(chain_texts(set_of(twins), "all", 0),
              (std::vector<std::string>{"(0,5)(0,5)(0,6)(0,7)", "(3,0)(3,0)(3,1)(3,2)"}));
    // A piece made only of node pixels (two ends side by side, or a block) gives its longest
    // path, as in "longest".
    EXPECT_EQ(chain_texts(set_of({{0, 0}, {0, 1}}), "all", 0),
              std::vector<std::string>{"(0,1)(0,0)"});
    EXPECT_EQ(chain_texts(set_of({{0, 0}, {0, 1}}), "longest", 0),
              std::vector<std::string>{"(0,1)(0,0)"});
}

TEST(CenterlineChains, SpursArePrunedAndWhatMeetsTwoIsJoined) {
    // A line along row 5 with a spur of three pixels up from column 10.
    std::vector<Pixel> tee = run(5, 0, 20);
    for (std::uint64_t r = 2; r <= 4; ++r) tee.push_back({r, 10});
    // Shorter than the minimum, the spur goes and the line is one chain again; long enough, it
    // stays and the line keeps its junction.
    std::vector<Pixel> line = run(5, 0, 20);
    std::reverse(line.begin(), line.end());
    EXPECT_EQ(chain_texts(set_of(tee), "all", 4), std::vector<std::string>{text(line)});
    EXPECT_EQ(chain_texts(set_of(tee), "all", 3).size(), 3u);

    // A ring with a one-pixel stub on either side: each stub and the ring pixels around it are
    // node pixels of one cluster, which two chain ends reach; the ring is one closed chain, not
    // two arcs meeting at the stubs.
    std::vector<Pixel> ring = {{2, 4}, {2, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 8},
                               {6, 8}, {7, 7}, {8, 6}, {8, 5}, {8, 4}, {7, 3},
                               {6, 2}, {5, 2}, {4, 2}, {3, 3}, {5, 9}, {5, 1}};
    for (const double minimum : {0.0, 2.0}) {
        const auto chains = trace_skeleton(set_of(ring), "all", minimum);
        ASSERT_EQ(chains.size(), 1u);
        EXPECT_EQ(chains[0].front(), chains[0].back());
        EXPECT_EQ(chains[0].size(), 17u);
    }

    // Longer branches on either side stay: the ring is still one closed chain, its arcs meeting
    // at its first pixel and at the other branch's junction, and each branch ends on it.
    std::vector<Pixel> hung;
    for (const Pixel p : ring) hung.push_back({p.row, p.column + 3});
    for (const std::uint64_t column : {1u, 2u, 3u, 13u, 14u, 15u}) hung.push_back({5, column});
    for (const double minimum : {0.0, 2.0}) {
        std::vector<ChainJoint> joints;
        const auto chains = trace_skeleton(set_of(hung), "all", minimum, &joints);
        ASSERT_EQ(chains.size(), 3u);
        const PixelChain& closed = chains[0];
        EXPECT_EQ(closed.front(), closed.back());
        for (const std::size_t k : {1u, 2u}) {
            EXPECT_NE(chains[k].front(), chains[k].back());
            EXPECT_NE(std::find(closed.begin(), closed.end(), chains[k].front()), closed.end());
        }
        ASSERT_EQ(joints.size(), 3u);
        EXPECT_EQ(joints[0].chain, 0u);
        EXPECT_EQ(joints[0].pixel, 0u);
        EXPECT_EQ(joints[2].pixel, closed.size() - 1);
        EXPECT_NE(closed[joints[1].pixel], closed.front());
    }

    // Two spurs on one junction: the shorter goes, then the other is the line's own end and
    // stays, the junction being a bend of one line now.
    std::vector<Pixel> fork = run(5, 0, 10);
    for (const Pixel p : {Pixel{4, 11}, Pixel{3, 12}, Pixel{6, 11}, Pixel{7, 12}, Pixel{8, 13}}) {
        fork.push_back(p);
    }
    const auto settled = trace_skeleton(set_of(fork), "all", 20);
    ASSERT_EQ(settled.size(), 1u);
    // The line's end begins its chain twice, as every chain from a one-pixel cluster does.
    EXPECT_EQ(text(settled[0]), "(5,0)" + text(run(5, 0, 10)) + "(6,11)(7,12)(8,13)");
}

TEST(CenterlineChains, SpursThatOnlyRunToTheOutlineGo) {
    // A ring whose junction at (5, 8) lies 6 pixels from the outside, and a branch out of it to
    // the right ending 1 pixel from the outside. Ending within the junction's disc and a fifth
    // of it (and a pixel) more, the branch draws nothing that disc does not: it goes, however
    // long it is and whatever min_length says. Ending farther out, it is a stroke of its own
    // and stays, ending on the ring.
    const std::vector<Pixel> ring = {{2, 4}, {2, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 8},
                                     {6, 8}, {7, 7}, {8, 6}, {8, 5}, {8, 4}, {7, 3},
                                     {6, 2}, {5, 2}, {4, 2}, {3, 3}};
    struct Row {
        std::uint64_t last_column;  // of the branch along row 5
        std::size_t chains;
    };
    for (const Row row : {Row{14, 1}, Row{15, 1}, Row{16, 2}}) {
        std::vector<Pixel> pixels = ring;
        for (const Pixel p : run(5, 9, row.last_column)) pixels.push_back(p);
        std::vector<double> distances(40 * 40, 3.0);
        distances[5 * 40 + 8] = 6;
        distances[5 * 40 + row.last_column] = 1;
        for (const double minimum : {0.0, 2.0}) {
            const auto chains = trace_skeleton(set_of(pixels), "all", minimum, nullptr, &distances);
            ASSERT_EQ(chains.size(), row.chains) << row.last_column;
            EXPECT_EQ(chains[0].front(), chains[0].back());  // the ring, with or without it
            // Without distances, only min_length prunes.
            EXPECT_EQ(trace_skeleton(set_of(pixels), "all", minimum).size(), 2u);
        }
    }
}

TEST(CenterlineSimplify, MappingAndPoints) {
    const RasterContext ctx{0, 0, 2, 16, 54, 54};
    const Point a = pixel_to_user({16, 16}, ctx), b = pixel_to_user({20, 35}, ctx);
    EXPECT_EQ(std::make_tuple(a.x, a.y, b.x, b.y), std::make_tuple(0.25, 0.25, 9.75, 2.25));

    auto simplified = [](std::vector<Point> points, double tolerance) {
        std::string out;
        for (const Point p : simplify_points(points, tolerance)) {
            out += "(" + fmt_number(p.x, 6, false) + "," + fmt_number(p.y, 6, false) + ")";
        }
        return out;
    };
    EXPECT_EQ(simplified({{0, 0}, {1, 0.2}, {2, 3}, {3, 0.2}, {4, 0}}, 1), "(0,0)(2,3)(4,0)");
    EXPECT_EQ(simplified({{0, 0}, {5, 0}, {10, 0}}, 1), "(0,0)(10,0)");
    EXPECT_EQ(simplified({{0, 0}, {5, 0}, {10, 0}}, 0), "(0,0)(5,0)(10,0)");
    EXPECT_EQ(simplified({{0, 0}, {5, 0}, {0, 0}}, 4.9), "(0,0)(5,0)(0,0)");
    EXPECT_EQ(simplified({{0, 0}, {5, 0}, {0, 0}}, 5), "(0,0)(0,0)");
    EXPECT_EQ(simplified({{0, 0}, {1, 2}, {2, 0}, {3, -2}, {4, 0}}, 1), "(0,0)(1,2)(3,-2)(4,0)");
}

TEST(CenterlineSimplify, DeepChainsNeedNoRecursion) {
    // A zigzag that splits at every point: a recursive split would nest once per point.
    std::vector<Point> points;
    for (int k = 0; k < 30000; ++k)
        points.push_back({k * 1.0, k * (k % 2 ? 1e-3 : 0.0) + k * k * 1e-6});
    EXPECT_GT(simplify_points(points, 1e-12).size(), 2u);
}

TEST(CenterlineSimplify, ChainTexts) {
    const std::vector<Point> three = {{0, 0}, {6, 0}, {12, 6}};
    EXPECT_EQ(chain_path_text(three, 3, false), "M0 0 C1 0 4 -1 6 0 C8 1 11 5 12 6");
    EXPECT_EQ(chain_path_text(three, 3, true), "M0 0 L6 0 L12 6");
    EXPECT_EQ(chain_path_text({{0, 0}, {10, 0}}, 3, false), "M0 0 L10 0");
    const RasterContext ctx{0, 0, 1, 0, 40, 40};
    // A chain of one pixel is a dot: a subpath of zero length.
    EXPECT_EQ(join_chain_paths({run(0, 0, 4), {{7, 7}}, run(2, 0, 2)}, ctx, 1, 3, false),
              "M0.5 0.5 L4.5 0.5 M7.5 7.5 L7.5 7.5 M0.5 2.5 L2.5 2.5");
    EXPECT_EQ(error_of([&] { join_chain_paths({}, ctx, 1, 3, false); }),
              "No centerline paths survived simplification");
}

TEST(CenterlineOutput, RasterContextObject) {
    const RasterContext ctx{0.0, -2.5, 2.0, 16, 54, 60};
    EXPECT_EQ(write_json(ctx.serialize()),
              "{\"height\":60,\"min_x\":0.0,\"min_y\":-2.5,\"pad\":16,\"scale\":2.0,\"width\":54}");
    const RasterContext odd{NAN, INFINITY, 2.0, 8, 19, 19};
    EXPECT_EQ(write_json(odd.serialize()),
              "{\"height\":19,\"min_x\":null,\"min_y\":null,\"pad\":8,\"scale\":2.0,\"width\":19}");
}

TEST(CenterlineOutput, EmitForms) {
    CenterlineOptionsCore options;
    const RasterContext ctx{10, 20, 2, 16, 54, 74};
    const std::string d = "M0 0 L1 1 & \"x\"";
    EXPECT_EQ(build_centerline_output(d, "d", options, ctx, 2.5), d);
    options.linecap = "butt";
    options.linejoin = "miter";
    const std::string element =
        "<path style=\"fill: none; stroke: currentColor; stroke-linecap: butt; "
        "stroke-width: 2.5px; stroke-linejoin: miter;\" d=\"M0 0 L1 1 &amp; &quot;x&quot;\"/>";
    EXPECT_EQ(build_centerline_output(d, "path", options, ctx, 2.5), element);
    const std::string document =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"10 20 11 21\">" + element + "</svg>";
    for (const char* emit : {"svg", "anything", "Path", "D", ""}) {
        EXPECT_EQ(build_centerline_output(d, emit, options, ctx, 2.5), document) << emit;
    }
    // Cap and join are escaped: a quote cannot end the attribute and start an event handler.
    options.linecap = "round\" onload=\"x";
    options.linejoin = "<&>";
    EXPECT_EQ(build_centerline_output("M0 0", "path", options, ctx, 4.0),
              "<path style=\"fill: none; stroke: currentColor; "
              "stroke-linecap: round&quot; onload=&quot;x; "
              "stroke-width: 4px; stroke-linejoin: &lt;&amp;&gt;;\" d=\"M0 0\"/>");
}

}  // namespace
}  // namespace tarnel

namespace tarnel {
namespace {

// Values the command line lets through but JSON cannot carry: NaN and infinities.
TEST(CenterlinePipeline, NonFiniteOptions) {
    const std::string bar = "M0 0 L100 0 L100 10 L0 10 Z";
    auto run = [&](auto change) {
        CenterlineOptionsCore options;
        change(options);
        try {
            return centerline_path_data_core(bar, std::move(options)).d;
        } catch (const TarnelError& e) {
            return e.message();
        }
    };
    const double nan = std::nan("");
    const std::string plain = run([](auto&) {});
    EXPECT_EQ(run([&](auto& o) { o.scale = nan; }), "--scale must be greater than zero");
    // Lengths that are not numbers, an infinite gap and no curve samples are refused by name.
    EXPECT_EQ(run([&](auto& o) { o.bridge_gap = nan; }), "--bridge-gap must be a finite number");
    EXPECT_EQ(run([&](auto& o) { o.min_length = nan; }), "--min-length must be a number");
    EXPECT_EQ(run([&](auto& o) { o.simplify = nan; }), "--simplify must be a number");
    EXPECT_EQ(run([&](auto& o) { o.curve_samples = 0; }), "--curve-samples must be at least 1");
    EXPECT_EQ(run([&](auto& o) { o.bridge_gap = -1; }), plain);
    // The size cap sets the scale: 1600 pixels over 100 units.
    EXPECT_EQ(run([&](auto& o) { o.scale = INFINITY; }), run([](auto& o) { o.scale = 16; }));
    EXPECT_EQ(run([&](auto& o) {
                  o.scale = INFINITY;
                  o.max_size = 0;
              }),
              "Centerline raster is too large: 18446744073709551615 x 18446744073709551615 "
              "pixels is more than 268435456");
    EXPECT_EQ(run([&](auto& o) {
                  o.bridge_gap = INFINITY;
                  o.mode = "all";
              }),
              "--bridge-gap must be a finite number");
    EXPECT_EQ(run([&](auto& o) { o.min_length = -INFINITY; }),
              run([](auto& o) { o.min_length = 0; }));
}

}  // namespace
}  // namespace tarnel

namespace tarnel {
namespace {

// The rasters of a document are sized before any is filled. Past the budget the call fails at
// once; with keep_failed the outlines that no longer fit are written back filled, and a later
// outline that still fits is reconstructed.
TEST(CenterlineDocument, RasterBudget) {
    const std::string bar = "M0 0 L100 0 L100 10 L0 10 Z";  // a raster of 234 x 54
    const std::string small = "M0 0 L10 0 L10 4 L0 4 Z";    // a raster of 54 x 42
    const std::string broken = "M 1";                       // refused while sizing
    EXPECT_EQ(centerline_raster_pixels(bar, CenterlineOptionsCore{}), 234u * 54u);
    auto document = [](const std::vector<std::string>& ds) {
        std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
        for (const auto& d : ds) text += "<path fill=\"red\" d=\"" + d + "\"/>";
        return text + "</svg>";
    };
    const std::uint64_t budget = 234 * 54 + 54 * 42 + 10;
    CenterlineOptionsCore limited;
    limited.max_pixels = budget;
    const std::string three = document({bar, bar, small});
    EXPECT_EQ(
        error_of([&] { centerline_svg_text_core(three, limited.clone()); }),
        "SVG input needs more than " + std::to_string(budget) + " raster pixels for all its paths");
    // An outline before the overflow that fails while being sized reports its own error.
    CenterlineOptionsCore one_bar;
    one_bar.max_pixels = 234 * 54;
    EXPECT_EQ(error_of([&] {
                  centerline_svg_text_core(document({broken, bar, bar}), one_bar.clone());
              }),
              "M command requires x y");
    CenterlineOptionsCore keep = limited.clone();
    keep.keep_failed = true;
    const std::string out = centerline_svg_text_core(three, keep.clone());
    std::vector<std::string> lines;
    for (std::size_t at = 0, end = 0; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].rfind("  <path style=", 0), 0u);
    EXPECT_EQ(lines[2], "  <path d=\"" + bar + "\" fill=\"red\"/>");
    EXPECT_EQ(lines[3].rfind("  <path style=", 0), 0u);
}

}  // namespace
}  // namespace tarnel
