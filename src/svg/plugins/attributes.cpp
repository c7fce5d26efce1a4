// Attribute plugins. Not built yet: each plugin of this family does nothing for now; its
// registry row already points here, so filling in a body is all it takes.

#include "svg/plugins/plugins.hpp"

namespace tarnel {

void cleanup_attrs(SvgElement&, const PluginArgs&) {}
void remove_empty_attrs(SvgElement&, const PluginArgs&) {}
void cleanup_enable_background(SvgElement&, const PluginArgs&) {}
void remove_unknowns_and_defaults(SvgElement&, const PluginArgs&) {}
void remove_non_inheritable_group_attrs(SvgElement&, const PluginArgs&) {}
void remove_useless_stroke_and_fill(SvgElement&, const PluginArgs&) {}
void remove_event_attributes(SvgElement&, const PluginArgs&) {}
void remove_attrs(SvgElement&, const PluginArgs&) {}
void remove_xlink(SvgElement&, const PluginArgs&) {}
void sort_attrs(SvgElement&, const PluginArgs&) {}

}  // namespace tarnel
