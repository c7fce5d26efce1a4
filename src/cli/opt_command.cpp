// The opt command (optimize one SVG file with the "--tarnel" settings) and the plugins command.

#include "cli/commands.hpp"
#include "svg/plugins/registry.hpp"

namespace tarnel {

std::string run_plugins_cli(std::vector<std::string>) {
    return plugin_list_text();
}

}  // namespace tarnel
