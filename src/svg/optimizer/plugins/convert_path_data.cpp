// convertPathData: path data rewritten in its shortest safe form, on the grid of the decimals it
// is written with.

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/numbers.hpp"
#include "pathdata/optimize.hpp"
#include "pathdata/path.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/shapes/shape_path.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

// The "safe" profile without removeUselessCommands, for paths where a segment that ends where it
// starts may still draw: on a stroked path a dot (round or square caps) or a marker, and on any
// path a curve that loops out and back.
constexpr std::string_view KEEP_SEGMENTS_PROFILE =
    "useShorthands,useHorizontalAndVerticalLines,useRelativeAbsolute";

// Readies parsed segments for writing at the decimals, in one pass: arcs keep their halves
// (keep_half_arc), and every point moves to the grid the writer rounds to. Written relative,
// each point is its difference from the previous one; from unrounded points those differences
// round apart and the renderer's running sum drifts from the true position (a closing point
// lands beside the start, and a Z then adds a stray edge with its own join). From points on the
// grid the differences are exact and the sum lands where the absolute form would. Returns true
// when a curve (on the grid) returns to its start through controls elsewhere: a loop that
// encloses area, which the cleanup pass (looking at the ends only) would drop.
bool ready_for_writing(std::vector<Segment>& segments, std::uint64_t decimals) {
    const GridRounding round(decimals);
    // From 2^53 on every double is whole and on every grid: scaling it there and back could
    // only move it off its shortest digits.
    auto on_grid = [&round](double v) { return std::fabs(v) < 9007199254740992.0 ? round(v) : v; };
    auto snap = [&on_grid](Point& p) {
        p.x = on_grid(p.x);
        p.y = on_grid(p.y);
    };
    auto same_bits = [](Point a, Point b) {
        return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
               std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
    };
    // A segment starts where the one before it ended, and a move at its own point (the parser
    // copies the point): such a start takes the end already snapped instead of being snapped
    // again. The bits are compared, so that -0 and 0 stay apart.
    Point last_end{};          // the previous segment's end as parsed
    Point last_snapped_end{};  // and on the grid
    bool closed_loop = false;
    for (Segment& segment : segments) {
        // Before the snap: it compares the arc as parsed with the arc as it will be written.
        if (segment.command == 'A') keep_half_arc(segment, decimals);
        const Point end = segment.end;
        snap(segment.end);
        if (same_bits(segment.start, end)) {
            segment.start = segment.end;
        } else if (&segment != segments.data() && same_bits(segment.start, last_end)) {
            segment.start = last_snapped_end;
        } else {
            snap(segment.start);
        }
        last_end = end;
        last_snapped_end = segment.end;
        const bool returns = points_near(segment.start, segment.end);
        if (auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
            snap(cubic->c1);
            snap(cubic->c2);
            closed_loop = closed_loop || (returns && (!points_near(cubic->c1, segment.start) ||
                                                      !points_near(cubic->c2, segment.start)));
        } else if (auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
            snap(quadratic->control);
            closed_loop =
                closed_loop || (returns && !points_near(quadratic->control, segment.start));
        }
    }
    return closed_loop;
}

}  // namespace

std::optional<std::string> shortest_path_data(PathDataCore& path, const DrawContext& context,
                                              std::uint64_t decimals) {
    // Read once: the two profiles never change. The optimizer's own writing forms are on.
    static const PathOptions safe = [] {
        PathOptions options = parse_optimize_options("safe");
        options.compact_forms = true;
        return options;
    }();
    static const PathOptions keep_segments = [] {
        PathOptions options = parse_optimize_options(KEEP_SEGMENTS_PROFILE);
        options.compact_forms = true;
        return options;
    }();
    const bool closed_loop = ready_for_writing(path.segments, decimals);
    const bool keep_all = context.stroked || context.markers || closed_loop;
    // Written with the profile's options, which optimising records on a path whose options are
    // empty after parsing.
    const PathOptions& profile = keep_all ? keep_segments : safe;
    path.run_optimize_passes(profile);
    return finite_path_text(path.segments, decimals, path.relative, profile);
}

void convert_path_data(SvgElement& root, const PluginArgs& args) {
    // One segment list for every path of the document.
    PathDataCore path;
    for (const auto& [element, context] : walk_with_context(root, has_style_rules(root, args))) {
        if (std::string_view(element->name) != "path") continue;
        // A path of many curves takes tens of microseconds: Ctrl-C is asked about per path.
        check_interrupt();
        // The path data is most often an attribute named "d" itself, which the result then
        // replaces where it stands; a prefixed one only is looked up and set as before.
        std::string* own_d = element->attributes.find("d");
        const auto d = own_d ? std::optional<std::string_view>(*own_d) : attr_value(*element, "d");
        if (!d) continue;
        std::optional<std::string> written;
        try {
            if (!parse_grammatical_path(*d, path.segments)) continue;
            written = shortest_path_data(path, context, args.decimals);
            if (!written) continue;
        } catch (const TarnelError& error) {
            // Only too many decimals ends the call; data that does not read stays as it is.
            if (args.decimals > MAX_DECIMALS) throw;
            continue;
        }
        // Never longer than what it replaces, as written out (escapes counted, which the data
        // written never holds): the data as it was draws the same.
        if (args.never_longer && written->size() > d->size() &&
            written_attribute_length("d", *written) > written_attribute_length("d", *d)) {
            continue;
        }
        if (own_d) {
            *own_d = std::move(*written);
        } else {
            element->attributes.set("d", std::move(*written));
        }
    }
}

}  // namespace tarnel
