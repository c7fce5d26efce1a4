// Basic shapes as path data. Each outline is made as the segments that its text, written with
// exact numbers, would parse to, and written at the decimals, so that a shape reads like any
// other path afterwards.

#include "svg/shapes/shape_path.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "common/short_number.hpp"
#include "common/text.hpp"
#include "pathdata/optimize.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"

namespace tarnel {

namespace {

// Decimals used when the caller gives no precision.
constexpr std::uint64_t DEFAULT_SHAPE_DECIMALS = 4;

// Looks up a length attribute of a shape once: false when it is present but not a length in
// user units (the shape then has no path); else value holds its number, none when absent. The
// number of such a text is also the first number in it, the one the shape is drawn with.
bool plain_length(const SvgElement& element, std::string_view name, std::optional<double>& value) {
    const auto text = attr_value(element, name);
    if (!text) {
        value.reset();
        return true;
    }
    value = user_length(*text);
    return value.has_value();
}

// Builds an outline's segments as parsing its text would. The text holds absolute commands
// only, each number in its shortest round-trip form (append_outline_command), which reads back
// as the very same double; a number that is not finite is spelt as a word the parser refuses,
// and then the outline has no path.
class Outline {
public:
    explicit Outline(std::vector<Segment>& segments) : segments_(segments) { segments_.clear(); }

    Outline& move(double x, double y) {
        add(LineGeometry{}, x, y, 'M');
        subpath_start_ = current_;
        return *this;
    }
    Outline& line(double x, double y) { return add(LineGeometry{}, x, y, 'L'); }
    Outline& horizontal(double x) { return add(LineGeometry{}, x, current_.y, 'L'); }
    Outline& vertical(double y) { return add(LineGeometry{}, current_.x, y, 'L'); }
    // An arc without rotation.
    Outline& arc(double rx, double ry, int large_arc, int sweep, double x, double y) {
        finite_ = finite_ && std::isfinite(rx) && std::isfinite(ry);
        return add(ArcGeometry{std::fabs(rx), std::fabs(ry), 0, large_arc, sweep}, x, y, 'A');
    }
    Outline& close() { return add(LineGeometry{}, subpath_start_.x, subpath_start_.y, 'Z'); }

    // The outline written at the decimals; none when a number is not finite. Only the writing
    // may throw (too many decimals).
    std::optional<std::string> written(std::uint64_t decimals) {
        if (!finite_) return std::nullopt;
        keep_half_arcs(segments_, decimals);
        return finite_path_text(segments_, decimals, false, PathOptions{});
    }
    // The same for an ellipse's outline, whose two halves (segments 1 and 2) have the same radii
    // and ends swapped: the second's chord is the first's negated, which gives the same radii on
    // the grid, so they are chosen once for both.
    std::optional<std::string> written_halves(std::uint64_t decimals) {
        if (!finite_) return std::nullopt;
        keep_half_arc(segments_[1], decimals);
        const auto& first = std::get<ArcGeometry>(segments_[1].geometry);
        auto& second = std::get<ArcGeometry>(segments_[2].geometry);
        second.rx = first.rx;
        second.ry = first.ry;
        return finite_path_text(segments_, decimals, false, PathOptions{});
    }

private:
    Outline& add(SegmentGeometry geometry, double x, double y, char command) {
        finite_ = finite_ && std::isfinite(x) && std::isfinite(y);
        const Point end{x, y};
        segments_.push_back(make_segment(std::move(geometry), command == 'M' ? end : current_, end,
                                         segments_.size(), command));
        current_ = end;
        return *this;
    }

    std::vector<Segment>& segments_;
    Point current_;
    Point subpath_start_;
    bool finite_ = true;
};

// Hands each number of a points list to visit, up to its first unreadable token (SVG 1.1,
// section 9.7.1: a renderer draws the points read before an error). Numbers are separated by
// blanks and at most one comma, or follow each other where a sign or a second "." starts the
// next. Each number is scanned and read in one step.
template <class Visit>
void for_each_points_number(std::string_view text, Visit&& visit) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool any = false;            // a number read
    bool comma_pending = false;  // a comma read since the last number
    while (true) {
        const std::size_t gap = i;
        while (i < n && is_list_blank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            if (!any || comma_pending) return;
            comma_pending = true;
            ++i;
            while (i < n && is_list_blank(text[i])) ++i;
        }
        if (i == n) return;
        const char ch = text[i];
        if (!(is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.')) return;
        // Without a separator, only a sign or a "." after a fraction can start a number.
        if (i == gap && any && ch != '+' && ch != '-' && ch != '.') return;
        std::optional<double> number;
        const std::size_t end = read_number_candidate(text, i, number);
        if (!number) return;
        visit(*number);
        any = true;
        comma_pending = false;
        i = end;
    }
}

// Two half arcs from the leftmost point through the rightmost one and back, closed.
std::optional<std::string> ellipse_d(double cx, double cy, double rx, double ry,
                                     std::uint64_t decimals, std::vector<Segment>& segments) {
    return Outline(segments)
        .move(cx - rx, cy)
        .arc(rx, ry, 1, 0, cx + rx, cy)
        .arc(rx, ry, 1, 0, cx - rx, cy)
        .close()
        .written_halves(decimals);
}

// The value the text of a number written at decimals reads back as, when the number takes the
// short route of writing: its digits (fewer than 2^51) over a power of ten, one correctly
// rounded division, as reading the text makes it. None for the general route.
std::optional<double> written_value(double value, std::uint64_t decimals) {
    ShortNumber parts;
    if (!split_short_number(value, decimals, parts)) return std::nullopt;
    // A whole part other than 0 leaves at most 15 fraction digits: every step is exact.
    const double digits =
        static_cast<double>(parts.whole) * EXACT_POWERS_OF_TEN[parts.fraction_digits] +
        static_cast<double>(parts.fraction);
    const double read = digits / EXACT_POWERS_OF_TEN[parts.fraction_digits];
    return parts.negative ? -read : read;
}

// A rectangle: the plain outline through the rectangle routine and the "closed" profile, or
// clockwise from the top edge with four quarter arcs. Radii are limited to half the width and
// half the height, and a negative radius counts as absent, as SVG draws them (SVG 2, section
// 10.2: an invalid rx or ry is "auto", which takes the other).
std::optional<std::string> rect_d(const SvgElement& element, std::uint64_t decimals,
                                  std::vector<Segment>& segments) {
    std::optional<double> left_edge, top_edge, width, height, rx_given, ry_given;
    if (!plain_length(element, "x", left_edge) || !plain_length(element, "y", top_edge) ||
        !plain_length(element, "width", width) || !plain_length(element, "height", height) ||
        !plain_length(element, "rx", rx_given) || !plain_length(element, "ry", ry_given) ||
        !width || !height) {
        return std::nullopt;
    }
    const double x = left_edge.value_or(0.0);
    const double y = top_edge.value_or(0.0);
    const double w = *width;
    const double h = *height;
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    // A negative radius is an error that counts as not given: the other radius is used.
    if (rx_given && *rx_given < 0) rx_given.reset();
    if (ry_given && *ry_given < 0) ry_given.reset();
    double rx = rx_given ? *rx_given : ry_given.value_or(0.0);
    double ry = ry_given.value_or(rx);
    rx = std::fmin(rx, w / 2);
    ry = std::fmin(ry, h / 2);
    if (rx == 0 && ry == 0) {
        // The routine's own outline parses exactly when its corners are finite; past that it
        // can fail only for too many decimals, which ends the call.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(x + w) ||
            !std::isfinite(y + h)) {
            return std::nullopt;
        }
        // The routine's outline (rect_to_path) as its text would parse, written at the
        // decimals, read again and optimised with the "closed" profile, whose options it is
        // then written with.
        static const PathOptions closed = parse_optimize_options("closed");
        PathDataCore path;
        path.segments.swap(segments);  // the caller's list, given back below
        const auto left = written_value(x, decimals), top = written_value(y, decimals),
                   right = written_value(x + w, decimals), bottom = written_value(y + h, decimals);
        // With every number on the short route the text would read back as these values;
        // else it is written (which may throw for too many decimals) and read.
        auto corners = [&path](double l, double t, double r, double b) {
            Outline(path.segments).move(l, t).line(r, t).line(r, b).line(l, b).close();
        };
        std::string plain;
        if (left && top && right && bottom) {
            corners(*left, *top, *right, *bottom);
        } else {
            corners(x, y, x + w, y + h);
            plain = serialize_path(path.segments, decimals, true, false, PathOptions{});
        }
        try {
            if (!plain.empty()) parse_path_into(plain, path.segments);
            path.run_optimize_passes(closed);
        } catch (const TarnelError&) {
            path.segments.swap(segments);
            return std::nullopt;
        }
        auto d = finite_path_text(path.segments, decimals, false, closed);
        path.segments.swap(segments);
        return d;
    }
    return Outline(segments)
        .move(x + rx, y)
        .horizontal(x + w - rx)
        .arc(rx, ry, 0, 1, x + w, y + ry)
        .vertical(y + h - ry)
        .arc(rx, ry, 0, 1, x + w - rx, y + h)
        .horizontal(x + rx)
        .arc(rx, ry, 0, 1, x, y + h - ry)
        .vertical(y + ry)
        .arc(rx, ry, 0, 1, x + rx, y)
        .close()
        .written(decimals);
}

// The points of a polyline or polygon as "M x y L x y ...", closed for a polygon; an odd last
// number is dropped.
std::optional<std::string> points_d(const SvgElement& element, bool closed, std::uint64_t decimals,
                                    std::vector<Segment>& segments) {
    const auto value = attr_value(element, "points");
    if (!value) return std::nullopt;
    Outline outline(segments);
    double x = 0;
    bool pending = false;  // x holds the first number of a pair
    bool started = false;
    for_each_points_number(*value, [&](double number) {
        if (!pending) {
            x = number;
            pending = true;
            return;
        }
        if (started) {
            outline.line(x, number);
        } else {
            outline.move(x, number);
            started = true;
        }
        pending = false;
    });
    if (!started) return std::nullopt;
    if (closed) outline.close();
    return outline.written(decimals);
}

}  // namespace

std::optional<std::string> shape_to_path_d(const SvgElement& element,
                                           std::optional<std::uint64_t> precision) {
    std::vector<Segment> segments;
    return shape_to_path_d(element, precision, segments);
}

std::optional<std::string> shape_to_path_d(const SvgElement& element,
                                           std::optional<std::uint64_t> precision,
                                           std::vector<Segment>& segments) {
    const std::uint64_t decimals = precision.value_or(DEFAULT_SHAPE_DECIMALS);
    const std::string_view name = element.name;
    if (name == "line") {
        std::optional<double> x1, y1, x2, y2;
        if (!plain_length(element, "x1", x1) || !plain_length(element, "y1", y1) ||
            !plain_length(element, "x2", x2) || !plain_length(element, "y2", y2)) {
            return std::nullopt;
        }
        Outline outline(segments);
        outline.move(x1.value_or(0.0), y1.value_or(0.0));
        outline.line(x2.value_or(0.0), y2.value_or(0.0));
        return outline.written(decimals);
    }
    if (name == "rect") return rect_d(element, decimals, segments);
    if (name == "circle") {
        std::optional<double> cx, cy, r;
        if (!plain_length(element, "cx", cx) || !plain_length(element, "cy", cy) ||
            !plain_length(element, "r", r) || !r || !(*r > 0)) {
            return std::nullopt;
        }
        return ellipse_d(cx.value_or(0.0), cy.value_or(0.0), *r, *r, decimals, segments);
    }
    if (name == "ellipse") {
        std::optional<double> cx, cy, rx, ry;
        if (!plain_length(element, "cx", cx) || !plain_length(element, "cy", cy) ||
            !plain_length(element, "rx", rx) || !plain_length(element, "ry", ry) || !ry) {
            return std::nullopt;
        }
        if (!(rx.value_or(0.0) > 0) || !(*ry > 0)) return std::nullopt;
        return ellipse_d(cx.value_or(0.0), cy.value_or(0.0), *rx, *ry, decimals, segments);
    }
    if (name == "polyline") return points_d(element, false, decimals, segments);
    if (name == "polygon") return points_d(element, true, decimals, segments);
    return std::nullopt;
}

namespace {

// The cosine and sine of an ellipse's rotation, given in degrees.
struct Turn {
    double cos;
    double sin;
};

Turn turn_of(double rotation_degrees) {
    const double phi = rotation_degrees * (std::acos(-1.0) / 180.0);
    // Most arcs are not rotated: the cosine of a zero is 1 and its sine the zero itself, sign
    // and all, without the calls.
    if (phi == 0) return {1.0, phi};
    return {std::cos(phi), std::sin(phi)};
}

// Half the chord of an arc in its ellipse's own axes; it does not depend on the radii, so one
// serves every pair of radii tried.
Point half_chord(Point start, Point end, Turn turn) {
    const double dx = (start.x - end.x) / 2;
    const double dy = (start.y - end.y) / 2;
    return {turn.cos * dx + turn.sin * dy, -turn.sin * dx + turn.cos * dy};
}

// How far the chord of an arc reaches across its ellipse: 1 when the radii just span it, above
// 1 when they are too small (a renderer scales them up to 1), below 1 when they are larger.
double arc_reach(Point half, double rx, double ry) {
    return half.x * half.x / (rx * rx) + half.y * half.y / (ry * ry);
}

// How far an arc's centre lies off its chord, relative to the radii: 0 for a half (radii that
// just span the chord, or too small ones, which a renderer scales up), growing as the radii
// grow. Near 0 it moves fast as the reach moves.
double centre_offset(double reach) {
    return reach >= 1 ? 0 : std::sqrt((1 - reach) / reach);
}

// std::ceil (up) or std::floor of a value, inline: the library calls cost more than the step,
// and every arc written asks for four. Below 2^52 the cast truncates exactly. A zero result may
// lose the sign of a negative zero, which no caller here tells apart: a radius must be above 0.
double whole_toward(double value, bool up) {
    if (!(std::fabs(value) < 4503599627370496.0)) return value;  // 2^52: already whole
    const double whole = static_cast<double>(static_cast<std::int64_t>(value));
    if (up) return whole < value ? whole + 1 : whole;
    return whole > value ? whole - 1 : whole;
}

}  // namespace

void keep_half_arcs(std::vector<Segment>& segments, std::uint64_t decimals) {
    for (Segment& segment : segments) keep_half_arc(segment, decimals);
}

void keep_half_arc(Segment& segment, std::uint64_t decimals) {
    // Past 15 decimals rounding moves nothing that shows.
    if (decimals > 15) return;
    auto* arc = std::get_if<ArcGeometry>(&segment.geometry);
    if (!arc || !(arc->rx > 0) || !(arc->ry > 0)) return;
    const GridRounding round(decimals);
    const double scale = round.scale();
    const Turn turn = turn_of(arc->x_axis_rotation);
    const double wanted =
        centre_offset(arc_reach(half_chord(segment.start, segment.end, turn), arc->rx, arc->ry));
    // The arc as written: ends and rotation on the grid, radii times a factor on the grid.
    const Point start{round(segment.start.x), round(segment.start.y)};
    const Point end{round(segment.end.x), round(segment.end.y)};
    const double rotation = round(arc->x_axis_rotation);
    // A rotation already on the grid (most are whole degrees) keeps its cosine and sine; the
    // bits are compared, so that -0 and 0 stay apart.
    const bool same_rotation = std::bit_cast<std::uint64_t>(rotation) ==
                               std::bit_cast<std::uint64_t>(arc->x_axis_rotation);
    const Point half = half_chord(start, end, same_rotation ? turn : turn_of(rotation));
    const double reach = arc_reach(half, arc->rx, arc->ry);
    if (!std::isfinite(wanted) || !std::isfinite(reach) || !(reach > 0)) return;
    // Radii scaled to put the centre where it was, then rounded each way; the plain
    // rounding of the radii as they are comes first and wins a tie.
    const double fit = std::sqrt(reach * (1 + wanted * wanted));
    double best_rx = round(arc->rx);
    double best_ry = round(arc->ry);
    double best = std::fabs(centre_offset(arc_reach(half, best_rx, best_ry)) - wanted);
    for (const bool up : {false, true}) {
        auto on_grid = [&](double value) { return whole_toward(value * scale, up) / scale; };
        const double rx = on_grid(arc->rx * fit);
        const double ry = on_grid(arc->ry * fit);
        if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) continue;
        const double miss = std::fabs(centre_offset(arc_reach(half, rx, ry)) - wanted);
        if (miss < best) {
            best = miss;
            best_rx = rx;
            best_ry = ry;
        }
    }
    if (!(best_rx > 0) || !(best_ry > 0)) return;
    arc->rx = best_rx;
    arc->ry = best_ry;
}

std::size_t svg_number_end(std::string_view text, std::size_t i) {
    const std::size_t n = text.size();
    std::size_t k = i;
    if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
    std::size_t digits = 0;
    while (k < n && is_ascii_digit(text[k])) ++k, ++digits;
    if (k < n && text[k] == '.') {
        ++k;
        while (k < n && is_ascii_digit(text[k])) ++k, ++digits;
    }
    if (digits == 0) return i;
    if (k < n && (text[k] == 'e' || text[k] == 'E')) {
        std::size_t exponent = k + 1;
        if (exponent < n && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < n && is_ascii_digit(text[exponent])) {
            while (exponent < n && is_ascii_digit(text[exponent])) ++exponent;
            k = exponent;
        }
    }
    return k;
}

void SvgTextCursor::blanks() {
    while (i_ < text_.size() && is_list_blank(text_[i_])) ++i_;
}

bool SvgTextCursor::separator() {
    const std::size_t start = i_;
    blanks();
    if (i_ < text_.size() && text_[i_] == ',') {
        ++i_;
        blanks();
    }
    return i_ > start;
}

bool SvgTextCursor::number() {
    const std::size_t end = svg_number_end(text_, i_);
    if (end == i_) return false;
    i_ = end;
    return true;
}

std::optional<std::string> finite_path_text(const std::vector<Segment>& segments,
                                            std::uint64_t decimals, bool relative,
                                            const PathOptions& options) {
    bool general_numbers = false;
    std::string d = serialize_path(segments, decimals, true, relative, options, &general_numbers);
    if (general_numbers && has_non_finite_number(d)) return std::nullopt;
    return d;
}

std::optional<double> user_length(std::string_view text) {
    text = trim_unicode_space(text);
    if (text.size() > 2 && text.substr(text.size() - 2) == "px") text.remove_suffix(2);
    // Only a text that starts as a number can read as a finite one ("inf" and "nan" do not
    // count); the path reader's number scan reads it in one step, as parse_decimal would, and
    // it must take the whole text.
    if (text.empty()) return std::nullopt;
    const char ch = text[0];
    if (!(is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.')) return std::nullopt;
    std::optional<double> value;
    if (read_number_candidate(text, 0, value) != text.size()) return std::nullopt;
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace tarnel
