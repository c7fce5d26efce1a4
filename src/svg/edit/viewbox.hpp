#pragma once
// Editing the root's viewBox, width and height: set the viewBox from text, fit it to the
// measured drawing, or resize the document so the drawing scales with it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

// The four numbers at decimals (6 when none), not minified, joined by single blanks.
std::string format_viewbox(const std::array<double, 4>& values,
                           std::optional<std::uint64_t> decimals);

// A text that is wholly one decimal number, written at 6 decimals; any other text unchanged.
std::string format_dimension(std::string_view text);

// Sets the root's viewBox to the four numbers of viewbox at precision decimals (6 when none),
// dropping width and height when asked; returns the compact document. Fails with TarnelError.
std::string set_viewbox_svg(std::string_view svg_text, std::string_view viewbox,
                            std::optional<std::uint64_t> precision, bool remove_dimensions);

// Sets the viewBox to the measured drawing's box grown by padding; a padding that is negative or
// not a number is refused by name (OptionError). Fails with TarnelError.
std::string fit_viewbox_svg(std::string_view svg_text, double padding,
                            std::optional<std::uint64_t> precision, bool remove_dimensions);

// Sets width and/or height (none leaves one alone), first deriving a viewBox from the old size
// when there is none. Fails with TarnelError.
std::string resize_svg(std::string_view svg_text, std::optional<std::string_view> width,
                       std::optional<std::string_view> height);

}  // namespace tarnel
