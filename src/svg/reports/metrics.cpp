// The document geometry walk and the metrics report built on it.

#include "svg/reports/metrics.hpp"

#include <algorithm>
#include <utility>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/numbers.hpp"
#include "measure/measure.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "svg/reports/svg_input.hpp"
#include "svg/shapes/shape_path.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

// Decimals of written path data when the caller gives none.
constexpr std::uint64_t DEFAULT_WALK_DECIMALS = 4;

// True for exactly [1, 0, 0, 1, 0, 0]; a NaN anywhere is not the identity.
bool is_identity(const AffineMatrix& m) {
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

// An element still to walk and the composed matrix of its parent.
struct WalkItem {
    const SvgElement* element;
    AffineMatrix parent;
};

// The element's matrix: its own transform after the parent's, or the parent's when it has none
// or it cannot be read (with a warning).
AffineMatrix element_matrix(const SvgElement& element, const AffineMatrix& parent,
                            std::vector<std::string>& warnings) {
    const auto transform = attr_value(element, "transform");
    if (!transform) return parent;
    try {
        return parent.multiply(parse_transform(*transform));
    } catch (const TarnelError& e) {
        warnings.push_back("Could not parse transform on <" + element.name + ">: " + e.message());
        return parent;
    }
}

// The element's geometry text: a path's d, or a basic shape's path data; none otherwise.
std::optional<std::string> geometry_text(const SvgElement& element,
                                         std::optional<std::uint64_t> decimals) {
    if (element.name == "path") {
        const auto d = attr_value(element, "d");
        return d ? std::optional<std::string>(std::string(*d)) : std::nullopt;
    }
    return shape_to_path_d(element, decimals);
}

// Adds the element's entry, if it has geometry. False when its geometry cannot be parsed under a
// transform: then the walk does not go below it.
bool add_entry(const SvgElement& element, const AffineMatrix& matrix,
               std::optional<std::uint64_t> decimals, SvgPaths& out) {
    std::optional<std::string> text = geometry_text(element, decimals);
    if (!text) return true;
    PathEntry entry{element.name, std::string(attr_value(element, "id").value_or("")), {}};
    if (is_identity(matrix)) {
        entry.d = std::move(*text);
        out.entries.push_back(std::move(entry));
        return true;
    }
    PathDataCore path;
    try {
        path = PathDataCore::parse(*text);
    } catch (const TarnelError& e) {
        out.warnings.push_back("Could not parse <" + element.name + "> geometry: " + e.message());
        return false;
    }
    bool transformed = true;
    try {
        path.transform(matrix);
    } catch (const TarnelError& e) {
        out.warnings.push_back("Could not transform <" + element.name +
                               "> geometry: " + e.message());
        transformed = false;
    }
    entry.d = transformed ? serialize_path(path.segments, decimals.value_or(DEFAULT_WALK_DECIMALS),
                                           true, false, path.options)
                          : std::move(*text);
    out.entries.push_back(std::move(entry));
    return true;
}

// Pre-order over the elements with an explicit stack, carrying the composed transforms down.
void walk(const SvgElement& root, std::optional<std::uint64_t> decimals, SvgPaths& out) {
    std::vector<WalkItem> stack{{&root, AffineMatrix{}}};
    while (!stack.empty()) {
        const WalkItem item = stack.back();
        stack.pop_back();
        const SvgElement& element = *item.element;
        const AffineMatrix matrix = element_matrix(element, item.parent, out.warnings);
        if (!add_entry(element, matrix, decimals, out)) continue;
        for (auto child = element.children.rbegin(); child != element.children.rend(); ++child) {
            if (const SvgElement* child_element = child->element()) {
                stack.push_back({child_element, matrix});
            }
        }
    }
}

// A number of a report item read back as a double; anything else counts 0.
double item_number(const JsonValue* value) {
    if (value == nullptr) return 0;
    if (const double* number = std::get_if<double>(&value->v)) return *number;
    if (const auto* integer = std::get_if<std::int64_t>(&value->v)) return double(*integer);
    if (const auto* count = std::get_if<std::uint64_t>(&value->v)) return double(*count);
    return 0;
}

// The union of the items' boxes as they are written in them.
struct BoxUnion {
    std::optional<Bounds> box;

    void add(const JsonValue& item_box) {
        if (!std::holds_alternative<JsonObject>(item_box.v)) return;
        const double x = item_number(item_box.find("x"));
        const double y = item_number(item_box.find("y"));
        const double x2 = item_number(item_box.find("x2"));
        const double y2 = item_number(item_box.find("y2"));
        if (!box) {
            box = Bounds{x, y, x2, y2};
            return;
        }
        box->min_x = std::min({box->min_x, x, x2});
        box->min_y = std::min({box->min_y, y, y2});
        box->max_x = std::max({box->max_x, x, x2});
        box->max_y = std::max({box->max_y, y, y2});
    }
};

// The failed report.
JsonValue failed_report(std::string message, std::optional<std::string> source) {
    return JsonObject{{"error", std::move(message)},
                      {"source", source ? JsonValue(std::move(*source)) : JsonValue(nullptr)}};
}

}  // namespace

std::variant<SvgPaths, JsonValue> iter_svg_paths_value(SvgInput input,
                                                       std::optional<std::uint64_t> decimals) {
    if (input.error) return failed_report(std::move(*input.error), std::move(input.source));
    SvgElement root;
    try {
        root = parse_svg_element(input.text);
    } catch (const TarnelError& e) {
        std::string message = named_by_source(input, "XML parse error: " + e.message());
        return failed_report(std::move(message), std::move(input.source));
    }
    // The text is no longer needed once the tree holds the document.
    input.text = std::string();
    SvgPaths paths;
    paths.source = std::move(input.source);
    walk(root, decimals, paths);
    return paths;
}

JsonValue svg_metrics_value(std::string_view svg_input, std::optional<std::uint64_t> decimals,
                            double error) {
    return svg_metrics_value(read_svg_text(svg_input), decimals, error);
}

JsonValue svg_metrics_value(SvgInput input, std::optional<std::uint64_t> decimals, double error) {
    auto walked = iter_svg_paths_value(std::move(input), decimals);
    if (JsonValue* failed = std::get_if<JsonValue>(&walked)) return std::move(*failed);
    SvgPaths& found = std::get<SvgPaths>(walked);

    double total = 0;
    BoxUnion boxes;
    JsonArray items;
    for (std::size_t i = 0; i < found.entries.size(); ++i) {
        check_interrupt();
        PathEntry& entry = found.entries[i];
        JsonValue item;
        try {
            item = path_metrics_value(entry.d, decimals, error);
        } catch (const TarnelError&) {
            continue;
        }
        const double length = item_number(item.find("length"));
        boxes.add(*item.find("bbox"));
        auto& members = std::get<JsonObject>(item.v);
        members.emplace_back("index", static_cast<std::uint64_t>(i));
        members.emplace_back("element", std::move(entry.element));
        members.emplace_back("id", std::move(entry.id));
        members.emplace_back("d", std::move(entry.d));
        items.push_back(std::move(item));
        total += length;
    }
    JsonArray warnings(std::make_move_iterator(found.warnings.begin()),
                       std::make_move_iterator(found.warnings.end()));
    const std::uint64_t count = items.size();
    return JsonObject{
        {"bbox", boxes.box ? boxes.box->to_json(decimals) : JsonValue(nullptr)},
        {"length", round_json(total, decimals)},
        {"path_count", count},
        {"paths", std::move(items)},
        {"source", found.source ? JsonValue(std::move(*found.source)) : JsonValue(nullptr)},
        {"warnings", std::move(warnings)},
    };
}

}  // namespace tarnel
