#pragma once
// The validation report: structural and safety checks of one SVG document.

#include <string_view>

#include "common/file.hpp"
#include "common/json.hpp"
#include "svg/reports/svg_input.hpp"

namespace tarnel {

// The report {"error", "issues", "source", "valid"} of the document named or given by svg_input;
// valid means no issue of level "error", or with strict no issue at all. A read or parse failure
// is the report {"error": message, "issues": [that error], "valid": false}. A named file is read
// as read_svg_text reads it, with these kinds. Never throws TarnelError.
JsonValue validate_svg_value(std::string_view svg_input, bool strict,
                             InputKinds kinds = InputKinds::regular);
// The same for an input already read.
JsonValue validate_svg_value(SvgInput input, bool strict);

}  // namespace tarnel
