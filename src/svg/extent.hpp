#pragma once
// The extent of what a document draws, in the root's user space: the geometry of every path and
// basic shape with the ink its stroke adds, and the content that `use` elements draw where they
// place it. What fitting a viewBox measures, unlike the metrics report, which measures bare
// geometry where it is written.

#include <cstddef>
#include <optional>

#include "measure/measure.hpp"
#include "svg/tree.hpp"

namespace tarnel {

// The box of the drawing below root: every path and basic shape (geometry inside definitions
// included, as the metrics find it), each grown by its stroke (half the stroke width under its
// transform, miter tips within the miter limit, square caps), `use` elements drawing their
// target at their position (a symbol or nested svg mapped through its viewBox), and nested svg
// elements placed through theirs. Path data that breaks off draws up to the break, as renderers
// draw it. None when nothing has geometry. Throws TarnelError "Cannot fit viewBox: use elements
// repeat the drawing too often" when the walk would do more than `budget` steps.
std::optional<Bounds> drawn_extent(const SvgElement& root, std::size_t budget);

}  // namespace tarnel
