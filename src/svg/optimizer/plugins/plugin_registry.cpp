// The registry table. Rows without a routine are names that the optimizer accepts and for which
// it has nothing to do.

#include "svg/optimizer/plugins/plugin_registry.hpp"

namespace tarnel {

// Each row lists its name, tree routine, before-parse routine and after-write routine in that
// order, and fields left out stay null: removeDoctype only rewrites raw text, removeComments has
// both a tree step and a text step, and removeXMLNS only rewrites written text. Several names
// share one routine, such as minifyStyles and mergeStyles. Row order is the run order and decides
// the preset, so a new plugin goes after the first 34 rows unless the preset itself should change.
const std::array<PluginRow, BUILTIN_PLUGIN_COUNT> BUILTIN_PLUGINS = {{
    // The default preset.
    {"removeDoctype", nullptr, remove_doctype},
    {"removeXMLProcInst", nullptr, remove_xml_proc_inst},
    {"removeComments", remove_comment_nodes, remove_comments},
    {"removeDeprecatedAttrs"},
    {"removeMetadata", remove_metadata},
    {"removeEditorsNSData", remove_editors_ns_data},
    {"cleanupAttrs", cleanup_attrs},
    {"mergeStyles", merge_styles},
    {"inlineStyles", inline_styles},
    {"minifyStyles", merge_styles},
    {"cleanupIds", cleanup_ids},
    {"removeUselessDefs", remove_useless_defs},
    {"cleanupNumericValues", cleanup_numeric_values},
    {"convertColors", convert_colors},
    {"removeUnknownsAndDefaults", remove_unknowns_and_defaults},
    {"removeNonInheritableGroupAttrs", remove_non_inheritable_group_attrs},
    {"removeUselessStrokeAndFill", remove_useless_stroke_and_fill},
    {"cleanupEnableBackground", cleanup_enable_background},
    {"removeHiddenElems", remove_hidden_elems},
    {"removeEmptyText", remove_empty_text},
    {"convertShapeToPath", convert_shape_to_path},
    {"convertEllipseToCircle", convert_shape_to_path},
    {"moveElemsAttrsToGroup"},
    {"moveGroupAttrsToElems"},
    {"collapseGroups", collapse_groups},
    {"convertPathData", convert_path_data},
    {"convertTransform", convert_transform},
    {"removeEmptyAttrs", remove_empty_attrs},
    {"removeEmptyContainers", remove_empty_containers},
    {"mergePaths", merge_paths},
    {"removeUnusedNS"},
    {"sortAttrs", sort_attrs},
    {"sortDefsChildren", sort_defs_children},
    {"removeDesc", remove_desc},
    // Registered beyond the preset.
    {"addAttributesToSVGElement", add_attributes_to_svg_element},
    {"addClassesToSVGElement", add_classes_to_svg_element},
    {"cleanupIDs", cleanup_ids},
    {"cleanupListOfValues", cleanup_numeric_values},
    {"convertOneStopGradients"},
    {"convertStyleToAttrs", convert_style_to_attrs},
    {"prefixIds", prefix_ids},
    {"removeAttributesBySelector", remove_attrs},
    {"removeAttrs", remove_attrs},
    {"removeDimensions", remove_dimensions},
    {"removeElementsByAttr", remove_elements_by_attr},
    {"removeOffCanvasPaths"},
    {"removeRasterImages", remove_raster_images},
    {"removeScriptElement", remove_scripts},
    {"removeScripts", remove_scripts},
    {"removeEventAttributes", remove_event_attributes},
    {"removeStyleElement", remove_style_element},
    {"removeTitle", remove_title},
    {"removeUnsafeLinks", remove_unsafe_links},
    {"removeViewBox", remove_view_box},
    {"removeXlink", remove_xlink},
    {"removeXMLNS", nullptr, nullptr, remove_xmlns},
    {"reusePaths"},
}};

std::span<const PluginRow> default_preset() {
    // The preset is the leading DEFAULT_PRESET_COUNT rows, so 34 of 57; first() requires that
    // count to be no larger than the table.
    return std::span<const PluginRow>(BUILTIN_PLUGINS).first(DEFAULT_PRESET_COUNT);
}

// A linear scan that returns the first row whose name matches exactly, so case matters:
// "cleanupIds" and "cleanupIDs" find different rows. The pointer refers into the static table and
// stays valid for the whole run.
const PluginRow* find_plugin(std::string_view name) {
    for (const PluginRow& row : BUILTIN_PLUGINS) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

std::vector<std::string> builtin_plugins() {
    std::vector<std::string> names;
    names.reserve(BUILTIN_PLUGINS.size());
    // Copies each name into a string the caller owns.
    for (const PluginRow& row : BUILTIN_PLUGINS) names.emplace_back(row.name);
    return names;
}

std::string plugin_list_text() {
    std::string text;
    for (const PluginRow& row : BUILTIN_PLUGINS) {
        // The separator goes before every line except the first, so two rows give
        // "a\tplugin\nb\tplugin" with no trailing line feed.
        if (!text.empty()) text += '\n';
        text += row.name;
        text += "\tplugin";
    }
    return text;
}

}  // namespace tarnel
