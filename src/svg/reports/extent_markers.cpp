// The markers and filters of the drawn extent: which markers a path draws, where and at what
// angles, where a marker instance's content lands and what clips it, and how far filter
// functions and filter regions carry ink beyond the geometry.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/path.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/reports/extent_parts.hpp"

namespace tarnel::extent_parts {

constexpr std::array<std::string_view, 3> MARKER_PROPERTIES{"marker-start", "marker-mid",
                                                            "marker-end"};

// The element's own stroke and markers: each marker property from its style declaration, the
// style's marker shorthand, its attribute, or a marker attribute, inherited when absent or not
// understood. A reference to anything but a marker draws none. Marker properties are read only
// when the document has markers.
Inherited element_inherited(const SvgElement& element, const Inherited& parent, const IdMap& ids,
                            bool markers) {
    Inherited out{element_stroke(element, parent.stroke), parent.markers};
    if (!markers) return out;
    const auto style = attr_value(element, "style");
    for (std::size_t i = 0; i < MARKER_PROPERTIES.size(); ++i) {
        std::optional<std::string_view> value;
        if (style) value = style_property(*style, MARKER_PROPERTIES[i]);
        if (!value && style) value = style_property(*style, "marker");
        if (!value) value = attr_value(element, MARKER_PROPERTIES[i]);
        if (!value) value = attr_value(element, "marker");
        if (!value) continue;
        const std::string_view text = trim_unicode_space(*value);
        if (equals_lowered(text, "none")) {
            out.markers[i] = nullptr;
        } else if (local_reference(text, true)) {
            out.markers[i] = referenced(text, true, ids, "marker");
        }
    }
    return out;
}

// What each marker element hands down to its content: properties inherit from the marker's own
// ancestors, not from the path that draws it. Empty when the document has no marker.
std::unordered_map<const SvgElement*, Inherited> marker_contexts(const SvgElement& root,
                                                                 const IdMap& ids) {
    std::unordered_map<const SvgElement*, Inherited> out;
    const bool any = std::any_of(ids.begin(), ids.end(),
                                 [](const auto& entry) { return entry.second->name == "marker"; });
    if (!any) return out;
    std::vector<std::pair<const SvgElement*, Inherited>> stack{{&root, Inherited{}}};
    while (!stack.empty()) {
        auto [element, parent] = stack.back();
        stack.pop_back();
        const Inherited own = element_inherited(*element, parent, ids, true);
        if (element->name == "marker") out.emplace(element, own);
        for (const SvgNode& node : element->children) {
            if (const SvgElement* child = node.element()) stack.push_back({child, own});
        }
    }
    return out;
}

// The elements that draw markers on their vertices.
bool markable(const SvgElement& element) {
    const std::string& name = element.name;
    return name == "path" || name == "line" || name == "polyline" || name == "polygon";
}

double angle_of(Point direction) {
    return std::atan2(direction.y, direction.x);
}

// The direction halfway between the path's direction into a vertex and out of it. Where the two
// are opposite the halfway direction may be taken to either side, and both are given.
void add_bisectors(Point in, Point out, std::vector<double>& angles) {
    if (in.x * out.x + in.y * out.y > -1 + 1e-9) {
        if (const auto half = unit(Point{in.x + out.x, in.y + out.y})) {
            angles.push_back(angle_of(*half));
            return;
        }
    }
    angles.push_back(angle_of(Point{-in.y, in.x}));
    angles.push_back(angle_of(Point{in.y, -in.x}));
}

// The marker positions of a path's segments, with the angles an orient of auto gives each: the
// direction halfway between the path's direction into the vertex and out of it, or the one of
// the two it has. Renderers read the ends of subpaths, closing segments and segments of no
// length in different ways; at such vertices every reading's angle is given (in, out and
// halfway), so that the marker is measured however it is turned.
void marker_vertices(const std::vector<Segment>& segments,
                     std::vector<std::pair<Point, std::vector<double>>>& out) {
    const std::size_t n = segments.size();
    std::vector<Segment> pieces;
    std::vector<std::optional<Point>> leaving(n), reaching(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (segments[i].command == 'M') continue;
        pieces.clear();
        append_pieces(segments[i], pieces);
        for (const Segment& piece : pieces) {
            if ((leaving[i] = start_tangent(piece))) break;
        }
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
            if ((reaching[i] = end_tangent(*piece))) break;
        }
    }
    // The nearest direction of a segment with length at or before i in its subpath (into the
    // vertex), and at or after i (out of it), with whether segments of no length were passed.
    std::vector<std::optional<Point>> into(n), onward(n);
    std::vector<bool> into_far(n), onward_far(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (segments[i].command == 'M') continue;
        into[i] = reaching[i];
        if (!into[i] && i > 0) {
            into[i] = into[i - 1];
            into_far[i] = true;
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        if (segments[i].command == 'M') continue;
        onward[i] = leaving[i];
        if (!onward[i] && i + 1 < n) {
            onward[i] = onward[i + 1];
            onward_far[i] = true;
        }
    }
    // The first segment of the subpath of each segment, and where its subpath closes.
    std::vector<std::size_t> first(n), closing(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        first[i] = segments[i].command == 'M' || i == 0 ? i : first[i - 1];
    }
    for (std::size_t i = n; i-- > 0;) {
        if (segments[i].command == 'Z') {
            closing[i] = i;
        } else if (i + 1 < n && segments[i + 1].command != 'M') {
            closing[i] = closing[i + 1];
        }
    }
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        std::array<std::optional<Point>, 2> ins{}, outs{};
        bool loose = false;
        const bool move = segments[i].command == 'M';
        if (!move) {
            ins[0] = into[i];
            loose = into_far[i];
        } else if (i > 0) {
            // A new subpath: the one before may be read as leading into it.
            ins[0] = into[i - 1];
            loose = true;
        }
        if (i + 1 < n && segments[i + 1].command != 'M') {
            outs[0] = onward[i + 1];
            loose = loose || onward_far[i + 1];
        }
        if (move && i + 1 < n && closing[i + 1] < n) {
            // The start of a closed subpath, reached again by its closing segment.
            ins[1] = into[closing[i + 1]];
            loose = true;
        }
        if (segments[i].command == 'Z') {
            // The end of a closed subpath, leaving again by its first segment.
            const std::size_t start = first[i];
            if (start + 1 <= i) outs[1] = onward[start + 1];
            loose = true;
        }
        std::vector<double> angles;
        if (ins[0] && outs[0]) {
            add_bisectors(*ins[0], *outs[0], angles);
        } else if (ins[0]) {
            angles.push_back(angle_of(*ins[0]));
        } else if (outs[0]) {
            angles.push_back(angle_of(*outs[0]));
        }
        if (loose) {
            for (const auto& in : ins) {
                if (!in) continue;
                angles.push_back(angle_of(*in));
                for (const auto& away : outs) {
                    if (away) add_bisectors(*in, *away, angles);
                }
            }
            for (const auto& away : outs) {
                if (away) angles.push_back(angle_of(*away));
            }
        }
        if (angles.empty()) angles.push_back(0);
        std::sort(angles.begin(), angles.end());
        angles.erase(std::unique(angles.begin(), angles.end(),
                                 [](double a, double b) { return std::fabs(a - b) < 1e-12; }),
                     angles.end());
        out.emplace_back(segments[i].end, std::move(angles));
    }
}

// A marker's orient: auto (turned with the path), auto-start-reverse (so, and the start marker
// turned round), or a fixed angle in radians (0 when absent or not understood).
struct Orient {
    bool automatic = false;
    bool reverse_start = false;
    double angle = 0;
};

Orient marker_orient(const SvgElement& marker) {
    Orient out;
    const auto text = attr_value(marker, "orient");
    if (!text) return out;
    const std::string value = lowered(*text);
    if (value == "auto" || value == "auto-start-reverse") {
        out.automatic = true;
        out.reverse_start = value == "auto-start-reverse";
        return out;
    }
    std::size_t end = value.size();
    while (end > 0 && is_ascii_letter(value[end - 1])) --end;
    const auto number = parse_decimal(std::string_view(value).substr(0, end));
    if (!number || !std::isfinite(*number)) return out;
    const std::string_view unit = std::string_view(value).substr(end);
    const double turn = 2 * std::acos(-1.0);
    if (unit.empty() || unit == "deg") out.angle = *number * turn / 360;
    if (unit == "rad") out.angle = *number;
    if (unit == "grad") out.angle = *number * turn / 400;
    if (unit == "turn") out.angle = *number * turn;
    return out;
}

// Every marker a markable element draws, with every angle it may be drawn at.
void marker_instances(const std::vector<Segment>& segments, const Inherited& inherited,
                      std::vector<MarkerAt>& out) {
    std::vector<std::pair<Point, std::vector<double>>> vertices;
    marker_vertices(segments, vertices);
    std::array<Orient, 3> orients;
    for (std::size_t which = 0; which < 3; ++which) {
        if (inherited.markers[which]) orients[which] = marker_orient(*inherited.markers[which]);
    }
    const double half_turn = std::acos(-1.0);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto& [at, angles] = vertices[i];
        for (std::size_t which = 0; which < 3; ++which) {
            if (!inherited.markers[which]) continue;
            const bool here = which == 0   ? i == 0
                              : which == 2 ? i + 1 == vertices.size()
                                           : i > 0 && i + 1 < vertices.size();
            if (!here) continue;
            const Orient& orient = orients[which];
            if (!orient.automatic) {
                out.push_back({which, at, orient.angle});
                continue;
            }
            const double turn = which == 0 && orient.reverse_start ? half_turn : 0;
            for (const double angle : angles) out.push_back({which, at, angle + turn});
        }
    }
}

// A coordinate of a filter region given as a fraction or percentage of a box side.
std::optional<double> fraction_value(std::string_view text) {
    text = trim_unicode_space(text);
    const bool percent = text.ends_with('%');
    const auto number = parse_decimal(percent ? text.substr(0, text.size() - 1) : text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return percent ? *number / 100 : *number;
}

// A length in user units, or a percentage of the given side of the root's viewport (none when
// that viewport is not known).
std::optional<double> length_of(std::string_view text, double side) {
    text = trim_unicode_space(text);
    if (!text.ends_with('%')) return length_value(text);
    const auto fraction = fraction_value(text);
    if (!fraction || !(side > 0)) return std::nullopt;
    return *fraction * side;
}

// A refX or refY: a length, or a keyword naming the start, middle or end of the marker's box.
double reference_coordinate(const SvgElement& marker, std::string_view name, double start,
                            double size, double side) {
    const auto text = attr_value(marker, name);
    if (!text) return 0;
    const std::string value = lowered(*text);
    if (value == "left" || value == "top") return start;
    if (value == "center") return start + size / 2;
    if (value == "right" || value == "bottom") return start + size;
    return length_of(value, side).value_or(0);
}

// `viewport` is the root's width and height, which percentages refer to.
MarkerPlacement marker_placement(const SvgElement& marker, const MarkerAt& instance,
                                 double stroke_width, Point viewport) {
    MarkerPlacement out;
    const auto size = [&](std::string_view name, double side) {
        const auto text = attr_value(marker, name);
        return text ? length_of(*text, side).value_or(3) : 3.0;
    };
    const double width = size("markerWidth", viewport.x);
    const double height = size("markerHeight", viewport.y);
    if (!(width > 0) || !(height > 0)) {
        out.drawn = false;
        return out;
    }
    const auto units = attr_value(marker, "markerUnits");
    const double scale =
        units && trim_unicode_space(*units) == "userSpaceOnUse" ? 1.0 : stroke_width;
    const auto mapping = viewbox_mapping(marker, width, height);
    std::vector<double> box{0, 0, width, height};
    if (mapping) box = filter_number_tokens(tokenize_path(*attr_value(marker, "viewBox")));
    const AffineMatrix viewbox = mapping.value_or(AffineMatrix{});
    const Point reference =
        viewbox.map_point({reference_coordinate(marker, "refX", box[0], box[2], viewport.x),
                           reference_coordinate(marker, "refY", box[1], box[3], viewport.y)});
    const double cos_a = std::cos(instance.angle);
    const double sin_a = std::sin(instance.angle);
    // Placed at the vertex, turned, scaled by the stroke width, with the reference point first
    // moved to the origin.
    out.viewport = AffineMatrix{1, 0, 0, 1, instance.at.x, instance.at.y}
                       .multiply(AffineMatrix{cos_a, sin_a, -sin_a, cos_a, 0, 0})
                       .multiply(AffineMatrix{scale, 0, 0, scale, 0, 0})
                       .multiply(AffineMatrix{1, 0, 0, 1, -reference.x, -reference.y});
    out.content = out.viewport.multiply(viewbox);
    const auto overflow = presentation_value(marker, "overflow");
    const std::string flow = overflow ? lowered(*overflow) : "hidden";
    if (flow == "hidden" || flow == "scroll") {
        // The content is clipped to the marker's viewport; readers that clip to the viewBox
        // instead are covered by taking the box of both.
        Extent clip;
        const Point mapped_min = viewbox.map_point({box[0], box[1]});
        const Point mapped_max = viewbox.map_point({box[0] + box[2], box[1] + box[3]});
        for (const Point corner :
             {Point{0, 0}, Point{width, 0}, Point{0, height}, Point{width, height}, mapped_min,
              mapped_max, Point{mapped_min.x, mapped_max.y}, Point{mapped_max.x, mapped_min.y}}) {
            clip.add(corner);
        }
        if (clip.box) out.clip = clip.box;
    }
    return out;
}

// The box of a rectangle's corners mapped by m.
Bounds mapped_box(const Bounds& box, const AffineMatrix& m) {
    Extent out;
    for (const Point corner : {Point{box.min_x, box.min_y}, Point{box.max_x, box.min_y},
                               Point{box.min_x, box.max_y}, Point{box.max_x, box.max_y}}) {
        out.add(m.map_point(corner));
    }
    return out.box.value_or(Bounds{0, 0, 0, 0});
}

// The filter property of an element: none when it has none (or "none").
std::optional<std::string_view> element_filter(const SvgElement& element) {
    const auto value = presentation_value(element, "filter");
    if (!value) return std::nullopt;
    const std::string_view text = trim_unicode_space(*value);
    if (text.empty() || equals_lowered(text, "none")) return std::nullopt;
    return text;
}

// The functions of a filter list, as in "url(#a) blur(2) drop-shadow(rgb(0 0 0) 1 2 3)"; none
// when the text is not such a list.
std::optional<std::vector<FilterFunction>> filter_functions(std::string_view text) {
    std::vector<FilterFunction> out;
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && is_list_blank(text[at])) ++at;
        if (at == text.size()) return out;
        const std::size_t open = text.find('(', at);
        if (open == std::string_view::npos) return std::nullopt;
        std::string name = lowered(text.substr(at, open - at));
        if (name.empty() || name.find_first_of(" \t\n\r") != std::string::npos) return std::nullopt;
        std::size_t depth = 0, close = open;
        for (; close < text.size(); ++close) {
            if (text[close] == '(') ++depth;
            if (text[close] == ')' && --depth == 0) break;
        }
        if (close == text.size()) return std::nullopt;
        out.push_back({std::move(name), text.substr(open + 1, close - open - 1)});
        at = close + 1;
    }
}

// The lengths among a function's arguments, in order: the blank-separated words that read as
// lengths, outside any nested parentheses (a colour such as rgb(0 0 0) holds none).
std::vector<double> function_lengths(std::string_view arguments) {
    std::vector<double> out;
    std::size_t at = 0, depth = 0, word = 0;
    const auto take = [&](std::size_t end) {
        if (end > word) {
            if (const auto length = length_value(arguments.substr(word, end - word))) {
                out.push_back(*length);
            }
        }
    };
    for (; at < arguments.size(); ++at) {
        const char ch = arguments[at];
        if (ch == '(') {
            if (depth++ == 0) word = std::string_view::npos;
        } else if (ch == ')') {
            if (depth > 0 && --depth == 0) word = at + 1;
        } else if (depth == 0 && (is_list_blank(ch) || ch == ',')) {
            if (word != std::string_view::npos) take(at);
            word = at + 1;
        }
    }
    if (depth == 0 && word != std::string_view::npos) take(arguments.size());
    return out;
}

// How far a blur of the given standard deviation spreads ink: three deviations, where the
// renderers' approximations of the Gaussian end.
double blur_reach(double deviation) {
    return deviation > 0 ? 3 * deviation : 0;
}

Bounds joined(const Bounds& a, const Bounds& b) {
    return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
            std::max(a.max_y, b.max_y)};
}

// Most filter elements followed through href for the attributes a filter leaves unset.
constexpr std::size_t MAX_FILTER_TEMPLATES = 16;

// The filter's attribute, or that of the filter it names with href, and so on.
std::optional<std::string_view> filter_attribute(const SvgElement& filter, std::string_view name,
                                                 const IdMap& ids) {
    const SvgElement* at = &filter;
    for (std::size_t hop = 0; at != nullptr && hop < MAX_FILTER_TEMPLATES; ++hop) {
        if (const auto value = attr_value(*at, name)) return value;
        const auto href = attr_value(*at, "href");
        at = href ? referenced(*href, false, ids, "filter") : nullptr;
    }
    return std::nullopt;
}

}  // namespace tarnel::extent_parts
