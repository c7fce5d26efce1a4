// mergePaths written plainly, which the tests hold mergePaths to: each child compared with the
// path before it afresh, by the same rules and outlines, nothing carried from one child to the
// next.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "svg/optimizer/plugins/merge_paths_parts.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

namespace {

// True when the child, a node of the old list, joins the last node of the new list, whose path
// data and that of the paths joined into it so far are run (the last node's own first). Asked
// afresh for every child: nothing is kept from an earlier answer.
bool joins_plainly(const SvgNode& node, const SvgNode& last_node,
                   const std::vector<std::string>& run, const DrawContext& inherited,
                   OutlineScratch& scratch) {
    const SvgElement* child = node.element();
    const SvgElement* last = last_node.element();
    if (!child || !last || run.empty() || std::string_view(child->name) != "path") return false;
    const std::optional<std::string_view> d = attr_value(*child, "d");
    if (!d) return false;
    AttributePairs child_pairs, last_pairs;
    attrs_without_d(*child, child_pairs);
    attrs_without_d(*last, last_pairs);
    if (child_pairs != last_pairs) return false;
    // The child is drawn with the last node's attributes once joined: it must draw as before.
    const JoinRules rules = join_rules(*child, inherited);
    if (!rules.allowed || !(join_rules(*last, inherited).context == rules.context) ||
        other_d_refers(*child, *d)) {
        return false;
    }
    std::optional<Outline> joined = path_outline(run.front(), rules.context, scratch);
    for (std::size_t i = 1; joined && i < run.size(); ++i) {
        const std::optional<Outline> more = path_outline(run[i], rules.context, scratch);
        if (!more) return false;
        join_outline(*joined, *more);
    }
    std::optional<Outline> outline = path_outline(*d, rules.context, scratch);
    return joined && outline && outlines_apart(*joined, *outline);
}

// One element's children (their own children merged already).
void merge_children_plainly(SvgElement& parent, const DrawContext& context, bool unknown_rules,
                            OutlineScratch& scratch) {
    std::vector<SvgNode> old;
    old.swap(parent.children);
    std::vector<std::string> run;  // the path data of the last node and of the paths it took
    std::optional<std::string> joined;
    const auto end_run = [&] {
        if (joined) parent.children.back().element()->attributes.set("d", std::move(*joined));
        joined.reset();
        run.clear();
    };
    for (SvgNode& node : old) {
        if (!unknown_rules && !parent.children.empty() &&
            joins_plainly(node, parent.children.back(), run, context, scratch)) {
            const std::string_view d = *attr_value(*node.element(), "d");
            if (append_following_subpath(joined, run.front(), d)) {
                run.emplace_back(d);
                continue;
            }
        }
        end_run();
        parent.children.push_back(std::move(node));
        const SvgElement* added = parent.children.back().element();
        if (added && std::string_view(added->name) == "path") {
            if (const auto d = attr_value(*added, "d")) run.emplace_back(*d);
        }
    }
    end_run();
}

}  // namespace

void merge_paths_plainly(SvgElement& root, const PluginArgs& args) {
    const bool unknown_rules = has_style_rules(root, args);
    const std::vector<ElementInContext> elements = walk_with_context(root, unknown_rules);
    OutlineScratch scratch;
    // Backwards from the pre-order, every element comes after the elements below it.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        merge_children_plainly(*it->element, it->context, unknown_rules, scratch);
    }
}

}  // namespace tarnel
