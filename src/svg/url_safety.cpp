// The unsafe-URL tests: every URL a value can hold, read the way a browser reads it.

#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "svg/text.hpp"

namespace tarnel {

namespace {

// Bytes of a normalised URL that the tests look at: the longest scheme they name, its colon and
// what follows it ("data:image/svg").
constexpr std::size_t HEAD_SIZE = 32;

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

struct UrlRules {
    bool remove_external_refs;
    bool allow_data_images;
};

// in_css: the URL stands in CSS, which loads fonts and images from it but never a document, so
// a data: URL there is unsafe only when it is an image and images are refused.
bool is_unsafe_url(std::string_view url, UrlRules rules, bool in_css) {
    const UrlHead url_head(url);
    const std::string_view head = url_head.view();
    const auto scheme = scheme_of(head);
    if (scheme && (*scheme == "javascript" || *scheme == "vbscript")) return true;
    if (scheme && *scheme == "data") {
        if (in_css) return !rules.allow_data_images && head.starts_with("data:image/");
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

// Calls test on each item of the value read as a list: the pieces between commas, semicolons,
// blanks and form feeds, each without a leading "url" and "=" (a refresh target). True as soon
// as a test is true.
template <class Test>
bool any_list_item(std::string_view text, Test test) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(",; \f", start);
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

// CSS with its escapes decoded (CSS Syntax 3, section 4.3.7): a backslash and up to six hex
// digits, with one white space after them, stand for that code point (zero, surrogates and
// values past U+10FFFF for U+FFFD); a backslash before a line break is dropped; before any other
// character it stands for that character.
std::string css_decoded(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (std::size_t i = 0; i < css.size(); ++i) {
        if (css[i] != '\\' || i + 1 == css.size()) {
            out += css[i];
            continue;
        }
        const char next = css[i + 1];
        if (next == '\n' || next == '\f' || next == '\r') {
            ++i;
            if (next == '\r' && i + 1 < css.size() && css[i + 1] == '\n') ++i;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t k = i + 1;
        while (k < css.size() && k < i + 7 && std::isxdigit(static_cast<unsigned char>(css[k]))) {
            const char h = ascii_lower(css[k]);
            cp = cp * 16 + static_cast<std::uint32_t>(is_ascii_digit(h) ? h - '0' : h - 'a' + 10);
            ++k;
        }
        if (k == i + 1) {
            out += next;
            i = k;
            continue;
        }
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
        append_utf8(out, cp);
        if (k < css.size() && (css[k] == ' ' || css[k] == '\t' || css[k] == '\n' ||
                               css[k] == '\f' || css[k] == '\r')) {
            if (css[k] == '\r' && k + 1 < css.size() && css[k + 1] == '\n') ++k;
            ++k;
        }
        i = k - 1;
    }
    return out;
}

// Calls test on each URL of decoded CSS: every quoted string (as in @import "...", image-set()
// and src()) and every unquoted url() argument. True as soon as a test is true.
template <class Test>
bool any_css_url(std::string_view css, Test test) {
    std::size_t i = 0;
    while (i < css.size()) {
        const char c = css[i];
        if (is_quote(c)) {
            std::size_t close = css.find(c, i + 1);
            if (close == std::string_view::npos) close = css.size();
            if (test(css.substr(i + 1, close - i - 1))) return true;
            i = close + 1;
        } else if (starts_with_lowered(css.substr(i), "url(")) {
            std::size_t k = i + 4;
            while (k < css.size() && is_control_or_blank(css[k])) ++k;
            if (k < css.size() && is_quote(css[k])) {
                i = k;
                continue;
            }
            std::size_t close = css.find(')', k);
            if (close == std::string_view::npos) close = css.size();
            if (test(css.substr(k, close - k))) return true;
            i = close + 1;
        } else {
            ++i;
        }
    }
    return false;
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
    if (unsafe(text) || any_list_item(text, unsafe)) return true;
    const bool escaped = text.find('\\') != std::string_view::npos;
    const std::string decoded = escaped ? css_decoded(text) : std::string();
    const std::string_view css = escaped ? std::string_view(decoded) : text;
    return holds_css_expression(css) || any_css_url(css, [&](std::string_view url) {
               return is_unsafe_url(url, rules, true);
           });
}

bool holds_svg_document_url(std::string_view text) {
    if (text.find(':') == std::string_view::npos) return false;
    const auto svg = [](std::string_view url) {
        return UrlHead(url).view().starts_with("data:image/svg");
    };
    return svg(text) || any_list_item(text, svg);
}

}  // namespace tarnel
