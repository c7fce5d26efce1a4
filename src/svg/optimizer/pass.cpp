// One pass of the document optimizer: the plugin list, the text plugins, parsing, the root
// namespace, the tree plugins in list order, writing and the written-text plugin.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

// Decimals of the plugins that write numbers when float_precision is none.
constexpr std::uint64_t DEFAULT_DECIMALS = 4;

// One entry of the plugin list: a name and the parameters it runs with (borrowed from the
// record, or the empty object of a preset entry).
struct PassEntry {
    std::string_view name;
    const JsonValue* params;
    const PluginRow* row;  // the registered row of the name; null for any other name
};

// The plugins that never add, remove or empty a style element (known by their routines, so the
// test is a few comparisons): the pass's facts stay true across them, and are found again after
// any other.
bool keeps_style_sheets(TreePlugin plugin) {
    // Those that change attributes only, and removeEmptyText, whose text elements hold no
    // element (a style element inside keeps them).
    static constexpr TreePlugin keepers[] = {convert_shape_to_path,
                                             convert_path_data,
                                             convert_transform,
                                             merge_paths,
                                             remove_empty_attrs,
                                             remove_empty_containers,
                                             cleanup_numeric_values,
                                             cleanup_attrs,
                                             sort_attrs,
                                             convert_colors,
                                             cleanup_enable_background,
                                             remove_unknowns_and_defaults,
                                             remove_non_inheritable_group_attrs,
                                             remove_useless_stroke_and_fill,
                                             remove_empty_text};
    return std::find(std::begin(keepers), std::end(keepers), plugin) != std::end(keepers);
}

const JsonValue& empty_object() {
    static const JsonValue value{JsonObject{}};
    return value;
}

// The preset's names less the disabled ones, then every request as given.
std::vector<PassEntry> plugin_list(const OptimizeOptionsCore& options) {
    std::vector<PassEntry> list;
    if (options.preset == "default") {
        const std::unordered_set<std::string_view> disabled(options.disabled.begin(),
                                                            options.disabled.end());
        const JsonValue* no_params = &empty_object();
        list.reserve(default_preset().size() + options.plugins.size());
        for (const PluginRow& row : default_preset()) {
            if (!disabled.contains(row.name)) list.push_back({row.name, no_params, &row});
        }
    } else if (options.preset != "none") {
        throw OptionError::named("--tarnel-preset", "preset", " must be default or none");
    }
    list.reserve(list.size() + options.plugins.size());
    for (const PluginSpecCore& spec : options.plugins) {
        list.push_back({spec.name, &spec.params, find_plugin(spec.name)});
    }
    return list;
}

static_assert(BUILTIN_PLUGIN_COUNT <= 64, "a registry row is one bit of a word");

// One bit per registry row (by its index) of the rows the list names. A name finds its one row,
// so a row is named exactly when some entry holds it.
std::uint64_t requested_rows(const std::vector<PassEntry>& list) {
    std::uint64_t rows = 0;
    for (const PassEntry& entry : list) {
        if (entry.row != nullptr) rows |= std::uint64_t{1} << (entry.row - BUILTIN_PLUGINS.data());
    }
    return rows;
}

// The rows that have the text routine `routine` picks, one bit each.
std::uint64_t rows_with(TextPlugin PluginRow::*routine) {
    std::uint64_t rows = 0;
    for (std::size_t i = 0; i < BUILTIN_PLUGINS.size(); ++i) {
        if (BUILTIN_PLUGINS[i].*routine) rows |= std::uint64_t{1} << i;
    }
    return rows;
}

// Runs, in registry order, the text routine that `routine` picks of every requested row that
// has one (`rows` holds those that do).
void run_text_plugins(std::uint64_t requested, std::uint64_t rows, TextPlugin PluginRow::*routine,
                      std::string& text) {
    for (std::uint64_t left = requested & rows; left != 0; left &= left - 1) {
        (BUILTIN_PLUGINS[static_cast<std::size_t>(std::countr_zero(left))].*routine)(text);
    }
}

// Gives a root svg without a default namespace declaration the SVG namespace, as a declaration.
// Declarations are bindings, never attributes, so an attribute whose local name is "xmlns" (one
// written with a prefix) declares nothing and is not asked.
void declare_svg_namespace(SvgElement& root) {
    if (root.name != "svg") return;
    const auto current = lookup_namespace(root, "");
    if (current && !current->empty()) return;
    declare_root_namespaces(root, {SvgNamespaceBinding{"", std::string(SVG_NAMESPACE)}});
}

}  // namespace

std::string optimize_once(std::string_view svg_text, const OptimizeOptionsCore& options) {
    const std::vector<PassEntry> list = plugin_list(options);
    if (options.indent > MAX_INDENT) {
        throw OptionError::named("--tarnel-indent", "indent",
                                 " must be at most " + std::to_string(MAX_INDENT));
    }

    const std::uint64_t requested = requested_rows(list);
    std::string text(svg_text);
    static const std::uint64_t parsing_rows = rows_with(&PluginRow::before_parse);
    static const std::uint64_t writing_rows = rows_with(&PluginRow::after_write);
    run_text_plugins(requested, parsing_rows, &PluginRow::before_parse, text);

    SvgElement root = parse_svg_element(text);
    declare_svg_namespace(root);
    const std::uint64_t decimals = options.float_precision.value_or(DEFAULT_DECIMALS);
    PassFacts facts;
    // The last entry that rewrites path data: the plugins before it write path data that it
    // rewrites.
    std::size_t last_path_rewrite = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].row && list[i].row->tree == &convert_path_data) last_path_rewrite = i + 1;
    }
    std::size_t position = 0;
    for (const PassEntry& entry : list) {
        ++position;
        check_interrupt();
        const PluginRow* row = entry.row;
        if (row == nullptr) {
            if (entry.name == "preset-default") continue;
            const std::string message = "Unknown TARNEL plugin: " + std::string(entry.name);
            throw OptionError(message, message);
        }
        if (row->tree) {
            row->tree(root, PluginArgs{*entry.params, decimals, options.float_precision, &facts,
                                       position < last_path_rewrite, !options.rewrite_any_length});
            if (!keeps_style_sheets(row->tree)) facts = PassFacts{};
        }
    }

    // The output is rarely longer than the input: reserving the input's length, which is in
    // memory already, spares the writer its doublings.
    text = serialize_element(root, options.pretty, options.indent,
                             std::max<std::size_t>(text.size(), 1024));
    run_text_plugins(requested, writing_rows, &PluginRow::after_write, text);
    return text;
}

}  // namespace tarnel
