#pragma once
// Every optimizer plugin, by family. A tree plugin changes the tree below and including the root
// in place and never fails; a text plugin rewrites the document text. The registry names each one
// in its row; each family's .cpp file defines its functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace tarnel {

struct SvgElement;
struct SvgNamespaceBinding;
struct PathDataCore;
struct DrawContext;

// Facts about the whole document that several plugins of one pass read, found once and kept
// while the plugins run; the pass forgets each after a plugin that may have changed it.
struct PassFacts {
    std::optional<bool> style_rules;     // has_style_rules of the root, once found
    std::optional<bool> style_elements;  // some element is named "style", once found
};

// What a tree plugin receives besides the root: its request's parameters and the number settings.
struct PluginArgs {
    const JsonValue& params;                 // read keys only when this is an object
    std::uint64_t decimals;                  // float_precision, else 4
    std::optional<std::uint64_t> precision;  // float_precision as given
    PassFacts* facts = nullptr;              // the pass's facts; none outside a pass
    // convertPathData runs later in the pass: path data written now is rewritten then, and a
    // plugin that weighs its output by its length weighs it in that form.
    bool path_data_rewritten_later = false;
    // A rewrite of path data or geometry is kept only when it is no longer (off for the
    // conversions, which rewrite for the form's sake).
    bool never_longer = true;
};

using TreePlugin = void (*)(SvgElement& root, const PluginArgs& args);
using TextPlugin = void (*)(std::string& text);

// Text plugins (text_plugins.cpp), on the raw text before parsing, in this order.
// Deletes document type declarations, internal subset included, except one whose subset declares
// general entities: the parser needs those and drops the declaration itself.
void remove_doctype(std::string& text);
void remove_xml_proc_inst(std::string& text);
// Deletes comments outside CDATA sections and processing instructions.
void remove_comments(std::string& text);
// The tree step of removeComments: comment nodes at every depth.
void remove_comment_nodes(SvgElement& root, const PluginArgs& args);
// On the written text after serialization.
void remove_xmlns(std::string& text);

// Plugins that work on the root element only (root.cpp).
// Binds each prefix ("" for the default namespace) to its URI on the root as a declaration (a
// later binding of a prefix wins, and replaces the root's own), re-linking the scopes below once
// so every element sees them. No bindings: nothing changes.
void declare_root_namespaces(SvgElement& root, const std::vector<SvgNamespaceBinding>& bindings);
// The namespace name of SVG elements (SVG 1.1, section 1.2).
inline constexpr std::string_view SVG_NAMESPACE = "http://www.w3.org/2000/svg";
void add_attributes_to_svg_element(SvgElement& root, const PluginArgs& args);
void add_classes_to_svg_element(SvgElement& root, const PluginArgs& args);
void remove_dimensions(SvgElement& root, const PluginArgs& args);
void remove_view_box(SvgElement& root, const PluginArgs& args);

// Attribute plugins (attributes.cpp).
void cleanup_attrs(SvgElement& root, const PluginArgs& args);
void remove_empty_attrs(SvgElement& root, const PluginArgs& args);
void cleanup_enable_background(SvgElement& root, const PluginArgs& args);
void remove_unknowns_and_defaults(SvgElement& root, const PluginArgs& args);
void remove_non_inheritable_group_attrs(SvgElement& root, const PluginArgs& args);
void remove_useless_stroke_and_fill(SvgElement& root, const PluginArgs& args);
// removeAttrs and removeAttributesBySelector.
void remove_attrs(SvgElement& root, const PluginArgs& args);
void remove_xlink(SvgElement& root, const PluginArgs& args);
void sort_attrs(SvgElement& root, const PluginArgs& args);

// Element-removal plugins (elements.cpp).
// Its element step, then its attribute step.
void remove_editors_ns_data(SvgElement& root, const PluginArgs& args);
void remove_title(SvgElement& root, const PluginArgs& args);
void remove_desc(SvgElement& root, const PluginArgs& args);
void remove_metadata(SvgElement& root, const PluginArgs& args);
void remove_style_element(SvgElement& root, const PluginArgs& args);
void remove_raster_images(SvgElement& root, const PluginArgs& args);
void remove_hidden_elems(SvgElement& root, const PluginArgs& args);
void remove_empty_text(SvgElement& root, const PluginArgs& args);
void remove_elements_by_attr(SvgElement& root, const PluginArgs& args);
// Each of these three repeats its visit until a visit changes nothing.
void remove_useless_defs(SvgElement& root, const PluginArgs& args);
void remove_empty_containers(SvgElement& root, const PluginArgs& args);
void collapse_groups(SvgElement& root, const PluginArgs& args);
void sort_defs_children(SvgElement& root, const PluginArgs& args);

// The sanitizer's plugins (svg/sanitizer/scripts.cpp and unsafe_links.cpp).
// removeScripts and removeScriptElement.
void remove_scripts(SvgElement& root, const PluginArgs& args);
// removeEventAttributes: on* attributes, scripts run by events.
void remove_event_attributes(SvgElement& root, const PluginArgs& args);
void remove_unsafe_links(SvgElement& root, const PluginArgs& args);

// Style and colour plugins (styles.cpp).
// mergeStyles and minifyStyles: the style normalization.
void merge_styles(SvgElement& root, const PluginArgs& args);
void inline_styles(SvgElement& root, const PluginArgs& args);
void convert_style_to_attrs(SvgElement& root, const PluginArgs& args);
void convert_colors(SvgElement& root, const PluginArgs& args);

// Number, id and path-data plugins (values.cpp; convertPathData in convert_path_data.cpp,
// mergePaths in merge_paths.cpp and merge_paths_plainly.cpp).
// cleanupNumericValues and cleanupListOfValues.
void cleanup_numeric_values(SvgElement& root, const PluginArgs& args);
// cleanupIds and cleanupIDs.
void cleanup_ids(SvgElement& root, const PluginArgs& args);
void prefix_ids(SvgElement& root, const PluginArgs& args);
// Rewrites path data in its shortest form; a value that would come out longer is kept.
void convert_path_data(SvgElement& root, const PluginArgs& args);
void merge_paths(SvgElement& root, const PluginArgs& args);
// Path data as convertPathData writes it for a path drawn in the context, from the segments in
// path (parsed by SVG's grammar, or mapped): put on the grid of the decimals, optimised, and
// written minified in the shortest forms; none when a number written is not finite. Throws
// TarnelError when optimising fails or for more decimals than can be written.
std::optional<std::string> shortest_path_data(PathDataCore& path, const DrawContext& context,
                                              std::uint64_t decimals);
// mergePaths written plainly: each child compared with the path before it afresh, nothing
// carried from one child to the next. The tests hold merge_paths to it.
void merge_paths_plainly(SvgElement& root, const PluginArgs& args);

// Shape and transform plugins (geometry.cpp).
// convertShapeToPath and convertEllipseToCircle.
void convert_shape_to_path(SvgElement& root, const PluginArgs& args);
void convert_transform(SvgElement& root, const PluginArgs& args);

}  // namespace tarnel
