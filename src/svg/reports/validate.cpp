// Validation: a fixed list of checks over the root and every element in document order.

#include "svg/reports/validate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "svg/reports/svg_input.hpp"
#include "svg/sanitizer/unsafe_urls.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

// Element names that draw no warning; compared exactly.
constexpr std::array<std::string_view, 28> KNOWN_SVG_ELEMENTS = {
    "svg",      "g",        "defs",  "path",           "rect",
    "circle",   "ellipse",  "line",  "polyline",       "polygon",
    "text",     "tspan",    "image", "style",          "script",
    "metadata", "desc",     "title", "linearGradient", "radialGradient",
    "stop",     "clipPath", "mask",  "pattern",        "symbol",
    "use",      "marker",   "a",
};

// Case-sensitive substrings of attribute names that editors leave behind.
constexpr std::array<std::string_view, 4> REPORT_EDITOR_WORDS = {"inkscape", "sodipodi", "sketch",
                                                                 "figma"};

// Reason texts repeat the element's name for every attribute that draws an issue, so a long name
// with many attributes would make the report grow with their product. A report may hold at most
// this many times the document's bytes (and at least a floor) of reasons; beyond it, it is refused.
constexpr std::size_t ISSUE_BYTES_PER_DOCUMENT_BYTE = 64;
constexpr std::size_t ISSUE_BYTES_FLOOR = 1 << 20;
constexpr std::string_view TOO_MANY_ISSUES =
    "Validation issues would exceed 64 times the document's size";

// Collects the issues of one document, within its budget of reason bytes.
struct IssueList {
    JsonArray items;
    bool has_error = false;
    std::size_t budget = 0;
    bool exceeded = false;

    void add(const char* level, std::string reason) {
        if (exceeded || reason.size() > budget) {
            exceeded = true;
            return;
        }
        budget -= reason.size();
        if (level[0] == 'e') has_error = true;
        items.push_back(JsonObject{{"level", level}, {"reason", std::move(reason)}});
    }
};

// Whether a viewBox value is four finite numbers, separated by blanks and commas, whose width
// and height are not negative: a renderer ignores any other, or draws nothing.
bool usable_viewbox(std::string_view value) {
    double numbers[4];
    std::size_t count = 0;
    for (std::size_t i = 0; i < value.size();) {
        if (is_list_separator(value[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < value.size() && !is_list_separator(value[end])) ++end;
        const auto number = parse_decimal(value.substr(i, end - i));
        if (count == 4 || !number || !std::isfinite(*number)) return false;
        numbers[count++] = *number;
        i = end;
    }
    return count == 4 && numbers[2] >= 0 && numbers[3] >= 0;
}

// Checks 1 and 2: the root's name and its dimensions (a viewBox given must be usable).
void check_root(const SvgElement& root, IssueList& issues) {
    if (root.name != "svg") issues.add("error", "Root element is not <svg>");
    const auto viewbox = attr_value(root, "viewBox");
    if (!viewbox && (!attr_value(root, "width") || !attr_value(root, "height"))) {
        issues.add("warning", "SVG has neither viewBox nor width/height dimensions");
    }
    if (viewbox && !usable_viewbox(*viewbox)) {
        issues.add("warning", "Invalid viewBox: \"" + std::string(*viewbox) + '"');
    }
}

// Checks 5 to 8 on one attribute of the named element.
void check_attribute(std::string_view element, const SvgAttribute& attribute, IssueList& issues) {
    const std::string_view name = local_name(attribute.name);
    if (starts_with_lowered(name, "on")) {
        issues.add("error", "Event handler attribute on <" + std::string(element) +
                                ">: " + std::string(name));
    }
    if (name.find("href") != std::string_view::npos &&
        starts_with_lowered(trim_unicode_space(attribute.value), "javascript:")) {
        issues.add("error", "Potentially unsafe href on <" + std::string(element) + ">");
    }
    if (name == "style" && is_unsafe_url_text(attribute.value, false, true)) {
        issues.add("error", "Potentially unsafe style on <" + std::string(element) + ">");
    }
    const bool editor = std::any_of(
        REPORT_EDITOR_WORDS.begin(), REPORT_EDITOR_WORDS.end(),
        [&](std::string_view word) { return attribute.name.find(word) != std::string::npos; });
    if (editor) {
        issues.add("warning", "Editor-specific attribute on <" + std::string(element) +
                                  ">: " + std::string(name));
    }
}

// Checks 3 and 4 on the element, then its attributes in stored (document) order.
void check_element(const SvgElement& element, IssueList& issues) {
    if (element.name == "script") issues.add("error", "SVG contains a <script> element");
    if (std::find(KNOWN_SVG_ELEMENTS.begin(), KNOWN_SVG_ELEMENTS.end(), element.name) ==
        KNOWN_SVG_ELEMENTS.end()) {
        issues.add("warning", "Unknown or uncommon SVG element: " + element.name);
    }
    for (const SvgAttribute& attribute : element.attributes) {
        if (issues.exceeded) return;
        check_attribute(element.name, attribute, issues);
    }
}

// The report of an input that could not be read or parsed.
JsonValue failure_report(std::string message) {
    JsonArray issues;
    issues.push_back(JsonObject{{"level", "error"}, {"reason", message}});
    return JsonObject{
        {"error", std::move(message)}, {"issues", std::move(issues)}, {"valid", false}};
}

}  // namespace

JsonValue validate_svg_value(std::string_view svg_input, bool strict, InputKinds kinds) {
    return validate_svg_value(read_svg_text(svg_input, kinds), strict);
}

JsonValue validate_svg_value(SvgInput input, bool strict) {
    if (input.error) return failure_report(std::move(*input.error));
    SvgElement root;
    try {
        root = parse_svg_element(input.text);
    } catch (const TarnelError& e) {
        return failure_report(report_parse_error(input, e.message()));
    }
    IssueList issues;
    issues.budget = std::max(ISSUE_BYTES_FLOOR, input.text.size() * ISSUE_BYTES_PER_DOCUMENT_BYTE);
    check_root(root, issues);
    std::vector<const SvgElement*> elements;
    walk_ref(root, elements);
    for (const SvgElement* element : elements) {
        check_element(*element, issues);
        if (issues.exceeded) return failure_report(std::string(TOO_MANY_ISSUES));
    }

    const bool valid = strict ? issues.items.empty() : !issues.has_error;
    JsonValue source = input.source ? JsonValue(std::move(*input.source)) : JsonValue(nullptr);
    return JsonObject{{"error", nullptr},
                      {"issues", std::move(issues.items)},
                      {"source", std::move(source)},
                      {"valid", valid}};
}

}  // namespace tarnel
