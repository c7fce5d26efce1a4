// The drawn extent of a document: a walk like the metrics walk, with the element's stroke and
// the instances of `use` elements, on an explicit stack with a step budget (use elements can
// multiply the drawing, and a document can refer to itself). The markers and filters it draws
// through are read in extent_markers.cpp.

#include "svg/reports/extent.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/path.hpp"
#include "pathdata/transform.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/reports/extent_parts.hpp"
#include "svg/shapes/shape_path.hpp"

namespace tarnel {

namespace extent_parts {

// Lengths of one CSS pixel in the absolute units (CSS Values 3, section 6.2).
double unit_factor(std::string_view unit) {
    if (unit.empty() || unit == "px") return 1;
    if (unit == "in") return 96;
    if (unit == "cm") return 96 / 2.54;
    if (unit == "mm") return 96 / 25.4;
    if (unit == "q") return 96 / 101.6;
    if (unit == "pt") return 96.0 / 72;
    if (unit == "pc") return 16;
    // Relative to the font, at the initial font size of 16 px.
    if (unit == "em") return 16;
    if (unit == "ex") return 8;
    return -1;
}

// A length in user units: a number with an optional absolute or font unit (any letter case);
// none for a percentage, another unit, or a value that is not a finite number.
std::optional<double> length_value(std::string_view text) {
    text = trim_unicode_space(text);
    std::size_t end = text.size();
    while (end > 0 && is_ascii_letter(text[end - 1])) --end;
    std::string unit(text.substr(end));
    for (char& ch : unit) ch = ascii_lower(ch);
    const double factor = unit_factor(unit);
    const auto number = parse_decimal(text.substr(0, end));
    if (factor < 0 || !number || !std::isfinite(*number)) return std::nullopt;
    return *number * factor;
}

std::string lowered(std::string_view text) {
    std::string out(trim_unicode_space(text));
    for (char& ch : out) ch = ascii_lower(ch);
    return out;
}

// The element's stroke: its style attribute before its presentation attributes, each value
// inherited when absent, "inherit" or not understood.
Stroke element_stroke(const SvgElement& element, const Stroke& parent) {
    Stroke out = parent;
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
        if (const auto found = presentation_value(element, name)) return lowered(*found);
        return std::nullopt;
    };
    if (const auto paint = value("stroke"); paint && *paint != "inherit" && !paint->empty()) {
        out.painted = *paint != "none";
    }
    if (const auto width = value("stroke-width")) {
        if (const auto length = length_value(*width); length && *length >= 0) out.width = *length;
    }
    if (const auto join = value("stroke-linejoin")) {
        if (*join == "round") out.join = 'r';
        if (*join == "bevel") out.join = 'b';
        if (*join == "miter" || *join == "miter-clip" || *join == "arcs") out.join = 'm';
    }
    if (const auto limit = value("stroke-miterlimit")) {
        if (const auto number = parse_decimal(*limit); number && *number >= 1) {
            out.miter_limit = *number;
        }
    }
    if (const auto cap = value("stroke-linecap")) {
        if (*cap == "butt") out.cap = 'b';
        if (*cap == "round") out.cap = 'r';
        if (*cap == "square") out.cap = 's';
    }
    return out;
}

Point minus(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}

// b - a, halved where the full difference of two finite points overflows (only its direction
// is wanted).
Point difference(Point b, Point a) {
    const Point d = minus(b, a);
    if (std::isfinite(d.x) && std::isfinite(d.y)) return d;
    return {b.x / 2 - a.x / 2, b.y / 2 - a.y / 2};
}

// The unit vector along v; none for a vector of no length (both parts within POINT_EPSILON, as
// the measuring code drops such pieces) or one that is not finite.
std::optional<Point> unit(Point v) {
    const double largest = std::max(std::fabs(v.x), std::fabs(v.y));
    if (!(largest > POINT_EPSILON) || !std::isfinite(largest)) return std::nullopt;
    const Point scaled{v.x / largest, v.y / largest};
    const double length = std::hypot(scaled.x, scaled.y);
    return Point{scaled.x / length, scaled.y / length};
}

// The pieces a segment draws, as lines and cubics (moves stay moves).
void append_pieces(const Segment& segment, std::vector<Segment>& out) {
    if (segment.command == 'A' && std::holds_alternative<ArcGeometry>(segment.geometry)) {
        append_arc_cubics(segment, out);
        return;
    }
    if (const auto* quad = std::get_if<QuadraticGeometry>(&segment.geometry)) {
        out.push_back(make_segment(elevate_quadratic(segment.start, quad->control, segment.end),
                                   segment.start, segment.end, segment.index, 'C'));
        return;
    }
    out.push_back(segment);
}

// The direction a piece leaves its start and reaches its end; none when it has no length.
std::optional<Point> start_tangent(const Segment& piece) {
    if (const auto* c = std::get_if<CubicGeometry>(&piece.geometry)) {
        for (Point toward : {c->c1, c->c2, piece.end}) {
            if (auto d = unit(difference(toward, piece.start))) return d;
        }
        return std::nullopt;
    }
    return unit(difference(piece.end, piece.start));
}

std::optional<Point> end_tangent(const Segment& piece) {
    if (const auto* c = std::get_if<CubicGeometry>(&piece.geometry)) {
        for (Point from : {c->c2, c->c1, piece.start}) {
            if (auto d = unit(difference(piece.end, from))) return d;
        }
        return std::nullopt;
    }
    return unit(difference(piece.end, piece.start));
}

// Adds the exact box of a mapped piece: its end points and a cubic's extremes.
void add_piece(Extent& extent, const Segment& piece, const AffineMatrix& m) {
    const Point p0 = m.map_point(piece.start);
    const Point p3 = m.map_point(piece.end);
    extent.add(p0);
    extent.add(p3);
    const auto* c = std::get_if<CubicGeometry>(&piece.geometry);
    if (c == nullptr) return;
    const Point p1 = m.map_point(c->c1);
    const Point p2 = m.map_point(c->c2);
    const auto at = [&](double t) {
        const double u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
        return Point{a * p0.x + b * p1.x + cc * p2.x + d * p3.x,
                     a * p0.y + b * p1.y + cc * p2.y + d * p3.y};
    };
    for (const DerivativeRoots roots : {cubic_derivative_roots(p0.x, p1.x, p2.x, p3.x),
                                        cubic_derivative_roots(p0.y, p1.y, p2.y, p3.y)}) {
        for (std::size_t i = 0; i < roots.count; ++i) {
            if (roots.t[i] > 0 && roots.t[i] < 1) extent.add(at(roots.t[i]));
        }
    }
}

// Ink of a stroke beyond the disk of half its width around the geometry, in local coordinates:
// miter tips within the limit and the corners of square caps. Subpaths of no length draw a dot
// (round caps) or a square aligned with the axes (square caps).
class StrokeCorners {
public:
    StrokeCorners(const Stroke& stroke, const AffineMatrix& m, Extent& extent)
        : half_(stroke.width / 2), stroke_(stroke), m_(m), extent_(extent) {}

    void add(const std::vector<Segment>& pieces) {
        for (const Segment& piece : pieces) {
            if (piece.command == 'M') {
                end_subpath();
                start_ = piece.end;
                continue;
            }
            if (!open_) begin_subpath();
            const auto in = start_tangent(piece);
            const auto out = end_tangent(piece);
            if (in && out) {
                if (has_last_) {
                    miter(piece.start, last_out_, *in);
                } else if (!has_first_) {
                    has_first_ = true;
                    first_in_ = *in;
                }
                has_last_ = true;
                last_out_ = *out;
                end_ = piece.end;
            }
            if (piece.command == 'Z') {
                if (has_first_ && has_last_) miter(piece.end, last_out_, first_in_);
                closed_ = has_first_;
                end_subpath();
            }
        }
        end_subpath();
    }

private:
    void begin_subpath() {
        open_ = true;
        closed_ = false;
        has_first_ = false;
        has_last_ = false;
        end_ = start_;
    }

    void end_subpath() {
        if (!open_) return;
        open_ = false;
        if (closed_) return;
        if (!has_first_) {
            if (stroke_.cap == 's') {
                for (const Point d : {Point{1, 1}, Point{1, -1}, Point{-1, 1}, Point{-1, -1}}) {
                    put({start_.x + half_ * d.x, start_.y + half_ * d.y});
                }
            }
            return;
        }
        if (stroke_.cap != 's') return;
        square_cap(start_, {-first_in_.x, -first_in_.y});
        square_cap(end_, last_out_);
    }

    void square_cap(Point at, Point outward) {
        const Point normal{-outward.y, outward.x};
        for (const double side : {1.0, -1.0}) {
            put({at.x + half_ * (outward.x + side * normal.x),
                 at.y + half_ * (outward.y + side * normal.y)});
        }
    }

    // The tip of the miter at a vertex reached along `in` and left along `out`.
    void miter(Point vertex, Point in, Point out) {
        if (stroke_.join != 'm') return;
        const double cos_turn = in.x * out.x + in.y * out.y;
        const double sin_half = std::sqrt(std::max(0.0, (1 + cos_turn) / 2));
        if (!(sin_half > 0) || 1 / sin_half > stroke_.miter_limit) return;
        const auto bisector = unit(minus(in, out));
        if (!bisector) return;  // no turn: no corner beyond the disk
        const double reach = half_ / sin_half;
        put({vertex.x + reach * bisector->x, vertex.y + reach * bisector->y});
    }

    void put(Point local) { extent_.add(m_.map_point(local)); }

    double half_;
    const Stroke& stroke_;
    const AffineMatrix& m_;
    Extent& extent_;
    bool open_ = false;
    bool closed_ = false;
    Point start_{};
    Point end_{};
    bool has_first_ = false;  // the subpath's first direction
    Point first_in_{};
    bool has_last_ = false;  // the direction its last piece ended in
    Point last_out_{};
};

// The geometry text of an element, as the metrics find it.
std::optional<std::string> geometry_of(const SvgElement& element) {
    if (element.name == "path") {
        const auto d = attr_value(element, "d");
        return d ? std::optional<std::string>(std::string(*d)) : std::nullopt;
    }
    return shape_to_path_d(element, std::nullopt);
}

// Parses path data up to its first error: renderers draw what comes before it.
void drawable_segments(std::string_view text, std::vector<Segment>& segments) {
    segments.clear();
    try {
        parse_path_segments(
            text,
            [](void* out, const Segment& segment) {
                static_cast<std::vector<Segment>*>(out)->push_back(segment);
            },
            &segments);
    } catch (const TarnelError&) {
    }
}

// Adds an element's own ink: its geometry under m, grown by its stroke.
void add_geometry(const std::vector<Segment>& segments, const AffineMatrix& m, const Stroke& stroke,
                  Extent& extent) {
    std::vector<Segment> pieces;
    for (const Segment& segment : segments) append_pieces(segment, pieces);
    // Pieces of no length draw nothing, unless a round or square cap makes a dot of them.
    Extent own;
    for (const Segment& piece : pieces) {
        if (piece.command != 'M' && start_tangent(piece)) add_piece(own, piece, m);
    }
    const bool stroked = stroke.painted && stroke.width > 0;
    if (!stroked) {
        if (own.box) extent.add(*own.box);
        return;
    }
    // A disk of half the width maps to an ellipse whose box has these half-sizes.
    const double half = stroke.width / 2;
    const double grow_x = half * std::hypot(m.a, m.c);
    const double grow_y = half * std::hypot(m.b, m.d);
    if (stroke.cap != 'b') {
        for (const Segment& piece : pieces) {
            if (piece.command != 'M' && !start_tangent(piece)) own.add(m.map_point(piece.start));
        }
    }
    if (own.box) {
        extent.add(Bounds{own.box->min_x - grow_x, own.box->min_y - grow_y, own.box->max_x + grow_x,
                          own.box->max_y + grow_y});
    }
    StrokeCorners corners(stroke, m, extent);
    corners.add(pieces);
}

// The mapping of a viewBox onto a viewport of the given size (SVG 1.1, section 7.8), by the
// element's preserveAspectRatio; none when the element has no usable viewBox.
std::optional<AffineMatrix> viewbox_mapping(const SvgElement& element, double width,
                                            double height) {
    const auto text = attr_value(element, "viewBox");
    if (!text) return std::nullopt;
    const std::vector<double> box = filter_number_tokens(tokenize_path(*text));
    if (box.size() != 4 || !(box[2] > 0) || !(box[3] > 0)) return std::nullopt;
    double sx = width / box[2];
    double sy = height / box[3];
    const std::string aspect = lowered(attr_value(element, "preserveAspectRatio").value_or(""));
    std::string_view align = aspect;
    if (align.starts_with("defer")) align = trim_unicode_space(align.substr(5));
    const bool none = align.starts_with("none");
    const bool slice = align.find("slice") != std::string_view::npos;
    double tx = -box[0] * sx;
    double ty = -box[1] * sy;
    if (!none) {
        const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
        sx = sy = s;
        // xMid and YMid by default; xMin/xMax and yMin/yMax move the box to an edge.
        const double x_free = width - box[2] * s;
        const double y_free = height - box[3] * s;
        const double x_share = align.find("xmin") != std::string_view::npos   ? 0
                               : align.find("xmax") != std::string_view::npos ? 1
                                                                              : 0.5;
        const double y_share = align.find("ymin") != std::string_view::npos   ? 0
                               : align.find("ymax") != std::string_view::npos ? 1
                                                                              : 0.5;
        tx = -box[0] * s + x_free * x_share;
        ty = -box[1] * s + y_free * y_share;
    }
    return AffineMatrix{sx, 0, 0, sy, tx, ty};
}

double length_or(const SvgElement& element, std::string_view name, double fallback) {
    const auto text = attr_value(element, name);
    if (!text) return fallback;
    return length_value(*text).value_or(fallback);
}

// The matrix under which the content of a nested svg (or of a symbol or svg that a use draws)
// is drawn: moved to (x, y) and its viewBox mapped onto its size when both are known.
AffineMatrix viewport_matrix(const SvgElement& element, const SvgElement& sizing, double x,
                             double y) {
    AffineMatrix m{1, 0, 0, 1, x, y};
    const auto width =
        attr_value(sizing, "width") ? length_value(*attr_value(sizing, "width")) : std::nullopt;
    const auto height =
        attr_value(sizing, "height") ? length_value(*attr_value(sizing, "height")) : std::nullopt;
    if (width && height) {
        if (const auto mapping = viewbox_mapping(element, *width, *height)) {
            m = m.multiply(*mapping);
        }
    }
    return m;
}

// The id a reference names: "#id" (blanks around), or "url(#id)" with the argument quoted or not.
// None for anything else, such as a reference to another document or a list of functions.
std::optional<std::string_view> local_reference(std::string_view text, bool as_url) {
    text = trim_unicode_space(text);
    if (as_url) {
        if (!starts_with_lowered(text, "url(") || text.find(')') + 1 != text.size()) {
            return std::nullopt;
        }
        text = trim_unicode_space(text.substr(4, text.size() - 5));
        if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
            text.back() == text.front()) {
            text = trim_unicode_space(text.substr(1, text.size() - 2));
        }
    }
    if (!text.starts_with('#') || text.size() < 2) return std::nullopt;
    return text.substr(1);
}

// The element of the given name that the reference names; none otherwise.
const SvgElement* referenced(std::string_view text, bool as_url, const IdMap& ids,
                             std::string_view name) {
    const auto id = local_reference(text, as_url);
    if (!id) return nullptr;
    const auto found = ids.find(*id);
    if (found == ids.end() || found->second->name != name) return nullptr;
    return found->second;
}

// The element that a use element names with "#id"; none for other references.
const SvgElement* use_target(const SvgElement& use, const IdMap& ids) {
    const auto href = attr_value(use, "href");
    if (!href) return nullptr;
    const auto id = local_reference(*href, false);
    if (!id) return nullptr;
    const auto found = ids.find(*id);
    return found == ids.end() ? nullptr : found->second;
}

// Every id of the document, the first element that carries it.
IdMap collect_ids(const SvgElement& root) {
    IdMap ids;
    std::vector<const SvgElement*> all;
    walk_ref(root, all);
    for (const SvgElement* element : all) {
        if (const auto id = attr_value(*element, "id")) ids.emplace(*id, element);
    }
    return ids;
}

}  // namespace extent_parts

namespace {

using namespace extent_parts;

// An element whose children are being visited, or a group of marker instances being drawn: the
// matrix and properties the children inherit, and where the walk stands among them. For a use
// element the one "child" is its target; for a markable element's markers each "child" is one
// instance. An element drawn through filter functions has one more frame below its own, reached
// when its drawing is done. The frames on the stack are the chain of elements above the one being
// visited, document parents, use elements and markers alike, so the stack is as deep as the
// drawing is nested.
enum class FrameKind : unsigned char { Children, UseTarget, Markers, MarkerContent, Filtered };

struct Frame {
    Frame(const SvgElement* element, const AffineMatrix& matrix, const Inherited& inherited,
          FrameKind kind, std::size_t uses, const SvgElement* target = nullptr)
        : element(element),
          matrix(matrix),
          inherited(inherited),
          kind(kind),
          target(target),
          uses(uses) {}

    const SvgElement* element;
    AffineMatrix matrix;
    Inherited inherited;
    FrameKind kind;
    const SvgElement* target;         // for a use element: what it draws
    std::size_t next = 0;             // the next child or marker instance
    std::size_t uses;                 // use elements and markers on the chain, this one included
    std::vector<MarkerAt> instances;  // Markers: what the element draws on its vertices
    std::optional<Bounds> clip;       // MarkerContent: the box its ink is clipped to
    // Markers: the ink of each marker and angle drawn so far, relative to its vertex; the same
    // marker at the same angle draws the same ink, moved (most often at every vertex).
    std::map<std::pair<std::size_t, double>, std::optional<Bounds>> drawn;
    // MarkerContent: the instance's vertex in the user space of the walk, and its key in drawn.
    Point origin{};
    std::pair<std::size_t, double> key{};
};

Bounds moved(const Bounds& box, Point by) {
    return {box.min_x + by.x, box.min_y + by.y, box.max_x + by.x, box.max_y + by.y};
}

// Most use elements and markers nested in one another (a use drawing content that holds a use,
// a marker whose content draws markers, ...).
constexpr std::size_t MAX_USE_NESTING = 64;

const char* const TOO_OFTEN = "Cannot fit viewBox: use elements repeat the drawing too often";
const char* const MARKERS_TOO_OFTEN = "Cannot fit viewBox: markers repeat the drawing too often";

class ExtentWalk {
public:
    ExtentWalk(const SvgElement& root, std::size_t budget)
        : root_(root),
          budget_(budget),
          ids_(collect_ids(root)),
          markers_(marker_contexts(root, ids_)) {
        // The viewport that percentages of a filter region in user space refer to.
        const auto width = attr_value(root, "width");
        const auto height = attr_value(root, "height");
        const std::vector<double> box =
            filter_number_tokens(tokenize_path(attr_value(root, "viewBox").value_or("")));
        if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
            viewport_ = {box[2], box[3]};
        } else if (width && height) {
            viewport_ = {length_value(*width).value_or(0), length_value(*height).value_or(0)};
        }
    }

    std::optional<Bounds> run() {
        Extent extent;
        walk(root_, AffineMatrix{}, Inherited{}, 0, false, extent);
        return extent.box;
    }

private:
    // Walks the element and what it draws; `parent` and `inherited` are those of its parent.
    // With bbox_only, only the geometry as its bounding box takes it (no stroke, marker or
    // filter), in the user space of the element itself (its transform left out).
    void walk(const SvgElement& start, const AffineMatrix& parent, const Inherited& inherited,
              std::size_t uses, bool bbox_only, Extent& out) {
        std::vector<Frame> stack;
        std::vector<Extent> scopes(1);
        visit(start, parent, inherited, uses, bbox_only, !bbox_only, stack, scopes);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const SvgElement* child = nullptr;
            if (frame.kind == FrameKind::Filtered) {
                close_filter(frame, scopes);
                stack.pop_back();
                continue;
            }
            if (frame.kind == FrameKind::Markers) {
                if (frame.next == frame.instances.size()) {
                    stack.pop_back();
                    continue;
                }
                const MarkerAt instance = frame.instances[frame.next++];
                draw_marker(frame, instance, stack, scopes);
                continue;
            }
            if (frame.kind == FrameKind::UseTarget) {
                if (frame.next++ == 0) child = frame.target;
            } else {
                const auto& children = frame.element->children;
                while (child == nullptr && frame.next < children.size()) {
                    child = children[frame.next++].element();
                }
            }
            if (child == nullptr) {
                if (frame.kind == FrameKind::MarkerContent) close_marker(stack, scopes);
                stack.pop_back();
                continue;
            }
            // Copies: visiting may grow the stack and move the frame.
            const AffineMatrix matrix = frame.matrix;
            const Inherited passed = frame.inherited;
            visit(*child, matrix, passed, frame.uses, bbox_only, true, stack, scopes);
        }
        if (scopes.front().box) out.add(*scopes.front().box);
    }

    void spend(std::size_t amount) {
        steps_ += amount;
        if (steps_ > budget_) {
            throw TarnelError(marker_depth_ > 0 ? MARKERS_TOO_OFTEN : TOO_OFTEN);
        }
    }

    // True when the element is one of those being drawn on the stack.
    bool on_chain(const SvgElement* element, const std::vector<Frame>& stack) {
        spend(stack.size());
        return std::any_of(stack.begin(), stack.end(),
                           [&](const Frame& frame) { return frame.element == element; });
    }

    // Visits one element: adds its own ink, then makes it the frame whose children come next.
    // Marker elements draw only where paths place them; an element drawn through a filter draws
    // what the filter makes of it. `own` off leaves out the element's transform and filter.
    void visit(const SvgElement& element, const AffineMatrix& parent, const Inherited& inherited,
               std::size_t uses, bool bbox_only, bool own, std::vector<Frame>& stack,
               std::vector<Extent>& scopes) {
        spend(1);
        if (element.name == "marker") return;
        AffineMatrix m = parent;
        if (const auto transform = attr_value(element, "transform"); transform && own) {
            try {
                m = m.multiply(parse_transform(*transform));
            } catch (const TarnelError&) {
            }
        }
        if (!bbox_only && own && filtered(element, m, inherited, uses, stack, scopes)) return;
        Inherited mine = element_inherited(element, inherited, ids_, !markers_.empty());
        if (bbox_only) mine.stroke.painted = false;
        const std::optional<std::string> text = geometry_of(element);
        if (text) {
            spend(text->size());
            drawable_segments(*text, segments_);
            add_geometry(segments_, m, mine.stroke, scopes.back());
        }
        if (text && !bbox_only && markable(element) &&
            std::any_of(mine.markers.begin(), mine.markers.end(),
                        [](const SvgElement* marker) { return marker != nullptr; })) {
            Frame markers(&element, m, mine, FrameKind::Markers, uses);
            // A marker drawn inside its own content draws nothing there.
            for (const SvgElement*& marker : markers.inherited.markers) {
                if (marker && on_chain(marker, stack)) marker = nullptr;
            }
            marker_instances(segments_, markers.inherited, markers.instances);
            spend(markers.instances.size());
            if (!markers.instances.empty()) stack.push_back(std::move(markers));
        }
        if (element.name != "use") {
            AffineMatrix below = m;
            if (element.name == "svg" && &element != &root_) {
                below = m.multiply(viewport_matrix(element, element, length_or(element, "x", 0),
                                                   length_or(element, "y", 0)));
            }
            stack.emplace_back(&element, below, mine, FrameKind::Children, uses);
            return;
        }
        // A use that names itself or an element it is drawn inside draws nothing.
        const SvgElement* target = use_target(element, ids_);
        if (target == nullptr || target == &element || on_chain(target, stack)) return;
        if (uses + 1 > MAX_USE_NESTING) throw TarnelError(TOO_OFTEN);
        const double x = length_or(element, "x", 0);
        const double y = length_or(element, "y", 0);
        if (target->name == "symbol" || target->name == "svg") {
            // The use's size, when given, is the viewport of the symbol's viewBox; the content
            // is drawn below that mapping with the symbol's own style.
            const bool sized = attr_value(element, "width") && attr_value(element, "height");
            const AffineMatrix placed =
                m.multiply(viewport_matrix(*target, sized ? element : *target, x, y));
            Inherited symbol = element_inherited(*target, mine, ids_, !markers_.empty());
            if (bbox_only) symbol.stroke.painted = false;
            stack.emplace_back(target, placed, symbol, FrameKind::Children, uses + 1);
            return;
        }
        stack.emplace_back(&element, m.multiply(AffineMatrix{1, 0, 0, 1, x, y}), mine,
                           FrameKind::UseTarget, uses + 1, target);
    }

    // Opens the drawing of one marker instance: its content comes next, gathered apart so that
    // it can be clipped when it closes.
    void draw_marker(Frame& frame, const MarkerAt& instance, std::vector<Frame>& stack,
                     std::vector<Extent>& scopes) {
        const Point origin = frame.matrix.map_point(instance.at);
        const std::pair<std::size_t, double> key{instance.which, instance.angle};
        if (const auto found = frame.drawn.find(key); found != frame.drawn.end()) {
            if (found->second) scopes.back().add(moved(*found->second, origin));
            return;
        }
        const SvgElement& marker = *frame.inherited.markers[instance.which];
        const MarkerPlacement placement =
            marker_placement(marker, instance, frame.inherited.stroke.width, viewport_);
        if (!placement.drawn) return;
        if (frame.uses + 1 > MAX_USE_NESTING) throw TarnelError(MARKERS_TOO_OFTEN);
        const auto context = markers_.find(&marker);
        Frame content(&marker, frame.matrix.multiply(placement.content),
                      context == markers_.end() ? Inherited{} : context->second,
                      FrameKind::MarkerContent, frame.uses + 1);
        content.origin = origin;
        content.key = key;
        if (placement.clip) {
            content.clip = mapped_box(*placement.clip, frame.matrix.multiply(placement.viewport));
        }
        scopes.emplace_back();
        stack.push_back(std::move(content));
        ++marker_depth_;
    }

    // Closes the drawing of a marker instance (the frame on top, above its markers' frame): its
    // ink, within its clip, joins the drawing and is kept for the same marker and angle.
    void close_marker(std::vector<Frame>& stack, std::vector<Extent>& scopes) {
        --marker_depth_;
        const Frame& frame = stack.back();
        std::optional<Bounds> kept = scopes.back().box;
        scopes.pop_back();
        if (kept && frame.clip) {
            kept->min_x = std::max(kept->min_x, frame.clip->min_x);
            kept->min_y = std::max(kept->min_y, frame.clip->min_y);
            kept->max_x = std::min(kept->max_x, frame.clip->max_x);
            kept->max_y = std::min(kept->max_y, frame.clip->max_y);
            if (kept->min_x > kept->max_x || kept->min_y > kept->max_y) kept.reset();
        }
        if (kept) scopes.back().add(*kept);
        stack[stack.size() - 2].drawn.emplace(
            frame.key, kept
                           ? std::optional<Bounds>(moved(*kept, {-frame.origin.x, -frame.origin.y}))
                           : std::nullopt);
    }

    // The region of a filter element that the element is drawn through, in the walk's user
    // space: the element's bounding box grown by a tenth on each side, or the filter's own x, y,
    // width and height, of that box or in user space. None when it cannot be told (a box of no
    // area, or percentages of an unknown viewport).
    std::optional<Bounds> filter_region(const SvgElement& filter, const SvgElement& element,
                                        const AffineMatrix& m, const Inherited& inherited,
                                        std::size_t uses) {
        std::array<std::optional<std::string_view>, 4> given{};
        const auto units = filter_attribute(filter, "filterUnits", ids_);
        const bool user_space = units && trim_unicode_space(*units) == "userSpaceOnUse";
        constexpr std::array<std::string_view, 4> names{"x", "y", "width", "height"};
        for (std::size_t i = 0; i < 4; ++i) given[i] = filter_attribute(filter, names[i], ids_);
        constexpr std::array<double, 4> fallback{-0.1, -0.1, 1.2, 1.2};
        std::array<double, 4> region{};  // x, y, width, height in the element's user space
        if (user_space) {
            for (std::size_t i = 0; i < 4; ++i) {
                const double side = i % 2 == 0 ? viewport_.x : viewport_.y;
                const std::optional<double> value =
                    given[i] ? length_of(*given[i], side) : std::optional(fallback[i] * side);
                if (!value || !std::isfinite(*value)) return std::nullopt;
                region[i] = *value;
            }
        } else {
            // The bounding box in the element's own user space (the walk leaves out the
            // element's transform), mapped with the region below.
            Extent box;
            walk(element, AffineMatrix{}, inherited, uses, true, box);
            if (!box.box) return std::nullopt;
            const Bounds b = *box.box;
            const double w = b.max_x - b.min_x;
            const double h = b.max_y - b.min_y;
            if (!(w > 0) || !(h > 0)) return std::nullopt;
            for (std::size_t i = 0; i < 4; ++i) {
                double f = fallback[i];
                if (given[i]) {
                    const auto value = fraction_value(*given[i]);
                    if (!value) return std::nullopt;
                    f = *value;
                }
                region[i] = (i == 0 ? b.min_x : i == 1 ? b.min_y : 0) + f * (i % 2 == 0 ? w : h);
            }
        }
        if (!(region[2] > 0) || !(region[3] > 0)) return std::nullopt;
        return mapped_box({region[0], region[1], region[0] + region[2], region[1] + region[3]}, m);
    }

    // An element drawn through a filter: through one filter element whose region is known, that
    // region is all the element, its stroke, markers and children can draw, and it is added in
    // their place (true). Through a list of filter functions, the element's drawing is gathered
    // apart, to be grown and moved by the functions when it closes (close_filter). A filter that
    // is not understood leaves the element measured as it is.
    bool filtered(const SvgElement& element, const AffineMatrix& m, const Inherited& inherited,
                  std::size_t uses, std::vector<Frame>& stack, std::vector<Extent>& scopes) {
        const auto value = element_filter(element);
        if (!value) return false;
        if (local_reference(*value, true)) {
            const SvgElement* filter = referenced(*value, true, ids_, "filter");
            const auto region =
                filter ? filter_region(*filter, element, m, inherited, uses) : std::nullopt;
            if (region) scopes.back().add(*region);
            return region.has_value();
        }
        if (!filter_functions(*value)) return false;
        stack.emplace_back(&element, m, inherited, FrameKind::Filtered, uses);
        scopes.emplace_back();
        return false;
    }

    // Closes the drawing of an element drawn through filter functions (the frame on top): blur
    // spreads it, drop-shadow adds a copy moved by its offset and spread by its blur, a filter
    // element adds its region; other functions change only colours.
    void close_filter(const Frame& frame, std::vector<Extent>& scopes) {
        std::optional<Bounds> box = scopes.back().box;
        scopes.pop_back();
        const AffineMatrix& m = frame.matrix;
        // A length of the element's user space, as far as it reaches along each axis here.
        const auto spread = [&](const Bounds& b, double reach) {
            const double x = reach * std::hypot(m.a, m.c);
            const double y = reach * std::hypot(m.b, m.d);
            return Bounds{b.min_x - x, b.min_y - y, b.max_x + x, b.max_y + y};
        };
        const auto functions = filter_functions(element_filter(*frame.element).value_or(""));
        for (const FilterFunction& function : functions.value_or(std::vector<FilterFunction>{})) {
            if (function.name == "url") {
                const std::string reference = "url(" + std::string(function.arguments) + ")";
                const SvgElement* filter = referenced(reference, true, ids_, "filter");
                if (!filter) continue;
                if (const auto region =
                        filter_region(*filter, *frame.element, m, frame.inherited, frame.uses)) {
                    box = box ? joined(*box, *region) : *region;
                }
                continue;
            }
            if (!box) continue;
            const std::vector<double> lengths = function_lengths(function.arguments);
            if (function.name == "blur") {
                box = spread(*box, blur_reach(lengths.empty() ? 0 : lengths[0]));
            } else if (function.name == "drop-shadow" && lengths.size() >= 2) {
                const double dx = m.a * lengths[0] + m.c * lengths[1];
                const double dy = m.b * lengths[0] + m.d * lengths[1];
                const Bounds shadow =
                    spread(moved(*box, {dx, dy}), blur_reach(lengths.size() > 2 ? lengths[2] : 0));
                box = joined(*box, shadow);
            }
        }
        if (box) scopes.back().add(*box);
    }

    const SvgElement& root_;
    std::size_t budget_;
    std::size_t steps_ = 0;
    std::size_t marker_depth_ = 0;  // marker instances being drawn
    IdMap ids_;
    std::unordered_map<const SvgElement*, Inherited> markers_;
    std::vector<Segment> segments_;
    Point viewport_{};  // the root's width and height, which percentages refer to (0 unknown)
};

}  // namespace

std::optional<Bounds> drawn_extent(const SvgElement& root, std::size_t budget) {
    return ExtentWalk(root, budget).run();
}

}  // namespace tarnel
