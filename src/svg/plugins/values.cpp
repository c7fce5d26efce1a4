// Number, id and path-data plugins. Not built yet: each plugin of this family does nothing for now;
// its registry row already points here, so filling in a body is all it takes.

#include "svg/plugins/plugins.hpp"

namespace tarnel {

void cleanup_numeric_values(SvgElement&, const PluginArgs&) {}
void cleanup_ids(SvgElement&, const PluginArgs&) {}
void prefix_ids(SvgElement&, const PluginArgs&) {}
void convert_path_data(SvgElement&, const PluginArgs&) {}
void merge_paths(SvgElement&, const PluginArgs&) {}

}  // namespace tarnel
