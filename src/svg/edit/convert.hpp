#pragma once
// The document conversions: plain SVG, shapes to paths, flattening and style inlining. Each is
// one optimizer run with the preset "none" and a fixed plugin list (sanitising, built the same
// way, is the sanitizer's, in svg/sanitizer/sanitize.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "svg/optimizer/optimizer_options.hpp"

namespace tarnel {

// The record of a plain-SVG run: comments, metadata and editors' data go.
OptimizeOptionsCore plain_options(std::optional<std::uint64_t> precision);

// The record of a shape conversion run: basic shapes become paths.
OptimizeOptionsCore shapes_options(std::optional<std::uint64_t> precision);

// The record of a flattening run; with every flag off only empty containers go.
OptimizeOptionsCore flatten_options(std::optional<std::uint64_t> precision, bool flatten_transforms,
                                    bool flatten_groups, bool shapes_to_paths, bool plain);

// The record of a style inlining run; style elements stay when remove_style_elements is off.
OptimizeOptionsCore inline_styles_options(std::optional<std::uint64_t> precision,
                                          bool remove_style_elements);

// Converts a document to plain SVG. Each conversion fails with the optimizer's TarnelError.
std::string to_plain_svg(std::string_view svg_text, std::optional<std::uint64_t> precision);

// Turns basic shapes into paths.
std::string convert_shapes_svg(std::string_view svg_text, std::optional<std::uint64_t> precision);

// Flattens transforms, groups and shapes as the flags ask.
std::string flatten_svg(std::string_view svg_text, std::optional<std::uint64_t> precision,
                        bool flatten_transforms, bool flatten_groups, bool shapes_to_paths,
                        bool plain);

// Applies style sheets to the elements and turns styles into attributes.
std::string inline_styles_svg(std::string_view svg_text, std::optional<std::uint64_t> precision,
                              bool remove_style_elements);

}  // namespace tarnel
