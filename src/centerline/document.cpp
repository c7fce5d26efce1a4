// The document walk: paint inheritance, one reconstruction per path element, and the output
// document written from templates.

#include "centerline/document.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "centerline/pipeline.hpp"
#include "centerline/raster.hpp"
#include "common/error.hpp"
#include "common/markup.hpp"
#include "common/numbers.hpp"
#include "svg/css/style.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

// The inherited paint properties, in the order they are looked up.
constexpr std::array<std::string_view, 5> PAINT_NAMES = {"fill", "stroke", "opacity",
                                                         "fill-opacity", "stroke-opacity"};
enum PaintIndex { FILL, STROKE, OPACITY, FILL_OPACITY, STROKE_OPACITY };

// Values of the five properties; none where neither the element nor an ancestor gives one.
using PaintMap = std::array<std::optional<std::string>, 5>;

// One element still to walk and the paint of its parent.
struct PendingElement {
    const SvgElement* element;
    PaintMap inherited;
};

// A style property wins over an attribute, and both over the inherited value.
PaintMap element_paint(const SvgElement& element, PaintMap paint) {
    const StyleMap style = parse_style(attr_value(element, "style"));
    for (std::size_t k = 0; k < PAINT_NAMES.size(); ++k) {
        if (auto found = style.find(PAINT_NAMES[k]); found != style.end()) {
            paint[k] = found->second;
        } else if (auto value = attr_value(element, PAINT_NAMES[k])) {
            paint[k] = std::string(*value);
        }
    }
    return paint;
}

// The stroked path of one reconstruction.
std::string stroke_element(const CenterlineResult& result, const PaintMap& paint,
                           const CenterlineOptionsCore& options) {
    auto painted = [&](PaintIndex k) { return paint[k] && *paint[k] != "none"; };
    const std::string colour = painted(STROKE) ? *paint[STROKE]
                               : painted(FILL) ? *paint[FILL]
                                               : std::string("currentColor");
    std::string style =
        "fill: none; stroke: " + colour + "; stroke-linecap: " + options.linecap +
        "; stroke-width: " + fmt_number(result.stroke_width, options.decimals, false) +
        "px; stroke-linejoin: " + options.linejoin + ";";
    for (const PaintIndex k : {STROKE_OPACITY, FILL_OPACITY, OPACITY}) {
        if (paint[k]) {
            style += " stroke-opacity: " + *paint[k] + ";";
            break;
        }
    }
    return "<path style=\"" + escape_attr(style) + "\" d=\"" + escape_attr(result.d) + "\"/>";
}

// Calls visit(element, paint, d) for every path element with a d attribute, in document order,
// walking the tree with an explicit stack; stops when visit returns false.
template <typename Visit>
void for_each_path(const SvgElement& root, Visit visit) {
    std::vector<PendingElement> stack{{&root, PaintMap{}}};
    while (!stack.empty()) {
        PendingElement pending = std::move(stack.back());
        stack.pop_back();
        const SvgElement& element = *pending.element;
        PaintMap paint = element_paint(element, std::move(pending.inherited));
        if (element.name == "path") {
            if (const auto d = attr_value(element, "d"); d && !visit(element, paint, *d)) return;
        }
        // Children go on the stack last first, so they are taken in document order.
        for (auto child = element.children.rbegin(); child != element.children.rend(); ++child) {
            if (const SvgElement* e = child->element()) stack.push_back({e, paint});
        }
    }
}

// What becomes of each outline, decided before any raster is filled.
enum class Plan : std::uint8_t { RECONSTRUCT, KEEP };

// Sizes every outline's raster in document order against the budget. Without keep_failed an
// outline past the budget fails the call here, before any work, and sizing stops at the first
// outline that fails (the walk reports it, or an earlier outline's error); with keep_failed an
// outline that fails or no longer fits is kept as it was.
std::vector<Plan> plans_for(const SvgElement& root, const CenterlineOptionsCore& options,
                            std::uint64_t budget) {
    std::vector<Plan> plans;
    // No raster exceeds MAX_RASTER_PIXELS: when all of them together cannot pass the budget,
    // every outline is reconstructed and nothing needs sizing.
    std::uint64_t outlines = 0;
    for_each_path(root, [&](const SvgElement&, const PaintMap&, std::string_view) {
        ++outlines;
        return true;
    });
    if (outlines <= budget / MAX_RASTER_PIXELS) return plans;
    const std::uint64_t limit = budget;
    for_each_path(root, [&](const SvgElement&, const PaintMap&, std::string_view d) {
        std::uint64_t pixels = 0;
        try {
            pixels = centerline_raster_pixels(d, options);
        } catch (const TarnelError&) {
            if (!options.keep_failed) return false;
            plans.push_back(Plan::KEEP);
            return true;
        }
        if (pixels > budget) {
            if (!options.keep_failed) {
                throw TarnelError("SVG input needs more than " + std::to_string(limit) +
                                  " raster pixels for all its paths");
            }
            plans.push_back(Plan::KEEP);
            return true;
        }
        budget -= pixels;
        plans.push_back(Plan::RECONSTRUCT);
        return true;
    });
    return plans;
}

// The outline written back as it was, filled with its inherited fill.
std::string kept_element(std::string_view d, const PaintMap& paint) {
    return "<path d=\"" + escape_attr(d) + "\" fill=\"" +
           escape_attr(paint[FILL] ? *paint[FILL] : "black") + "\"/>";
}

// One text per path element, in document order.
void walk(const SvgElement& root, const CenterlineOptionsCore& options, std::uint64_t budget,
          std::vector<std::string>& out) {
    const std::vector<Plan> plans = plans_for(root, options, budget);
    std::size_t index = 0;
    for_each_path(root, [&](const SvgElement&, const PaintMap& paint, std::string_view d) {
        const std::size_t k = index++;
        if (k < plans.size() && plans[k] == Plan::KEEP) {
            out.push_back(kept_element(d, paint));
            return true;
        }
        try {
            out.push_back(
                stroke_element(centerline_path_data_core(d, options.clone()), paint, options));
        } catch (const TarnelError&) {
            if (!options.keep_failed) throw;
            out.push_back(kept_element(d, paint));
        }
        return true;
    });
}

}  // namespace

std::string centerline_svg_text_core(std::string_view svg_text, CenterlineOptionsCore options) {
    check_center_decimals(options);
    check_center_numbers(options);
    SvgElement root;
    try {
        root = parse_svg_element(svg_text);
    } catch (const TarnelError& e) {
        throw TarnelError("Could not parse SVG input: " + e.message());
    }
    std::vector<std::string> elements;
    walk(root, options, options.max_pixels, elements);
    if (elements.empty()) throw TarnelError("No path elements found in SVG input");

    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    for (const std::string_view name : {"viewBox", "width", "height"}) {
        if (auto value = attr_value(root, name)) {
            out += ' ';
            out += name;
            out += "=\"";
            out += escape_attr(*value);
            out += '"';
        }
    }
    out += '>';
    for (const auto& element : elements) {
        out += "\n  ";
        out += element;
    }
    out += "\n</svg>";
    return out;
}

}  // namespace tarnel
