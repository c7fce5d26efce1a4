// Element-removal plugins. Not built yet: each plugin of this family does nothing for now; its
// registry row already points here, so filling in a body is all it takes.

#include "svg/plugins/plugins.hpp"

namespace tarnel {

void remove_editors_ns_data(SvgElement&, const PluginArgs&) {}
void remove_title(SvgElement&, const PluginArgs&) {}
void remove_desc(SvgElement&, const PluginArgs&) {}
void remove_metadata(SvgElement&, const PluginArgs&) {}
void remove_scripts(SvgElement&, const PluginArgs&) {}
void remove_style_element(SvgElement&, const PluginArgs&) {}
void remove_raster_images(SvgElement&, const PluginArgs&) {}
void remove_hidden_elems(SvgElement&, const PluginArgs&) {}
void remove_empty_text(SvgElement&, const PluginArgs&) {}
void remove_elements_by_attr(SvgElement&, const PluginArgs&) {}
void remove_unsafe_links(SvgElement&, const PluginArgs&) {}
void remove_useless_defs(SvgElement&, const PluginArgs&) {}
void remove_empty_containers(SvgElement&, const PluginArgs&) {}
void collapse_groups(SvgElement&, const PluginArgs&) {}
void sort_defs_children(SvgElement&, const PluginArgs&) {}

}  // namespace tarnel
