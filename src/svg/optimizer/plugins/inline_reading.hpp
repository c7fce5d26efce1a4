#pragma once
// How the HTML parser of a web page reads a document placed inline in the page, and the changes
// that make it read the same elements there as an XML parser reads in the document on its own.
// An HTML parser ignores namespace declarations: it knows an element by the name as written (a
// prefix included), folds letters to lower case, reads SVG and MathML by rules of its own and the
// children of a few elements (integration points) as HTML, where "/>" means nothing.

#include <optional>
#include <string_view>

#include "svg/xml/tree.hpp"

namespace tarnel {

// The XML namespaces of the three languages an HTML parser knows.
inline constexpr std::string_view XHTML_NAMESPACE = "http://www.w3.org/1999/xhtml";
inline constexpr std::string_view MATHML_NAMESPACE = "http://www.w3.org/1998/Math/MathML";

// The name tests of the sanitizing rules ignore letter case: an HTML parser folds every element
// and attribute name of a document placed in a web page to lower case, so that "SET" or "STYLE"
// is as active there as "set" or "style". True when the local name is `lower` in any case.
bool is_named(const SvgElement& element, std::string_view lower);

// The value of the first attribute whose local name matches in any letter case, or none.
std::optional<std::string_view> attr_value_any_case(const SvgElement& element,
                                                    std::string_view lower);

// Writes every SVG, XHTML and MathML element without a prefix, in the default namespace, and the
// root without one whatever its namespace: an HTML parser knows "s:foreignObject" or "svg:svg"
// only as unknown elements of those names. Declarations are added where the default namespace
// changes, so the XML reading of every element stays as it was.
void write_known_names_unprefixed(SvgElement& root);

// Removes or rewrites what an HTML parser would read as something else than the element tree. A
// root other than an svg written without prefix becomes an empty svg. Below it go, outside HTML,
// the start tags that end SVG and MathML (and html), and inside HTML head, frameset and frame;
// html, body and form there become div (their attributes would go to the page's own elements, or
// a form of the page would end). The children of desc and title in SVG and of MathML's text and
// annotation elements become their text alone: an HTML parser reads them as HTML, in which an
// element written "/>" would swallow the rest of the page.
void fit_structure_to_html_reading(SvgElement& root);

// Gives every empty element that an HTML parser reads as HTML and that is not void an empty text,
// so that it is written with its end tag: "/>" means nothing there, and everything after the
// element, the rest of the page included, would fall inside it. Empty containers among HTML
// go first (removeEmptyContainers would remove them afterwards and leave their parent empty).
void close_html_elements(SvgElement& root);

}  // namespace tarnel
