#pragma once
// The optimizer settings that the path and opt commands take from the options beginning with
// "--tarnel". Values are only converted here; the optimizer judges them when it runs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.hpp"
#include "svg/optimizer/optimizer_options.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

// The optimizer settings of one path or opt run.
struct TarnelCliState {
    bool enabled = false;                    // --tarnel: the path command runs the optimizer
    std::string order = "after";             // --tarnel-order: "before" or "after" the edit
    std::string preset = "default";          // --tarnel-preset
    std::vector<PluginSpecCore> plugins;     // --tarnel-plugin, appended; params an object
    std::vector<std::string> disable;        // --tarnel-disable, appended
    std::optional<std::uint64_t> precision;  // --tarnel-precision; none: plugins use 4
    bool multipass = false;                  // --tarnel-multipass
    bool pretty = false;                     // --tarnel-pretty
    std::uint64_t indent = 2;                // --tarnel-indent
    std::optional<std::string> eol;          // --tarnel-eol
    bool final_newline = false;              // --tarnel-final-newline
    std::optional<std::string> datauri;      // --tarnel-datauri
    bool list_plugins = false;               // --tarnel-list-plugins: answer with the listing

    // The optimizer's record from these settings (a deep copy; the state is unchanged).
    OptimizeOptionsCore options() const;
};

// Records one "--tarnel" option (argument just taken), taking its value from the cursor. Any
// other argument fails with "unknown option {argument}"; a --tarnel-disable name that is not
// registered with "Unknown TARNEL plugin: {name}", an end-of-line form other than lf and crlf
// with "--tarnel-eol must be lf or crlf", and --tarnel-config is refused. Precision above 65535
// fails with "--tarnel-precision must be at most 65535", an indent above 1000 with
// "--tarnel-indent must be at most 1000", both before any work.
void parse_common_tarnel_options(ArgCursor& cursor, const std::string& argument,
                                 TarnelCliState& state);

// One "--tarnel-plugin" value, NAME or NAME:JSON; the JSON must be an object. Fails with
// "Invalid JSON params for plugin {name}: {reader message}" or "Plugin params for {name} must be
// a JSON object".
PluginSpecCore parse_plugin_spec_cli(std::string_view value);

}  // namespace tarnel
