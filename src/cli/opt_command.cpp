// The opt command (optimize one SVG file with the "--tarnel" settings) and the plugins command.

#include <optional>

#include "cli/args.hpp"
#include "cli/commands.hpp"
#include "cli/tarnel_options.hpp"
#include "common/file.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"

namespace tarnel {

// Reads every argument first: InputOutput takes the input and output options, and the "--tarnel"
// parser takes the rest, failing on unknown ones.
std::string run_opt_cli(ArgCursor cursor) {
    TarnelCliState state;
    InputOutput io;
    while (cursor.more()) {
        const std::string argument = cursor.next();
        if (!io.take(cursor, argument)) {
            parse_common_tarnel_options(cursor, argument, state);
        }
    }
    // Listing the plugins returns before any input is read, so no input need be given.
    if (state.list_plugins) return plugin_list_text() + '\n';
    const std::string text = io.read_text();
    std::string result = io.about_input([&] { return optimize_svg_core(text, state.options()); });
    return write_file_or_return(std::move(result), io.output);
}

// Ignores its arguments and gives the same list as opt with --tarnel-list-plugins.
std::string run_plugins_cli(ArgCursor) {
    return plugin_list_text() + '\n';
}

}  // namespace tarnel
