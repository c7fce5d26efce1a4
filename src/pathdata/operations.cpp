// Path operations: the operation language, reversal of subpaths and moving a subpath's start.
// Every edit builds a new segment list and replaces the old one only when it succeeded.

#include "pathdata/operations.hpp"

#include <initializer_list>
#include <optional>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/transform.hpp"

namespace tarnel {

namespace {

AffineMatrix matrix_operation(std::string_view arguments);
void origin_operation(PathDataCore& path, std::string_view arguments);
bool has_inner_close(const std::vector<Segment>& group);
std::vector<std::vector<Segment>> split_closed_rings(const std::vector<Segment>& group);
std::vector<Segment> reverse_ring(const std::vector<Segment>& ring);
std::vector<Segment> drawing_segments(const std::vector<Segment>& ring, bool& closed);
bool holds_index(const std::vector<Segment>& segments, std::uint64_t index);
std::size_t group_holding(const std::vector<std::vector<Segment>>& groups, std::uint64_t index);
void rotate_subpath(std::vector<Segment>& group, std::uint64_t item_index);

std::string index_message(const char* prefix, std::uint64_t index, const char* suffix) {
    return std::string(prefix) + std::to_string(index) + suffix;
}

// Reads an operation's numbers, one for each name, each refused by its name when not finite.
// A refusal of an operation's arguments is of the option kind: the operation text's alone,
// whatever path it was for (the command line names no file for it), in the same words everywhere.
std::vector<double> finite_numbers(std::string_view arguments, std::string_view op,
                                   std::initializer_list<std::string_view> names) {
    return failing_as(ErrorKind::option, [&] {
        auto values = parse_number_list(arguments, names.size(), op);
        const std::string_view* name = names.begin();
        for (const double value : values) finite_argument(value, *name++);
        return values;
    });
}

}  // namespace

void PathDataCore::apply_operation(std::string_view op) {
    std::string_view name;
    std::string_view arguments;
    if (op.size() >= 8 && op.starts_with("matrix(") && op.ends_with(")")) {
        name = "matrix";
        arguments = op.substr(7, op.size() - 8);
    } else {
        const std::size_t colon = op.find(':');
        name = op.substr(0, colon);
        arguments = colon == std::string_view::npos ? std::string_view{} : op.substr(colon + 1);
    }

    // The numbers of a geometric operation must be finite, as those of the methods of the same
    // names are: an infinite or NaN one would leave coordinates that cannot be written.
    if (name == "translate") {
        const auto v = finite_numbers(arguments, op, {"dx", "dy"});
        transform(AffineMatrix{1, 0, 0, 1, v[0], v[1]});
    } else if (name == "scale") {
        const auto v = finite_numbers(arguments, op, {"kx", "ky"});
        transform(AffineMatrix{v[0], 0, 0, v[1], 0, 0});
    } else if (name == "rotate") {
        const auto v = finite_numbers(arguments, op, {"ox", "oy", "degrees"});
        transform(rotation_about(v[2] * DEGREES_TO_RADIANS, v[0], v[1]));
    } else if (name == "matrix") {
        transform(failing_as(ErrorKind::option, [&] { return matrix_operation(arguments); }));
    } else if (name == "relative") {
        relative = true;
    } else if (name == "absolute") {
        relative = false;
    } else if (name == "optimize") {
        optimize(arguments.empty() ? std::string_view("safe") : arguments);
    } else if (name == "reverse") {
        std::optional<std::uint64_t> item;
        if (!arguments.empty()) {
            item = failing_as(ErrorKind::option, [&] {
                return parse_non_negative_int(arguments, "reverse itemIndex");
            });
        }
        reverse(item);
    } else if (name == "origin") {
        origin_operation(*this, arguments);
    } else if (name == "toCubics" || name == "to-cubics" || name == "cubics" || name == "cubic") {
        to_cubics();
    } else {
        // The value's refusal alone, whatever input the operation was for.
        const std::string message = "Unknown operation: " + std::string(name);
        throw OptionError(message, message);
    }
}

void PathDataCore::reverse(std::optional<std::uint64_t> item_index) {
    const auto groups = subpath_groups(segments);
    const std::size_t selected = item_index ? group_holding(groups, *item_index) : 0;
    std::vector<Segment> next;
    next.reserve(segments.size() + groups.size() * 2);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!item_index || i == selected) {
            const auto reversed = reverse_group(groups[i]);
            next.insert(next.end(), reversed.begin(), reversed.end());
        } else {
            next.insert(next.end(), groups[i].begin(), groups[i].end());
        }
    }
    finish_segments(next);
    segments.swap(next);
}

void PathDataCore::change_origin(std::uint64_t item_index, bool subpath) {
    auto groups = subpath_groups(segments);
    std::vector<Segment> next;
    next.reserve(segments.size() + 2);
    if (subpath) {
        if (item_index >= groups.size()) {
            throw TarnelError(
                index_message("origin subpath index ", item_index, " is out of range"));
        }
        const auto first = static_cast<std::size_t>(item_index);
        for (std::size_t k = 0; k < groups.size(); ++k) {
            const auto& group = groups[(first + k) % groups.size()];
            next.insert(next.end(), group.begin(), group.end());
        }
    } else {
        rotate_subpath(groups[group_holding(groups, item_index)], item_index);
        for (const auto& group : groups) next.insert(next.end(), group.begin(), group.end());
    }
    finish_segments(next);
    segments.swap(next);
}

std::vector<Segment> reverse_group(const std::vector<Segment>& segments) {
    if (segments.empty() || segments.front().command != 'M') return segments;
    if (!has_inner_close(segments)) return reverse_ring(segments);
    const auto rings = split_closed_rings(segments);
    // Each closed ring of the subpath reversed in place keeps the drawing; reversing the whole
    // subpath as one ring would join the rings with edges that were never drawn.
    std::vector<Segment> out;
    for (const auto& ring : rings) {
        const auto reversed = reverse_ring(ring);
        out.insert(out.end(), reversed.begin(), reversed.end());
    }
    recompute_starts_in_place(out);
    return out;
}

namespace {

// The six numbers of "matrix(a b c d e f)" or "matrix:a,b,c,d,e,f", separated by any mix of
// commas and blanks.
AffineMatrix matrix_operation(std::string_view arguments) {
    std::string_view pieces[6];
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < arguments.size()) {
        if (is_list_separator(arguments[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < arguments.size() && !is_list_separator(arguments[j])) ++j;
        if (count < 6) pieces[count] = arguments.substr(i, j - i);
        ++count;
        i = j;
    }
    if (count != 6) throw TarnelError::from("matrix requires 6 comma- or space-separated numbers");
    double v[6];
    for (std::size_t k = 0; k < 6; ++k) {
        const auto value = parse_decimal(pieces[k]);
        if (!value) throw TarnelError("Invalid matrix value in " + quoted_display(pieces[k]));
        v[k] = finite_argument(*value, "every matrix value");
    }
    return AffineMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// "origin:itemIndex" or "origin:itemIndex:subpath"; pieces after the second are ignored.
void origin_operation(PathDataCore& path, std::string_view arguments) {
    const std::size_t colon = arguments.find(':');
    const std::string_view first = arguments.substr(0, colon);
    const std::uint64_t item = failing_as(ErrorKind::option, [&] {
        if (first.empty()) throw TarnelError::from("origin requires itemIndex");
        return parse_non_negative_int(first, "origin itemIndex");
    });
    bool subpath = false;
    if (colon != std::string_view::npos) {
        std::string_view second = arguments.substr(colon + 1);
        second = second.substr(0, second.find(':'));
        subpath = second == "subpath";
    }
    path.change_origin(item, subpath);
}

// True when a Z of the subpath is followed by further drawing segments.
bool has_inner_close(const std::vector<Segment>& group) {
    bool after_close = false;
    for (std::size_t i = 1; i < group.size(); ++i) {
        if (group[i].command == 'Z') {
            after_close = true;
        } else if (after_close) {
            return true;
        }
    }
    return false;
}

// A subpath that starts with M, cut into rings: a Z followed by further drawing segments ends
// one ring, and the next ring starts with an M at the subpath's start point (where the path
// stands after the Z). A subpath without such an inner Z gives itself alone.
std::vector<std::vector<Segment>> split_closed_rings(const std::vector<Segment>& group) {
    std::vector<std::vector<Segment>> rings(1);
    const Segment& move = group.front();
    rings.back().push_back(move);
    bool after_close = false;
    for (std::size_t i = 1; i < group.size(); ++i) {
        const Segment& segment = group[i];
        if (segment.command == 'Z') {
            after_close = true;
        } else if (after_close) {
            Segment restart = move;
            restart.index = group[i - 1].index;
            rings.emplace_back().push_back(restart);
            after_close = false;
        }
        rings.back().push_back(segment);
    }
    return rings;
}

// The drawing segments of a ring (all after its M but the Z segments); closed tells whether
// it holds a Z.
std::vector<Segment> drawing_segments(const std::vector<Segment>& ring, bool& closed) {
    std::vector<Segment> drawing;
    drawing.reserve(ring.size() + 1);
    closed = false;
    for (std::size_t i = 1; i < ring.size(); ++i) {
        if (ring[i].command == 'Z') {
            closed = true;
        } else {
            drawing.push_back(ring[i]);
        }
    }
    return drawing;
}

// Makes the closing edge of a closed ring explicit when its last point is off the start.
void append_closing_line(std::vector<Segment>& drawing, Point start) {
    const Segment& last = drawing.back();
    if (!points_differ(last.end, start)) return;
    drawing.push_back(make_segment(LineGeometry{}, last.end, start, last.index, 'L'));
}

// One ring (an M, drawing segments and Z segments) reversed.
std::vector<Segment> reverse_ring(const std::vector<Segment>& ring) {
    bool closed = false;
    auto drawing = drawing_segments(ring, closed);
    if (drawing.empty()) return ring;
    const Point p = closed ? ring.front().end : drawing.back().end;
    if (closed) append_closing_line(drawing, p);

    std::vector<Segment> out;
    out.reserve(drawing.size() + 2);
    out.push_back(make_segment(LineGeometry{}, p, p, ring.front().index, 'M'));
    for (auto it = drawing.rbegin(); it != drawing.rend(); ++it) {
        Segment s = *it;
        const bool matches =
            s.command == 'L' ||
            (s.command == 'C' && std::holds_alternative<CubicGeometry>(s.geometry)) ||
            (s.command == 'Q' && std::holds_alternative<QuadraticGeometry>(s.geometry)) ||
            (s.command == 'A' && std::holds_alternative<ArcGeometry>(s.geometry));
        if (!matches) {
            throw TarnelError(std::string("Unsupported segment for reverse: ") + s.command);
        }
        std::swap(s.start, s.end);
        if (s.command == 'C') {
            auto& cubic = std::get<CubicGeometry>(s.geometry);
            std::swap(cubic.c1, cubic.c2);
        } else if (s.command == 'A') {
            auto& arc = std::get<ArcGeometry>(s.geometry);
            arc.sweep = arc.sweep == 0 ? 1 : 0;
        }
        out.push_back(s);
    }
    if (closed) out.push_back(make_segment(LineGeometry{}, p, p, ring.back().index, 'Z'));
    recompute_starts_in_place(out);
    return out;
}

bool holds_index(const std::vector<Segment>& segments, std::uint64_t index) {
    for (const Segment& s : segments) {
        if (s.index == index) return true;
    }
    return false;
}

// The position of the first group that holds the item; "item index {} is out of range" when
// none does.
std::size_t group_holding(const std::vector<std::vector<Segment>>& groups, std::uint64_t index) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (holds_index(groups[i], index)) return i;
    }
    throw TarnelError(index_message("item index ", index, " is out of range"));
}

// Rotates the closed ring of the subpath that holds the item so that it starts there.
void rotate_subpath(std::vector<Segment>& group, std::uint64_t item_index) {
    if (group.front().command != 'M') return;  // nothing to rotate around; geometry kept
    auto rings = split_closed_rings(group);
    std::size_t r = 0;
    while (!holds_index(rings[r], item_index)) ++r;
    std::vector<Segment>& ring = rings[r];

    bool closed = false;
    auto drawing = drawing_segments(ring, closed);
    if (!closed) throw TarnelError::from("origin can only rotate closed subpaths");
    if (drawing.empty()) return;
    const Point start = ring.front().end;
    append_closing_line(drawing, start);

    std::size_t k = 0;
    while (k < drawing.size() && drawing[k].index != item_index) ++k;
    if (k == drawing.size()) {
        throw TarnelError(index_message("origin item index ", item_index,
                                        " is not a drawable item in its subpath"));
    }
    std::vector<Segment> rotated;
    rotated.reserve(drawing.size() + 2);
    const Point new_start = drawing[k].start;
    rotated.push_back(make_segment(LineGeometry{}, new_start, new_start, ring.front().index, 'M'));
    rotated.insert(rotated.end(), drawing.begin() + static_cast<std::ptrdiff_t>(k), drawing.end());
    rotated.insert(rotated.end(), drawing.begin(),
                   drawing.begin() + static_cast<std::ptrdiff_t>(k));
    rotated.push_back(make_segment(LineGeometry{}, new_start, new_start, ring.back().index, 'Z'));
    recompute_starts_in_place(rotated);
    ring.swap(rotated);

    group.clear();
    for (const auto& piece : rings) group.insert(group.end(), piece.begin(), piece.end());
}

}  // namespace

}  // namespace tarnel
