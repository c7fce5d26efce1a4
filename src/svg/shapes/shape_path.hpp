#pragma once
// The path data of a basic shape element (SVG 1.1, chapter 9 "Basic Shapes"): for the shape and
// transform plugins and for measuring documents.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/numbers.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

// The minified absolute path data of a rect, circle, ellipse, line, polyline or polygon element
// at the precision (4 decimals when absent); none for any other element and for missing or
// invalid geometry (a number that overflows included). A length given in any unit but px, or
// as a percentage, also gives none: its size depends on the viewport or the font. Only a count
// of decimals above 65535 throws ("Formatting argument out of range"), and only for a shape
// that has geometry.
std::optional<std::string> shape_to_path_d(const SvgElement& element,
                                           std::optional<std::uint64_t> precision);
// The same with a segment list to work in, for callers that convert many shapes.
std::optional<std::string> shape_to_path_d(const SvgElement& element,
                                           std::optional<std::uint64_t> precision,
                                           std::vector<Segment>& segments);

// Arc radii chosen for the written form at the decimals: of the radii rounded as they are, or
// scaled to the rounded ends and rounded down or up, those that keep the arc's centre nearest to
// where it was. A half arc (radii that just span the chord, as in the two halves of a circle)
// stays a half: radii rounded up past the rounded chord would move its centre off the chord and
// make each half overlap the other.
void keep_half_arcs(std::vector<Segment>& segments, std::uint64_t decimals);
// The same for one segment (any other than an arc stays as it is).
void keep_half_arc(Segment& segment, std::uint64_t decimals);

// round_at at fixed decimals, its power of ten taken once: the same numbers, without a call and
// a look-up for each.
class GridRounding {
public:
    // Every exponent from 309 on gives an infinite power, as round_at caps it.
    explicit GridRounding(std::uint64_t decimals)
        : scale_(power_of_ten(static_cast<std::int64_t>(std::min<std::uint64_t>(decimals, 1024)))) {
    }
    double scale() const { return scale_; }
    double operator()(double value) const {
        const double product = value * scale_;
        return std::isfinite(product) ? round_half_away(product) / scale_ : value;
    }

private:
    double scale_;
};

// The end of the number that starts at text[i] by SVG's number grammar: sign, digits with an
// optional fraction (or a fraction alone), an exponent only with digits; i when none starts there.
std::size_t svg_number_end(std::string_view text, std::size_t i);

// A cursor over a text of one of SVG's micro-syntaxes (path data, transform lists), read from
// the front: blanks, separators and numbers.
struct SvgTextCursor {
    std::string_view text_;
    std::size_t i_ = 0;

    explicit SvgTextCursor(std::string_view text) : text_(text) {}
    // Skips blanks (space, tab, line feed, carriage return, form feed).
    void blanks();
    // Blanks with at most one comma among them; true when anything was read.
    bool separator();
    // A number by svg_number_end; false, with nothing read, when none starts here.
    bool number();
};

// The segments written as minified path data at the decimals with the options (absolute, or
// relative), or none when a number written is not finite (no renderer reads it, so a plugin
// that would write it leaves the value as it was). Only a number of the writer's general
// route can be one, so the written text is searched only after such a number.
std::optional<std::string> finite_path_text(const std::vector<Segment>& segments,
                                            std::uint64_t decimals, bool relative,
                                            const PathOptions& options);

// A length in user units: a plain number, or one followed by "px" (blanks around allowed); none
// for any other text and for a number that is not finite.
std::optional<double> user_length(std::string_view text);

}  // namespace tarnel
