// Basic shapes to path data. The outline is first written with every number in its shortest
// round-trip form, so the parsed path holds exactly the computed values; the serializer then
// applies the caller's decimals and minifying like for any other path.

#include "pathdata/shapes.hpp"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "common/error.hpp"
#include "common/json_reader.hpp"
#include "common/numbers.hpp"
#include "pathdata/serialize.hpp"

namespace tarnel {

namespace {

// The usual four-cubic approximation of a quarter circle.
constexpr double K = 0.5522847498307936;

// Builds the intermediate text: letters packed against their numbers, numbers apart by a blank.
class OutlineWriter {
public:
    OutlineWriter& command(char letter, std::initializer_list<double> numbers) {
        append_outline_command(text_, letter, numbers);
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Parses the outline and writes it at the caller's decimals, absolute, without optimiser options.
std::string write(const std::string& outline, std::uint64_t decimals, bool minify) {
    // Finite arguments may still add up past the largest double.
    PathDataCore path = PathDataCore::parse(finite_or_refused(outline, "Shape outline"));
    return serialize_path(path.segments, decimals, minify, false, PathOptions{});
}

// Refuses the first argument that is not a finite number, by its name.
void finite_arguments(std::initializer_list<std::pair<double, const char*>> arguments) {
    for (const auto& [value, name] : arguments) finite_argument(value, name);
}

// max(value, 0), taking a NaN as 0.
double at_least_zero(double value) {
    return std::fmax(value, 0.0);
}

// A JSON array of [x, y] arrays of numbers.
std::vector<Point> read_points(std::string_view points_json) {
    std::vector<std::vector<double>> items;
    try {
        JsonReader reader(points_json);
        read_json(reader, items);
        reader.finish();
    } catch (const TarnelError& e) {
        throw TarnelError("points must be JSON pairs: " + e.message());
    }
    std::vector<Point> points;
    points.reserve(items.size());
    for (const auto& item : items) {
        if (item.size() != 2) throw TarnelError("points must contain two numeric values");
        points.push_back({item[0], item[1]});
    }
    return points;
}

}  // namespace

void append_plain_shortest(std::string& out, double value) {
    // Non-finite values are not checked: they are spelt as fmt_number spells them ("NaN", "inf",
    // "-inf", whatever the sign of a NaN), and the parser then refuses the text.
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf";
        return;
    }
    char buf[400];  // the longest plain form, of the smallest subnormal, has 327 characters
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, result.ptr);
}

void append_outline_command(std::string& out, char letter, std::initializer_list<double> numbers) {
    out += letter;
    bool first = true;
    for (double number : numbers) {
        if (!first) out += ' ';
        first = false;
        append_plain_shortest(out, number);
    }
}

std::string rect_to_path(double x, double y, double width, double height, double rx,
                         std::optional<double> ry, std::uint64_t decimals, bool minify) {
    finite_arguments({{x, "x"}, {y, "y"}, {width, "width"}, {height, "height"}});
    if (width < 0 || height < 0) throw TarnelError("rect width and height must be non-negative");
    if (width == 0 || height == 0) return std::string();
    double rxc = std::fmin(width / 2, at_least_zero(rx));
    double ryc = std::fmin(height / 2, at_least_zero(ry ? *ry : rxc));
    OutlineWriter out;
    if (rxc == 0 && ryc == 0) {
        out.command('M', {x, y})
            .command('L', {x + width, y})
            .command('L', {x + width, y + height})
            .command('L', {x, y + height})
            .command('Z', {});
        return write(out.text(), decimals, minify);
    }
    const double r = x + width;
    const double b = y + height;
    out.command('M', {x + rxc, y})
        .command('L', {r - rxc, y})
        .command('C', {r - rxc + K * rxc, y, r, y + ryc - K * ryc, r, y + ryc})
        .command('L', {r, b - ryc})
        .command('C', {r, b - ryc + K * ryc, r - rxc + K * rxc, b, r - rxc, b})
        .command('L', {x + rxc, b})
        .command('C', {x + rxc - K * rxc, b, x, b - ryc + K * ryc, x, b - ryc})
        .command('L', {x, y + ryc})
        .command('C', {x, y + ryc - K * ryc, x + rxc - K * rxc, y, x + rxc, y})
        .command('Z', {});
    return write(out.text(), decimals, minify);
}

std::string ellipse_to_path(double cx, double cy, double rx, double ry, std::uint64_t decimals,
                            bool minify) {
    finite_arguments({{cx, "cx"}, {cy, "cy"}, {rx, "rx"}, {ry, "ry"}});
    if (rx < 0 || ry < 0) throw TarnelError("ellipse radii must be non-negative");
    if (rx == 0 || ry == 0) return std::string();
    OutlineWriter out;
    out.command('M', {cx, cy - ry})
        .command('C', {cx + K * rx, cy - ry, cx + rx, cy - K * ry, cx + rx, cy})
        .command('C', {cx + rx, cy + K * ry, cx + K * rx, cy + ry, cx, cy + ry})
        .command('C', {cx - K * rx, cy + ry, cx - rx, cy + K * ry, cx - rx, cy})
        .command('C', {cx - rx, cy - K * ry, cx - K * rx, cy - ry, cx, cy - ry})
        .command('Z', {});
    return write(out.text(), decimals, minify);
}

std::vector<std::string> format_point_pairs(const std::vector<Point>& points) {
    std::vector<std::string> pairs;
    pairs.reserve(points.size());
    for (const Point& p : points) {
        std::string pair;
        append_plain_shortest(pair, p.x);
        pair += ' ';
        append_plain_shortest(pair, p.y);
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

std::string line_to_path(double x1, double y1, double x2, double y2, std::uint64_t decimals,
                         bool minify) {
    finite_arguments({{x1, "x1"}, {y1, "y1"}, {x2, "x2"}, {y2, "y2"}});
    OutlineWriter out;
    out.command('M', {x1, y1}).command('L', {x2, y2});
    return write(out.text(), decimals, minify);
}

std::string polyline_to_path(std::string_view points_json, std::uint64_t decimals, bool minify) {
    std::vector<Point> points = read_points(points_json);
    if (points.empty()) return std::string();
    std::string outline = "M";
    bool first = true;
    for (const std::string& pair : format_point_pairs(points)) {
        if (!first) outline += 'L';
        first = false;
        outline += pair;
    }
    return write(outline, decimals, minify);
}

std::string polygon_to_path(std::string_view points_json, std::uint64_t decimals, bool minify) {
    std::string path = polyline_to_path(points_json, decimals, minify);
    if (!path.empty()) path += minify ? "Z" : " Z";
    return path;
}

std::string circle_to_path(double cx, double cy, double r, std::uint64_t decimals, bool minify) {
    finite_arguments({{cx, "cx"}, {cy, "cy"}, {r, "r"}});
    if (r < 0) throw TarnelError("circle radius must be non-negative", ErrorKind::value);
    return ellipse_to_path(cx, cy, r, r, decimals, minify);
}

}  // namespace tarnel
