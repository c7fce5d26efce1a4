// The output forms of an optimized document: data URI, line ends and the final line feed.

#include <algorithm>
#include <utility>

#include "common/encoding.hpp"
#include "common/error.hpp"
#include "svg/optimizer/optimizer.hpp"

namespace tarnel {

namespace {

constexpr std::string_view DATA_URI_PREFIX = "data:image/svg+xml";

std::string crlf_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Every carriage return directly followed by a line feed is dropped; other ones stay.
void lf_line_ends(std::string& text) {
    std::size_t write = 0;
    for (std::size_t read = 0; read < text.size(); ++read) {
        if (text[read] == '\r' && read + 1 < text.size() && text[read + 1] == '\n') continue;
        text[write++] = text[read];
    }
    text.resize(write);
}

}  // namespace

std::string apply_output_forms(std::string text, const OptimizeOptionsCore& options) {
    if (options.datauri) {
        const std::string& form = *options.datauri;
        std::string uri(DATA_URI_PREFIX);
        if (form == "base64") {
            uri += ";base64,";
            append_base64(uri, text);
        } else if (form == "enc") {
            uri += ',';
            append_percent_encoded(uri, text);
        } else if (form == "unenc") {
            uri += ',';
            uri += text;
        } else {
            throw OptionError::named("--tarnel-datauri", "datauri",
                                     " must be base64, enc, or unenc");
        }
        text = std::move(uri);
    }
    const bool crlf = options.eol == "crlf";
    if (crlf) {
        text = crlf_line_ends(text);
    } else if (options.eol == "lf") {
        lf_line_ends(text);
    }
    // The final line end is of the same kind as the others.
    if (options.final_newline && (text.empty() || text.back() != '\n')) {
        text += crlf ? "\r\n" : "\n";
    }
    return text;
}

}  // namespace tarnel
