#pragma once
// Sanitising: one optimizer run with the preset "none" and the sanitizer's fixed plugin list,
// which removes whatever could run script or, when asked, fetch from another host once a browser
// shows the document or a web page inlines it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "svg/optimizer/optimizer_options.hpp"

namespace tarnel {

// The record of a sanitising run: comments, scripts, unsafe links, event attributes, empty
// attributes and empty containers go; styles and raster images too when asked.
OptimizeOptionsCore sanitize_options(std::optional<std::uint64_t> precision, bool remove_external,
                                     bool allow_data_images, bool remove_styles,
                                     bool remove_raster_images);

// Sanitises a document. Fails with the optimizer's TarnelError.
std::string sanitize_svg(std::string_view svg_text, std::optional<std::uint64_t> precision,
                         bool remove_external, bool allow_data_images, bool remove_styles,
                         bool remove_raster_images);

}  // namespace tarnel
