// Style and colour plugins. Not built yet: each plugin of this family does nothing for now; its
// registry row already points here, so filling in a body is all it takes.

#include "svg/plugins/plugins.hpp"

namespace tarnel {

void merge_styles(SvgElement&, const PluginArgs&) {}
void inline_styles(SvgElement&, const PluginArgs&) {}
void convert_style_to_attrs(SvgElement&, const PluginArgs&) {}
void convert_colors(SvgElement&, const PluginArgs&) {}

}  // namespace tarnel
