// The conversions build their plugin lists here and hand them to the optimizer unchanged; they
// have no step of their own before or after the run.

#include "svg/edit/convert.hpp"

#include <initializer_list>
#include <utility>

#include "common/error.hpp"
#include "svg/optimizer/optimizer.hpp"

namespace tarnel {

namespace {

// The fixed part of every conversion record: no preset, one compact pass, the caller's precision.
OptimizeOptionsCore conversion_record(std::optional<std::uint64_t> precision) {
    OptimizeOptionsCore options;
    options.preset = "none";
    options.float_precision = precision;
    options.rewrite_any_length = true;
    return options;
}

void append(OptimizeOptionsCore& options, std::initializer_list<const char*> names) {
    for (const char* name : names) options.plugins.push_back({name, JsonValue{JsonObject{}}});
}

JsonValue one_param(const char* key, JsonValue value) {
    JsonObject params;
    params.emplace_back(key, std::move(value));
    return JsonValue{std::move(params)};
}

// Every spelling of a lower-case ASCII word in upper and lower case letters, as a JSON list: an
// HTML parser reads "STYLE" as "style", and the attribute patterns compare names exactly.
JsonValue every_letter_case(std::string_view word) {
    JsonArray spellings;
    for (std::size_t mask = 0; mask < (std::size_t{1} << word.size()); ++mask) {
        std::string spelling(word);
        for (std::size_t i = 0; i < spelling.size(); ++i) {
            if (mask & (std::size_t{1} << i)) spelling[i] = static_cast<char>(spelling[i] - 'a' + 'A');
        }
        spellings.emplace_back(std::move(spelling));
    }
    return JsonValue{std::move(spellings)};
}

}  // namespace

OptimizeOptionsCore sanitize_options(std::optional<std::uint64_t> precision, bool remove_external,
                                     bool allow_data_images, bool remove_styles,
                                     bool remove_raster_images) {
    OptimizeOptionsCore options = conversion_record(precision);
    append(options, {"removeComments", "removeScripts", "removeScriptElement"});
    if (remove_raster_images) append(options, {"removeRasterImages"});
    if (remove_styles) {
        // Before removeEmptyContainers: a container that only a style attribute refers to goes
        // in the same run, and sanitizing the output again changes nothing.
        append(options, {"removeStyleElement"});
        options.plugins.push_back({"removeAttrs", one_param("attrs", every_letter_case("style"))});
    }
    // The URL tests judge each value as a browser reads the input (cleanupAttrs would turn the
    // tab inside "java\tscript:", which a browser drops, into a blank) and as cleanupAttrs will
    // write it (trimmed of leading Unicode space, which a browser reads as part of a relative
    // URL). With remove_styles the root also keeps nothing that moves it or draws it beyond its
    // box over the page around it.
    JsonObject links;
    links.emplace_back("removeExternal", JsonValue{remove_external});
    links.emplace_back("allowDataImages", JsonValue{allow_data_images});
    links.emplace_back("keepRootInBox", JsonValue{remove_styles});
    options.plugins.push_back({"removeUnsafeLinks", JsonValue{std::move(links)}});
    append(options, {"cleanupAttrs"});
    append(options, {"removeEventAttributes", "removeEmptyAttrs",
                     "removeEmptyContainers", "sortAttrs"});
    return options;
}

OptimizeOptionsCore plain_options(std::optional<std::uint64_t> precision) {
    OptimizeOptionsCore options = conversion_record(precision);
    append(options, {"removeComments", "removeMetadata", "removeEditorsNSData", "cleanupAttrs",
                     "removeEmptyContainers", "sortAttrs"});
    return options;
}

OptimizeOptionsCore shapes_options(std::optional<std::uint64_t> precision) {
    OptimizeOptionsCore options = conversion_record(precision);
    append(options, {"convertShapeToPath", "sortAttrs"});
    return options;
}

OptimizeOptionsCore flatten_options(std::optional<std::uint64_t> precision, bool flatten_transforms,
                                    bool flatten_groups, bool shapes_to_paths, bool plain) {
    OptimizeOptionsCore options = conversion_record(precision);
    if (plain) {
        append(options,
               {"removeComments", "removeMetadata", "removeEditorsNSData", "cleanupAttrs"});
    }
    if (shapes_to_paths) append(options, {"convertShapeToPath"});
    if (flatten_transforms) append(options, {"convertTransform"});
    if (flatten_groups) append(options, {"collapseGroups"});
    append(options, {"removeEmptyContainers", "sortAttrs"});
    return options;
}

OptimizeOptionsCore inline_styles_options(std::optional<std::uint64_t> precision,
                                          bool remove_style_elements) {
    OptimizeOptionsCore options = conversion_record(precision);
    options.plugins.push_back(
        {"inlineStyles", one_param("removeStyleElement", JsonValue{remove_style_elements})});
    append(options, {"convertStyleToAttrs", "cleanupAttrs", "removeEmptyContainers", "sortAttrs"});
    return options;
}

std::string sanitize_svg(std::string_view svg_text, std::optional<std::uint64_t> precision,
                         bool remove_external, bool allow_data_images, bool remove_styles,
                         bool remove_raster_images) {
    return optimize_svg_core(
        svg_text, sanitize_options(precision, remove_external, allow_data_images, remove_styles,
                                   remove_raster_images));
}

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
