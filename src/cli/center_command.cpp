// The center command: centre-line strokes from an outline given as path data, as the first d
// attribute of a file, or from every path of an SVG document.

#include <optional>

#include "centerline/centerline_options.hpp"
#include "centerline/document.hpp"
#include "centerline/pipeline.hpp"
#include "cli/args.hpp"
#include "cli/commands.hpp"
#include "cli/path_edit.hpp"
#include "common/file.hpp"
#include "common/text.hpp"

namespace tarnel {
namespace {

// One outline through the pipeline, written in the form the emit option names.
std::string centerline_output(std::string_view outline, const CenterlineOptionsCore& options) {
    const CenterlineResult result = centerline_path_data_core(outline, options.clone());
    return build_centerline_output(result.d, options.emit, options, result.ctx,
                                   result.stroke_width);
}

// The outline of a file's text: the value of its first d attribute, else the whole text trimmed.
std::string outline_of(std::string_view text) {
    std::vector<DAttribute> attributes = find_d_attributes(text);
    if (!attributes.empty()) return std::move(attributes.front().value);
    return std::string(trim_unicode_space(text));
}

}  // namespace

std::string run_center_cli(ArgCursor cursor) {
    std::optional<std::string> path;
    InputOutput io;
    CenterlineOptionsCore options;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (io.take(cursor, a)) continue;
        if (a == "--path") {
            path = cursor.value(a);
        } else if (a == "--emit") {
            options.emit = cursor.value(a);
        } else if (a == "--mode") {
            options.mode = cursor.value(a);
        } else if (a == "--scale") {
            options.scale = cursor.decimal(a);
        } else if (a == "--max-size") {
            options.max_size = cursor.integer(a);
        } else if (a == "--curve-samples") {
            options.curve_samples = cursor.integer(a);
        } else if (a == "--simplify") {
            options.simplify = cursor.decimal(a);
        } else if (a == "--min-length") {
            options.min_length = cursor.decimal(a);
        } else if (a == "--stroke-width") {
            options.stroke_width = cursor.value(a);
        } else if (a == "--linecap") {
            options.linecap = cursor.value(a);
        } else if (a == "--linejoin") {
            options.linejoin = cursor.value(a);
        } else if (a == "--decimals") {
            options.decimals = cursor.decimals(a);
        } else if (a == "--polyline") {
            options.polyline = true;
        } else if (a == "--fill-rule") {
            options.fill_rule = cursor.value(a);
        } else if (a == "--svg-paths") {
            options.svg_paths = cursor.value(a);
        } else if (a == "--keep-failed") {
            options.keep_failed = true;
        } else if (a == "--bridge-gap") {
            options.bridge_gap = cursor.decimal(a);
        } else if (a == "--max-pixels") {
            options.max_pixels = cursor.integer(a);
        } else {
            cursor.fail_unknown();
        }
    }
    // The forms the help lists; any other would be written as a whole document unasked.
    if (options.emit != "path" && options.emit != "svg" && options.emit != "d") {
        throw TarnelError::from("--emit must be path, svg or d");
    }
    refuse_both(path.has_value(), "--path", io.input.has_value(), "--input");
    if (path) return write_file_or_return(centerline_output(*path, options), io.output);
    if (!io.input) throw TarnelError::from("Provide exactly one of --path or --input");
    const std::string text = io.read_text();
    std::string result = io.about_input([&] {
        return options.svg_paths == "all" ? centerline_svg_text_core(text, options.clone())
                                          : centerline_output(outline_of(text), options);
    });
    return write_file_or_return(std::move(result), io.output);
}

}  // namespace tarnel
