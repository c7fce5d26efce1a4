// The viewBox editors touch only the root's attribute map and write the whole tree back compact.

#include "svg/edit/viewbox.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "svg/edit/convert.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/reports/extent.hpp"
#include "svg/shapes/shape_path.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

constexpr std::uint64_t DEFAULT_VIEWBOX_DECIMALS = 6;
// Steps of the extent walk per byte of the document, beyond a fixed allowance: room for every
// use element to draw its target many times, never an unbounded multiplication of the drawing.
constexpr std::size_t EXTENT_STEPS_PER_BYTE = 64;
constexpr std::size_t EXTENT_STEPS_ALLOWANCE = std::size_t{1} << 20;

// Checks that the root is an svg element.
void check_svg_root(const SvgElement& root) {
    if (local_name(root.name) != "svg") throw TarnelError::from("Root element is not <svg>");
}

// Parses the document and checks that its root is an svg element.
SvgElement parse_svg_root(std::string_view svg_text) {
    SvgElement root = parse_svg_element(svg_text);
    check_svg_root(root);
    return root;
}

std::vector<double> numbers_of(std::string_view text) {
    return filter_number_tokens(tokenize_path(text));
}

// Sets the root's viewBox from the text's four numbers (and drops the size when asked); returns
// the compact document.
std::string apply_viewbox(SvgElement& root, std::string_view viewbox,
                          std::optional<std::uint64_t> precision, bool remove_dimensions) {
    // The refusals of the value given (--set on the command line), whatever the document.
    const auto refuse = [](std::string_view message) {
        throw OptionError(std::string(message), std::string(message));
    };
    std::vector<double> numbers = numbers_of(viewbox);
    if (numbers.size() != 4) refuse("viewBox requires four numbers: min-x min-y width height");
    // A number too large for a double would be written as "inf", which no reader accepts.
    for (const double number : numbers) {
        if (!std::isfinite(number)) refuse("viewBox numbers must be finite");
    }
    if (numbers[2] < 0 || numbers[3] < 0) refuse("viewBox width and height must be non-negative");
    root.attributes.set(
        "viewBox", format_viewbox({numbers[0], numbers[1], numbers[2], numbers[3]}, precision));
    if (remove_dimensions) {
        attr_remove(root, "width");
        attr_remove(root, "height");
    }
    return serialize_element(root, false, 2);
}

// The tree whose strokes the fit measures: with style sheets, the document with their rules
// applied to the elements (strokes are often given there); otherwise, or when that conversion
// fails, the document itself.
struct StyledTree {
    std::optional<SvgElement> styled;
    const SvgElement& root;

    operator const SvgElement&() const { return styled ? *styled : root; }
};

StyledTree styled_for_measuring(std::string_view svg_text, const SvgElement& root) {
    std::vector<const SvgElement*> all;
    walk_ref(root, all);
    const bool has_sheet = std::any_of(all.begin(), all.end(), [](const SvgElement* element) {
        return local_name(element->name) == "style";
    });
    if (!has_sheet) return {std::nullopt, root};
    try {
        return {parse_svg_element(
                    optimize_svg_core(svg_text, inline_styles_options(std::nullopt, false))),
                root};
    } catch (const TarnelError&) {
        return {std::nullopt, root};
    }
}

// The units a width or height may carry (any letter case), as SVG and CSS read them.
constexpr std::string_view LENGTH_UNITS[] = {"px", "in", "cm", "mm", "q",
                                             "pt", "pc", "em", "ex", "%"};

// True when a renderer reads the text as a width or height: a finite number of 0 or more with
// an optional unit, blanks around allowed, or "auto".
bool readable_length(std::string_view text) {
    while (!text.empty() && is_list_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_list_blank(text.back())) text.remove_suffix(1);
    if (equals_lowered(text, "auto")) return true;
    const std::size_t end = svg_number_end(text, 0);
    if (end == 0) return false;
    const auto value = parse_decimal(text.substr(0, end));
    if (!value || !std::isfinite(*value) || *value < 0) return false;
    const std::string_view unit = text.substr(end);
    if (unit.empty()) return true;
    for (const std::string_view known : LENGTH_UNITS) {
        if (equals_lowered(unit, known)) return true;
    }
    return false;
}

// The new value of width or height: as format_dimension writes it. The empty text clears the
// value; any other text must be a length a renderer reads.
std::string new_dimension(std::string_view text, std::string_view flag, std::string_view name) {
    if (!text.empty() && !readable_length(text)) {
        throw OptionError::named(flag, name,
                                 " must be a length of 0 or more (a number with an optional "
                                 "unit, or auto), not " +
                                     quoted_display(text));
    }
    return format_dimension(text);
}

}  // namespace

std::string format_viewbox(const std::array<double, 4>& values,
                           std::optional<std::uint64_t> decimals) {
    const std::uint64_t places = decimals.value_or(DEFAULT_VIEWBOX_DECIMALS);
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ' ';
        out += fmt_number(values[i], places, false);
    }
    return out;
}

std::string format_dimension(std::string_view text) {
    auto value = parse_decimal(text);
    if (!value) return std::string(text);
    return fmt_number(*value, DEFAULT_VIEWBOX_DECIMALS, false);
}

std::string set_viewbox_svg(std::string_view svg_text, std::string_view viewbox,
                            std::optional<std::uint64_t> precision, bool remove_dimensions) {
    SvgElement root = parse_svg_root(svg_text);
    return apply_viewbox(root, viewbox, precision, remove_dimensions);
}

std::string fit_viewbox_svg(std::string_view svg_text, double padding,
                            std::optional<std::uint64_t> precision, bool remove_dimensions) {
    // A margin that is not a number or is negative would be taken for none without a word.
    if (std::isnan(padding)) throw OptionError::named("--padding", "padding", " must be a number");
    if (padding < 0) throw OptionError::named("--padding", "padding", " must not be negative");
    // The text is markup only, never the name of a file.
    SvgElement root;
    try {
        root = parse_svg_element(svg_text);
    } catch (const TarnelError& e) {
        throw TarnelError("XML parse error: " + e.message());
    }
    const std::optional<Bounds> box =
        drawn_extent(styled_for_measuring(svg_text, root),
                     EXTENT_STEPS_ALLOWANCE + EXTENT_STEPS_PER_BYTE * svg_text.size());
    if (!box) throw TarnelError::from("Cannot fit viewBox: SVG has no measurable geometry");
    check_svg_root(root);
    // A drawing wider than the largest double has no viewBox to write.
    if (!std::isfinite(box->max_x - box->min_x) || !std::isfinite(box->max_y - box->min_y)) {
        throw TarnelError::from("viewBox numbers must be finite");
    }
    const double p = padding;
    const std::array<double, 4> numbers{box->min_x - p, box->min_y - p,
                                        box->max_x - box->min_x + 2 * p,
                                        box->max_y - box->min_y + 2 * p};
    for (const double number : numbers) {
        if (!std::isfinite(number)) {
            throw OptionError::named(
                "--padding", "padding",
                " " + quoted_number(padding) + " takes the viewBox past the finite numbers");
        }
    }
    const std::string text = format_viewbox(numbers, DEFAULT_VIEWBOX_DECIMALS);
    return apply_viewbox(root, text, precision, remove_dimensions);
}

std::string resize_svg(std::string_view svg_text, std::optional<std::string_view> width,
                       std::optional<std::string_view> height) {
    SvgElement root = parse_svg_root(svg_text);
    // A viewBox is derived only from sizes in user units (plain numbers or px): a size in
    // another unit or a percentage does not give the drawing's extent in user units, so the
    // document is left without one, as when it has no size at all.
    if (!attr_value(root, "viewBox")) {
        const auto old_width = attr_value(root, "width");
        const auto old_height = attr_value(root, "height");
        const double w = old_width ? user_length(*old_width).value_or(-1) : -1;
        const double h = old_height ? user_length(*old_height).value_or(-1) : -1;
        if (w >= 0 && h >= 0) {
            root.attributes.set("viewBox", format_viewbox({0, 0, w, h}, std::nullopt));
        }
    }
    if (width) root.attributes.set("width", new_dimension(*width, "--width", "width"));
    if (height) root.attributes.set("height", new_dimension(*height, "--height", "height"));
    return serialize_element(root, false, 2);
}

}  // namespace tarnel
