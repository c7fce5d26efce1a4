#pragma once
// The command routines and their usage texts. Each routine takes the arguments after the
// command name and returns its standard-output text (empty when the result went to a file), or
// throws TarnelError with the message for standard error.

#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

// The validate command's result: the report text and whether the document is valid.
struct ValidateResult {
    std::string text;
    bool valid = false;
};

std::string run_path_cli(std::vector<std::string> args);
std::string run_opt_cli(std::vector<std::string> args);
// Lists the optimizer's plugins; ignores its arguments and never fails.
std::string run_plugins_cli(std::vector<std::string> args);
std::string run_trace_cli(std::vector<std::string> args);
std::string run_trace2_cli(std::vector<std::string> args);
std::string run_center_cli(std::vector<std::string> args);
std::string run_info_cli(std::vector<std::string> args);
ValidateResult run_validate_cli(std::vector<std::string> args);
std::string run_measure_cli(std::vector<std::string> args);
std::string run_sanitize_cli(std::vector<std::string> args);
std::string run_viewbox_cli(std::vector<std::string> args);
std::string run_convert_cli(std::vector<std::string> args);

// The main usage text, and the short text shown for a help word after the alias v.
extern const std::string_view MAIN_USAGE;
extern const std::string_view VALIDATE_ALIAS_USAGE;
// Usage texts shown for a help word after the command (no final line feed).
extern const std::string_view PATH_USAGE;
extern const std::string_view OPT_USAGE;
extern const std::string_view PLUGINS_USAGE;
extern const std::string_view TRACE_USAGE;
extern const std::string_view TRACE2_USAGE;
extern const std::string_view CENTER_USAGE;
extern const std::string_view INFO_USAGE;
extern const std::string_view VALIDATE_USAGE;
extern const std::string_view MEASURE_USAGE;
extern const std::string_view SANITIZE_USAGE;
extern const std::string_view VIEWBOX_USAGE;
extern const std::string_view CONVERT_USAGE;

}  // namespace tarnel
