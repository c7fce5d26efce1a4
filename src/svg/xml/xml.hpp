#pragma once
// Reading SVG text into an element tree (read in place, or by expat) and writing a tree back as
// text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "svg/xml/tree.hpp"

namespace tarnel {

// Deepest element nesting the reader accepts; deeper documents fail to parse.
inline constexpr std::size_t MAX_ELEMENT_DEPTH = 1000;

// Largest indentation, in blanks per level, that the writer accepts.
inline constexpr std::uint64_t MAX_INDENT = 1000;

// Where white-space-only text is content, which the reader keeps and the writer neither drops
// nor lays out: inside a `text` element (its tspan, textPath, a and other content elements,
// where a blank between two runs draws), inside the HTML elements within a `foreignObject` (XHTML
// namespace, where a blank between two inline elements shows) and under xml:space="preserve"
// (XML 1.0, section 2.10). Elsewhere such text is layout and goes.
struct WhiteSpace {
    bool in_text = false;
    bool preserve = false;
    bool in_foreign_object = false;  // below a foreignObject: its children hold content

    // True when white space alone is content here.
    bool kept() const { return in_text || preserve; }
    // Turns the state of an element's parent into the element's own.
    void enter(const SvgElement& element);
    // The part of enter() that the element's name and namespace decide: all of it for an
    // element without an xml:space attribute.
    void enter_name(const SvgElement& element);
};

// Reads an SVG document (trimmed of Unicode white space first) into its root element. Throws
// TarnelError "Could not parse SVG: " and the reader's message on any failure.
SvgElement parse_svg_element(std::string_view text);

// The two readers parse_svg_element chooses between. The in-place reader reads the common case
// (plain ASCII markup, no DOCTYPE or processing instructions) and returns none for everything
// else, every error included; expat reads any document and gives every message. Where the first
// returns a tree, the second returns the same.
std::optional<SvgElement> parse_svg_element_in_place(std::string_view text);
SvgElement parse_svg_element_with_expat(std::string_view text);

// Writes the element and everything below it: compact, or with `indent` blanks per level when
// `pretty` (never inside text content or under xml:space="preserve", which are written as they
// stand). Throws TarnelError "Could not serialize SVG: " and the reason on failure (an invalid
// element or attribute name, an indentation above MAX_INDENT, indentation that would exhaust
// memory). expected_size is room reserved up front (the length of the text the tree was read
// from, say); the text grows past it as needed.
std::string serialize_element(const SvgElement& root, bool pretty, std::uint64_t indent,
                              std::size_t expected_size = 1024);

// The length of ` name="value"` as the writer writes an attribute, the value escaped.
std::size_t written_attribute_length(std::string_view name, std::string_view value);

// True when the text is made only of XML white space (blank, tab, carriage return, line feed);
// true for the empty text.
bool is_xml_space_only(std::string_view text);

// True for a valid XML 1.0 Name (colons allowed); only such names are ever written.
bool is_xml_name(std::string_view name);

}  // namespace tarnel
