// Plugins that work on the root element only.

#include "svg/plugins/plugins.hpp"

namespace tarnel {

void add_attributes_to_svg_element(SvgElement&, const PluginArgs&) {}
void add_classes_to_svg_element(SvgElement&, const PluginArgs&) {}
void remove_dimensions(SvgElement&, const PluginArgs&) {}
void remove_view_box(SvgElement&, const PluginArgs&) {}

}  // namespace tarnel
