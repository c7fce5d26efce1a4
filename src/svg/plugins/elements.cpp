// Element-removal plugins: those that remove elements by a rule on each element child, at every
// depth below the root (titles, descriptions, metadata, scripts, style elements, raster images,
// hidden elements, empty texts, elements chosen by attribute, editors' elements, unsafe links),
// and those that clean up structure (definitions nothing can reference, empty containers, groups
// without attributes, the order of the children of `defs`).
//
// The three repeating plugins run their visit until a visit changes nothing. Each visit works
// bottom-up over an explicit stack, so it already removes whatever its own removals empty out,
// and the loop ends after the second visit on any input.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/text.hpp"
#include "svg/plugins/plugins.hpp"
#include "svg/plugins/references.hpp"
#include "svg/plugins/support.hpp"
#include "svg/xml.hpp"

namespace tarnel {

namespace {

void remove_named(SvgElement& root, std::string_view name) {
    remove_children_by(root, [name](const SvgElement& child) { return child.name == name; });
}

// display "none" or visibility "hidden", by attribute or in the element's own style.
enum class Hidden { No, Display, Visibility };

// Which presentation attributes a style sheet of the document may override.
struct SheetOverrides {
    bool display = false;
    bool visibility = false;
};

Hidden hidden_kind(const SvgElement& element, SheetOverrides sheets) {
    auto display = attr_value(element, "display");
    if (!sheets.display && display && *display == "none") return Hidden::Display;
    auto visibility = attr_value(element, "visibility");
    if (!sheets.visibility && visibility && *visibility == "hidden") return Hidden::Visibility;
    // The last declaration of each property counts, as in the style's map.
    const auto style = attr_value(element, "style");
    if (!style) return Hidden::No;
    if (auto value = style_property(*style, "display"); value && *value == "none") {
        return Hidden::Display;
    }
    if (auto value = style_property(*style, "visibility"); value && *value == "hidden") {
        return Hidden::Visibility;
    }
    return Hidden::No;
}

// True when an element below this one sets visibility back to "visible": it is drawn even
// though this element is hidden.
bool has_visible_descendant(const SvgElement& element) {
    return !visit_subtree(element, [&](const SvgElement& d) {
        if (&d == &element) return true;
        auto visibility = attr_value(d, "visibility");
        if (visibility && *visibility == "visible") return false;
        const auto style = attr_value(d, "style");
        const auto value = style ? style_property(*style, "visibility") : std::nullopt;
        return !value || *value != "visible";
    });
}

// The name tests of the sanitizing rules ignore letter case: an HTML parser folds every element
// and attribute name of a document placed in a web page to lower case, so that "SET" or "STYLE"
// is as active there as "set" or "style".
bool is_named(const SvgElement& element, std::string_view lower) {
    return equals_lowered(element.name, lower);
}

// The value of the first attribute whose local name matches in any letter case, or none.
std::optional<std::string_view> attr_value_any_case(const SvgElement& element,
                                                    std::string_view lower) {
    for (const auto& attribute : element.attributes) {
        if (equals_lowered(local_name(attribute.name), lower)) return attribute.value;
    }
    return std::nullopt;
}

// Attributes through which a browser follows or loads a URL as a document: links and sources,
// and in HTML content (inside foreignObject) form targets.
bool is_link_name(std::string_view name) {
    return equals_lowered(name, "href") || equals_lowered(name, "src") ||
           equals_lowered(name, "action") || equals_lowered(name, "formaction");
}

// An iframe's srcdoc is a whole HTML document, scripts included; no value of it is safe.
bool is_srcdoc(std::string_view key) {
    return equals_lowered(local_name(key), "srcdoc");
}

// Images never run the scripts of an SVG document they show; anywhere else (a frame, an
// object, the target of a link or of `use`) an SVG data URL is a document that can.
bool is_image_element(const SvgElement& element) {
    return is_named(element, "image") || is_named(element, "feimage") || is_named(element, "img");
}

// A data URL of an HTML document anywhere in a text (also inside a CSS url()), with tabs and
// line breaks dropped, letters folded and blanks after the colon skipped, as browsers read URLs
// and the type of a data URL.
bool holds_html_data_url(std::string_view text) {
    if (text.find(':') == std::string_view::npos) return false;
    std::string folded;
    folded.reserve(text.size());
    for (char ch : text) {
        if (ch != '\t' && ch != '\n' && ch != '\r') folded += ascii_lower(ch);
    }
    for (std::size_t at = folded.find("data:"); at != std::string::npos;
         at = folded.find("data:", at + 1)) {
        std::size_t type = at + 5;
        while (type < folded.size() && static_cast<unsigned char>(folded[type]) <= 0x20) ++type;
        if (std::string_view(folded).substr(type).starts_with("text/html")) return true;
    }
    return false;
}

// A meta element that refreshes: it sends the frame that shows the document (or the page it
// is inlined in) to its target, which a browser reads after any white space. A refresh has no
// use in an SVG document, so no target of it is judged.
bool is_refresh(const SvgElement& element) {
    if (!is_named(element, "meta")) return false;
    const auto equiv = attr_value_any_case(element, "http-equiv");
    return equiv && equals_lowered(trim_unicode_space(*equiv), "refresh");
}

// Start tags that take an HTML parser out of SVG (the HTML standard's rules for foreign
// content): inline in a web page, the element and everything after it become part of the page
// itself. A font element does so only with one of the attributes listed after it.
constexpr std::string_view HTML_BREAKOUT_NAMES[] = {
    "b",      "big",   "blockquote", "body", "br",   "center", "code", "dd",     "div",
    "dl",     "dt",    "em",         "embed", "h1",  "h2",     "h3",   "h4",     "h5",
    "h6",     "head",  "hr",         "i",    "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",    "p",          "pre",  "ruby", "s",      "small", "span",  "strong",
    "strike", "sub",   "sup",        "table", "tt",  "u",      "ul",   "var"};

bool breaks_out_of_svg(const SvgElement& element) {
    for (std::string_view name : HTML_BREAKOUT_NAMES) {
        if (is_named(element, name)) return true;
    }
    if (!is_named(element, "font")) return false;
    return attr_value_any_case(element, "color") || attr_value_any_case(element, "face") ||
           attr_value_any_case(element, "size");
}

// The local name of the attribute that an animation element (set, animate and the other
// animate... elements) sets on its target, or none for any other element.
std::optional<std::string_view> animation_target(const SvgElement& element) {
    if (!is_named(element, "set") && !starts_with_lowered(element.name, "animate")) {
        return std::nullopt;
    }
    auto target = attr_value_any_case(element, "attributename");
    if (!target) return std::nullopt;
    return local_name(trim_unicode_space(*target));
}

// Calls pre(element) before the element's children are visited and post(element) after them.
// Either may change the element's own list of children; nothing else may change.
template <class Pre, class Post>
void visit_pre_post(SvgElement& root, Pre pre, Post post) {
    WalkStack<std::pair<SvgElement*, bool>> stack;
    stack.push({&root, false});
    while (!stack.empty()) {
        auto [element, expanded] = stack.back();
        if (expanded) {
            stack.pop();
            post(*element);
            continue;
        }
        stack.back().second = true;
        pre(*element);
        auto& children = element->children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (SvgElement* child = it->element()) stack.push({child, false});
        }
    }
}

// Repeats a visit until it reports no change.
template <class Visit>
void repeat_until_unchanged(Visit visit) {
    bool changed = true;
    while (changed) {
        changed = false;
        visit(changed);
    }
}

bool has_id(const SvgElement& element) {
    return attr_value(element, "id").has_value();
}

// A child of `defs` without an id is kept when it still does something: a style sheet or a
// script applies without being referenced, and an element can hold a referenced one.
bool defs_child_is_useless(const SvgElement& child, const ReferencedIds& referenced) {
    if (has_id(child)) return false;
    if (child.name == "style" || child.name == "script") return false;
    return !subtree_has_referenced_id(child, referenced);
}

bool is_container_name(std::string_view name) {
    for (std::string_view container : CONTAINER_ELEMENTS) {
        if (name == container) return true;
    }
    return false;
}

// No element child and no text child with more than white space.
bool is_empty_container(const SvgElement& element) {
    for (const auto& node : element.children) {
        if (node.element()) return false;
        const auto* text = std::get_if<SvgText>(&node.value);
        if (text && !trim_unicode_space(text->text).empty()) return false;
    }
    return true;
}

// Children ordered by (local name, id); a non-element child splits the list into runs that are
// sorted each on their own, and keeps its place.
void sort_children_runs(SvgElement& defs) {
    auto& children = defs.children;
    auto less = [](const SvgNode& a, const SvgNode& b) {
        const SvgElement* x = a.element();
        const SvgElement* y = b.element();
        if (x->name != y->name) return x->name < y->name;
        return attr_value(*x, "id").value_or("") < attr_value(*y, "id").value_or("");
    };
    auto begin = children.begin();
    while (begin != children.end()) {
        if (!begin->element()) {
            ++begin;
            continue;
        }
        auto end = std::find_if(begin, children.end(),
                                [](const SvgNode& node) { return !node.element(); });
        std::stable_sort(begin, end, less);
        begin = end;
    }
}

// Removes the elements that breaks_out_of_svg finds, at every depth below the root but not
// inside foreignObject (in any letter case: an HTML parser folds it to foreignObject).
void remove_html_breakouts(SvgElement& root) {
    WalkStack<SvgElement*> stack;
    stack.push(&root);
    while (!stack.empty()) {
        SvgElement* element = stack.back();
        stack.pop();
        remove_children_if(*element, breaks_out_of_svg);
        for (SvgNode& node : element->children) {
            SvgElement* child = node.element();
            if (child && !is_named(*child, "foreignobject")) stack.push(child);
        }
    }
}

// The elements that an HTML parser reads without an end tag.
constexpr std::string_view HTML_VOID_NAMES[] = {"area", "base",  "br",     "col",   "embed",
                                                "hr",   "img",   "input",  "keygen", "link",
                                                "meta", "param", "source", "track", "wbr"};

bool is_html_void(const SvgElement& element) {
    if (!element.prefix.empty()) return false;
    for (std::string_view name : HTML_VOID_NAMES) {
        if (is_named(element, name)) return true;
    }
    return false;
}

// The elements that an HTML parser reads as HTML: inside foreignObject, up to a nested svg or
// math element. Each empty one that is not void gets an empty text, so that it is written with
// an end tag; empty ones named like the SVG containers go first, as removeEmptyContainers would
// remove them after this and leave their parent empty. A body or html element becomes a div:
// an HTML parser would give its attributes to the page's own body or html element.
void close_html_elements(SvgElement& root) {
    // For each open element: whether it is HTML, and whether its children are.
    std::vector<std::pair<bool, bool>> open;
    visit_pre_post(
        root,
        [&](SvgElement& element) {
            const bool parent_holds = !open.empty() && open.back().second;
            const bool html =
                parent_holds && !is_named(element, "svg") && !is_named(element, "math");
            if (html && element.prefix.empty() &&
                (is_named(element, "body") || is_named(element, "html"))) {
                element.name = "div";
            }
            open.emplace_back(html, html || is_named(element, "foreignobject"));
        },
        [&](SvgElement& element) {
            const auto [html, holds_html] = open.back();
            open.pop_back();
            if (holds_html) {
                remove_children_if(element, [](const SvgElement& child) {
                    return is_container_name(child.name) && is_empty_container(child);
                });
            }
            if (html && element.children.empty() && !is_html_void(element)) {
                element.children.push_back(SvgNode{SvgText{}});
            }
        });
}

}  // namespace

void remove_title(SvgElement& root, const PluginArgs&) {
    remove_named(root, "title");
}

void remove_desc(SvgElement& root, const PluginArgs&) {
    remove_named(root, "desc");
}

void remove_metadata(SvgElement& root, const PluginArgs&) {
    remove_named(root, "metadata");
}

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
    remove_children_by(root, [](const SvgElement& child) {
        return is_named(child, "script") || is_named(child, "plaintext");
    });
    remove_html_breakouts(root);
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
            return cdata && (cdata->text.empty() || (!space_kept && is_xml_space_only(cdata->text)));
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

// Any letter case, as for scripts: "STYLE" is a style sheet once placed in a web page.
void remove_style_element(SvgElement& root, const PluginArgs&) {
    remove_children_by(root, [](const SvgElement& child) { return is_named(child, "style"); });
}

void remove_raster_images(SvgElement& root, const PluginArgs&) {
    remove_children_by(root, [](const SvgElement& child) { return is_named(child, "image"); });
}

// A hidden element stays when something the document references by id lies inside it (a
// gradient, a clip path or a shape drawn through `use` works whatever its ancestors' display),
// and a visibility-hidden one when a descendant makes itself visible again. A display or
// visibility attribute does not count when a style sheet mentions that property: its rules win
// over the attribute.
void remove_hidden_elems(SvgElement& root, const PluginArgs& args) {
    SheetOverrides sheets{style_sheets_mention(root, "display", args),
                          style_sheets_mention(root, "visibility", args)};
    // Gathered at the first hidden element, before anything is removed: most documents hide
    // nothing.
    std::optional<ReferencedIds> referenced;
    remove_children_by(root, [&](const SvgElement& child) {
        Hidden kind = hidden_kind(child, sheets);
        if (kind == Hidden::No) return false;
        if (!referenced) referenced = collect_referenced_ids(root);
        if (subtree_has_referenced_id(child, *referenced)) return false;
        return !(kind == Hidden::Visibility && has_visible_descendant(child));
    });
}

void remove_empty_text(SvgElement& root, const PluginArgs&) {
    remove_children_by(root, [](const SvgElement& child) {
        const std::string_view name = child.name;
        if (name != "text" && name != "tspan") return false;
        if (has_element_child(child)) return false;
        return trim_unicode_space(element_text(child)).empty();
    });
}

// An empty object would match every element and empty the document below the root; a request
// without criteria removes nothing instead.
void remove_elements_by_attr(SvgElement& root, const PluginArgs& args) {
    const auto* criteria = std::get_if<JsonObject>(&args.params.v);
    if (!criteria || criteria->empty()) return;
    std::vector<std::pair<std::string, std::string>> wanted;
    for (const auto& [name, value] : *criteria) {
        const auto* text = std::get_if<std::string>(&value.v);
        wanted.emplace_back(name, text ? *text : write_json(value));
    }
    remove_children_by(root, [&](const SvgElement& child) {
        for (const auto& [name, text] : wanted) {
            auto value = attr_value(child, name);
            if (!value || *value != text) return false;
        }
        return true;
    });
}

void remove_editors_ns_data(SvgElement& root, const PluginArgs&) {
    remove_children_by(root,
                       [](const SvgElement& child) { return contains_editor_word(child.name); });
    remove_editors_attributes(root);
}

// Style elements whose text is unsafe go; so do animations that would set an event handler, or
// a link to an unsafe URL, and HTML base elements, which would send every relative URL of the
// page that shows the document to the address they name. Then every attribute, whatever its name,
// whose value holds an unsafe URL in any of the ways is_unsafe_url_text reads it, and every SVG
// document URL outside an image.
void remove_unsafe_links(SvgElement& root, bool remove_external_refs, bool allow_data_images) {
    auto unsafe = [&](std::string_view text) {
        return is_unsafe_url_text(text, remove_external_refs, allow_data_images) ||
               holds_html_data_url(text);
    };
    remove_children_by(root, [&](const SvgElement& child) {
        if (is_named(child, "style")) return unsafe(element_text(child));
        if (is_named(child, "base") || is_refresh(child)) return true;
        const auto target = animation_target(child);
        if (!target) return false;
        if (starts_with_lowered(*target, "on")) return true;
        if (!is_link_name(*target)) return false;
        for (std::string_view key : {"to", "from", "by", "values"}) {
            auto value = attr_value_any_case(child, key);
            if (value && (unsafe(*value) || holds_svg_document_url(*value))) return true;
        }
        return false;
    });
    for_each_element(root, [&](SvgElement& element) {
        const bool image = is_image_element(element);
        remove_attributes_if(element, [&](const auto& attribute) {
            if (is_srcdoc(attribute.name)) return true;
            return unsafe(attribute.value) || (!image && holds_svg_document_url(attribute.value));
        });
    });
    // After the last removal of elements inside HTML: an empty HTML element that is not void is
    // written with its end tag, since an HTML parser ignores "/>" on it and everything after it,
    // the rest of the page included, would fall inside it.
    close_html_elements(root);
}

void remove_unsafe_links(SvgElement& root, const PluginArgs& args) {
    auto flag = [&](std::string_view key, bool fallback) {
        const JsonValue* value = args.params.find(key);
        const bool* b = value ? std::get_if<bool>(&value->v) : nullptr;
        return b ? *b : fallback;
    };
    remove_unsafe_links(root, flag("removeExternal", false), flag("allowDataImages", true));
}

namespace {

// Names are compared as views throughout the walks below: against a literal the length is then
// known where it is compiled and the bytes are compared inline, where a string compared with a
// C string calls out for every element.
bool is_defs(const SvgElement& element) { return std::string_view(element.name) == "defs"; }

}  // namespace

void remove_useless_defs(SvgElement& root, const PluginArgs&) {
    // Both steps remove only children of defs elements or defs elements: without one below
    // the root the first visit changes nothing.
    if (!any_below(root, [](const SvgElement& element) { return is_defs(element); })) {
        return;
    }
    ReferencedIds referenced = collect_referenced_ids(root);
    repeat_until_unchanged([&](bool& changed) {
        visit_pre_post(
            root,
            [&](SvgElement& element) {
                if (&element == &root || !is_defs(element)) return;
                if (remove_children_if(element, [&](const SvgElement& child) {
                        return defs_child_is_useless(child, referenced);
                    })) {
                    changed = true;
                }
            },
            [&](SvgElement& element) {
                if (remove_children_if(element, [](const SvgElement& child) {
                        return is_defs(child) && !has_element_child(child);
                    })) {
                    changed = true;
                }
            });
    });
}

// A referenced container stays even when empty: an empty clip path or mask hides what uses
// it, and an empty pattern may take its content from the pattern it links to. So does one with
// a filter (its own, or possibly one a style sheet gives it): a filter with a region of its own
// draws even on an empty group.
void remove_empty_containers(SvgElement& root, const PluginArgs& args) {
    // Containers empty only as their children go, and only empty ones go: without one empty
    // from the start, the first visit changes nothing.
    if (!any_below(root, [](const SvgElement& element) {
            return is_container_name(element.name) && is_empty_container(element);
        })) {
        return;
    }
    ReferencedIds referenced = collect_referenced_ids(root);
    const bool sheet_filter = style_sheets_mention(root, "filter", args);
    auto has_filter = [&](const SvgElement& element) {
        if (sheet_filter) return true;
        const auto filter = presentation_value(element, "filter");
        return filter && trim_unicode_space(*filter) != "none";
    };
    repeat_until_unchanged([&](bool& changed) {
        visit_pre_post(
            root, [](SvgElement&) {},
            [&](SvgElement& element) {
                if (remove_children_if(element, [&](const SvgElement& child) {
                        return is_container_name(child.name) && is_empty_container(child) &&
                               !is_referenced(child, referenced) && !has_filter(child);
                    })) {
                    changed = true;
                }
            });
    });
}

namespace {

// True when the element has an animation element child: it animates that element, and would
// animate the group's other children too once they stood beside it.
bool holds_animation(const SvgElement& element) {
    return std::any_of(element.children.begin(), element.children.end(), [](const SvgNode& node) {
        const SvgElement* child = node.element();
        if (!child) return false;
        const std::string_view name = child->name;
        return name == "animate" || name == "animateTransform" || name == "animateMotion" ||
               name == "animateColor" || name == "set";
    });
}

}  // namespace

// A `switch` renders only its first suitable child: its groups are never unwrapped, since
// that would put every child of the group in the running. A group directly in a clip path
// stays too: a clip path ignores groups with all they hold (SVG 1.1, section 14.3.5), and
// unwrapping would make their shapes clip. No group is unwrapped when a style rule selects
// by structure (descendants, children, siblings, pseudo-classes), nor one that holds an
// animation.
void collapse_groups(SvgElement& root, const PluginArgs& args) {
    if (has_style_element(root, args) && style_sheets_select_by_structure(root)) return;
    repeat_until_unchanged([&](bool& changed) {
        visit_pre_post(
            root, [](SvgElement&) {},
            [&](SvgElement& element) {
                const std::string_view name = element.name;
                if (name == "switch" || name == "clipPath") return;
                auto collapsible = [](const SvgNode& node) {
                    const SvgElement* child = node.element();
                    return child && std::string_view(child->name) == "g" &&
                           child->attributes.empty() && !holds_animation(*child);
                };
                auto& children = element.children;
                if (std::none_of(children.begin(), children.end(), collapsible)) return;
                std::vector<SvgNode> rebuilt;
                rebuilt.reserve(children.size());
                for (auto& node : children) {
                    if (!collapsible(node)) {
                        rebuilt.push_back(std::move(node));
                        continue;
                    }
                    auto& inner = node.element()->children;
                    std::move(inner.begin(), inner.end(), std::back_inserter(rebuilt));
                }
                children = std::move(rebuilt);
                changed = true;
            });
    });
}

void sort_defs_children(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) {
        if (is_defs(element)) sort_children_runs(element);
    });
}

}  // namespace tarnel
