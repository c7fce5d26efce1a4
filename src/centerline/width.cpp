// Stroke-width estimation.

#include "centerline/width.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/error.hpp"
#include "common/numbers.hpp"

namespace tarnel {

double estimate_stroke_width(std::string_view stroke_width, double s, const PixelGrid& grid,
                             const std::vector<double>& distances) {
    if (stroke_width != "auto") {
        const auto value = parse_decimal(stroke_width);
        if (!value) {
            throw OptionError::named("--stroke-width", "stroke_width",
                                     " must be a number or 'auto'");
        }
        if (!(*value > 0)) {
            throw OptionError::named("--stroke-width", "stroke_width",
                                     " must be greater than zero");
        }
        // "1e400" and "Infinity" read as infinite: no stroke can be written with that width.
        if (!std::isfinite(*value)) {
            throw OptionError::named("--stroke-width", "stroke_width", " must be a finite number");
        }
        return *value;
    }
    std::vector<double> half_widths;
    for_each_cell_with(grid, SKELETON_BIT, [&](std::size_t i) {
        if (distances[i] > 0) half_widths.push_back(distances[i] / s);
    });
    if (half_widths.empty()) {
        throw TarnelError("Could not estimate stroke width from skeleton distances");
    }
    // The middle of the values between the 15th and the 85th percentile: one value of the
    // sorted order, which a partial sort finds as well as a whole one.
    const std::uint64_t n = half_widths.size();
    const std::uint64_t lo = saturating_count(std::floor(0.15 * static_cast<double>(n)));
    std::uint64_t hi = saturating_count(std::floor(0.85 * static_cast<double>(n)));
    hi = std::min(std::max(hi, lo + 1), n);
    const auto middle = half_widths.begin() + static_cast<std::ptrdiff_t>(lo + (hi - lo) / 2);
    std::nth_element(half_widths.begin(), middle, half_widths.end());
    return 2 * *middle;
}

}  // namespace tarnel
