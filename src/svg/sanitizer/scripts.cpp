// The sanitizer's plugins against script: removeScripts (also registered as removeScriptElement)
// takes scripts, and whatever an HTML parser would read otherwise than the XML reader once a web
// page inlines the document; removeEventAttributes takes event handlers. The changes that make
// the two readings agree are in inline_reading.cpp; the run that puts these plugins among the
// other removals is sanitize_options in sanitize.cpp.

#include <utility>
#include <variant>

#include "common/text.hpp"
#include "svg/optimizer/plugins/inline_reading.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/support.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

// Removes script elements in any letter case (an HTML parser folds "SCRIPT" to a script that runs
// once the document is placed in a web page), and what an HTML parser would read as markup:
// processing instructions, which it ends at the first ">", and CDATA sections, which it reads as
// CDATA only inside SVG and MathML elements and elsewhere (inside HTML, or after a tag that takes
// it out of SVG) as a comment ended by the first ">". A CDATA section becomes a text run, which
// is written escaped and reads as the same text in every context.
//
// Elements that take an HTML parser out of SVG go wherever they stand outside foreignObject
// (whose content an HTML parser reads as HTML of its own, kept inside it); an SVG renderer ignores
// them anyway. Plaintext goes everywhere: inside HTML it turns the rest of the page into text.
void remove_scripts(SvgElement& root, const PluginArgs&) {
    write_known_names_unprefixed(root);
    remove_children_by(root, [](const SvgElement& child) {
        return is_named(child, "script") || is_named(child, "plaintext");
    });
    fit_structure_to_html_reading(root);
    // An empty CDATA section, or one of white space alone where white space is not content,
    // is dropped, as the reader drops such a text: the output reads back as it stands.
    WalkStack<std::pair<SvgElement*, WhiteSpace>> stack;
    stack.push({&root, WhiteSpace{}});
    while (!stack.empty()) {
        auto [element, space] = stack.back();
        stack.pop();
        space.enter(*element);
        const bool space_kept = space.kept();
        std::erase_if(element->children, [&](const SvgNode& node) {
            if (std::holds_alternative<SvgProcessingInstruction>(node.value)) return true;
            const auto* cdata = std::get_if<SvgCData>(&node.value);
            return cdata &&
                   (cdata->text.empty() || (!space_kept && is_xml_space_only(cdata->text)));
        });
        for (SvgNode& node : element->children) {
            if (auto* cdata = std::get_if<SvgCData>(&node.value)) {
                node.value = SvgText{std::move(cdata->text)};
            } else if (SvgElement* child = node.element()) {
                stack.push({child, space});
            }
        }
    }
}

// Removes every attribute whose local name starts with "on" in any letter case: an HTML parser
// folds "ONCLICK" to an event handler, and each one runs script.
void remove_event_attributes(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) {
        remove_attributes_if(element, [](const auto& attribute) {
            return starts_with_lowered(local_name(attribute.name), "on");
        });
    });
}

}  // namespace tarnel
