// Commands whose engine is not part of this version yet. The dispatcher still knows their
// names, aliases and help texts; running one fails at once with exit code 1 and says what is
// missing, before any option is read or any file is touched.

#include <string>
#include <string_view>

#include "cli/commands.hpp"
#include "common/error.hpp"

namespace tarnel {
namespace {

[[noreturn]] void fail_not_built(std::string_view command, std::string_view engine) {
    throw TarnelError(std::string(command) +
                      " is not available in this version of tarnel (it needs " +
                      std::string(engine) + ", which is not built yet)");
}

}  // namespace

std::string run_sanitize_cli(std::vector<std::string>) {
    fail_not_built("sanitize", "SVG conversion");
}
std::string run_viewbox_cli(std::vector<std::string>) {
    fail_not_built("viewbox", "SVG conversion");
}
std::string run_convert_cli(std::vector<std::string>) {
    fail_not_built("convert", "SVG conversion");
}

}  // namespace tarnel
