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

// Markup when the first character after leading Unicode white space and byte-order marks is
// "<", or when the text holds NUL (which names no file); otherwise the path of a file, read
// whole as UTF-8: a text that cannot be markup and names no file fails as a missing file,
// "Could not read 'typo.svg': No such file or directory". Markup is never taken as a path. By
// default only a regular file is read: a directory, pipe or device gives an error, never a
// blocked call; InputKinds::streams reads pipes and devices too, as read_file_text does.
SvgInput read_svg_text(std::string_view svg_input, InputKinds kinds = InputKinds::regular);

// The input of a path given as such (a path-like object, not a text): always read as a file.
SvgInput read_svg_file(std::string_view path, InputKinds kinds = InputKinds::regular);

// The report's failure text for a parse failure of the input: "XML parse error: " and the
// message with every leading "Could not parse SVG: " removed, after the file's name when the
// input was read from a file ("icon.svg: XML parse error: ...").
std::string report_parse_error(const SvgInput& input, std::string_view message);

// The message after the file's name when the input was read from a file.
std::string named_by_source(const SvgInput& input, std::string message);

}  // namespace tarnel
