#pragma once
// Geometry of a whole SVG document: every path and basic shape carried into the root's user
// space and measured.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "svg/reports/svg_input.hpp"

namespace tarnel {

// One measurable element: its local name, its id ("" when none) and its path data in the
// root's user space.
struct PathEntry {
    std::string element;
    std::string id;
    std::string d;
};

// What the walk found: the entries and warnings in the order met, and the input's file path.
struct SvgPaths {
    std::vector<PathEntry> entries;
    std::vector<std::string> warnings;
    std::optional<std::string> source;
};

// Parses the input and walks the document; a read or parse failure is the failed report
// {"error", "source"}, the parse failure named by the file read. Written path data uses the
// decimals (4 when absent).
std::variant<SvgPaths, JsonValue> iter_svg_paths_value(SvgInput input,
                                                       std::optional<std::uint64_t> decimals);

// The report {"bbox", "length", "path_count", "paths", "source", "warnings"} of the document, or
// the failed report {"error", "source"}; numbers rounded at the decimals when given; error is
// the curve tolerance of every measurement. Throws only "Formatting argument out of range"
// (decimals above 65535 when path data has to be written).
JsonValue svg_metrics_value(std::string_view svg_input, std::optional<std::uint64_t> decimals,
                            double error);
// The same for an input already read.
JsonValue svg_metrics_value(SvgInput input, std::optional<std::uint64_t> decimals, double error);

}  // namespace tarnel
