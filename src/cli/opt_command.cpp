// The opt command (optimize one SVG file with the "--tarnel" settings) and the plugins command.

#include <optional>

#include "cli/args.hpp"
#include "cli/commands.hpp"
#include "cli/tarnel_options.hpp"
#include "common/file.hpp"
#include "svg/optimize.hpp"
#include "svg/plugins/registry.hpp"

namespace tarnel {

std::string run_opt_cli(std::vector<std::string> args) {
    ArgCursor cursor(std::move(args));
    TarnelCliState state;
    std::optional<std::string> input, output;
    while (cursor.more()) {
        const std::string argument = cursor.next();
        if (argument == "-i" || argument == "--input") {
            input = cursor.value("--input");
        } else if (argument == "-o" || argument == "--output") {
            output = cursor.value("--output");
        } else {
            parse_common_tarnel_options(cursor, argument, state);
        }
    }
    if (state.list_plugins) return plugin_list_text();
    if (!input) throw TarnelError::from("--input is required");
    const std::string text = read_file_text(*input);
    return write_file_or_return(optimize_svg_core(text, state.options()), output);
}

std::string run_plugins_cli(std::vector<std::string>) {
    return plugin_list_text();
}

}  // namespace tarnel
