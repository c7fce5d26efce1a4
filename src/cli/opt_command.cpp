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
    InputOutput io;
    while (cursor.more()) {
        const std::string argument = cursor.next();
        if (!io.take(cursor, argument)) {
            parse_common_tarnel_options(cursor, argument, state);
        }
    }
    if (state.list_plugins) return plugin_list_text();
    const std::string text = read_file_text(io.required_input(), InputKinds::streams);
    return write_file_or_return(optimize_svg_core(text, state.options()), io.output);
}

std::string run_plugins_cli(std::vector<std::string>) {
    return plugin_list_text();
}

}  // namespace tarnel
