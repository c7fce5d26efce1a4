// Shape and transform plugins. Not built yet: each plugin of this family does nothing for now; its
// registry row already points here, so filling in a body is all it takes.

#include "svg/plugins/plugins.hpp"

namespace tarnel {

void convert_shape_to_path(SvgElement&, const PluginArgs&) {}
void convert_transform(SvgElement&, const PluginArgs&) {}

}  // namespace tarnel
