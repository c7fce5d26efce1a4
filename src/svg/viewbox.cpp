// The viewBox editors touch only the root's attribute map and write the whole tree back compact.

#include "svg/viewbox.hpp"

#include <variant>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "pathdata/numbers.hpp"
#include "svg/metrics.hpp"
#include "svg/tree.hpp"
#include "svg/xml.hpp"

namespace tarnel {

namespace {

// Places used when the caller gives no precision, and always for the text fit_viewbox_svg builds
// before set_viewbox_svg_core formats it again at the caller's precision.
constexpr std::uint64_t DEFAULT_VIEWBOX_DECIMALS = 6;
// The tolerance fit_viewbox_svg measures with.
constexpr double FIT_TOLERANCE = 0.01;

// Parses the document and checks that its root is an svg element.
SvgElement parse_svg_root(std::string_view svg_text) {
    SvgElement root = parse_svg_element(svg_text);
    if (local_name(root.name) != "svg") throw TarnelError::from("Root element is not <svg>");
    return root;
}

// The path-data tokenizer does the splitting, with only its number tokens kept, so separators such
// as commas are accepted: "0,0,100,50" gives four numbers.
std::vector<double> numbers_of(std::string_view text) {
    return filter_number_tokens(tokenize_path(text));
}

// A member of the metrics box as a double; missing or not a number counts 0.
double box_member(const JsonValue& box, std::string_view key) {
    // A missing key, or a value that is none of the three numeric kinds, reads as 0.
    const JsonValue* value = box.find(key);
    if (!value) return 0.0;
    if (const auto* d = std::get_if<double>(&value->v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value->v)) return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&value->v)) return static_cast<double>(*u);
    return 0.0;
}

// The text of a failed report: its "error" member when that is a text.
const std::string* report_error(const JsonValue& report) {
    // Null when there is no "error" member or it is not a string, so only a text error aborts a
    // fit.
    const JsonValue* error = report.find("error");
    return error ? std::get_if<std::string>(&error->v) : nullptr;
}

}  // namespace

std::string format_viewbox(const std::array<double, 4>& values,
                           std::optional<std::uint64_t> decimals) {
    const std::uint64_t places = decimals.value_or(DEFAULT_VIEWBOX_DECIMALS);
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A single space goes before every value but the first, which gives the four-value form a
        // viewBox takes.
        if (i) out += ' ';
        out += fmt_number(values[i], places, false);
    }
    return out;
}

std::string format_dimension(std::string_view text) {
    auto value = parse_decimal(text);
    // Text that is not a plain decimal, such as one with a unit, is kept verbatim; only bare
    // numbers are reformatted.
    if (!value) return std::string(text);
    return fmt_number(*value, DEFAULT_VIEWBOX_DECIMALS, false);
}

std::string set_viewbox_svg_core(std::string_view svg_text, std::string_view viewbox,
                                 std::optional<std::uint64_t> precision, bool remove_dimensions) {
    SvgElement root = parse_svg_root(svg_text);
    std::vector<double> numbers = numbers_of(viewbox);
    // Exactly four numbers are accepted: three or five are rejected alike.
    if (numbers.size() != 4) {
        throw TarnelError::from("viewBox requires four numbers: min-x min-y width height");
    }
    // Zero width or height passes; only negative sizes are refused.
    if (numbers[2] < 0 || numbers[3] < 0) {
        throw TarnelError::from("viewBox width and height must be non-negative");
    }
    // set replaces an existing viewBox in place, keeping its position among the attributes, or
    // appends it.
    root.attributes.set(
        "viewBox", format_viewbox({numbers[0], numbers[1], numbers[2], numbers[3]}, precision));
    if (remove_dimensions) {
        // attr_remove matches on the local name, so a prefixed width or height is removed as well
        // as the plain one.
        attr_remove(root, "width");
        attr_remove(root, "height");
    }
    return serialize_element(root, false, 2);
}

std::string fit_viewbox_svg(std::string_view svg_text, double padding,
                            std::optional<std::uint64_t> precision, bool remove_dimensions) {
    return with_value_error([&] {
        // An error member in the metrics report is turned into a thrown error before any box is
        // read.
        JsonValue report = svg_metrics_value(svg_text, std::nullopt, FIT_TOLERANCE);
        if (const std::string* error = report_error(report)) throw TarnelError(*error);
        const JsonValue* box = report.find("bbox");
        if (!box || !std::holds_alternative<JsonObject>(box->v)) {
            throw TarnelError::from("Cannot fit viewBox: SVG has no measurable geometry");
        }
        // Negative padding counts as none. For example, a bbox of x 10, y 20, width 100, height 50
        // with padding 5 gives "5 15 110 60".
        const double p = padding > 0 ? padding : 0.0;
        std::string text =
            format_viewbox({box_member(*box, "x") - p, box_member(*box, "y") - p,
                            box_member(*box, "width") + 2 * p, box_member(*box, "height") + 2 * p},
                           DEFAULT_VIEWBOX_DECIMALS);
        // The built text goes back through set_viewbox_svg_core, which parses the SVG again and
        // checks the four numbers.
        return set_viewbox_svg_core(svg_text, text, precision, remove_dimensions);
    });
}

std::string resize_svg(std::string_view svg_text, std::optional<std::string_view> width,
                       std::optional<std::string_view> height) {
    return with_value_error([&] {
        SvgElement root = parse_svg_root(svg_text);
        // A viewBox is derived only when none exists: it is taken from the old width and height,
        // so the drawing keeps its coordinates under the new size.
        if (!attr_value(root, "viewBox")) {
            auto old_width = attr_value(root, "width");
            auto old_height = attr_value(root, "height");
            if (old_width && old_height) {
                std::vector<double> w = numbers_of(*old_width);
                std::vector<double> h = numbers_of(*old_height);
                // The first number of each is used; no viewBox is written when either has none or
                // is negative.
                if (!w.empty() && !h.empty() && w[0] >= 0 && h[0] >= 0) {
                    root.attributes.set("viewBox",
                                        format_viewbox({0, 0, w[0], h[0]}, std::nullopt));
                }
            }
        }
        // New sizes are set after the viewBox is derived, so it reflects the old size.
        if (width) root.attributes.set("width", format_dimension(*width));
        if (height) root.attributes.set("height", format_dimension(*height));
        return serialize_element(root, false, 2);
    });
}

}  // namespace tarnel
