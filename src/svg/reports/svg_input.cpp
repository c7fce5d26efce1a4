// Telling markup from a path, and reading the named file once.

#include "svg/reports/svg_input.hpp"

#include "common/error.hpp"
#include "common/file.hpp"
#include "common/text.hpp"

namespace tarnel {

namespace {

// The byte-order mark U+FEFF in UTF-8.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// True when the text's first character after white space and byte-order marks is "<".
bool starts_as_markup(std::string_view text) {
    for (;;) {
        text = trim_unicode_space_start(text);
        if (!text.starts_with(BYTE_ORDER_MARK)) break;
        text.remove_prefix(BYTE_ORDER_MARK.size());
    }
    return !text.empty() && text.front() == '<';
}

}  // namespace

SvgInput read_svg_text(std::string_view svg_input, InputKinds kinds) {
    if (starts_as_markup(svg_input) || svg_input.find('\0') != std::string_view::npos) {
        return SvgInput{std::string(svg_input), std::nullopt, std::nullopt};
    }
    return read_svg_file(svg_input, kinds);
}

SvgInput read_svg_file(std::string_view path, InputKinds kinds) {
    SvgInput input;
    input.source = std::string(path);
    try {
        input.text = read_file_text(path, kinds);
    } catch (const TarnelError& e) {
        input.error = e.message();
    }
    return input;
}

std::string named_by_source(const SvgInput& input, std::string message) {
    if (!input.source) return message;
    return *input.source + ": " + message;
}

std::string report_parse_error(const SvgInput& input, std::string_view message) {
    static constexpr std::string_view PARSE_PREFIX = "Could not parse SVG: ";
    while (message.starts_with(PARSE_PREFIX)) message.remove_prefix(PARSE_PREFIX.size());
    return named_by_source(input, "XML parse error: " + std::string(message));
}

}  // namespace tarnel
