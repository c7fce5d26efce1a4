#pragma once
// The extent of what a document draws, in the root's user space: the geometry of every path and
// basic shape with the ink its stroke adds, the content that `use` elements draw where they place
// it, markers where paths draw them and filter regions. What fitting a viewBox measures, unlike
// the metrics report, which measures bare geometry where it is written.

#include <cstddef>
#include <optional>

#include "measure/measure.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

// The box of the drawing below root: every path and basic shape (geometry inside definitions
// included, as the metrics find it), each grown by its stroke (half the stroke width under its
// transform, miter tips within the miter limit, square caps), `use` elements drawing their
// target at their position (a symbol or nested svg mapped through its viewBox), nested svg
// elements placed through theirs, markers drawn on the vertices of paths, lines, polylines and
// polygons (never where they are defined), and elements drawn through a filter as the filter's
// region. Path data that breaks off draws up to the break, as renderers draw it. None when
// nothing has geometry. Throws TarnelError "Cannot fit viewBox: use elements repeat the drawing
// too often" (or "markers repeat" when drawing markers) when the walk would do more than
// `budget` steps or nest use elements and markers more than 64 deep.
std::optional<Bounds> drawn_extent(const SvgElement& root, std::size_t budget);

}  // namespace tarnel
