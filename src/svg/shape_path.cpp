// Basic shapes as path data. Each outline is first written with exact numbers, parsed, and
// written again at the decimals, so that a shape reads like any other path afterwards.

#include "svg/shape_path.hpp"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "pathdata/numbers.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/shapes.hpp"

namespace tarnel {

namespace {

// Decimals used when the caller gives no precision.
constexpr std::uint64_t DEFAULT_SHAPE_DECIMALS = 4;

// The numbers of an attribute's value, in order; none when the element has no such attribute.
std::optional<std::vector<double>> attribute_numbers(const SvgElement& element,
                                                     std::string_view name) {
    const auto value = attr_value(element, name);
    if (!value) return std::nullopt;
    return filter_number_tokens(tokenize_path(*value));
}

// The first number of an attribute; none when the attribute is missing or holds no number.
std::optional<double> attribute_number(const SvgElement& element, std::string_view name) {
    auto numbers = attribute_numbers(element, name);
    if (!numbers || numbers->empty()) return std::nullopt;
    return numbers->front();
}

// True when every given attribute that is present holds a length in user units.
bool plain_lengths(const SvgElement& element, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        const auto value = attr_value(element, name);
        if (value && !user_length(*value)) return false;
    }
    return true;
}

// The first number of an attribute, 0 when there is none.
double number_or_zero(const SvgElement& element, std::string_view name) {
    return attribute_number(element, name).value_or(0.0);
}

// A parsed outline written at the decimals; none when the outline does not parse. Only the
// writing may throw (too many decimals).
std::optional<std::string> written(const std::string& outline, std::uint64_t decimals) {
    std::optional<PathDataCore> path;
    try {
        path = PathDataCore::parse(outline);
    } catch (const TarnelError&) {
        return std::nullopt;
    }
    keep_half_arcs(path->segments, decimals);
    std::string d = serialize_path(path->segments, decimals, true, false, PathOptionFlags{});
    if (has_non_finite_number(d)) return std::nullopt;
    return d;
}

// The numbers of a points list up to its first unreadable token (SVG 1.1, section 9.7.1: a
// renderer draws the points read before an error). Numbers are separated by blanks and at most
// one comma, or follow each other where a sign or a second "." starts the next.
std::vector<double> leading_points_numbers(std::string_view text) {
    std::vector<double> numbers;
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool comma_pending = false;  // a comma read since the last number
    while (true) {
        const std::size_t gap = i;
        while (i < n && is_list_blank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            if (numbers.empty() || comma_pending) return numbers;
            comma_pending = true;
            ++i;
            while (i < n && is_list_blank(text[i])) ++i;
        }
        if (i == n) return numbers;
        const char ch = text[i];
        if (!(is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.')) return numbers;
        // Without a separator, only a sign or a "." after a fraction can start a number.
        if (i == gap && !numbers.empty() && ch != '+' && ch != '-' && ch != '.') return numbers;
        const std::size_t end = svg_number_end(text, i);
        if (end == i) return numbers;
        const auto number = parse_decimal(text.substr(i, end - i));
        if (!number) return numbers;
        numbers.push_back(*number);
        comma_pending = false;
        i = end;
    }
}

// Two half arcs from the leftmost point through the rightmost one and back, closed.
std::optional<std::string> ellipse_d(double cx, double cy, double rx, double ry,
                                     std::uint64_t decimals) {
    std::string outline;
    append_outline_command(outline, 'M', {cx - rx, cy});
    append_outline_command(outline, 'A', {rx, ry, 0, 1, 0, cx + rx, cy});
    append_outline_command(outline, 'A', {rx, ry, 0, 1, 0, cx - rx, cy});
    outline += 'Z';
    return written(outline, decimals);
}

// A rectangle: the plain outline through the rectangle routine and the "closed" profile, or
// clockwise from the top edge with four quarter arcs. Radii are limited to half the width and
// half the height, and a negative radius counts as absent, as SVG draws them (SVG 2, section
// 10.2: an invalid rx or ry is "auto", which takes the other).
std::optional<std::string> rect_d(const SvgElement& element, std::uint64_t decimals) {
    if (!attr_value(element, "width") || !attr_value(element, "height")) return std::nullopt;
    const double x = number_or_zero(element, "x");
    const double y = number_or_zero(element, "y");
    const double w = number_or_zero(element, "width");
    const double h = number_or_zero(element, "height");
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    // A negative radius is an error that counts as not given: the other radius is used.
    auto radius = [&](std::string_view name) {
        auto value = attribute_number(element, name);
        if (value && *value < 0) value.reset();
        return value;
    };
    const auto rx_given = radius("rx");
    const auto ry_given = radius("ry");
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
        const std::string plain = rect_to_path_core(x, y, w, h, 0, 0.0, decimals, true);
        std::optional<PathDataCore> path;
        try {
            path = PathDataCore::parse(plain);
            path->optimize("closed");
        } catch (const TarnelError&) {
            return std::nullopt;
        }
        std::string d =
            serialize_path(path->segments, decimals, true, path->relative, path->options);
        if (has_non_finite_number(d)) return std::nullopt;
        return d;
    }
    std::string outline;
    append_outline_command(outline, 'M', {x + rx, y});
    append_outline_command(outline, 'H', {x + w - rx});
    append_outline_command(outline, 'A', {rx, ry, 0, 0, 1, x + w, y + ry});
    append_outline_command(outline, 'V', {y + h - ry});
    append_outline_command(outline, 'A', {rx, ry, 0, 0, 1, x + w - rx, y + h});
    append_outline_command(outline, 'H', {x + rx});
    append_outline_command(outline, 'A', {rx, ry, 0, 0, 1, x, y + h - ry});
    append_outline_command(outline, 'V', {y + ry});
    append_outline_command(outline, 'A', {rx, ry, 0, 0, 1, x + rx, y});
    outline += 'Z';
    return written(outline, decimals);
}

// The points of a polyline or polygon as "M x y L x y ...", closed for a polygon; an odd last
// number is dropped.
std::optional<std::string> points_d(const SvgElement& element, bool closed,
                                    std::uint64_t decimals) {
    const auto value = attr_value(element, "points");
    if (!value) return std::nullopt;
    const auto numbers = leading_points_numbers(*value);
    if (numbers.size() < 2) return std::nullopt;
    std::string outline;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        append_outline_command(outline, i == 0 ? 'M' : 'L', {numbers[i], numbers[i + 1]});
    }
    if (closed) outline += 'Z';
    return written(outline, decimals);
}

}  // namespace

std::optional<std::string> shape_to_path_d(const SvgElement& element,
                                            std::optional<std::uint64_t> precision) {
    const std::uint64_t decimals = precision.value_or(DEFAULT_SHAPE_DECIMALS);
    const std::string_view name = element.name;
    if (name == "line" && !plain_lengths(element, {"x1", "y1", "x2", "y2"})) return std::nullopt;
    if (name == "rect" && !plain_lengths(element, {"x", "y", "width", "height", "rx", "ry"})) {
        return std::nullopt;
    }
    if (name == "circle" && !plain_lengths(element, {"cx", "cy", "r"})) return std::nullopt;
    if (name == "ellipse" && !plain_lengths(element, {"cx", "cy", "rx", "ry"})) {
        return std::nullopt;
    }
    if (name == "line") {
        std::string outline;
        append_outline_command(outline, 'M',
                       {number_or_zero(element, "x1"), number_or_zero(element, "y1")});
        append_outline_command(outline, 'L',
                       {number_or_zero(element, "x2"), number_or_zero(element, "y2")});
        return written(outline, decimals);
    }
    if (name == "rect") return rect_d(element, decimals);
    if (name == "circle") {
        if (!attr_value(element, "r")) return std::nullopt;
        const double r = number_or_zero(element, "r");
        if (!(r > 0)) return std::nullopt;
        return ellipse_d(number_or_zero(element, "cx"), number_or_zero(element, "cy"), r, r,
                         decimals);
    }
    if (name == "ellipse") {
        if (!attr_value(element, "ry")) return std::nullopt;
        const double rx = number_or_zero(element, "rx");
        const double ry = number_or_zero(element, "ry");
        if (!(rx > 0) || !(ry > 0)) return std::nullopt;
        return ellipse_d(number_or_zero(element, "cx"), number_or_zero(element, "cy"), rx, ry,
                         decimals);
    }
    if (name == "polyline") return points_d(element, false, decimals);
    if (name == "polygon") return points_d(element, true, decimals);
    return std::nullopt;
}


namespace {

// How far the chord of an arc reaches across its ellipse: 1 when the radii just span it, above
// 1 when they are too small (a renderer scales them up to 1), below 1 when they are larger.
double arc_reach(Point start, Point end, double rx, double ry, double rotation_degrees) {
    const double phi = rotation_degrees * (std::acos(-1.0) / 180.0);
    const double dx = (start.x - end.x) / 2;
    const double dy = (start.y - end.y) / 2;
    const double x = std::cos(phi) * dx + std::sin(phi) * dy;
    const double y = -std::sin(phi) * dx + std::cos(phi) * dy;
    return x * x / (rx * rx) + y * y / (ry * ry);
}

// How far an arc's centre lies off its chord, relative to the radii: 0 for a half (radii that
// just span the chord, or too small ones, which a renderer scales up), growing as the radii
// grow. Near 0 it moves fast as the reach moves.
double centre_offset(double reach) {
    return reach >= 1 ? 0 : std::sqrt((1 - reach) / reach);
}

}  // namespace

void keep_half_arcs(std::vector<Segment>& segments, std::uint64_t decimals) {
    // Past 15 decimals rounding moves nothing that shows.
    if (decimals > 15) return;
    const double scale = power_of_ten(static_cast<std::int64_t>(decimals));
    for (Segment& segment : segments) {
        auto* arc = std::get_if<ArcGeometry>(&segment.geometry);
        if (!arc || !(arc->rx > 0) || !(arc->ry > 0)) continue;
        const double wanted = centre_offset(arc_reach(segment.start, segment.end, arc->rx,
                                                      arc->ry, arc->x_axis_rotation));
        // The arc as written: ends and rotation on the grid, radii times a factor on the grid.
        const Point start{round_at(segment.start.x, decimals), round_at(segment.start.y, decimals)};
        const Point end{round_at(segment.end.x, decimals), round_at(segment.end.y, decimals)};
        const double rotation = round_at(arc->x_axis_rotation, decimals);
        const double reach = arc_reach(start, end, arc->rx, arc->ry, rotation);
        if (!std::isfinite(wanted) || !std::isfinite(reach) || !(reach > 0)) continue;
        // Radii scaled to put the centre where it was, then rounded each way; the plain
        // rounding of the radii as they are comes first and wins a tie.
        const double fit = std::sqrt(reach * (1 + wanted * wanted));
        double best_rx = round_at(arc->rx, decimals);
        double best_ry = round_at(arc->ry, decimals);
        double best = std::fabs(centre_offset(arc_reach(start, end, best_rx, best_ry, rotation)) -
                                wanted);
        for (const bool up : {false, true}) {
            auto on_grid = [&](double value) {
                return (up ? std::ceil(value * scale) : std::floor(value * scale)) / scale;
            };
            const double rx = on_grid(arc->rx * fit);
            const double ry = on_grid(arc->ry * fit);
            if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) continue;
            const double miss =
                std::fabs(centre_offset(arc_reach(start, end, rx, ry, rotation)) - wanted);
            if (miss < best) {
                best = miss;
                best_rx = rx;
                best_ry = ry;
            }
        }
        if (!(best_rx > 0) || !(best_ry > 0)) continue;
        arc->rx = best_rx;
        arc->ry = best_ry;
    }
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

bool has_non_finite_number(std::string_view path_text) {
    // No command letter of path data is an "i" or an "n". It runs on every written path, which
    // almost never holds one, so it reads eight bytes a step: with bit 5 set every letter is
    // lower case, and a byte equal to the letter leaves a zero byte in the XOR, which the
    // zero-byte test finds with no false alarm (a borrow only starts at a zero byte).
    constexpr std::uint64_t ONES = 0x0101010101010101;
    constexpr std::uint64_t HIGHS = 0x8080808080808080;
    auto has_zero_byte = [](std::uint64_t word) { return ((word - ONES) & ~word & HIGHS) != 0; };
    const char* p = path_text.data();
    const char* const end = p + path_text.size();
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        word |= ONES * 0x20;
        if (has_zero_byte(word ^ (ONES * 'i')) || has_zero_byte(word ^ (ONES * 'n'))) return true;
    }
    for (; p != end; ++p) {
        const char lower = static_cast<char>(*p | 0x20);
        if (lower == 'i' || lower == 'n') return true;
    }
    return false;
}

std::optional<double> user_length(std::string_view text) {
    text = trim_unicode_space(text);
    if (text.size() > 2 && text.substr(text.size() - 2) == "px") text.remove_suffix(2);
    const auto value = parse_decimal(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace tarnel
