#pragma once
// The one rule by which the SVG reports take their input: markup, or the path of a file.

#include <optional>
#include <string>
#include <string_view>

#include "common/file.hpp"

namespace tarnel {

// The document text of a report's input, where it came from, and why reading it failed.
// With error set, source is set and text is empty; without source, text is the input itself.
struct SvgInput {
    std::string text;                   // the markup, or the whole file; empty when reading failed
    std::optional<std::string> source;  // the path exactly as given, when taken as a path
    std::optional<std::string> error;   // the reader's message when the named file failed
};

// Markup when the first character after leading Unicode white space is "<"; otherwise a path
// when the system knows the entry (a failed look-up means markup), read whole as UTF-8. By
// default only a regular file is read: a directory, pipe or device gives an error, never a
// blocked call; InputKinds::streams reads pipes and devices too, as read_file_text does.
SvgInput read_svg_text(std::string_view svg_input, InputKinds kinds = InputKinds::regular);

}  // namespace tarnel

namespace tarnel {

// The failure text of the validation and information reports for a parse failure: "XML parse
// error: " and the message with every leading "Could not parse SVG: " removed.
std::string report_parse_error(std::string_view message);

}  // namespace tarnel
