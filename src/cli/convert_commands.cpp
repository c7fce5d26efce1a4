// The sanitize, viewbox and convert commands: one SVG file rewritten by the document
// conversions and viewBox editors, each step on the text the previous one returned.

#include <optional>

#include "cli/args.hpp"
#include "cli/commands.hpp"
#include "common/file.hpp"
#include "svg/edit/convert.hpp"
#include "svg/edit/viewbox.hpp"
#include "svg/sanitizer/sanitize.hpp"

namespace tarnel {
namespace {

// The settings all three commands share: the input, the output and the precision.
struct ConvertSettings {
    InputOutput io;
    // This stays none unless --precision is given. It is read by decimals(), so a value above
    // MAX_DECIMALS fails while the arguments are parsed.
    std::optional<std::uint64_t> precision;

    // Takes an argument that names a shared option; false for any other argument.
    bool take(ArgCursor& cursor, const std::string& argument) {
        // -i and -o are tried first, then --precision. Each command checks its own options before
        // calling take.
        if (io.take(cursor, argument)) return true;
        if (argument != "--precision") return false;
        precision = cursor.decimals(argument);
        return true;
    }
};

}  // namespace

// Data images are allowed by default and the other three removals are off. Failures while reading
// are not prefixed with the file name, because read_text runs outside about_input.
std::string run_sanitize_cli(ArgCursor cursor) {
    ConvertSettings settings;
    bool remove_external = false, allow_data_images = true, remove_styles = false,
         remove_raster_images = false;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (a == "--remove-external-refs") {
            remove_external = true;
        } else if (a == "--disallow-data-images") {
            allow_data_images = false;
        } else if (a == "--remove-styles") {
            remove_styles = true;
        } else if (a == "--remove-raster-images") {
            remove_raster_images = true;
        } else if (!settings.take(cursor, a)) {
            cursor.fail_unknown();
        }
    }
    const std::string text = settings.io.read_text();
    return write_file_or_return(settings.io.about_input([&] {
        return sanitize_svg(text, settings.precision, remove_external, allow_data_images,
                            remove_styles, remove_raster_images);
    }),
                                settings.io.output);
}

std::string run_viewbox_cli(ArgCursor cursor) {
    ConvertSettings settings;
    std::optional<std::string> set, width, height;
    bool fit = false, remove_dimensions = false;
    double padding = 0.0;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (a == "--set") {
            set = cursor.value(a);
        } else if (a == "--fit-content") {
            fit = true;
        } else if (a == "--padding") {
            padding = cursor.decimal(a);
        } else if (a == "--width") {
            width = cursor.value(a);
        } else if (a == "--height") {
            height = cursor.value(a);
        } else if (a == "--remove-dimensions") {
            remove_dimensions = true;
        } else if (!settings.take(cursor, a)) {
            cursor.fail_unknown();
        }
    }
    // --set and --fit-content are refused together before the input is read. The two checks below
    // run after read_text, so a missing or unreadable input is reported before them.
    refuse_both(set.has_value(), "--set", fit, "--fit-content");
    std::string text = settings.io.read_text();
    if (!fit && !set && remove_dimensions) {
        throw TarnelError::from("--remove-dimensions requires --set or --fit-content");
    }
    if (!fit && !set && !width && !height) {
        throw TarnelError::from("Provide --set, --fit-content, --width, or --height");
    }
    // The lambda reassigns text through its reference and then moves it out as its result, and the
    // outer assignment takes that result back. With only --width or --height, text reaches
    // resize_svg unchanged.
    text = settings.io.about_input([&] {
        if (fit) {
            text = fit_viewbox_svg(text, padding, settings.precision, remove_dimensions);
        } else if (set) {
            text = set_viewbox_svg(text, *set, settings.precision, remove_dimensions);
        }
        if (!width && !height) return std::move(text);
        // The string_view options point into width and height, which outlive the resize_svg call.
        const auto view = [](const std::optional<std::string>& value) {
            return value ? std::optional<std::string_view>(*value) : std::nullopt;
        };
        return resize_svg(text, view(width), view(height));
    });
    return write_file_or_return(std::move(text), settings.io.output);
}

std::string run_convert_cli(ArgCursor cursor) {
    ConvertSettings settings;
    bool to_plain = false, shapes_to_paths = false, flatten_transforms = false,
         flatten_groups = false, inline_styles = false, sanitize = false, all = false;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (a == "--to-plain") {
            to_plain = true;
        } else if (a == "--shapes-to-paths") {
            shapes_to_paths = true;
        } else if (a == "--flatten-transforms") {
            flatten_transforms = true;
        } else if (a == "--flatten-groups") {
            flatten_groups = true;
        } else if (a == "--inline-styles") {
            inline_styles = true;
        } else if (a == "--sanitize") {
            sanitize = true;
        } else if (a == "--all") {
            all = true;
        } else if (!settings.take(cursor, a)) {
            cursor.fail_unknown();
        }
    }
    const auto precision = settings.precision;
    std::string text = settings.io.read_text();
    // Without any conversion flag the command turns shapes into paths.
    const bool any_flag = to_plain || shapes_to_paths || flatten_transforms || flatten_groups ||
                          inline_styles || sanitize || all;
    // shapes is also set when no flag is given, so a bare convert turns shapes into paths. --all
    // sets all four targets.
    const bool plain = to_plain || all, transforms = flatten_transforms || all,
               groups = flatten_groups || all, shapes = shapes_to_paths || all || !any_flag;
    text = settings.io.about_input([&] {
        // The arguments false, true, false, false are the sanitize command's defaults: external
        // references, data images, styles and raster images are all kept.
        if (sanitize || all) text = sanitize_svg(text, precision, false, true, false, false);
        if (inline_styles || all) text = inline_styles_svg(text, precision, true);
        // A lone target uses its own routine, and any combination goes to flatten_svg.
        // --inline-styles or --sanitize alone leaves all four targets false, which also ends in
        // flatten_svg with every target false.
        if (plain && !transforms && !groups && !shapes) return to_plain_svg(text, precision);
        if (shapes && !plain && !transforms && !groups) return convert_shapes_svg(text, precision);
        return flatten_svg(text, precision, transforms, groups, shapes, plain);
    });
    return write_file_or_return(std::move(text), settings.io.output);
}

}  // namespace tarnel
