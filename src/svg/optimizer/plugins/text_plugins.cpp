// The plugins that rewrite the document as text: three on the raw text before parsing, which know
// little of XML structure (only the comment removal passes over CDATA sections and processing
// instructions), with the tree step of the comment removal, and the namespace-declaration removal
// on the written text.

#include "common/text.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/support.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

namespace {

using Span = std::pair<std::size_t, std::size_t>;  // start and end (exclusive) of a deletion

// A deletion found in the unread text, and the offset up to which the search passed over
// sections it leaves alone (CDATA, comments, processing instructions, kept declarations): a later
// search may begin again at or after that offset, but not before it, where it would start inside
// such a section.
struct Found {
    Span span;
    std::size_t floor = 0;
};

// The longest opener the passes look for ("<![CDATA[", "<!doctype") less one: the bytes before a
// join that can hold the start of an opener completed after it.
constexpr std::size_t LOOKBACK = 8;

std::optional<std::size_t> find_exact(std::string_view text, std::string_view needle,
                                      std::size_t from) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

// Deletes spans one after another: find_span names the first span of the unread text, or none to
// stop. After a deletion the search goes on up to LOOKBACK bytes before the join, where an opener
// could have formed from the two sides (never back into a section passed over), so the result
// equals searching again from the very beginning, in linear time. Every span must be at least
// LOOKBACK bytes long, or the opener it starts with at most that long.
template <class FindSpan>
void delete_spans(std::string& text, FindSpan find_span) {
    std::size_t write = 0;  // text[0, write) is kept
    std::size_t read = 0;   // text[read, size) is not yet searched
    std::size_t floor = 0;  // no search begins before text[floor]
    char* data = text.data();
    for (;;) {
        const std::optional<Found> found =
            find_span(std::string_view(data + read, text.size() - read));
        if (!found) break;
        const Span span = found->span;
        floor = std::max(floor, write + found->floor);
        std::memmove(data + write, data + read, span.first);
        write += span.first;
        read += span.second;
        const std::size_t back = std::min(LOOKBACK, write - floor);
        std::memmove(data + read - back, data + write - back, back);
        write -= back;
        read -= back;
        floor = write;
    }
    std::memmove(data + write, data + read, text.size() - read);
    text.resize(write + text.size() - read);
}

// The offset after the quoted literal that opens at text[at], or none when it is not closed.
std::optional<std::size_t> skip_literal(std::string_view text, std::size_t at) {
    const std::size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return close + 1;
}

// True for the text of a comment that removeComments keeps: a licence notice, "<!--! ... -->".
bool is_kept_comment(std::string_view comment_text) {
    return comment_text.starts_with('!');
}

// For the "<" at text[at]: the offset after the CDATA section that opens there, or after the
// section that opens with other and ends with its mirror ("<!--" with "-->", "<?" with "?>");
// the next offset when neither opens there; none when the section is not closed. The raw-text
// passes pass over these sections so as never to change what they hold.
std::optional<std::size_t> after_section(std::string_view text, std::size_t at,
                                         std::string_view other) {
    const std::string_view tail = text.substr(at);
    std::string_view closer;
    if (tail.starts_with("<![CDATA[")) {
        closer = "]]>";
    } else if (tail.starts_with(other)) {
        closer = other == "<!--" ? "-->" : "?>";
    } else {
        return at + 1;
    }
    const auto end = find_exact(text, closer, at + other.size());
    if (!end) return std::nullopt;
    return *end + closer.size();
}

// The offset of the first "<" at or after from where is_start holds for the text from there
// (is_start may hold only where "<!" or "<?" begins, as for every opener the passes look for),
// CDATA sections and the sections that other opens passed over (see after_section); floor moves
// to the end of each section passed over. None when there is none, or when a section passed over
// is not closed.
template <class IsStart>
std::optional<std::size_t> find_outside_sections(std::string_view text, std::size_t from,
                                                 IsStart is_start, std::string_view other,
                                                 std::size_t& floor) {
    for (std::size_t i = from; (i = text.find('<', i)) != std::string_view::npos;) {
        // Every opener the passes look for or pass over begins "<!" or "<?": a tag goes at once.
        if (i + 1 < text.size() && text[i + 1] != '!' && text[i + 1] != '?') {
            ++i;
            continue;
        }
        if (is_start(text.substr(i))) return i;
        const auto after = after_section(text, i, other);
        if (!after) return std::nullopt;
        if (*after > i + 1) floor = *after;
        i = *after;
    }
    return std::nullopt;
}

// The first span of the text that begins where find_outside_sections finds is_start and ends
// after the next closer, searched from search_from bytes past its start. None when there is no
// such span, or when it or a section passed over is not closed.
template <class IsStart>
std::optional<Found> first_span_outside_sections(std::string_view text, IsStart is_start,
                                                 std::string_view closer, std::size_t search_from,
                                                 std::string_view other) {
    std::size_t floor = 0;
    const auto start = find_outside_sections(text, 0, is_start, other, floor);
    if (!start) return std::nullopt;
    const auto end = find_exact(text, closer, *start + search_from);
    if (!end) return std::nullopt;
    return Found{Span{*start, *end + closer.size()}, floor};
}

// Where a document type declaration ends, and whether its internal subset declares a general
// entity (one that the document may refer to as "&name;").
struct DoctypeEnd {
    std::size_t end;  // after its ">"
    bool declares_entities;
};

// True when the text at i is a general entity declaration: "<!ENTITY", white space, then a name
// rather than the "%" of a parameter entity.
bool general_entity_at(std::string_view text, std::size_t i) {
    constexpr std::string_view keyword = "<!ENTITY";
    if (text.substr(i, keyword.size()) != keyword) return false;
    std::size_t k = i + keyword.size();
    const std::size_t name = text.find_first_not_of(" \t\r\n", k);
    return name != k && name != std::string_view::npos && text[name] != '%';
}

// The end of the document type declaration whose keyword ends at from: its first ">", or the
// first after the internal subset's "]" when it has one. Inside the subset, quoted literals,
// comments and processing instructions may hold "]" and ">". Outside it a quote is plain text:
// the keyword may stand where no declaration is (in a comment before the root, say "<!doctype
// isn't >"), and there the first ">" ends the deletion. None when the text ends first.
std::optional<DoctypeEnd> doctype_end(std::string_view text, std::size_t from) {
    bool in_subset = false;
    bool declares_entities = false;
    std::size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        std::optional<std::size_t> next = i + 1;
        if (in_subset && (c == '"' || c == '\'')) {
            next = skip_literal(text, i);
        } else if (in_subset && text.substr(i, 4) == "<!--") {
            const auto close = find_exact(text, "-->", i + 4);
            next = close ? std::optional(*close + 3) : std::nullopt;
        } else if (in_subset && text.substr(i, 2) == "<?") {
            const auto close = find_exact(text, "?>", i + 2);
            next = close ? std::optional(*close + 2) : std::nullopt;
        } else if (c == '[' && !in_subset) {
            in_subset = true;
        } else if (c == ']' && in_subset) {
            in_subset = false;
        } else if (c == '>' && !in_subset) {
            return DoctypeEnd{i + 1, declares_entities};
        } else if (in_subset && general_entity_at(text, i)) {
            declares_entities = true;
        }
        if (!next) return std::nullopt;
        i = *next;
    }
    return std::nullopt;
}

// A start tag's attribute as the writer puts it: a blank, the name, "=" and a double-quoted
// value (quotes inside values are always escaped).
struct WrittenAttribute {
    std::size_t start;  // the blank before the name
    std::size_t end;    // after the closing quote
    std::string_view name;
};

// Calls on_name(name) for each element name and on_attribute(attribute) for each attribute of
// every start tag of a written document. Comments, CDATA, processing instructions, end tags and
// text are passed over; the scan stops quietly at anything the writer does not produce.
template <class OnName, class OnAttribute>
void scan_start_tags(std::string_view text, OnName on_name, OnAttribute on_attribute) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        std::string_view closer;
        if (text.substr(i, 4) == "<!--") {
            closer = "-->";
        } else if (text.substr(i, 9) == "<![CDATA[") {
            closer = "]]>";
        } else if (text.substr(i, 2) == "<?") {
            closer = "?>";
        } else if (text.substr(i, 2) == "</") {
            closer = ">";
        }
        if (!closer.empty()) {
            i = text.find(closer, i + 2);
            if (i == std::string_view::npos) return;
            i += closer.size();
            continue;
        }
        std::size_t j = ++i;
        while (j < text.size() && !is_space(text[j]) && text[j] != '/' && text[j] != '>') ++j;
        on_name(text.substr(i, j - i));
        for (;;) {
            const std::size_t start = j;
            while (j < text.size() && is_space(text[j])) ++j;
            if (j >= text.size()) return;
            if (text[j] == '>' || text[j] == '/') break;
            const std::size_t eq = text.find('=', j);
            if (eq == std::string_view::npos || eq + 1 >= text.size() || text[eq + 1] != '"') {
                return;
            }
            const std::size_t close = text.find('"', eq + 2);
            if (close == std::string_view::npos) return;
            on_attribute(WrittenAttribute{start, close + 1, text.substr(j, eq - j)});
            j = close + 1;
        }
        i = j;
    }
}

// The prefix of a qualified name, or the empty text when it has none.
std::string_view name_prefix(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

}  // namespace

void remove_doctype(std::string& text) {
    constexpr std::string_view keyword = "<!doctype";
    // Most documents hold no "!" at all: one search of the text for it, instead of a look at
    // every "<".
    if (text.find('!') == std::string::npos) return;
    delete_spans(text, [&](std::string_view rest) -> std::optional<Found> {
        std::size_t floor = 0;
        for (std::size_t from = 0;;) {
            const auto start = find_outside_sections(
                rest, from,
                [&](std::string_view tail) { return starts_with_lowered(tail, keyword); }, "<?",
                floor);
            if (!start) return std::nullopt;
            const auto end = doctype_end(rest, *start + keyword.size());
            if (!end) return std::nullopt;
            // A declaration whose entities the document may use stays for the parser, which
            // reads them and never writes the declaration back.
            if (!end->declares_entities) return Found{Span{*start, end->end}, floor};
            from = floor = end->end;
        }
    });
}

// A declaration inside a CDATA section or a comment is their text and stays.
void remove_xml_proc_inst(std::string& text) {
    constexpr std::string_view opener = "<?xml";
    if (text.find('?') == std::string::npos) return;  // as for "!" in remove_doctype
    delete_spans(text, [&](std::string_view rest) {
        return first_span_outside_sections(
            rest, [&](std::string_view tail) { return starts_with_lowered(tail, opener); }, "?>", 0,
            "<!--");
    });
}

// Comments inside CDATA sections and processing instructions are their text: a style sheet in
// CDATA may hold "<!--" and "-->" inside its own comments. A comment that begins with "!" is
// the notice icon sets keep their licence in, which the user must not lose: it stays, and what
// it holds is passed over like a section's.
void remove_comments(std::string& text) {
    if (text.find('!') == std::string::npos || text.find("<!--") == std::string::npos) return;
    delete_spans(text, [](std::string_view rest) -> std::optional<Found> {
        std::size_t floor = 0;
        for (std::size_t from = 0;;) {
            const auto start = find_outside_sections(
                rest, from, [](std::string_view tail) { return tail.starts_with("<!--"); }, "<?",
                floor);
            if (!start) return std::nullopt;
            const auto end = find_exact(rest, "-->", *start + 4);
            if (!end) return std::nullopt;
            if (!is_kept_comment(rest.substr(*start + 4))) {
                return Found{Span{*start, *end + 3}, floor};
            }
            from = floor = *end + 3;
        }
    });
}

// Comments that reach the tree through an entity of the internal subset, which the text pass
// cannot see; licence notices stay there too.
void remove_comment_nodes(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) {
        std::erase_if(element.children, [](const SvgNode& node) {
            const auto* comment = std::get_if<SvgComment>(&node.value);
            return comment != nullptr && !is_kept_comment(comment->text);
        });
    });
}

// Removes every default namespace declaration and every prefix declaration whose prefix no
// element or attribute name uses, so the result still reads as a namespace-well-formed document.
void remove_xmlns(std::string& text) {
    std::set<std::string_view, std::less<>> used;
    std::vector<Span> drop;
    scan_start_tags(
        text, [&](std::string_view name) { used.insert(name_prefix(name)); },
        [&](const WrittenAttribute& a) {
            if (a.name != "xmlns" && !a.name.starts_with("xmlns:")) {
                used.insert(name_prefix(a.name));
            }
        });
    scan_start_tags(
        text, [](std::string_view) {},
        [&](const WrittenAttribute& a) {
            const bool unused_prefix =
                a.name.starts_with("xmlns:") && !used.contains(a.name.substr(6));
            if (a.name == "xmlns" || unused_prefix) drop.push_back({a.start, a.end});
        });
    if (drop.empty()) return;
    std::string out;
    out.reserve(text.size());
    std::size_t kept = 0;
    for (const Span& span : drop) {
        out.append(text, kept, span.first - kept);
        kept = span.second;
    }
    out.append(text, kept);
    text = std::move(out);
}

}  // namespace tarnel
