#pragma once
// The information report: what an SVG document holds.

#include <string_view>

#include "common/file.hpp"
#include "common/json.hpp"
#include "svg/reports/svg_input.hpp"

namespace tarnel {

// The report of the document named or given by svg_input: "bytes", "element_counts",
// "elements", "fonts", "height", "images", "paths", "shapes", "source", "text", "viewBox",
// "width"; a read or parse failure is {"error": message} alone. A named file is read as
// read_svg_text reads it, with these kinds. Never throws TarnelError.
JsonValue get_svg_info_value(std::string_view svg_input, InputKinds kinds = InputKinds::regular);
// The same for an input already read.
JsonValue get_svg_info_value(SvgInput input);

}  // namespace tarnel
