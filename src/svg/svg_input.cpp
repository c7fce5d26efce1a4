// Telling markup from a path, and reading the named file once.

#include "svg/svg_input.hpp"

#include <sys/stat.h>

#include "common/error.hpp"
#include "common/file.hpp"
#include "common/text.hpp"

namespace tarnel {

namespace {

// True when the system returns metadata for the path (symbolic links followed). A name it
// refuses, such as one holding NUL or one too long, is no entry.
bool entry_exists(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    struct stat info {};
    return ::stat(std::string(path).c_str(), &info) == 0;
}

}  // namespace

SvgInput read_svg_text(std::string_view svg_input, InputKinds kinds) {
    const std::string_view probe = trim_unicode_space_start(svg_input);
    if ((!probe.empty() && probe.front() == '<') || !entry_exists(svg_input)) {
        return SvgInput{std::string(svg_input), std::nullopt, std::nullopt};
    }
    SvgInput input;
    input.source = std::string(svg_input);
    try {
        input.text = read_file_text(svg_input, kinds);
    } catch (const TarnelError& e) {
        input.error = e.message();
    }
    return input;
}

}  // namespace tarnel

namespace tarnel {

std::string report_parse_error(std::string_view message) {
    static constexpr std::string_view PARSE_PREFIX = "Could not parse SVG: ";
    while (message.starts_with(PARSE_PREFIX)) message.remove_prefix(PARSE_PREFIX.size());
    return "XML parse error: " + std::string(message);
}

}  // namespace tarnel
