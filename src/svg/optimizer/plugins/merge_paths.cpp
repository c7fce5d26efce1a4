// mergePaths: runs of sibling paths with the same attributes joined into one path, when their
// path data, drawn apart, cannot paint the same pixel. What paths may draw is worked out in
// path_outlines.cpp.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/interrupt.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "svg/optimizer/plugins/merge_paths_parts.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

void attrs_without_d(const SvgElement& element, AttributePairs& pairs) {
    pairs.clear();
    for (const SvgAttribute& attribute : element.attributes) {
        if (!local_name_is(attribute.name, "d"))
            pairs.emplace_back(attribute.name, attribute.value);
    }
    // A path has a handful of attributes: sorted by insertion, which is stable as stable_sort
    // is (so the order is the same), without its buffer. Many are left to stable_sort.
    if (pairs.size() > 16) {
        std::stable_sort(pairs.begin(), pairs.end());
        return;
    }
    insertion_sort(pairs.begin(), pairs.end(), std::less<>{});
}

namespace {

// How the attributes of two paths besides "d" compare: the same in the same order (their sorted
// pairs are then equal too, which is the usual case and needs no sorting to tell), as many of
// them (only the sorted pairs tell), or a different number of them (the pairs differ).
enum class AttrsAlike { InOrder, Maybe, No };

AttrsAlike compare_attrs(const SvgElement& a, const SvgElement& b) {
    const auto& x = a.attributes;
    const auto& y = b.attributes;
    auto i = x.begin(), j = y.begin();
    while (true) {
        while (i != x.end() && local_name_is(i->name, "d")) ++i;
        while (j != y.end() && local_name_is(j->name, "d")) ++j;
        if (i == x.end() || j == y.end()) {
            return i == x.end() && j == y.end() ? AttrsAlike::InOrder : AttrsAlike::No;
        }
        if (i->name != j->name || i->value != j->value) break;
        ++i, ++j;
    }
    // The rest is counted.
    std::ptrdiff_t more = 0;
    for (; i != x.end(); ++i) more += !local_name_is(i->name, "d");
    for (; j != y.end(); ++j) more -= !local_name_is(j->name, "d");
    return more == 0 ? AttrsAlike::Maybe : AttrsAlike::No;
}

// True when the element's own attributes, those named "d" left out, let it join another path
// without a visible change: no id (something may refer to it), no reference of any kind (a paint
// server or clip sized by the bounding box would see the joined box), no effect of its own.
bool may_join_besides_d(const SvgElement& element) {
    for (const SvgAttribute& attribute : element.attributes) {
        if (local_name_is(attribute.name, "id")) return false;
        if (local_name_is(attribute.name, "d")) continue;
        if (attribute.value.find("url(") != std::string::npos) return false;
    }
    return !has_own_effects(element);
}

}  // namespace

bool other_d_refers(const SvgElement& element, std::string_view d) {
    for (const SvgAttribute& attribute : element.attributes) {
        if (local_name_is(attribute.name, "d") && attribute.value.data() != d.data() &&
            attribute.value.find("url(") != std::string::npos) {
            return true;
        }
    }
    return false;
}

JoinRules join_rules(const SvgElement& element, const DrawContext& inherited) {
    JoinRules rules;
    if (!may_join_besides_d(element)) return rules;
    rules.context = child_context(element, inherited, false);
    const DrawContext& context = rules.context;
    rules.allowed = !context.markers && !context.fill_url &&
                    !(context.stroked && context.stroke_url) &&
                    std::isfinite(context.stroke_width) &&
                    !(context.stroked && attr_value(element, "vector-effect"));
    return rules;
}

bool append_following_subpath(std::optional<std::string>& joined, std::string_view first,
                              std::string_view d) {
    const std::string_view text = trim_unicode_space_start(d);
    const bool relative_move = !text.empty() && text[0] == 'm';
    std::string_view numbers[2];
    std::string_view rest = d;
    bool lines = false;  // pairs follow the move's
    if (relative_move) {
        std::size_t i = 1;
        for (std::string_view& number : numbers) {
            while (i < text.size() && (is_list_separator(text[i]))) ++i;
            const std::size_t end = number_text_end(text, i);
            number = text.substr(i, end - i);
            if (end == i || !parse_decimal(number)) return false;
            i = end;
        }
        std::size_t next = i;
        while (next < text.size() && is_list_separator(text[next])) ++next;
        lines = next < text.size() && (is_ascii_digit(text[next]) || text[next] == '+' ||
                                       text[next] == '-' || text[next] == '.');
        rest = text.substr(lines ? next : i);
    }
    if (!joined) joined = std::string(first);
    std::string& out = *joined;
    out += ' ';
    if (relative_move) {
        out += 'M';
        out.append(numbers[0]);
        out += ' ';
        out.append(numbers[1]);
        if (lines) out += 'l';
    }
    out.append(rest);
    const std::string_view kept = trim_unicode_space(out);
    const std::size_t front = static_cast<std::size_t>(kept.data() - out.data());
    out.resize(front + kept.size());
    out.erase(0, front);
    return true;
}

namespace {

// The run of joined paths that ends the new children list: the path that takes the others, its
// attribute pairs, its path data so far and its outline.
struct JoinRun {
    SvgElement* head = nullptr;
    AttributePairs pairs;
    bool pairs_known = false;           // pairs holds the head's pairs (computed when needed)
    std::optional<std::string> joined;  // set once a path has been joined
    std::optional<std::optional<Outline>> outline;  // computed when first needed
    // The rules of a path with the head's attributes in the head's order, once one was asked.
    std::optional<JoinRules> rules;

    // Writes the joined data into the head and forgets it.
    void finish() {
        if (head && joined) head->attributes.set("d", std::move(*joined));
        head = nullptr;
        joined.reset();
        outline.reset();
        rules.reset();
    }
};

// Joins runs of equal paths among one element's children (its own children already visited).
void merge_children(SvgElement& parent, const DrawContext& inherited, bool unknown_rules,
                    OutlineScratch& scratch) {
    // Only a path right after a path may join it: without such a pair the children stay as they
    // are, and are not moved to a new list.
    auto is_path = [](const SvgNode& node) {
        const SvgElement* element = node.element();
        return element != nullptr && std::string_view(element->name) == "path";
    };
    const auto& children = parent.children;
    bool candidates = false;
    for (std::size_t i = 1; i < children.size() && !candidates; ++i) {
        candidates = is_path(children[i]) && is_path(children[i - 1]);
    }
    if (!candidates) return;
    std::vector<SvgNode> old;
    old.swap(parent.children);
    // Reserved whole, so the run's head stays where it is while children are added.
    parent.children.reserve(old.size());
    JoinRun run;
    AttributePairs pairs;
    // The pairs of a path that did not join are kept too. Their views stay valid while the node
    // moves into the new list: the attribute list's storage moves with it.
    const SvgElement* pairs_for = nullptr;
    // The outline of a path that did not join is kept: it is the next run's head.
    const SvgElement* carried_for = nullptr;
    std::optional<std::optional<Outline>> carried;
    // The rules of that path too, when they were asked.
    std::optional<JoinRules> carried_rules;
    // The path data of the last node of the new list, looked up when it was the child: a run's
    // head has its data rewritten only once a node that did not join follows it.
    std::optional<std::string_view> last_d;
    for (SvgNode& node : old) {
        // Each path's outline is worked out to decide whether it joins: thousands of children
        // of one parent take seconds, so Ctrl-C is asked about per child.
        check_interrupt();
        SvgElement* child = node.element();
        const bool child_path = child && std::string_view(child->name) == "path";
        const std::optional<std::string_view> child_d =
            child_path ? attr_value(*child, "d") : std::nullopt;
        std::optional<std::optional<Outline>> child_outline;
        SvgElement* last = parent.children.empty() ? nullptr : parent.children.back().element();
        bool joinable =
            child_path && last && std::string_view(last->name) == "path" && child_d && last_d;
        bool child_pairs = false;  // pairs is computed for the child
        bool in_order = false;     // the child has the head's attributes in the head's order
        if (joinable) {
            if (run.head != last) {
                run.finish();
                run.head = last;
                run.pairs_known = pairs_for == last;
                if (run.pairs_known) run.pairs.swap(pairs);
                if (carried_for == last) run.rules = carried_rules;
            }
            const AttrsAlike alike = compare_attrs(*child, *last);
            in_order = alike == AttrsAlike::InOrder;
            if (alike == AttrsAlike::No) {
                joinable = false;
            } else if (!in_order) {
                if (!run.pairs_known) attrs_without_d(*last, run.pairs);
                run.pairs_known = true;
                attrs_without_d(*child, pairs);
                child_pairs = true;
                joinable = pairs == run.pairs;
            }
        }
        std::optional<JoinRules> child_rules;
        bool drawn_alike = true;  // the child drawn with the head's attributes looks the same
        if (joinable && !unknown_rules) {
            // Paths with the same attributes in the same order share their rules: a run asks
            // them once.
            child_rules = in_order && run.rules ? *run.rules : join_rules(*child, inherited);
            if (in_order) {
                run.rules = child_rules;
            } else {
                // Alike in another order, they may name one property twice (stroke and
                // xml:stroke), and each path takes the first it has.
                drawn_alike = join_rules(*last, inherited).context == child_rules->context;
            }
        }
        if (child_rules && child_rules->allowed && drawn_alike &&
            !other_d_refers(*child, *child_d)) {
            const DrawContext& context = child_rules->context;
            if (!run.outline) {
                run.outline = carried_for == last && carried
                                  ? std::move(*carried)
                                  : path_outline(*last_d, context, scratch);
            }
            if (*run.outline) {
                const std::string_view d = *child_d;
                child_outline = path_outline(d, context, scratch);
                if (auto& outline = *child_outline) {
                    if (outlines_apart(**run.outline, *outline)) {
                        if (append_following_subpath(run.joined, *last_d, d)) {
                            join_outline(**run.outline, *outline);
                            pairs_for = nullptr;
                            continue;
                        }
                    }
                }
            }
        }
        run.finish();
        parent.children.push_back(std::move(node));
        last_d = child_d;
        carried_for = parent.children.back().element();
        carried = std::move(child_outline);
        pairs_for = child_pairs ? carried_for : nullptr;
        carried_rules = std::move(child_rules);
    }
    run.finish();
}

}  // namespace

void merge_paths(SvgElement& root, const PluginArgs& args) {
    const bool unknown_rules = has_style_rules(root, args);
    // The elements that hold children, pre-order, with their contexts: only they can hold paths
    // to join, and the paths' own contexts are made only for those that may join.
    std::vector<ElementInContext> parents;
    std::vector<ElementInContext> stack{{&root, child_context(root, DrawContext{}, unknown_rules)}};
    while (!stack.empty()) {
        const ElementInContext current = stack.back();
        stack.pop_back();
        if (current.element->children.empty()) continue;
        parents.push_back(current);
        auto& children = current.element->children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            SvgElement* element = child->element();
            if (element && !element->children.empty()) {
                stack.push_back({element, child_context(*element, current.context, unknown_rules)});
            }
        }
    }
    // Reverse pre-order visits every element after all elements below it; changing one
    // children list leaves the elements still to visit where they are.
    OutlineScratch scratch;
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        merge_children(*it->element, it->context, unknown_rules, scratch);
    }
}

}  // namespace tarnel
