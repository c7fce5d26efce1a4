// Element-removal plugins: those that remove elements by a rule on each element child, at every
// depth below the root (titles, descriptions, metadata, style elements, raster images, hidden
// elements, empty texts, elements chosen by attribute, editors' elements), and those that clean
// up structure (definitions nothing can reference, empty containers, groups without attributes,
// the order of the children of `defs`). The removals of scripts and of unsafe links are the
// sanitizer's, in svg/sanitizer/scripts.cpp and unsafe_links.cpp.
//
// removeUselessDefs and collapseGroups run their visit until a visit changes nothing. Each visit
// works bottom-up over an explicit stack, so it already removes whatever its own removals empty
// out, and the loop ends after the second visit on any input. removeEmptyContainers decides from
// a work list, since a removal can free a container anywhere in the document.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/text.hpp"
#include "svg/optimizer/plugins/inline_reading.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/optimizer/plugins/support.hpp"
#include "svg/xml/tree.hpp"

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

// Any letter case, as for scripts (svg/sanitizer/scripts.cpp): "STYLE" is a style sheet once
// placed in a web page.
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

namespace {

// Names are compared as views throughout the walks below: against a literal the length is then
// known where it is compiled and the bytes are compared inline, where a string compared with a
// C string calls out for every element.
bool is_defs(const SvgElement& element) {
    return std::string_view(element.name) == "defs";
}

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
// draws even on an empty group. Only references from what stays count: an empty container that
// goes takes its own references with it (a clip path that only an empty one links to goes too),
// so one run reaches the state in which a second run removes nothing. A work list decides what
// goes before anything is removed, in time linear in the tree and its references.
void remove_empty_containers(SvgElement& root, const PluginArgs& args) {
    // Containers empty only as their children go, and only empty ones go: without one empty
    // from the start, nothing goes.
    if (!any_below(root, [](const SvgElement& element) {
            return is_container_name(element.name) && is_empty_container(element);
        })) {
        return;
    }
    const bool sheet_filter = style_sheets_mention(root, "filter", args);
    auto has_filter = [&](const SvgElement& element) {
        if (sheet_filter) return true;
        const auto filter = presentation_value(element, "filter");
        return filter && trim_unicode_space(*filter) != "none";
    };
    // Every element in pre-order, with its parent's index, its element children still counted
    // and whether text keeps it.
    struct Node {
        SvgElement* element;
        std::size_t parent;
        std::size_t children = 0;
        bool text = false;
        bool removed = false;
    };
    std::vector<Node> nodes;
    std::unordered_map<std::string_view, std::size_t> references;
    std::unordered_map<std::string_view, std::vector<std::size_t>> containers_by_id;
    WalkStack<std::pair<SvgElement*, std::size_t>> stack;
    stack.push({&root, 0});
    while (!stack.empty()) {
        auto [element, parent] = stack.back();
        stack.pop();
        const std::size_t index = nodes.size();
        nodes.push_back({element, parent});
        if (index > 0) ++nodes[parent].children;
        for_each_reference(*element, [&](std::string_view id) { ++references[id]; });
        if (index > 0 && is_container_name(element->name)) {
            if (auto id = attr_value(*element, "id")) containers_by_id[*id].push_back(index);
        }
        for (auto it = element->children.rbegin(); it != element->children.rend(); ++it) {
            if (SvgElement* child = it->element()) {
                stack.push({child, index});
            } else if (const auto* text = std::get_if<SvgText>(&it->value)) {
                if (!trim_unicode_space(text->text).empty()) nodes[index].text = true;
            }
        }
    }
    auto removable = [&](std::size_t index) {
        const Node& node = nodes[index];
        if (index == 0 || node.removed || node.children > 0 || node.text ||
            !is_container_name(node.element->name) || has_filter(*node.element)) {
            return false;
        }
        const auto id = attr_value(*node.element, "id");
        if (!id) return true;
        const auto count = references.find(*id);
        return count == references.end() || count->second == 0;
    };
    std::vector<std::size_t> work;
    for (std::size_t index = 1; index < nodes.size(); ++index) {
        if (removable(index)) work.push_back(index);
    }
    bool any = false;
    while (!work.empty()) {
        const std::size_t index = work.back();
        work.pop_back();
        if (!removable(index)) continue;
        nodes[index].removed = any = true;
        const std::size_t parent = nodes[index].parent;
        if (--nodes[parent].children == 0) work.push_back(parent);
        for_each_reference(*nodes[index].element, [&](std::string_view id) {
            const auto count = references.find(id);
            if (count == references.end() || --count->second > 0) return;
            const auto targets = containers_by_id.find(id);
            if (targets != containers_by_id.end()) {
                work.insert(work.end(), targets->second.begin(), targets->second.end());
            }
        });
    }
    if (!any) return;
    std::unordered_set<const SvgElement*> removed;
    std::vector<bool> holds_removed(nodes.size(), false);
    for (std::size_t index = 1; index < nodes.size(); ++index) {
        if (!nodes[index].removed) continue;
        removed.insert(nodes[index].element);
        holds_removed[nodes[index].parent] = true;
    }
    // Deepest first, so that no list is changed before the lists inside it are done.
    for (std::size_t index = nodes.size(); index-- > 0;) {
        if (!holds_removed[index] || nodes[index].removed) continue;
        std::erase_if(nodes[index].element->children, [&](const SvgNode& node) {
            const SvgElement* child = node.element();
            return child && removed.contains(child);
        });
    }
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
