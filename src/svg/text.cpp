// Escaping for hand-built SVG, case-blind search, the markup test and the unsafe-URL test.

#include "svg/text.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"

namespace tarnel {

namespace {

// Lowers only the ASCII letters A to Z. Every other byte, including each byte of a multi-byte
// UTF-8 character, is copied as it is, so the result has the same length as the input.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

// The URL as a browser reads its scheme: ASCII tab, line feed and carriage return removed
// anywhere; then, until nothing changes, Unicode white space trimmed, quotes stripped from both
// ends and leading control characters and blanks skipped; ASCII letters lowered.
std::string normalized_url(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        if (ch != '\t' && ch != '\n' && ch != '\r') out += ch;
    }
    std::string_view rest = out;
    // before starts one above the size so the loop runs at least once. It repeats because one
    // strip can expose another, as in a quote followed by a non-ASCII space that only the next
    // trim removes.
    for (std::size_t before = rest.size() + 1; rest.size() != before;) {
        before = rest.size();
        rest = trim_unicode_space(rest);
        while (!rest.empty() && (rest.front() == '"' || rest.front() == '\''))
            rest.remove_prefix(1);
        while (!rest.empty() && (rest.back() == '"' || rest.back() == '\'')) rest.remove_suffix(1);
        // The cast keeps UTF-8 bytes of 0x80 and above from counting as controls, since a signed
        // char would hold them as negative.
        while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= 0x20) {
            rest.remove_prefix(1);
        }
    }
    return ascii_lower(rest);
}

}  // namespace

// Apostrophes pass through unchanged, so the output belongs inside a double-quoted attribute.
std::string escape_attr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// Only the text is lowered, so the needle must already be lower case. The offset is valid in the
// original text because lowering keeps the length.
std::optional<std::size_t> lower_find(std::string_view text, std::string_view needle) {
    const std::size_t at = ascii_lower(text).find(needle);
    if (at == std::string::npos) return std::nullopt;
    return at;
}

// The tags are matched as substrings anywhere, in any case, so "<SVG" counts.
bool contains_svg_markup(std::string_view text) {
    static constexpr std::array<std::string_view, 8> tags = {
        "<path", "<svg", "<rect", "<circle", "<ellipse", "<line", "<polyline", "<polygon"};
    const std::string lowered = ascii_lower(text);
    return std::any_of(tags.begin(), tags.end(),
                       [&](std::string_view tag) { return contains(lowered, tag); });
}

// Script schemes and "expression(" are refused anywhere in the normalised text, and data: URLs are
// refused unless they are images and images are allowed. External references are checked only when
// remove_external_refs is set.
bool is_unsafe_url_text(std::string_view text, bool remove_external_refs, bool allow_data_images) {
    const std::string t = normalized_url(text);
    const std::string_view v = t;
    if (contains(v, "javascript:") || contains(v, "vbscript:") || contains(v, "expression(")) {
        return true;
    }
    if (v.starts_with("data:")) {
        if (!allow_data_images || !v.starts_with("data:image/")) return true;
    }
    if (!remove_external_refs) return false;
    return v.starts_with("http:") || v.starts_with("https:") || v.starts_with("//") ||
           contains(v, "url(http:") || contains(v, "url(https:") || contains(v, "url(//");
}

}  // namespace tarnel
