// Reading SVG text into an element tree: the in-place reader (the common case) reports the events
// to the tree builder; a document it gives up on is read again by expat (expat_read.cpp).

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/bytes.hpp"
#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"
#include "svg/xml/tree_builder.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

using namespace xml_reading;

// The reader for the common case: the document read in place, in one pass, straight into the
// builder. It reads a subset of XML whose meaning is plain (an XML declaration for UTF-8, then
// elements, attributes, text, comments and CDATA sections in ASCII with the five predefined
// entities and character references, namespaces bound on the way) and gives up, returning false,
// at anything else: a DOCTYPE, a processing instruction, a byte outside ASCII, a carriage return,
// and every error. expat then reads the whole document again, so that what it accepts, the tree
// it builds and every message stay its own.
class InPlaceReader {
public:
    InPlaceReader(std::string_view text, Builder& builder) : s_(text), b_(builder) {
        // Room for the usual tag and nesting from the start: each list then takes one allocation
        // instead of one per doubling, in every document read.
        open_.reserve(USUAL_COUNT);
        raw_.reserve(USUAL_COUNT);
        // The tags with a prefix or a declaration, whose list this is, are few (the root,
        // mostly): fewer slots, and below the size from which each allocation first tidies
        // the allocator's lists of small blocks. Decoded values are rarer still.
        attributes_.reserve(USUAL_COUNT / 2);
        b_.open.reserve(USUAL_COUNT);
        b_.spaces.reserve(USUAL_COUNT);
    }

    bool read() {
        if (s_.starts_with("<?xml") && s_.size() > 5 && is_blank(s_[5]) && !declaration()) {
            return false;
        }
        if (!outside_root() || !at('<') || !start_tag()) return false;
        while (!open_.empty()) {
            if (!content()) return false;
        }
        return outside_root() && i_ == s_.size();
    }

private:
    // A prefix bound to a URI, in scope until the element that declared it ends.
    struct Binding {
        std::string_view prefix;
        std::string_view uri;
    };
    // One attribute as written: its name's prefix and local part, and its value.
    struct RawAttribute {
        std::string_view prefix;
        std::string_view local;
        std::string_view value;
        bool plain;  // the value holds no reference and no white space other than blanks
    };
    // The most attributes a start tag may have here (duplicates are looked for pair by pair).
    static constexpr std::size_t MAX_ATTRIBUTES = 64;
    // Attributes of a tag, or open elements, that most documents stay within.
    static constexpr std::size_t USUAL_COUNT = 16;

    std::string_view s_;
    std::size_t i_ = 0;
    Builder& b_;
    std::vector<Binding> bindings_;
    // For each open element: its name as written and where its bindings start.
    struct Open {
        std::string_view name;
        std::size_t bindings;
    };
    std::vector<Open> open_;
    std::vector<RawAttribute> raw_;
    std::vector<ReadAttribute> attributes_;
    std::vector<std::string> decoded_;

    static bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }
    // What a byte may be in a name, from a table: every name of every tag is scanned, and a
    // look-up costs less than the chain of range tests.
    static constexpr unsigned char NAME_START = 1, NAME_CHAR = 2;
    // The bytes of a name after its first (the colon is none).
    static constexpr auto NAME_CHARS = byte_scan::Set{
        byte_scan::Within('a', 'z'), byte_scan::Within('A', 'Z'), byte_scan::Within('0', '9'),
        byte_scan::Within('-', '.'), byte_scan::Byte('_')};
    static constexpr std::array<unsigned char, 256> NAME_BYTES = [] {
        std::array<unsigned char, 256> table{};
        for (int ch = 0; ch < 256; ++ch) {
            const bool start = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
            table[static_cast<std::size_t>(ch)] = static_cast<unsigned char>(
                (start ? NAME_START : 0) |
                (NAME_CHARS.contains(static_cast<unsigned char>(ch)) ? NAME_CHAR : 0));
        }
        return table;
    }();
    static bool is_name_start(char ch) {
        return (NAME_BYTES[static_cast<unsigned char>(ch)] & NAME_START) != 0;
    }
    static bool is_name_char(char ch) {
        return (NAME_BYTES[static_cast<unsigned char>(ch)] & NAME_CHAR) != 0;
    }
    // A byte that text, values and comments may hold as it stands: printable ASCII, tab, line
    // feed.
    static bool is_plain_byte(char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return (byte >= 0x20 && byte < 0x7F) || ch == '\t' || ch == '\n';
    }

    bool at(char ch) const { return i_ < s_.size() && s_[i_] == ch; }
    // The first byte alone first: start tags ask for "/>" after every attribute, and the full
    // test is a call.
    bool at(std::string_view text) const {
        return i_ < s_.size() && s_[i_] == text.front() && text.size() <= s_.size() - i_ &&
               between(i_, i_ + text.size()) == text;
    }
    // The text from one offset to another, both within it: the checks of substr are a call.
    std::string_view between(std::size_t from, std::size_t to) const {
        return std::string_view(s_.data() + from, to - from);
    }
    // Skips blanks; true when there was one.
    bool blanks() {
        const std::size_t from = i_;
        while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
        return i_ > from;
    }

    // The first byte at or after i that is no name character (the colon is none). Sixteen bytes
    // a step where SSE2 is there: a name then costs no branch per byte, and most take one step.
    std::size_t name_run_end(std::size_t i) const {
        return byte_scan::first_not_in(s_, i, NAME_CHARS);
    }

    // A name with at most one colon, both parts starting as XML names do.
    bool qualified_name(std::string_view& prefix, std::string_view& local) {
        const std::size_t from = i_;
        if (i_ >= s_.size() || !is_name_start(s_[i_])) return false;
        i_ = name_run_end(i_ + 1);
        std::size_t colon = std::string_view::npos;
        // A second colon ends the name (and the tag then fails where the name stops).
        if (i_ < s_.size() && s_[i_] == ':') {
            colon = i_;
            if (i_ + 1 >= s_.size() || !is_name_start(s_[i_ + 1])) return false;
            i_ = name_run_end(i_ + 2);
        }
        if (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) >= 0x80) return false;
        if (colon == std::string_view::npos) {
            prefix = {};
            local = between(from, i_);
        } else {
            prefix = between(from, colon);
            local = between(colon + 1, i_);
        }
        return true;
    }

    // The XML declaration: version 1.0, an optional UTF-8 encoding and standalone flag.
    bool declaration() {
        i_ = 5;
        // A pseudo-attribute whose name stands there but whose "=" or quoted value does not is
        // an error for expat to report, never one that is absent: the rest of the declaration
        // would then be read from the middle of it.
        bool malformed = false;
        auto pseudo_attribute = [&](std::string_view name, std::string_view& value) {
            const std::size_t from = i_;
            if (!blanks() || !at(name)) {
                i_ = from;
                return false;
            }
            malformed = true;
            i_ += name.size();
            blanks();
            if (!at('=')) return false;
            ++i_;
            blanks();
            if (!at('"') && !at('\'')) return false;
            const char quote = s_[i_++];
            const std::size_t end = s_.find(quote, i_);
            if (end == std::string_view::npos) return false;
            value = s_.substr(i_, end - i_);
            i_ = end + 1;
            malformed = false;
            return true;
        };
        std::string_view value;
        if (!pseudo_attribute("version", value) || value != "1.0") return false;
        if (pseudo_attribute("encoding", value) && !equal_ascii_case(value, "utf-8")) return false;
        if (malformed) return false;
        if (pseudo_attribute("standalone", value) && value != "yes" && value != "no") return false;
        if (malformed) return false;
        blanks();
        if (!at("?>")) return false;
        i_ += 2;
        return true;
    }

    static bool starts_with_xml(std::string_view name) {
        return name.size() >= 3 && equal_ascii_case(name.substr(0, 3), "xml");
    }

    static bool equal_ascii_case(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k) {
            char x = a[k];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
            if (x != b[k]) return false;
        }
        return true;
    }

    // Blanks and comments before or after the root (comments there are not kept).
    bool outside_root() {
        while (true) {
            blanks();
            if (!at("<!--")) return true;
            std::string_view comment;
            if (!comment_text(comment)) return false;
        }
    }

    // A comment at i_: its text, without "--" inside.
    bool comment_text(std::string_view& text) {
        const std::size_t from = i_ + 4;
        const std::size_t end = s_.find("--", from);
        if (end == std::string_view::npos || end + 2 >= s_.size() || s_[end + 2] != '>') {
            return false;
        }
        text = s_.substr(from, end - from);
        for (const char ch : text) {
            if (!is_plain_byte(ch)) return false;
        }
        i_ = end + 3;
        return true;
    }

    // A reference at i_ (at '&'), appended to out as UTF-8.
    bool reference(std::string& out) { return reference_at(s_, i_, out); }

    // A reference in the text at i (at '&'), appended to out as UTF-8; i moves past it.
    static bool reference_at(std::string_view s, std::size_t& i, std::string& out) {
        const std::size_t end = s.find(';', i);
        if (end == std::string_view::npos || end - i > 12) return false;
        const std::string_view name = s.substr(i + 1, end - i - 1);
        i = end + 1;
        if (name == "lt") return out.push_back('<'), true;
        if (name == "gt") return out.push_back('>'), true;
        if (name == "amp") return out.push_back('&'), true;
        if (name == "apos") return out.push_back('\''), true;
        if (name == "quot") return out.push_back('"'), true;
        if (name.size() < 2 || name[0] != '#') return false;
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 7) return false;
        std::uint32_t cp = 0;
        for (const char ch : digits) {
            std::uint32_t digit;
            if (ch >= '0' && ch <= '9') {
                digit = static_cast<std::uint32_t>(ch - '0');
            } else if (hex && ch >= 'a' && ch <= 'f') {
                digit = static_cast<std::uint32_t>(ch - 'a' + 10);
            } else if (hex && ch >= 'A' && ch <= 'F') {
                digit = static_cast<std::uint32_t>(ch - 'A' + 10);
            } else {
                return false;
            }
            cp = cp * (hex ? 16 : 10) + digit;
        }
        // Only characters that need no further thought: tab, line feed and the rest of the
        // Basic Multilingual Plane's characters, surrogates and non-characters aside.
        if (cp < 0x20 ? cp != 0x9 && cp != 0xA : (cp >= 0xD800 && cp < 0xE000) || cp > 0xFFFD) {
            return false;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        return true;
    }

    // Character data and markup inside the open element, up to and including the next tag,
    // comment or CDATA section.
    bool content() {
        // The usual run between two tags is layout, white space alone: where that is no content
        // (see flush_text) it is passed over without buffering it.
        if (b_.text.empty() && !b_.spaces.back().kept()) {
            std::size_t j = i_;
            while (j < s_.size() && is_blank(s_[j])) ++j;
            if (j < s_.size() && s_[j] == '<') i_ = j;
        }
        while (true) {
            const std::size_t from = i_;
            while (i_ < s_.size() && is_plain_byte(s_[i_]) && s_[i_] != '<' && s_[i_] != '&' &&
                   s_[i_] != ']') {
                ++i_;
            }
            b_.text.append(s_.data() + from, i_ - from);
            if (i_ >= s_.size()) return false;
            const char ch = s_[i_];
            if (ch == '<') break;
            if (ch == '&') {
                if (!reference(b_.text)) return false;
            } else if (ch == ']') {
                if (at("]]>")) return false;
                b_.text.push_back(']');
                ++i_;
            } else {
                return false;
            }
        }
        // At '<': what follows it tells the markup apart.
        const char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
        if (next == '/') return end_tag();
        if (next != '!') return start_tag();
        if (at("<!--")) {
            std::string_view comment;
            if (!comment_text(comment)) return false;
            b_.add_child(SvgComment{std::string(comment)});
            return true;
        }
        if (at("<![CDATA[")) {
            const std::size_t from = i_ + 9;
            const std::size_t end = s_.find("]]>", from);
            if (end == std::string_view::npos) return false;
            const std::string_view text = s_.substr(from, end - from);
            for (const char ch : text) {
                if (!is_plain_byte(ch)) return false;
            }
            b_.flush_text();
            b_.open.back()->children.push_back(SvgNode{SvgCData{std::string(text)}});
            i_ = end + 3;
            return true;
        }
        return false;
    }

    // The end tag at i_ must repeat the open element's name as written, and the name must end
    // there: the open name is a valid qualified name, so a next byte that continues no name
    // leaves the same name that reading one would.
    bool end_tag() {
        i_ += 2;
        const std::string_view name = open_.back().name;
        if (s_.substr(i_, name.size()) != name) return false;
        i_ += name.size();
        if (i_ < s_.size() &&
            (is_name_char(s_[i_]) || s_[i_] == ':' || static_cast<unsigned char>(s_[i_]) >= 0x80)) {
            return false;
        }
        blanks();
        if (!at('>')) return false;
        ++i_;
        close();
        return true;
    }

    void close() {
        b_.end_element();
        bindings_.resize(open_.back().bindings);
        open_.pop_back();
    }

    // The URI bound to a prefix in scope ("" for none), or false when it is not bound.
    bool resolve(std::string_view prefix, std::string_view& uri) const {
        if (prefix == "xml") {
            uri = XML_NAMESPACE;
            return true;
        }
        for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
            if (binding->prefix == prefix) {
                uri = binding->uri;
                return !uri.empty() || prefix.empty();
            }
        }
        uri = {};
        return prefix.empty();
    }

    // The end of the run of bytes from i_ that a value quoted by quote holds as they stand:
    // printable ASCII other than '<', '&' and the quote. Path data makes most of a document's
    // bytes: they are tested many at a time.
    std::size_t value_run_end(char quote) const {
        using byte_scan::Byte, byte_scan::Outside;
        return byte_scan::first_in(
            s_, i_, byte_scan::Set{Byte('<'), Byte('&'), Byte(quote), Outside(0x20, 0x7E)});
    }

    // An attribute value at i_ (at its quote) into attribute.
    bool attribute_value(RawAttribute& attribute) {
        const char quote = s_[i_++];
        const std::size_t from = i_;
        attribute.plain = true;
        while (true) {
            i_ = value_run_end(quote);
            if (i_ >= s_.size()) return false;
            const char ch = s_[i_];
            if (ch == quote) break;
            if (ch == '<' || !is_plain_byte(ch)) return false;
            if (ch == '&' || ch == '\t' || ch == '\n') attribute.plain = false;
            ++i_;
        }
        attribute.value = between(from, i_);
        ++i_;
        return true;
    }

    // Where the decoded value of the tag's attribute k is kept until the next tag. The list
    // grows to the tag's size at its first call, so that the values read from it stay put for
    // the tag; it is grown only: a shorter one would free the strings a later tag reuses.
    std::string& decoded_value(std::size_t k) {
        if (decoded_.size() < raw_.size()) decoded_.resize(raw_.size());
        return decoded_[k];
    }

    // The value with references replaced and tabs and line feeds as blanks.
    static bool decode_value(std::string_view value, std::string& out) {
        out.clear();
        for (std::size_t i = 0; i < value.size();) {
            const char ch = value[i];
            if (ch == '&') {
                if (!reference_at(value, i, out)) return false;
                continue;
            }
            out.push_back(ch == '\t' || ch == '\n' ? ' ' : ch);
            ++i;
        }
        return true;
    }

    bool start_tag() {
        ++i_;
        const std::size_t name_from = i_;
        std::string_view prefix, local;
        if (!qualified_name(prefix, local)) return false;
        const std::string_view name = between(name_from, i_);
        raw_.clear();
        bool empty = false;
        // Set by an attribute with a prefix or named xmlns: only such tags declare or resolve
        // anything beyond the element's own name.
        bool qualified = false;
        // One bit per local name read, from its size and last byte: only a local name whose bit
        // is set already is compared with the earlier ones, looking for a repeated attribute.
        std::uint64_t seen = 0;
        while (true) {
            const bool blank = blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == '>') {
                ++i_;
                break;
            }
            if (s_[i_] == '/') {
                if (i_ + 1 >= s_.size() || s_[i_ + 1] != '>') return false;
                i_ += 2;
                empty = true;
                break;
            }
            if (!blank || raw_.size() == MAX_ATTRIBUTES) return false;
            RawAttribute attribute;
            if (!qualified_name(attribute.prefix, attribute.local)) return false;
            if (!at('=')) {
                blanks();
                if (!at('=')) return false;
            }
            ++i_;
            blanks();
            if (!at('"') && !at('\'')) return false;
            if (!attribute_value(attribute)) return false;
            if (!attribute.prefix.empty() || attribute.local == "xmlns") qualified = true;
            const std::uint64_t bit =
                std::uint64_t{1} << ((attribute.local.size() * 8 + attribute.local.back()) & 63);
            if ((seen & bit) != 0) {
                for (const RawAttribute& earlier : raw_) {
                    if (earlier.local == attribute.local && earlier.prefix == attribute.prefix) {
                        return false;
                    }
                }
            }
            seen |= bit;
            raw_.push_back(attribute);
        }
        if (b_.open.size() >= MAX_ELEMENT_DEPTH) return false;
        if (!qualified && prefix.empty()) return plain_start_tag(name, local, empty);
        // Declarations first: they hold for the element's own name and attributes.
        const std::size_t bindings_from = bindings_.size();
        std::size_t declared = 0;
        for (std::size_t k = 0; k < raw_.size(); ++k) {
            const RawAttribute& a = raw_[k];
            std::string_view bound;
            if (a.prefix.empty() && a.local == "xmlns") {
                bound = {};
            } else if (a.prefix == "xmlns") {
                // Prefixes starting with "xml" are reserved: expat judges them.
                if (a.value.empty() || starts_with_xml(a.local)) return false;
                bound = a.local;
            } else {
                continue;
            }
            if (!a.plain || a.value == XML_NAMESPACE || a.value == XMLNS_NAMESPACE) return false;
            bindings_.push_back(Binding{bound, a.value});
            ++declared;
        }
        std::string_view uri;
        // An element in the "xml" namespace is left to expat, as is one named by a reserved prefix
        // or named xmlns.
        if (prefix == "xmlns" || prefix == "xml" || (prefix.empty() && local == "xmlns") ||
            !resolve(prefix, uri)) {
            return false;
        }
        const NameParts parts{uri, local, prefix};
        attributes_.clear();
        for (std::size_t k = 0; k < raw_.size(); ++k) {
            const RawAttribute& a = raw_[k];
            if (a.prefix == "xmlns" || (a.prefix.empty() && a.local == "xmlns")) continue;
            std::string_view attribute_uri;
            if (!a.prefix.empty() && (!resolve(a.prefix, attribute_uri))) return false;
            std::string_view value = a.value;
            if (!a.plain) {
                std::string& decoded = decoded_value(k);
                if (!decode_value(a.value, decoded)) return false;
                value = decoded;
            }
            attributes_.push_back(ReadAttribute{{attribute_uri, a.local, a.prefix}, value});
        }
        // Two prefixed attributes may not name the same namespace and local name.
        for (std::size_t k = 0; k < attributes_.size(); ++k) {
            const NameParts& a = attributes_[k].name;
            if (a.prefix.empty()) continue;
            for (std::size_t j = 0; j < k; ++j) {
                const NameParts& other = attributes_[j].name;
                if (!other.prefix.empty() && other.local == a.local && other.uri == a.uri) {
                    return false;
                }
            }
        }
        for (std::size_t k = bindings_from; k < bindings_from + declared; ++k) {
            b_.pending.push_back(SvgNamespaceBinding{std::string(bindings_[k].prefix),
                                                     std::string(bindings_[k].uri)});
        }
        b_.start_element(parts, attributes_);
        open_.push_back(Open{name, bindings_from});
        if (empty) close();
        return true;
    }

    // The usual start tag, read into raw_: no prefix on the name or on any attribute and no
    // declaration, so nothing to resolve but the default namespace; the attributes go straight
    // into the new element, their keys being their names.
    bool plain_start_tag(std::string_view name, std::string_view local, bool empty) {
        if (local == "xmlns") return false;
        std::string_view uri;
        resolve({}, uri);
        for (std::size_t k = 0; k < raw_.size(); ++k) {
            if (!raw_[k].plain) {
                std::string& decoded = decoded_value(k);
                if (!decode_value(raw_[k].value, decoded)) return false;
                raw_[k].value = decoded;
            }
        }
        SvgElement* element = b_.open_element(NameParts{uri, local, {}});
        if (element == nullptr) return false;
        std::vector<SvgAttribute>& items = element->attributes.items;
        items.reserve(raw_.size());
        for (const RawAttribute& a : raw_) append_attribute(items, a.local, a.value);
        b_.enter(*element, false);
        open_.push_back(Open{name, bindings_.size()});
        if (empty) close();
        return true;
    }
};

}  // namespace

std::optional<SvgElement> parse_svg_element_in_place(std::string_view text) {
    Builder builder;
    InPlaceReader reader(trim_unicode_space(text), builder);
    if (!reader.read()) return std::nullopt;
    return std::move(builder.root);
}

SvgElement parse_svg_element(std::string_view text) {
    if (std::optional<SvgElement> root = parse_svg_element_in_place(text)) return std::move(*root);
    return parse_svg_element_with_expat(text);
}

}  // namespace tarnel
