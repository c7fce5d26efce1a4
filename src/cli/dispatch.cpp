// The front door of the command line: help and version words, the command table with its
// aliases, and the turning of a command's result into the exit code and the two texts.

#include <array>
#include <new>
#include <string_view>

#include "cli/cli.hpp"
#include "cli/commands.hpp"
#include "common/error.hpp"

namespace tarnel {
namespace {

constexpr std::string_view VERSION_TEXT = "tarnel " TARNEL_VERSION;

// A failed command: exit code 1 and its message as one line.
CliOutcome failure(const TarnelError& error) {
    return CliOutcome{1, std::string(), error.message() + '\n'};
}

// Runs a command that returns its text; a TarnelError becomes exit code 1.
template <std::string (*Run)(ArgCursor)>
CliOutcome run_text_command(ArgCursor cursor) {
    try {
        return CliOutcome{0, Run(std::move(cursor)), std::string()};
    } catch (const TarnelError& error) {
        return failure(error);
    }
}

// The validate command: its exit code also tells whether the document is valid.
CliOutcome run_validate_command(ArgCursor cursor) {
    try {
        ValidateResult result = run_validate_cli(std::move(cursor));
        return CliOutcome{result.valid ? 0 : 1, std::move(result.text), std::string()};
    } catch (const TarnelError& error) {
        return failure(error);
    }
}

struct Command {
    std::string_view name;
    std::string_view alias;
    const std::string_view* usage;  // shown for a help word after the name or the alias
    CliOutcome (*run)(ArgCursor);
};

const std::array<Command, 12> COMMANDS = {{
    {"path", "p", &PATH_USAGE, run_text_command<run_path_cli>},
    {"opt", "o", &OPT_USAGE, run_text_command<run_opt_cli>},
    {"trace", "t", &TRACE_USAGE, run_text_command<run_trace_cli>},
    {"trace2", "t2", &TRACE2_USAGE, run_text_command<run_trace2_cli>},
    {"center", "c", &CENTER_USAGE, run_text_command<run_center_cli>},
    {"info", "i", &INFO_USAGE, run_text_command<run_info_cli>},
    {"validate", "v", &VALIDATE_USAGE, run_validate_command},
    {"measure", "m", &MEASURE_USAGE, run_text_command<run_measure_cli>},
    {"sanitize", "s", &SANITIZE_USAGE, run_text_command<run_sanitize_cli>},
    {"viewbox", "b", &VIEWBOX_USAGE, run_text_command<run_viewbox_cli>},
    {"convert", "x", &CONVERT_USAGE, run_text_command<run_convert_cli>},
    {"plugins", "l", &PLUGINS_USAGE, run_text_command<run_plugins_cli>},
}};

bool is_help_word(std::string_view arg) {
    return arg == "-h" || arg == "help" || arg == "--help";
}

bool is_version_word(std::string_view arg) {
    return arg == "-v" || arg == "-V" || arg == "version" || arg == "--version";
}

// A usage or version text, as one more line on standard output.
CliOutcome success(std::string_view text) {
    return CliOutcome{0, std::string(text) + '\n', std::string()};
}

}  // namespace

CliOutcome cli_run(std::vector<std::string> args, std::optional<std::string_view> stdin_bytes) {
    if (args.empty() || is_help_word(args[0])) return success(MAIN_USAGE);
    if (is_version_word(args[0])) return success(VERSION_TEXT);
    const Command* command = nullptr;
    for (const Command& entry : COMMANDS) {
        if (args[0] == entry.name || args[0] == entry.alias) command = &entry;
    }
    if (command == nullptr) {
        return CliOutcome{2, std::string(), "invalid choice: '" + args[0] + "'\n"};
    }
    // A help word anywhere after the command, even where an option's value stands, shows the
    // command's usage instead of running it.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!is_help_word(args[i])) continue;
        if (args[0] == "v") return success(VALIDATE_ALIAS_USAGE);
        return success(*command->usage);
    }
    args.erase(args.begin());
    return command->run(ArgCursor(std::move(args), stdin_bytes));
}

}  // namespace tarnel
