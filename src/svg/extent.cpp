// The drawn extent of a document: a walk like the metrics walk, with the element's stroke and
// the instances of `use` elements, on an explicit stack with a step budget (use elements can
// multiply the drawing, and a document can refer to itself).

#include "svg/extent.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/numbers.hpp"
#include "pathdata/path.hpp"
#include "pathdata/transform.hpp"
#include "svg/plugins/references.hpp"
#include "svg/shape_path.hpp"

namespace tarnel {

namespace {

// The stroke properties that decide how far ink reaches beyond the geometry.
struct Stroke {
    bool painted = false;      // stroke (none by default)
    double width = 1;          // stroke-width
    char join = 'm';           // stroke-linejoin: miter, round, bevel
    double miter_limit = 4;    // stroke-miterlimit
    char cap = 'b';            // stroke-linecap: butt, round, square
};

// An element whose children are being visited: the matrix and stroke they inherit, and where
// the walk stands among them. For a use element the one "child" is its target. The frames on the
// stack are the chain of elements above the one being visited, document parents and use
// elements alike, so the stack is as deep as the drawing is nested.
struct Frame {
    const SvgElement* element;
    AffineMatrix matrix;
    Stroke stroke;
    const SvgElement* target = nullptr;  // for a use element: what it draws
    std::size_t next = 0;                // the next child to visit
    std::size_t uses = 0;                // use elements on the chain, this one included
};

// Most use elements nested in one another (a use drawing content that holds a use, ...).
constexpr std::size_t MAX_USE_NESTING = 64;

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

// A growing box of finite points.
struct Extent {
    std::optional<Bounds> box;

    void add(Point p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        if (!box) {
            box = Bounds{p.x, p.y, p.x, p.y};
            return;
        }
        box->min_x = std::min(box->min_x, p.x);
        box->min_y = std::min(box->min_y, p.y);
        box->max_x = std::max(box->max_x, p.x);
        box->max_y = std::max(box->max_y, p.y);
    }

    void add(const Bounds& b) {
        add(Point{b.min_x, b.min_y});
        add(Point{b.max_x, b.max_y});
    }
};

Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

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
std::vector<Segment> drawable_segments(std::string_view text) {
    std::vector<Segment> segments;
    try {
        parse_path_segments(
            text,
            [](void* out, const Segment& segment) {
                static_cast<std::vector<Segment>*>(out)->push_back(segment);
            },
            &segments);
    } catch (const TarnelError&) {
    }
    return segments;
}

// Adds the element's own ink: its geometry under m, grown by its stroke.
void add_geometry(const SvgElement& element, const AffineMatrix& m, const Stroke& stroke,
                  Extent& extent) {
    const std::optional<std::string> text = geometry_of(element);
    if (!text) return;
    std::vector<Segment> pieces;
    for (const Segment& segment : drawable_segments(*text)) append_pieces(segment, pieces);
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
        extent.add(Bounds{own.box->min_x - grow_x, own.box->min_y - grow_y,
                          own.box->max_x + grow_x, own.box->max_y + grow_y});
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
    const auto width = attr_value(sizing, "width") ? length_value(*attr_value(sizing, "width"))
                                                   : std::nullopt;
    const auto height = attr_value(sizing, "height")
                            ? length_value(*attr_value(sizing, "height"))
                            : std::nullopt;
    if (width && height) {
        if (const auto mapping = viewbox_mapping(element, *width, *height)) {
            m = m.multiply(*mapping);
        }
    }
    return m;
}

// The element that a use element names with "#id"; none for other references.
const SvgElement* use_target(const SvgElement& use,
                             const std::unordered_map<std::string_view, const SvgElement*>& ids) {
    const auto href = attr_value(use, "href");
    if (!href) return nullptr;
    const std::string_view reference = trim_unicode_space(*href);
    if (!reference.starts_with('#')) return nullptr;
    const auto found = ids.find(reference.substr(1));
    return found == ids.end() ? nullptr : found->second;
}

// Every id of the document, the first element that carries it.
std::unordered_map<std::string_view, const SvgElement*> collect_ids(const SvgElement& root) {
    std::unordered_map<std::string_view, const SvgElement*> ids;
    std::vector<const SvgElement*> all;
    walk_ref(root, all);
    for (const SvgElement* element : all) {
        if (const auto id = attr_value(*element, "id")) ids.emplace(*id, element);
    }
    return ids;
}

}  // namespace

std::optional<Bounds> drawn_extent(const SvgElement& root, std::size_t budget) {
    const auto ids = collect_ids(root);
    Extent extent;
    std::size_t steps = 0;
    const auto spend = [&](std::size_t amount) {
        steps += amount;
        if (steps > budget) {
            throw TarnelError("Cannot fit viewBox: use elements repeat the drawing too often");
        }
    };
    std::vector<Frame> stack;
    // Visits one element: adds its own ink, then makes it the frame whose children come next.
    const auto visit = [&](const SvgElement& element, const AffineMatrix& parent,
                           const Stroke& inherited, std::size_t uses) {
        spend(1);
        AffineMatrix m = parent;
        if (const auto transform = attr_value(element, "transform")) {
            try {
                m = m.multiply(parse_transform(*transform));
            } catch (const TarnelError&) {
            }
        }
        const Stroke stroke = element_stroke(element, inherited);
        if (const auto d = attr_value(element, "d"); d && element.name == "path") spend(d->size());
        add_geometry(element, m, stroke, extent);
        if (element.name != "use") {
            AffineMatrix below = m;
            if (element.name == "svg" && &element != &root) {
                below = m.multiply(viewport_matrix(element, element, length_or(element, "x", 0),
                                                   length_or(element, "y", 0)));
            }
            stack.push_back({&element, below, stroke, nullptr, 0, uses});
            return;
        }
        // A use that names itself or an element it is drawn inside draws nothing.
        const SvgElement* target = use_target(element, ids);
        bool cycle = target == nullptr || target == &element;
        for (std::size_t at = stack.size(); !cycle && at-- > 0;) {
            spend(1);
            cycle = stack[at].element == target;
        }
        if (cycle) return;
        if (uses + 1 > MAX_USE_NESTING) {
            throw TarnelError("Cannot fit viewBox: use elements repeat the drawing too often");
        }
        const double x = length_or(element, "x", 0);
        const double y = length_or(element, "y", 0);
        if (target->name == "symbol" || target->name == "svg") {
            // The use's size, when given, is the viewport of the symbol's viewBox; the content
            // is drawn below that mapping with the symbol's own style.
            const bool sized = attr_value(element, "width") && attr_value(element, "height");
            const AffineMatrix placed =
                m.multiply(viewport_matrix(*target, sized ? element : *target, x, y));
            stack.push_back({target, placed, element_stroke(*target, stroke), nullptr, 0,
                             uses + 1});
            return;
        }
        stack.push_back(
            {&element, m.multiply(AffineMatrix{1, 0, 0, 1, x, y}), stroke, target, 0, uses + 1});
    };
    visit(root, AffineMatrix{}, Stroke{}, 0);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const SvgElement* child = nullptr;
        if (frame.target != nullptr) {
            if (frame.next++ == 0) child = frame.target;
        } else {
            const auto& children = frame.element->children;
            while (child == nullptr && frame.next < children.size()) {
                child = children[frame.next++].element();
            }
        }
        if (child == nullptr) {
            stack.pop_back();
            continue;
        }
        // Copies: visiting may grow the stack and move the frame.
        const AffineMatrix matrix = frame.matrix;
        const Stroke stroke = frame.stroke;
        visit(*child, matrix, stroke, frame.uses);
    }
    return extent.box;
}

}  // namespace tarnel
