// The sanitizer builds its plugin list here and hands it to the optimizer unchanged; it has no
// step of its own before or after the run.

#include "svg/sanitizer/sanitize.hpp"

#include <utility>

#include "common/json.hpp"
#include "svg/optimizer/optimizer.hpp"

namespace tarnel {

namespace {

// Every spelling of a lower-case ASCII word in upper and lower case letters, as a JSON list: an
// HTML parser reads "STYLE" as "style", and the attribute patterns compare names exactly.
JsonValue every_letter_case(std::string_view word) {
    JsonArray spellings;
    for (std::size_t mask = 0; mask < (std::size_t{1} << word.size()); ++mask) {
        std::string spelling(word);
        for (std::size_t i = 0; i < spelling.size(); ++i) {
            if (mask & (std::size_t{1} << i)) {
                spelling[i] = static_cast<char>(spelling[i] - 'a' + 'A');
            }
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
    append_plugins(options, {"removeComments", "removeScripts", "removeScriptElement"});
    if (remove_raster_images) append_plugins(options, {"removeRasterImages"});
    if (remove_styles) {
        // Before removeEmptyContainers: a container that only a style attribute refers to goes
        // in the same run, and sanitizing the output again changes nothing.
        append_plugins(options, {"removeStyleElement"});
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
    append_plugins(options, {"cleanupAttrs"});
    append_plugins(options, {"removeEventAttributes", "removeEmptyAttrs", "removeEmptyContainers",
                             "sortAttrs"});
    return options;
}

std::string sanitize_svg(std::string_view svg_text, std::optional<std::uint64_t> precision,
                         bool remove_external, bool allow_data_images, bool remove_styles,
                         bool remove_raster_images) {
    return optimize_svg_core(
        svg_text, sanitize_options(precision, remove_external, allow_data_images, remove_styles,
                                   remove_raster_images));
}

}  // namespace tarnel
