#pragma once
// Basic SVG shapes (SVG 1.1, chapter 9 "Basic Shapes") as path-data text: each outline is written
// at full precision, parsed, and written back at the caller's decimals in absolute form.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pathdata/path.hpp"

namespace tarnel {

// Appends the shortest digits that read back to the same double, in plain notation without an
// exponent ("10", "0.1"): the number form of outlines that are parsed again.
void append_plain_shortest(std::string& out, double value);

// Appends a command letter and its numbers, apart by blanks, each by append_plain_shortest.
void append_outline_command(std::string& out, char letter, std::initializer_list<double> numbers);

// Rectangle with optional rounded corners; ry absent follows the clamped rx. A zero width or
// height gives ""; a negative one "rect width and height must be non-negative".
std::string rect_to_path(double x, double y, double width, double height, double rx,
                         std::optional<double> ry, std::uint64_t decimals, bool minify);

// Ellipse as four cubic quarter arcs from the top point; a zero radius gives ""; a negative one
// "ellipse radii must be non-negative".
std::string ellipse_to_path(double cx, double cy, double rx, double ry, std::uint64_t decimals,
                            bool minify);

// One "x y" text per point, each number in its shortest exact form without exponent.
std::vector<std::string> format_point_pairs(const std::vector<Point>& points);

// A line from (x1, y1) to (x2, y2).
std::string line_to_path(double x1, double y1, double x2, double y2, std::uint64_t decimals,
                         bool minify);

// A circle; r = 0 gives "", a negative r fails (of the value kind) with "circle radius must be
// non-negative".
std::string circle_to_path(double cx, double cy, double r, std::uint64_t decimals, bool minify);

// An open outline through the points of a JSON array of [x, y] pairs; "[]" gives "".
std::string polyline_to_path(std::string_view points_json, std::uint64_t decimals, bool minify);

// The polyline closed by "Z" (" Z" unless minified); "[]" gives "".
std::string polygon_to_path(std::string_view points_json, std::uint64_t decimals, bool minify);

}  // namespace tarnel
