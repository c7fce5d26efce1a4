#pragma once
// The document optimizer: its entry routine with passes and output forms, and one pass.

#include <optional>
#include <string>
#include <string_view>

#include "svg/optimizer/optimizer_options.hpp"

namespace tarnel {

// Most passes one multipass run makes.
inline constexpr int MAX_PASSES = 10;

// Optimizes a document: one pass, or with multipass further passes while each result is strictly
// shorter (at most 10); then the data-URI form, the line ends and the final line feed. Consumes
// its record; the first failure ends the call.
std::string optimize_svg_core(std::string_view svg_text, OptimizeOptionsCore options);

// The Python road: reads the options JSON (none or blank: defaults), caps float_precision at 20
// and optimizes.
std::string optimize_svg_value(std::string_view svg_text,
                               std::optional<std::string_view> options_json);

// One pass: text plugins, parsing, the root namespace, the tree plugins in list order, writing
// and the written-text plugin.
std::string optimize_once(std::string_view svg_text, const OptimizeOptionsCore& options);

// The output settings applied to a finished text: data-URI form ("base64", "enc", "unenc"; any
// other value fails), line ends ("crlf", "lf"; others change nothing), final line feed.
std::string apply_output_forms(std::string text, const OptimizeOptionsCore& options);

}  // namespace tarnel
