// The conversions build their plugin lists here and hand them to the optimizer unchanged; they
// have no step of their own before or after the run.

#include "svg/edit/convert.hpp"

#include "common/error.hpp"
#include "svg/optimizer/optimizer.hpp"

namespace tarnel {

OptimizeOptionsCore plain_options(std::optional<std::uint64_t> precision) {
    // The record starts from conversion_record with the caller's precision; each list in this file
    // ends with sortAttrs.
    OptimizeOptionsCore options = conversion_record(precision);
    append_plugins(options, {"removeComments", "removeMetadata", "removeEditorsNSData",
                             "cleanupAttrs", "removeEmptyContainers", "sortAttrs"});
    return options;
}

OptimizeOptionsCore shapes_options(std::optional<std::uint64_t> precision) {
    OptimizeOptionsCore options = conversion_record(precision);
    append_plugins(options, {"convertShapeToPath", "sortAttrs"});
    return options;
}

// The flags only add plugins. The plain group comes first, then shapes, transforms and groups, and
// the two closing plugins are always appended.
OptimizeOptionsCore flatten_options(std::optional<std::uint64_t> precision, bool flatten_transforms,
                                    bool flatten_groups, bool shapes_to_paths, bool plain) {
    OptimizeOptionsCore options = conversion_record(precision);
    if (plain) {
        append_plugins(options,
                       {"removeComments", "removeMetadata", "removeEditorsNSData", "cleanupAttrs"});
    }
    if (shapes_to_paths) append_plugins(options, {"convertShapeToPath"});
    if (flatten_transforms) append_plugins(options, {"convertTransform"});
    if (flatten_groups) append_plugins(options, {"collapseGroups"});
    append_plugins(options, {"removeEmptyContainers", "sortAttrs"});
    return options;
}

OptimizeOptionsCore inline_styles_options(std::optional<std::uint64_t> precision,
                                          bool remove_style_elements) {
    // inlineStyles goes in by hand because it alone carries a parameter, and it stands before
    // convertStyleToAttrs in the list.
    OptimizeOptionsCore options = conversion_record(precision);
    options.plugins.push_back(
        {"inlineStyles", one_param("removeStyleElement", JsonValue{remove_style_elements})});
    append_plugins(options,
                   {"convertStyleToAttrs", "cleanupAttrs", "removeEmptyContainers", "sortAttrs"});
    return options;
}

// None of these wrappers catches anything, so every exception of optimize_svg_core reaches the
// caller unchanged.
std::string to_plain_svg(std::string_view svg_text, std::optional<std::uint64_t> precision) {
    return optimize_svg_core(svg_text, plain_options(precision));
}

std::string convert_shapes_svg(std::string_view svg_text, std::optional<std::uint64_t> precision) {
    return optimize_svg_core(svg_text, shapes_options(precision));
}

std::string flatten_svg(std::string_view svg_text, std::optional<std::uint64_t> precision,
                        bool flatten_transforms, bool flatten_groups, bool shapes_to_paths,
                        bool plain) {
    return optimize_svg_core(svg_text, flatten_options(precision, flatten_transforms,
                                                       flatten_groups, shapes_to_paths, plain));
}

std::string inline_styles_svg(std::string_view svg_text, std::optional<std::uint64_t> precision,
                              bool remove_style_elements) {
    return optimize_svg_core(svg_text, inline_styles_options(precision, remove_style_elements));
}

}  // namespace tarnel
