// Writing an element tree back as SVG text: compact (no blanks between tags, "/>") or pretty
// (one element per line, indented), with an explicit stack instead of recursion. Where white
// space is content (text, xml:space="preserve") both forms write the children as they stand.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/bytes.hpp"
#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

// Pretty output may hold INDENTATION_LIMIT blanks of indentation in all, and more only while
// they stay within INDENTATION_FACTOR times the rest of the output: deep nesting times a wide
// indent would otherwise exhaust memory. The limit is far above what any document nested up to
// MAX_ELEMENT_DEPTH needs at the default indent (a chain of 1,000 elements at 2 blanks a level
// takes 2 MB).
constexpr std::size_t INDENTATION_FACTOR = 32;
constexpr std::size_t INDENTATION_LIMIT = std::size_t{1} << 26;

// Above this many declarations in force, their lookup goes through a hash map.
constexpr std::size_t INDEX_FROM = 16;

[[noreturn]] void fail(std::string_view reason) {
    throw TarnelError("Could not serialize SVG: " + std::string(reason));
}

// Escapes per character: text escapes markup characters and the carriage return (which the
// reader would turn into a line feed); attribute values also escape both quotes and the line
// feed and tab (which the reader would turn into blanks).
using EscapeTable = std::array<const char*, 256>;

constexpr EscapeTable make_table(bool attribute) {
    EscapeTable table{};
    table['&'] = "&amp;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    table['\r'] = "&#xD;";
    if (attribute) {
        table['"'] = "&quot;";
        table['\''] = "&apos;";
        table['\n'] = "&#xA;";
        table['\t'] = "&#x9;";
    }
    return table;
}

constexpr EscapeTable TEXT_ESCAPES = make_table(false);
constexpr EscapeTable ATTRIBUTE_ESCAPES = make_table(true);

// The bytes each table escapes, as sets to scan for.
constexpr auto TEXT_ESCAPE_BYTES = byte_scan::Set{byte_scan::Byte('&'), byte_scan::Byte('<'),
                                                  byte_scan::Byte('>'), byte_scan::Byte('\r')};
constexpr auto ATTRIBUTE_ESCAPE_BYTES = byte_scan::Set{
    byte_scan::Byte('&'), byte_scan::Byte('<'),  byte_scan::Byte('>'),  byte_scan::Byte('\r'),
    byte_scan::Byte('"'), byte_scan::Byte('\''), byte_scan::Byte('\n'), byte_scan::Byte('\t')};

template <class Set>
constexpr bool escapes_agree(const EscapeTable& table, const Set& set) {
    for (int byte = 0; byte < 256; ++byte) {
        if ((table[static_cast<std::size_t>(byte)] != nullptr) !=
            set.contains(static_cast<unsigned char>(byte))) {
            return false;
        }
    }
    return true;
}
static_assert(escapes_agree(TEXT_ESCAPES, TEXT_ESCAPE_BYTES) &&
              escapes_agree(ATTRIBUTE_ESCAPES, ATTRIBUTE_ESCAPE_BYTES));

// Offset of the first byte at or after `from` that the table escapes, or the size. Many bytes a
// step: attribute values are mostly long path data without any.
std::size_t next_escape(std::string_view text, std::size_t from, const EscapeTable& table) {
    return table['"'] != nullptr ? byte_scan::first_in(text, from, ATTRIBUTE_ESCAPE_BYTES)
                                 : byte_scan::first_in(text, from, TEXT_ESCAPE_BYTES);
}

// Appends text[start..] escaped; `first` is next_escape(text, start, table).
void append_escaped_from(std::string& out, std::string_view text, std::size_t start,
                         std::size_t first, const EscapeTable& table) {
    for (std::size_t i = first; i < text.size();
         start = i + 1, i = next_escape(text, start, table)) {
        out.append(text, start, i - start);
        out += table[static_cast<unsigned char>(text[i])];
    }
    out.append(text, start);
}

void append_escaped(std::string& out, std::string_view text, const EscapeTable& table) {
    append_escaped_from(out, text, 0, next_escape(text, 0, table), table);
}

}  // namespace

std::size_t written_attribute_length(std::string_view name, std::string_view value) {
    std::size_t length = name.size() + 4 + value.size();
    for (std::size_t i = next_escape(value, 0, ATTRIBUTE_ESCAPES); i < value.size();
         i = next_escape(value, i + 1, ATTRIBUTE_ESCAPES)) {
        length += std::strlen(ATTRIBUTE_ESCAPES[static_cast<unsigned char>(value[i])]) - 1;
    }
    return length;
}

namespace {

// Appends character data escaped. A ">" is written as it stands unless it would end a "]]>": an
// HTML parser reads the text of a style element in an inline document (in HTML inside a
// foreignObject) without decoding references, and "p &gt; b" would be another selector there.
void append_text(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = next_escape(text, 0, TEXT_ESCAPES); i < text.size();
         start = i + 1, i = next_escape(text, start, TEXT_ESCAPES)) {
        out.append(text, start, i - start);
        if (text[i] == '>' && !out.ends_with("]]")) {
            out += '>';
        } else {
            out += TEXT_ESCAPES[static_cast<unsigned char>(text[i])];
        }
    }
    out.append(text, start);
}

// Appends ` name="value"` with the value escaped. Most values hold nothing to escape: the
// output grows once and the pieces are copied in, instead of five appends.
void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    const std::size_t first = next_escape(value, 0, ATTRIBUTE_ESCAPES);
    const bool whole = first == value.size();
    const std::size_t at = out.size();
    out.resize(at + name.size() + first + (whole ? 4 : 3));
    char* p = out.data() + at;
    *p++ = ' ';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '=';
    *p++ = '"';
    std::memcpy(p, value.data(), first);
    if (whole) {
        p[first] = '"';
        return;
    }
    append_escaped_from(out, value, first, first, ATTRIBUTE_ESCAPES);
    out += '"';
}

// Appends text with every occurrence of `from` written as `to`.
void append_replaced(std::string& out, std::string_view text, std::string_view from,
                     std::string_view to) {
    std::size_t start = 0;
    for (std::size_t hit; (hit = text.find(from, start)) != std::string_view::npos;) {
        out.append(text, start, hit - start);
        out += to;
        start = hit + from.size();
    }
    out.append(text, start);
}

// One open element: its next child, the declarations it wrote, the kind of content written
// last inside it (text, or markup) and whether white space is content inside it.
struct Frame {
    const SvgElement* element;
    std::size_t next = 0;
    std::size_t declarations = 0;
    bool after_text = false;
    WhiteSpace space{};
};

struct Writer {
    bool pretty;
    std::uint64_t indent;
    std::string out;
    std::vector<Frame> stack;
    std::size_t indentation = 0;
    // Declarations written on the open elements, innermost last (they point into the tree). Past
    // INDEX_FROM of them a map from prefix to its URIs answers the lookups.
    std::vector<const SvgNamespaceBinding*> written;
    std::unordered_map<std::string_view, std::vector<std::string_view>> index;
    bool indexed = false;

    void write(const SvgElement& root) {
        start_element(root);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const std::vector<SvgNode>& children = frame.element->children;
            if (frame.next == children.size()) {
                end_element();
                continue;
            }
            const std::size_t index = frame.next++;
            const SvgNode& node = children[index];
            if (const SvgElement* element = node.element()) {
                check_interrupt();
                before_markup();
                start_element(*element);
            } else if (const auto* text = std::get_if<SvgText>(&node.value)) {
                if (!pretty && !frame.space.kept() && index_starts_blank_run(children, index)) {
                    skip_text_run(children);
                } else {
                    append_text(out, text->text);
                    frame.after_text = true;
                }
            } else if (const auto* cdata = std::get_if<SvgCData>(&node.value)) {
                out += "<![CDATA[";
                append_replaced(out, cdata->text, "]]>", "]]]]><![CDATA[>");
                out += "]]>";
                frame.after_text = true;
            } else if (const auto* comment = std::get_if<SvgComment>(&node.value)) {
                before_markup();
                write_comment(comment->text);
            } else {
                before_markup();
                write_processing_instruction(std::get<SvgProcessingInstruction>(node.value));
            }
        }
    }

    // Compact output drops a run of text children that is only white space between two pieces
    // of markup. Only a run that starts after markup counts: after other text it stays. Only XML
    // white space goes: a no-break space is content.
    static bool index_starts_blank_run(const std::vector<SvgNode>& children, std::size_t index) {
        if (index > 0 && std::holds_alternative<SvgText>(children[index - 1].value)) return false;
        for (std::size_t i = index; i < children.size(); ++i) {
            const auto* text = std::get_if<SvgText>(&children[i].value);
            if (text == nullptr) break;
            if (!is_xml_space_only(text->text)) return false;
        }
        return true;
    }

    void skip_text_run(const std::vector<SvgNode>& children) {
        Frame& frame = stack.back();
        while (frame.next < children.size() &&
               std::holds_alternative<SvgText>(children[frame.next].value)) {
            ++frame.next;
        }
    }

    // A line break and the indentation of the open elements before markup that does not follow
    // text, unless white space is content here.
    void before_markup() {
        if (!pretty) return;
        Frame& frame = stack.back();
        if (!frame.after_text && !frame.space.kept()) new_line(stack.size());
        frame.after_text = false;
    }

    void new_line(std::size_t levels) {
        const std::size_t blanks = levels * static_cast<std::size_t>(indent);
        indentation += blanks;
        if (indentation > INDENTATION_LIMIT &&
            indentation / INDENTATION_FACTOR > out.size() - (indentation - blanks)) {
            fail("the indentation would be more than " + std::to_string(INDENTATION_LIMIT >> 20) +
                 " MiB and more than " + std::to_string(INDENTATION_FACTOR) +
                 " times the size of the content");
        }
        out += '\n';
        out.append(blanks, ' ');
    }

    void start_element(const SvgElement& element) {
        if ((!element.prefix.empty() && !is_xml_name(element.prefix)) ||
            !is_xml_name(element.name)) {
            fail("invalid element name " +
                 quoted_display(element.prefix.empty() ? element.name
                                                       : element.prefix + ":" + element.name));
        }
        out += '<';
        if (!element.prefix.empty()) {
            out += element.prefix;
            out += ':';
        }
        out += element.name;
        const std::size_t declarations = write_declarations(element);
        for (const SvgAttribute& attribute : element.attributes) {
            if (repeats_declaration(attribute.name, declarations)) continue;
            check_attribute_name(attribute.name);
            append_attribute(out, attribute.name, attribute.value);
        }
        if (element.children.empty()) {
            out += pretty ? " />" : "/>";
            forget_declarations(declarations);
            if (!stack.empty()) stack.back().after_text = false;
            return;
        }
        out += '>';
        WhiteSpace space = stack.empty() ? WhiteSpace{} : stack.back().space;
        space.enter(element);
        stack.push_back(Frame{&element, 0, declarations, false, space});
    }

    // An attribute name must be an XML name with at most one colon, not first or last (a
    // qualified name, Namespaces in XML 1.0, section 4): anything else would inject markup or
    // leave output that does not read again. It is refused, never left out silently.
    static void check_attribute_name(std::string_view name) {
        const std::size_t colon = name.find(':');
        if (!is_xml_name(name) || (colon != std::string_view::npos &&
                                   (colon == 0 || colon + 1 == name.size() ||
                                    name.find(':', colon + 1) != std::string_view::npos))) {
            fail("invalid attribute name " + quoted_display(name));
        }
    }

    // True for an attribute named like a declaration this element has just written ("xmlns",
    // "xmlns:p"): writing both would repeat an attribute and the output would not read.
    bool repeats_declaration(std::string_view name, std::size_t declarations) const {
        if (declarations == 0 || !name.starts_with("xmlns")) return false;
        std::string_view prefix = name.substr(5);
        if (!prefix.empty() && prefix.front() != ':') return false;
        if (!prefix.empty()) prefix.remove_prefix(1);
        return std::any_of(written.end() - static_cast<std::ptrdiff_t>(declarations), written.end(),
                           [&](const SvgNamespaceBinding* b) { return b->prefix == prefix; });
    }

    void end_element() {
        const Frame frame = stack.back();
        if (pretty && !frame.after_text && !frame.space.kept()) new_line(stack.size() - 1);
        out += "</";
        if (!frame.element->prefix.empty()) {
            out += frame.element->prefix;
            out += ':';
        }
        out += frame.element->name;
        out += '>';
        forget_declarations(frame.declarations);
        stack.pop_back();
        if (!stack.empty()) stack.back().after_text = false;
    }

    // Writes the bindings of the element that the open elements' declarations do not already
    // give, in prefix order; returns how many were written.
    std::size_t write_declarations(const SvgElement& element) {
        const SvgNamespaceScope* scope = element.namespaces.get();
        const SvgNamespaceScope* enclosing =
            stack.empty() ? nullptr : stack.back().element->namespaces.get();
        if (scope == enclosing || scope == nullptr) return 0;
        std::size_t count = 0;
        if (scope->parent.get() == enclosing) {
            // The usual case after parsing: only the element's own declarations are new.
            for (const SvgNamespaceBinding& binding : scope->declared) {
                count += write_declaration(binding);
            }
            return count;
        }
        // An element moved away from where it was read: every binding in force at it, the
        // innermost declaration of each prefix.
        std::vector<const SvgNamespaceBinding*> in_force;
        for (; scope != nullptr; scope = scope->parent.get()) {
            for (const SvgNamespaceBinding& binding : scope->declared) in_force.push_back(&binding);
        }
        std::stable_sort(in_force.begin(), in_force.end(),
                         [](const auto* a, const auto* b) { return a->prefix < b->prefix; });
        const auto last =
            std::unique(in_force.begin(), in_force.end(),
                        [](const auto* a, const auto* b) { return a->prefix == b->prefix; });
        for (auto it = in_force.begin(); it != last; ++it) count += write_declaration(**it);
        return count;
    }

    std::size_t write_declaration(const SvgNamespaceBinding& binding) {
        if (binding.prefix == "xml" || binding.prefix == "xmlns") return 0;
        if (binding.prefix.empty() && binding.uri.empty()) return 0;
        if (!binding.prefix.empty() &&
            (!is_xml_name(binding.prefix) || binding.prefix.find(':') != std::string::npos)) {
            return 0;
        }
        if (written_uri(binding.prefix) == binding.uri) return 0;
        remember(binding);
        out += binding.prefix.empty() ? " xmlns" : " xmlns:";
        out += binding.prefix;
        out += "=\"";
        append_escaped(out, binding.uri, ATTRIBUTE_ESCAPES);
        out += '"';
        return 1;
    }

    // The URI a prefix has through the declarations written on the open elements, or none.
    std::optional<std::string_view> written_uri(std::string_view prefix) const {
        if (indexed) {
            const auto it = index.find(prefix);
            if (it == index.end() || it->second.empty()) return std::nullopt;
            return it->second.back();
        }
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            if ((*it)->prefix == prefix) return std::string_view((*it)->uri);
        }
        return std::nullopt;
    }

    void remember(const SvgNamespaceBinding& binding) {
        written.push_back(&binding);
        if (indexed) {
            index[binding.prefix].push_back(binding.uri);
        } else if (written.size() > INDEX_FROM) {
            indexed = true;
            for (const SvgNamespaceBinding* each : written)
                index[each->prefix].push_back(each->uri);
        }
    }

    void forget_declarations(std::size_t count) {
        for (; count > 0; --count) {
            if (indexed) index.find(written.back()->prefix)->second.pop_back();
            written.pop_back();
        }
    }

    void write_comment(std::string_view text) {
        const std::string_view core = trim_unicode_space(text);
        const bool space_before = !text.empty() && (core.empty() || core.data() != text.data());
        const bool space_after = !text.empty() && (core.empty() || core.data() + core.size() !=
                                                                       text.data() + text.size());
        // A licence notice keeps its "!" right after the opener, where removeComments and the
        // optimizers people know look for it.
        out += space_before || text.starts_with('!') ? "<!--" : "<!-- ";
        append_replaced(out, text, "--", "- ");
        out += space_after ? "-->" : " -->";
    }

    // A "?>" inside the data would end the instruction early: it is written as "? >".
    void write_processing_instruction(const SvgProcessingInstruction& pi) {
        if (!is_xml_name(pi.target)) {
            fail("invalid processing instruction target " + quoted_display(pi.target));
        }
        out += "<?";
        out += pi.target;
        if (!pi.data.empty()) {
            out += ' ';
            append_replaced(out, pi.data, "?>", "? >");
        }
        out += "?>";
    }
};

// XML 1.0 NameStartChar, beyond ASCII.
bool is_name_start(std::uint32_t cp) {
    return (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) ||
           (cp >= 0xF8 && cp <= 0x2FF) || (cp >= 0x370 && cp <= 0x37D) ||
           (cp >= 0x37F && cp <= 0x1FFF) || (cp >= 0x200C && cp <= 0x200D) ||
           (cp >= 0x2070 && cp <= 0x218F) || (cp >= 0x2C00 && cp <= 0x2FEF) ||
           (cp >= 0x3001 && cp <= 0xD7FF) || (cp >= 0xF900 && cp <= 0xFDCF) ||
           (cp >= 0xFDF0 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0xEFFFF);
}

// XML 1.0 NameChar beyond NameStartChar and ASCII.
bool is_name_extra(std::uint32_t cp) {
    return cp == 0xB7 || (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x203F && cp <= 0x2040);
}

}  // namespace

void WhiteSpace::enter_name(const SvgElement& element) {
    // HTML inside foreignObject flows like text: a blank between two inline elements shows.
    // White space right inside foreignObject, and inside other languages there (an editor's
    // private data), is no content.
    const std::string_view name = element.name;
    if (name == "text" ||
        (in_foreign_object && element.namespace_uri == "http://www.w3.org/1999/xhtml")) {
        in_text = true;
    }
    if (name == "foreignObject") in_foreign_object = true;
}

void WhiteSpace::enter(const SvgElement& element) {
    enter_name(element);
    // Any other value is an error in the document: the inherited state stays.
    if (const std::string* value = element.attributes.find("xml:space")) {
        if (*value == "preserve") preserve = true;
        if (*value == "default") preserve = false;
    }
}

bool is_xml_space_only(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; });
}

namespace {

// What an ASCII byte may be in a name: 1 anywhere, 2 anywhere but first, 0 nowhere. Every
// element and attribute name is checked as it is written: one look-up a byte.
constexpr std::array<unsigned char, 128> make_ascii_name_table() {
    std::array<unsigned char, 128> table{};
    for (int ch = 0; ch < 128; ++ch) {
        const char c = static_cast<char>(ch);
        if (is_ascii_letter(c) || c == '_' || c == ':') {
            table[ch] = 1;
        } else if (is_ascii_digit(c) || c == '-' || c == '.') {
            table[ch] = 2;
        }
    }
    return table;
}

constexpr std::array<unsigned char, 128> ASCII_NAME = make_ascii_name_table();

}  // namespace

// The Name production of XML 1.0 (fifth edition), section 2.3.
bool is_xml_name(std::string_view name) {
    if (name.empty()) return false;
    // The usual name is ASCII throughout: its first byte, then a run of bytes that may follow,
    // one test a byte. The run stops at the end, at a byte that may not stand in a name or at
    // the first one beyond ASCII, where the full rule below takes over.
    std::size_t i = 0;
    if (const auto first = static_cast<unsigned char>(name[0]); first < 0x80) {
        if (ASCII_NAME[first] != 1) return false;
        i = 1;
        while (i < name.size() && static_cast<unsigned char>(name[i]) < 0x80 &&
               ASCII_NAME[static_cast<unsigned char>(name[i])] != 0) {
            ++i;
        }
        if (i == name.size()) return true;
    }
    for (; i < name.size();) {
        const auto ch = static_cast<unsigned char>(name[i]);
        if (ch < 0x80) {
            const unsigned char kind = ASCII_NAME[ch];
            if (kind == 0 || (kind == 2 && i == 0)) return false;
            ++i;
            continue;
        }
        std::uint32_t cp;
        const std::size_t length = decode_utf8(name, i, cp);
        if (length == 0 || !(is_name_start(cp) || (is_name_extra(cp) && i > 0))) return false;
        i += length;
    }
    return true;
}

std::string serialize_element(const SvgElement& root, bool pretty, std::uint64_t indent,
                              std::size_t expected_size) {
    if (pretty && indent > MAX_INDENT) {
        fail("indentation of " + std::to_string(indent) + " blanks is above the limit of " +
             std::to_string(MAX_INDENT));
    }
    Writer writer{pretty, pretty ? indent : 0, {}, {}, 0, {}, {}, false};
    // One allocation instead of a run of doublings: small documents are the common case, and a
    // caller that read the document knows about how long its text will be.
    writer.out.reserve(expected_size);
    writer.write(root);
    return std::move(writer.out);
}

}  // namespace tarnel
