// The unsafe-URL tests: every URL a value can hold, read the way a browser reads it.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "svg/css/css_tokens.hpp"
#include "svg/sanitizer/unsafe_urls.hpp"

namespace tarnel {

namespace {

// Bytes of a normalised URL that the tests look at: the longest scheme they name, its colon and
// what follows it ("data:application/vnd.ms-fontobject").
constexpr std::size_t HEAD_SIZE = 48;

// The type prefixes of data URLs that hold fonts.
constexpr std::array<std::string_view, 4> FONT_TYPES = {
    "font/", "application/font-", "application/x-font-", "application/vnd.ms-fontobject"};

// Schemes of URLs that a browser fetches from a host.
constexpr std::array<std::string_view, 6> NETWORK_SCHEMES = {"http", "https", "ftp",
                                                             "ws",   "wss",   "file"};

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

bool is_control_or_blank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The offset of the first byte that is not Unicode white space, a control, a blank or a quote.
std::size_t skip_url_lead(std::string_view text, std::size_t i = 0) {
    for (;;) {
        i = text.size() - trim_unicode_space_start(text.substr(i)).size();
        if (i < text.size() && (is_control_or_blank(text[i]) || is_quote(text[i]))) {
            ++i;
            continue;
        }
        return i;
    }
}

// The first HEAD_SIZE bytes of the URL as a browser reads it: leading controls, blanks and
// quotes skipped, tab, line feed and carriage return dropped, ASCII letters lowered, backslashes
// turned to slashes (browsers read "/\\host" and "\\\\host" as "//host"). Kept in place, since
// it is made for every item of every value.
class UrlHead {
public:
    explicit UrlHead(std::string_view text) {
        for (std::size_t i = skip_url_lead(text); i < text.size() && size_ < HEAD_SIZE; ++i) {
            const char c = text[i];
            if (c == '\t' || c == '\n' || c == '\r') continue;
            bytes_[size_++] = c == '\\' ? '/' : ascii_lower(c);
        }
    }
    std::string_view view() const { return {bytes_.data(), size_}; }

private:
    std::array<char, HEAD_SIZE> bytes_{};
    std::size_t size_ = 0;
};

// The scheme of a normalised URL head, or none when it has none.
std::optional<std::string_view> scheme_of(std::string_view head) {
    if (head.empty() || !is_ascii_letter(head[0])) return std::nullopt;
    for (std::size_t i = 1; i < head.size(); ++i) {
        const char c = head[i];
        if (c == ':') return head.substr(0, i);
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') break;
    }
    return std::nullopt;
}

// True when a data URL's type, lowered, is a font's.
bool is_font_type(std::string_view type) {
    for (std::string_view font : FONT_TYPES) {
        if (type.starts_with(font)) return true;
    }
    return false;
}

struct UrlRules {
    bool remove_external_refs;
    bool allow_data_images;
};

// in_css: the URL stands in CSS, which loads fonts and images from it but never a document: a
// data: URL there may stay when it is a font, or an image that is allowed. Any other type (a
// style sheet that imports others, a document) is unsafe.
bool is_unsafe_url(std::string_view url, UrlRules rules, bool in_css) {
    const UrlHead url_head(url);
    const std::string_view head = url_head.view();
    const auto scheme = scheme_of(head);
    if (scheme && (*scheme == "javascript" || *scheme == "vbscript")) return true;
    if (scheme && *scheme == "data") {
        if (in_css) {
            if (head.starts_with("data:image/")) return !rules.allow_data_images;
            return !is_font_type(head.substr(5));
        }
        return !rules.allow_data_images || !head.starts_with("data:image/");
    }
    if (!rules.remove_external_refs) return false;
    if (head.starts_with("//")) return true;
    if (!scheme) return false;
    for (std::string_view network : NETWORK_SCHEMES) {
        if (*scheme == network) return true;
    }
    return head.substr(scheme->size() + 1).starts_with("//");
}

// Where the items of a list end: commas, semicolons and blanks, and then also at tabs and line
// breaks, after which a browser reads a refresh target or the next ping address, though a URL
// read whole drops them.
constexpr std::string_view LIST_SEPARATORS = ",; \f";
constexpr std::string_view LIST_SEPARATORS_AND_BREAKS = ",; \f\t\n\r";

// Calls test on each item of the value read as a list, cut at each of the separators: the
// pieces between them, each without a leading "url" and "=" (a refresh target). True as soon as
// a test is true.
template <class Test>
bool any_list_item(std::string_view text, std::string_view separators, Test test) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view item = text.substr(start, end - start);
        std::size_t i = skip_url_lead(item);
        if (starts_with_lowered(item.substr(i), "url")) {
            std::size_t k = skip_url_lead(item, i + 3);
            if (k < item.size() && item[k] == '=') i = k + 1;
        }
        if (!item.empty() && test(item.substr(i))) return true;
        start = end + 1;
    }
    return false;
}

// Calls test on the value of each URL of CSS as a browser tokenizes it: every url() argument,
// quoted or not (a bad one too), and every string, since strings are URLs after @import, in
// image-set() and in src(). True as soon as a test is true, or at an expression() function,
// however its name is escaped.
template <class Test>
bool any_css_url(std::string_view css, Test test) {
    CssTokenizer tokens(css);
    CssToken token;
    std::string scratch;
    while (tokens.next(token)) {
        switch (token.kind) {
            case CssTokenKind::String:
            case CssTokenKind::BadString:
            case CssTokenKind::Url:
            case CssTokenKind::BadUrl:
                if (test(css_unescaped(token.body, scratch))) return true;
                break;
            case CssTokenKind::Function:
                if (equals_lowered(css_unescaped(token.body, scratch), "expression")) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// any_list_item with either list of separators.
template <class Test>
bool any_list(std::string_view text, Test test) {
    return any_list_item(text, LIST_SEPARATORS, test) ||
           (text.find_first_of("\t\n\r") != std::string_view::npos &&
            any_list_item(text, LIST_SEPARATORS_AND_BREAKS, test));
}

// IE's CSS expressions, in any letter case, with tabs and line breaks dropped.
bool holds_css_expression(std::string_view css) {
    std::string folded;
    folded.reserve(css.size());
    for (const char c : css) {
        if (c != '\t' && c != '\n' && c != '\r') folded += ascii_lower(c);
    }
    return folded.find("expression(") != std::string::npos;
}

// True when the text holds a colon, a slash or a backslash: no URL that the tests refuse can be
// written without one (a scheme ends with a colon, a host follows two slashes, and CSS escapes
// begin with a backslash). Most attribute values (numbers, path data, names) hold none.
bool may_hold_url(std::string_view text) {
    return text.find_first_of(":/\\") != std::string_view::npos;
}

}  // namespace

bool is_unsafe_url_text(std::string_view text, bool remove_external_refs, bool allow_data_images) {
    if (!may_hold_url(text)) {
        return text.find('(') != std::string_view::npos && holds_css_expression(text);
    }
    const UrlRules rules{remove_external_refs, allow_data_images};
    const auto unsafe = [&](std::string_view url) { return is_unsafe_url(url, rules, false); };
    if (unsafe(text) || any_list(text, unsafe)) return true;
    return holds_css_expression(text) ||
           any_css_url(text, [&](std::string_view url) { return is_unsafe_url(url, rules, true); });
}

bool holds_svg_document_url(std::string_view text) {
    if (text.find(':') == std::string_view::npos) return false;
    const auto svg = [](std::string_view url) {
        return UrlHead(url).view().starts_with("data:image/svg");
    };
    return svg(text) || any_list(text, svg);
}

namespace {

// The value of a base64 digit, or -1 for any other byte.
int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The picture formats browsers draw, by the first bytes of their files.
bool has_raster_signature(std::string_view bytes) {
    return bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xff\xd8\xff") ||
           bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a") ||
           (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP");
}

}  // namespace

bool is_untyped_raster_data_url(std::string_view text) {
    // As a browser reads a URL: leading and trailing blanks and controls skipped.
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_control_or_blank(text[begin])) ++begin;
    while (end > begin && is_control_or_blank(text[end - 1])) --end;
    const std::string_view url = text.substr(begin, end - begin);
    const std::size_t comma = url.find(',');
    if (comma == std::string_view::npos || !starts_with_lowered(url, "data:")) return false;
    // Between "data:" and the comma: no type, then only ";base64", blanks aside.
    std::string head;
    for (const char c : url.substr(5, comma - 5)) {
        if (!is_ascii_space(c)) head += ascii_lower(c);
    }
    if (head != ";base64") return false;
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    std::size_t i = comma + 1;
    for (; i < url.size(); ++i) {
        const char c = url[i];
        if (is_ascii_space(c)) continue;
        if (c == '=') break;
        const int digit = base64_digit(c);
        if (digit < 0) return false;
        if (bytes.size() < 12) {
            bits = (bits << 6) | static_cast<unsigned>(digit);
            count += 6;
            if (count >= 8) {
                count -= 8;
                bytes += static_cast<char>((bits >> count) & 0xFF);
            }
        }
    }
    for (; i < url.size(); ++i) {
        if (url[i] != '=' && !is_ascii_space(url[i])) return false;
    }
    return has_raster_signature(bytes);
}

}  // namespace tarnel
