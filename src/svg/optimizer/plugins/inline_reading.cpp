// The HTML parser's reading of an inline document, and the changes that make it agree with the
// XML reading.

#include "svg/optimizer/plugins/inline_reading.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/support.hpp"

namespace tarnel {

bool is_named(const SvgElement& element, std::string_view lower) {
    return equals_lowered(element.name, lower);
}

std::optional<std::string_view> attr_value_any_case(const SvgElement& element,
                                                    std::string_view lower) {
    for (const auto& attribute : element.attributes) {
        if (equals_lowered(local_name(attribute.name), lower)) return attribute.value;
    }
    return std::nullopt;
}

namespace {

using ScopePtr = std::shared_ptr<const SvgNamespaceScope>;

bool is_known_namespace(std::string_view uri) {
    return uri == SVG_NAMESPACE || uri == XHTML_NAMESPACE || uri == MATHML_NAMESPACE;
}

// The URI a chain of scopes binds the prefix to, or none.
std::optional<std::string_view> scope_lookup(const SvgNamespaceScope* scope,
                                             std::string_view prefix) {
    for (; scope != nullptr; scope = scope->parent.get()) {
        for (const SvgNamespaceBinding& binding : scope->declared) {
            if (binding.prefix == prefix) return std::string_view(binding.uri);
        }
    }
    return std::nullopt;
}

// Rebuilds every element's declarations below the root's enclosing scope so that the default
// namespace in force at each unprefixed element is its own; every prefix keeps its binding.
void rebind_default_namespaces(SvgElement& root) {
    WalkStack<std::pair<SvgElement*, const ScopePtr*>> stack;
    const ScopePtr none;
    stack.push({&root, &none});
    std::vector<SvgNamespaceBinding> declared;
    while (!stack.empty()) {
        auto [element, enclosing] = stack.back();
        stack.pop();
        std::vector<SvgNamespaceBinding> in_force = namespace_bindings(*element);
        if (element->prefix.empty()) {
            const auto it = std::find_if(in_force.begin(), in_force.end(),
                                         [](const auto& b) { return b.prefix.empty(); });
            if (it != in_force.end()) {
                it->uri = std::string(element->namespace_uri.view());
            } else {
                in_force.push_back({"", std::string(element->namespace_uri.view())});
            }
        }
        declared.clear();
        for (SvgNamespaceBinding& binding : in_force) {
            if (binding.prefix == "xml" || binding.prefix == "xmlns") continue;
            const auto given = scope_lookup(enclosing->get(), binding.prefix);
            const bool same = binding.prefix.empty() ? given.value_or("") == binding.uri
                                                     : given && *given == binding.uri;
            if (!same) declared.push_back(std::move(binding));
        }
        if (declared.empty()) {
            element->namespaces = *enclosing;
        } else {
            element->namespaces =
                std::make_shared<const SvgNamespaceScope>(SvgNamespaceScope{*enclosing, declared});
        }
        for (auto it = element->children.rbegin(); it != element->children.rend(); ++it) {
            if (SvgElement* child = it->element()) stack.push({child, &element->namespaces});
        }
    }
}

// How an HTML parser reads an element (and its children): as HTML, SVG or MathML.
enum class Reading { Html, Svg, Math };

// True when the element is written without a prefix under this name in any letter case: the
// only way an HTML parser takes it for the element of that name.
bool written_as(const SvgElement& element, std::string_view lower) {
    return element.prefix.empty() && is_named(element, lower);
}

// The reading of an element that stands among children read as `among`.
Reading element_reading(const SvgElement& element, Reading among) {
    if (among != Reading::Html) return among;
    if (written_as(element, "svg")) return Reading::Svg;
    if (written_as(element, "math")) return Reading::Math;
    return Reading::Html;
}

// True for the elements of SVG and MathML whose children an HTML parser reads as HTML, other
// than foreignObject: desc and title, and MathML's text elements and annotation-xml.
bool is_text_integration_point(const SvgElement& element, Reading reading) {
    if (reading == Reading::Svg) {
        return written_as(element, "desc") || written_as(element, "title");
    }
    if (reading != Reading::Math) return false;
    for (std::string_view name : {"mi", "mo", "mn", "ms", "mtext", "annotation-xml"}) {
        if (written_as(element, name)) return true;
    }
    return false;
}

// The reading of the children of an element read as `reading`.
Reading children_reading(const SvgElement& element, Reading reading) {
    if (reading == Reading::Svg && written_as(element, "foreignobject")) return Reading::Html;
    if (is_text_integration_point(element, reading)) return Reading::Html;
    return reading;
}

// Start tags that take an HTML parser out of SVG and MathML (the HTML standard's rules for
// foreign content): inline in a web page, the element and everything after it become part of
// the page itself. A font element does so only with one of the attributes listed after it. The
// test ignores prefixes, as the removal of script elements does.
constexpr std::string_view HTML_BREAKOUT_NAMES[] = {
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
    "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};

bool breaks_out_of_foreign_content(const SvgElement& element) {
    for (std::string_view name : HTML_BREAKOUT_NAMES) {
        if (is_named(element, name)) return true;
    }
    if (!is_named(element, "font")) return false;
    return attr_value_any_case(element, "color") || attr_value_any_case(element, "face") ||
           attr_value_any_case(element, "size");
}

// HTML elements that an HTML parser reads as parts of the page around an inline document:
// head (ignored there, but read as a head by an XML reader), and frameset and frame, which can
// replace the page's body.
bool changes_the_page(const SvgElement& element) {
    return is_named(element, "head") || is_named(element, "frameset") || is_named(element, "frame");
}

// HTML elements read as a div instead: an HTML parser gives the attributes of body to the page's
// own body, and a form inside a form of the page would end the page's form.
void rename_page_elements(SvgElement& element) {
    if (written_as(element, "body") || written_as(element, "form") || written_as(element, "html")) {
        element.name = "div";
    }
}

// The elements that an HTML parser reads without an end tag.
constexpr std::string_view HTML_VOID_NAMES[] = {"area", "base",  "br",     "col",    "embed",
                                                "hr",   "img",   "input",  "keygen", "link",
                                                "meta", "param", "source", "track",  "wbr"};

bool is_html_void(const SvgElement& element) {
    for (std::string_view name : HTML_VOID_NAMES) {
        if (written_as(element, name)) return true;
    }
    return false;
}

}  // namespace

void write_known_names_unprefixed(SvgElement& root) {
    bool changed = false;
    for_each_element(root, [&](SvgElement& element) {
        if (element.prefix.empty()) return;
        if (&element != &root && !is_known_namespace(element.namespace_uri)) return;
        element.prefix.clear();
        changed = true;
    });
    if (changed) rebind_default_namespaces(root);
}

void fit_structure_to_html_reading(SvgElement& root) {
    if (!written_as(root, "svg")) {
        // Not an SVG document: no renderer draws it, and an HTML parser would read its root as
        // page markup, whose own rules can move its content out of it. It becomes an empty svg.
        root = make_element("svg");
        root.namespace_uri = SVG_NAMESPACE;
        root.namespaces = std::make_shared<const SvgNamespaceScope>(
            SvgNamespaceScope{nullptr, {SvgNamespaceBinding{"", std::string(SVG_NAMESPACE)}}});
        return;
    }
    WalkStack<std::pair<SvgElement*, Reading>> stack;
    stack.push({&root, Reading::Svg});
    while (!stack.empty()) {
        auto [element, reading] = stack.back();
        stack.pop();
        if (is_text_integration_point(*element, reading)) {
            if (!has_element_child(*element)) continue;
            std::string text = element_text(*element);
            element->children.clear();
            if (!text.empty()) element->children.push_back(SvgNode{SvgText{std::move(text)}});
            continue;
        }
        const Reading among = children_reading(*element, reading);
        if (among == Reading::Html) {
            remove_children_if(*element, changes_the_page);
        } else {
            remove_children_if(*element, [](const SvgElement& child) {
                return breaks_out_of_foreign_content(child) || is_named(child, "html");
            });
        }
        for (auto it = element->children.rbegin(); it != element->children.rend(); ++it) {
            SvgElement* child = it->element();
            if (!child) continue;
            const Reading child_reading = element_reading(*child, among);
            if (child_reading == Reading::Html) rename_page_elements(*child);
            stack.push({child, child_reading});
        }
    }
}

void close_html_elements(SvgElement& root) {
    // For each open element: whether an HTML parser reads it as HTML, and how its children.
    std::vector<std::pair<Reading, Reading>> open;
    visit_pre_post(
        root,
        [&](SvgElement& element) {
            const Reading among = open.empty() ? Reading::Html : open.back().second;
            const Reading reading = element_reading(element, among);
            if (reading == Reading::Html) rename_page_elements(element);
            open.emplace_back(reading, children_reading(element, reading));
        },
        [&](SvgElement& element) {
            const auto [reading, among] = open.back();
            open.pop_back();
            if (among == Reading::Html) {
                remove_children_if(element, [](const SvgElement& child) {
                    return is_container_name(child.name) && is_empty_container(child);
                });
            }
            if (reading == Reading::Html && element.children.empty() && !is_html_void(element)) {
                element.children.push_back(SvgNode{SvgText{}});
            }
        });
}

}  // namespace tarnel
