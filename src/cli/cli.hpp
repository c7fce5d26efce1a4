#pragma once
// The `tarnel` command line as a routine: arguments in, exit code and the two stream texts out.
// It never writes to the process's streams and never ends the process.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

// The result of one command-line run.
struct CliOutcome {
    int exit_code = 0;  // 0 success, 1 command failure (or invalid document), 2 no such command
    std::string out;    // standard-output text, possibly empty
    std::string err;    // standard-error text, possibly empty
};

// Runs the command line over the arguments that follow the program name. An input "-" reads
// stdin_bytes, the standard input the caller read for it; none means it has none to give. Every
// message, and every text written for people and line tools (usage, version, the plugin list,
// path data, the reports), ends with a line feed; documents are returned as written.
CliOutcome cli_run(std::vector<std::string> args,
                   std::optional<std::string_view> stdin_bytes = std::nullopt);

}  // namespace tarnel
