// The path command: edit raw path data or the d attributes of an SVG file, with optional
// optimizer passes set up by the "--tarnel" options.

#include <optional>

#include "cli/args.hpp"
#include "cli/commands.hpp"
#include "cli/path_edit.hpp"
#include "cli/tarnel_options.hpp"
#include "common/file.hpp"
#include "common/markup.hpp"
#include "common/text.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"

namespace tarnel {

std::string run_path_cli(ArgCursor cursor) {
    std::optional<std::string> path;
    InputOutput io;
    std::string select = "all";
    std::vector<std::string> ops;
    std::uint64_t decimals = 4;
    bool minify = false;
    TarnelCliState state;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (io.take(cursor, a)) continue;
        if (a == "--path") {
            path = cursor.value(a);
        } else if (a == "--select") {
            select = cursor.value(a);
        } else if (a == "--op") {
            ops.push_back(cursor.repeated_value(a));
        } else if (a == "--decimals") {
            decimals = cursor.decimals(a);
        } else if (a == "--minify") {
            minify = true;
        } else {
            parse_common_tarnel_options(cursor, a, state);
        }
    }
    if (state.list_plugins) return plugin_list_text() + '\n';
    refuse_both(path.has_value(), "--path", io.input.has_value(), "--input");
    if (!path && !io.input) throw TarnelError::from("Provide --path or --input");
    const bool before = state.enabled && state.order == "before";
    const bool after = state.enabled && state.order == "after";
    const OptimizeOptionsCore options = state.options();
    std::string result;
    if (!path) {
        const std::string text = io.read_text();
        if (contains_svg_markup(text)) {
            // A document comes back as written, without a line feed added.
            return write_file_or_return(io.about_input([&] {
                return edit_svg_text(text, select, ops, decimals, minify, options, state.order,
                                     state.enabled);
            }),
                                        io.output);
        }
        result = io.about_input(
            [&] { return edit_path_data(text, ops, decimals, minify, &options, before, after); });
    } else {
        result = edit_path_data(*path, ops, decimals, minify, &options, before, after);
    }
    // Path data is a line of text.
    result += '\n';
    return write_file_or_return(std::move(result), io.output);
}

}  // namespace tarnel
