// Path-data plugins: path data rewritten in its shortest safe form, and runs of equal sibling
// paths joined into one.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "pathdata/numbers.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/transform.hpp"
#include "svg/plugins/plugins.hpp"
#include "svg/plugins/references.hpp"
#include "svg/shape_path.hpp"
#include "svg/tree.hpp"

namespace tarnel {

namespace {

// The "safe" profile without removeUselessCommands, for paths where a segment that ends where it
// starts may still draw: on a stroked path a dot (round or square caps) or a marker, and on any
// path a curve that loops out and back.
constexpr std::string_view KEEP_SEGMENTS_PROFILE =
    "useShorthands,useHorizontalAndVerticalLines,useRelativeAbsolute";

// Every point moved to the grid the writer rounds to. Written relative, each point is its
// difference from the previous one; from unrounded points those differences round apart and the
// renderer's running sum drifts from the true position (a closing point lands beside the start,
// and a Z then adds a stray edge with its own join). From points on the grid the differences
// are exact and the sum lands where the absolute form would.
void snap_to_grid(std::vector<Segment>& segments, std::uint64_t decimals) {
    auto snap = [decimals](Point& p) {
        p.x = round_at(p.x, decimals);
        p.y = round_at(p.y, decimals);
    };
    for (Segment& segment : segments) {
        snap(segment.start);
        snap(segment.end);
        if (auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
            snap(cubic->c1);
            snap(cubic->c2);
        } else if (auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
            snap(quadratic->control);
        }
    }
}

// True when a curve returns to its start through controls elsewhere: a loop that encloses area,
// which the cleanup pass (looking at the ends only) would drop.
bool has_closed_loop_curve(const std::vector<Segment>& segments) {
    for (const Segment& segment : segments) {
        if (!points_near(segment.start, segment.end)) continue;
        if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
            if (!points_near(cubic->c1, segment.start) || !points_near(cubic->c2, segment.start)) {
                return true;
            }
        } else if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
            if (!points_near(quadratic->control, segment.start)) return true;
        }
    }
    return false;
}

}  // namespace

void convert_path_data(SvgElement& root, const PluginArgs& args) {
    for (const auto& [element, context] : walk_with_context(root, has_style_rules(root))) {
        if (element->name != "path") continue;
        const auto d = attr_value(*element, "d");
        if (!d || !follows_path_grammar(*d)) continue;
        std::string written;
        try {
            PathDataCore path = PathDataCore::parse(*d);
            keep_half_arcs(path.segments, args.decimals);
            snap_to_grid(path.segments, args.decimals);
            const bool keep_all = context.stroked || context.markers ||
                                  has_closed_loop_curve(path.segments);
            path.optimize(keep_all ? KEEP_SEGMENTS_PROFILE : "safe");
            written = serialize_path(path.segments, args.decimals, true, path.relative,
                                     path.options);
            if (has_non_finite_number(written)) continue;
        } catch (const TarnelError& error) {
            // Only too many decimals ends the call; data that does not read stays as it is.
            if (args.decimals > MAX_DECIMALS) throw;
            continue;
        }
        element->attributes.set("d", std::move(written));
    }
}

namespace {

// An axis-aligned box; empty until a point is added.
struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    void add(Point p) {
        x0 = std::fmin(x0, p.x);
        y0 = std::fmin(y0, p.y);
        x1 = std::fmax(x1, p.x);
        y1 = std::fmax(y1, p.y);
    }
    void add(const Box& other) {
        add(Point{other.x0, other.y0});
        add(Point{other.x1, other.y1});
    }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

// Adds the points whose hull holds the segment: its ends and controls (an arc by its cubics).
void add_hull(void* context, const Segment& segment) {
    Box& box = *static_cast<Box*>(context);
    box.add(segment.start);
    box.add(segment.end);
    if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
        box.add(cubic->c1);
        box.add(cubic->c2);
    } else if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
        box.add(quadratic->control);
    } else if (segment.command == 'A') {
        std::vector<Segment> pieces;
        append_arc_cubics(segment, pieces);
        for (const Segment& piece : pieces) add_hull(context, piece);
    }
}

// The hull box of path data, or none when it does not read whole or a coordinate is not finite.
std::optional<Box> hull_box(std::string_view d) {
    Box box;
    if (trim_unicode_space(d).empty()) return box;  // draws nothing
    if (!follows_path_grammar(d)) return std::nullopt;
    try {
        parse_path_segments(d, add_hull, &box);
    } catch (const TarnelError&) {
        return std::nullopt;
    }
    if (!box.empty() && !(std::isfinite(box.x0) && std::isfinite(box.y0) &&
                          std::isfinite(box.x1) && std::isfinite(box.y1))) {
        return std::nullopt;
    }
    return box;
}

// True when the boxes, each grown by margin, share more than an edge.
bool boxes_overlap(const Box& a, const Box& b, double margin) {
    if (a.empty() || b.empty()) return false;
    return a.x0 - margin < b.x1 + margin && b.x0 - margin < a.x1 + margin &&
           a.y0 - margin < b.y1 + margin && b.y0 - margin < a.y1 + margin;
}

// The attribute pairs of a path without its "d", sorted by name, then value.
std::vector<std::pair<std::string_view, std::string_view>> attrs_without_d(
    const SvgElement& element) {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    pairs.reserve(element.attributes.size());
    for (const SvgAttribute& attribute : element.attributes) {
        if (local_name(attribute.name) != "d") pairs.emplace_back(attribute.name, attribute.value);
    }
    std::stable_sort(pairs.begin(), pairs.end());
    return pairs;
}

// True when the element's own attributes let it join another path without a visible change:
// no id (something may refer to it), no reference of any kind (a paint server or clip sized by
// the bounding box would see the joined box), no effect of its own.
bool may_join(const SvgElement& element) {
    for (const SvgAttribute& attribute : element.attributes) {
        if (local_name(attribute.name) == "id") return false;
        if (attribute.value.find("url(") != std::string::npos) return false;
    }
    return !has_own_effects(element);
}

// The path data of a path that is drawn after another in the same "d": a leading relative
// move becomes absolute (the first move of a path is absolute whatever its letter; after another
// subpath it would be taken from that one's current point). The numbers keep their text; pairs
// after the first stay relative lines. None when the move cannot be read.
std::optional<std::string> as_following_subpath(std::string_view d) {
    const std::string_view text = trim_unicode_space_start(d);
    if (text.empty() || text[0] != 'm') return std::string(d);
    std::string out = "M";
    std::size_t i = 1;
    for (int n = 0; n < 2; ++n) {
        while (i < text.size() && (is_list_separator(text[i]))) ++i;
        const std::size_t end = number_text_end(text, i);
        if (end == i || !parse_decimal(text.substr(i, end - i))) return std::nullopt;
        if (n == 1) out += ' ';
        out.append(text.substr(i, end - i));
        i = end;
    }
    std::size_t next = i;
    while (next < text.size() && is_list_separator(text[next])) ++next;
    if (next < text.size() && (is_ascii_digit(text[next]) || text[next] == '+' ||
                               text[next] == '-' || text[next] == '.')) {
        out += 'l';
        i = next;
    }
    out.append(text.substr(i));
    return out;
}

// Joins runs of equal paths among one element's children (its own children already visited).
void merge_children(SvgElement& parent, const DrawContext& inherited, bool unknown_rules) {
    std::vector<SvgNode> old;
    old.swap(parent.children);
    parent.children.reserve(old.size());
    std::optional<Box> last_box;  // of the last node when it is a path that may take more
    for (SvgNode& node : old) {
        SvgElement* child = node.element();
        SvgElement* last = parent.children.empty() ? nullptr : parent.children.back().element();
        const bool joinable = child && last && child->name == "path" && last->name == "path" &&
                              attr_value(*child, "d") && attr_value(*last, "d") &&
                              attrs_without_d(*last) == attrs_without_d(*child);
        if (joinable && !unknown_rules && may_join(*child)) {
            const DrawContext context = child_context(*child, inherited, unknown_rules);
            const bool plain_paint = !context.markers && !context.fill_url &&
                                     !(context.stroked && context.stroke_url) &&
                                     std::isfinite(context.stroke_width);
            if (plain_paint && !last_box) last_box = hull_box(*attr_value(*last, "d"));
            // A stroke reaches past the outline: half its width, more at miter joins and caps.
            const double margin = context.stroked ? 2 * context.stroke_width : 0;
            std::optional<std::string> following;
            if (plain_paint && last_box) {
                if (const auto box = hull_box(*attr_value(*child, "d"))) {
                    if (!boxes_overlap(*last_box, *box, margin)) {
                        following = as_following_subpath(*attr_value(*child, "d"));
                        if (following) last_box->add(*box);
                    }
                }
            }
            if (following) {
                std::string joined = std::string(*attr_value(*last, "d"));
                joined += ' ';
                joined += *following;
                last->attributes.set("d", std::string(trim_unicode_space(joined)));
                continue;
            }
        }
        last_box.reset();
        parent.children.push_back(std::move(node));
    }
}

}  // namespace

void merge_paths(SvgElement& root, const PluginArgs&) {
    const bool unknown_rules = has_style_rules(root);
    std::vector<ElementInContext> elements = walk_with_context(root, unknown_rules);
    // Reverse pre-order visits every element after all elements below it; changing one
    // children list leaves the elements still to visit where they are.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (!it->element->children.empty()) {
            merge_children(*it->element, it->context, unknown_rules);
        }
    }
}

}  // namespace tarnel
