#pragma once
// Path operations: the operation texts ("translate:10,20", "reverse:3", "origin:2:subpath", ...),
// reversing subpaths and moving the start of a subpath. The PathDataCore members
// apply_operation, reverse and change_origin are declared in path.hpp.

#include <string>
#include <string_view>
#include <vector>

#include "pathdata/path.hpp"

namespace tarnel {

// One subpath reversed: an M at its new start, the drawing segments in reverse order (closed
// subpaths end with one Z and keep their closing edge as an explicit line). A list that does
// not start with M, or draws nothing, comes back unchanged; an empty list gives an empty list.
// Re-chained, not renumbered. Throws "Unsupported segment for reverse: {letter}".
std::vector<Segment> reverse_group(const std::vector<Segment>& segments);

}  // namespace tarnel
