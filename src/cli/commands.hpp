#pragma once
// The command routines and their usage texts. Each routine takes the cursor over the arguments
// after the command name and returns its standard-output text (empty when the result went to a
// file), or throws TarnelError with the message for standard error.

#include <string>
#include <string_view>
#include <vector>

#include "cli/args.hpp"

namespace tarnel {

// The validate command's result: the report text and whether the document is valid.
struct ValidateResult {
    std::string text;
    bool valid = false;
};

// path (p): edits raw path data or the d attributes of an SVG file.
std::string run_path_cli(ArgCursor cursor);
// opt (o): optimizes one SVG file with the --tarnel settings.
std::string run_opt_cli(ArgCursor cursor);
// plugins (l): lists the optimizer's plugins; ignores its arguments and never fails.
std::string run_plugins_cli(ArgCursor cursor);
// trace (t): traces a PNG file into SVG paths or the components report.
std::string run_trace_cli(ArgCursor cursor);
// trace2 (t2): traces a PNG file with VTracer's option names.
std::string run_trace2_cli(ArgCursor cursor);
// center (c): centre-line strokes from outline path data or an SVG file.
std::string run_center_cli(ArgCursor cursor);
// info (i): the metadata report of an SVG document as JSON.
std::string run_info_cli(ArgCursor cursor);
// validate (v): the validation report as text or JSON, and whether the document is valid.
ValidateResult run_validate_cli(ArgCursor cursor);
// measure (m): geometry metrics of path data or an SVG document, optionally a point.
std::string run_measure_cli(ArgCursor cursor);
// sanitize (s): removes active or unsafe content from one SVG file.
std::string run_sanitize_cli(ArgCursor cursor);
// viewbox (b): sets or fits the root viewBox and edits width and height.
std::string run_viewbox_cli(ArgCursor cursor);
// convert (x): sanitising, style inlining, plain SVG, shapes and flattening.
std::string run_convert_cli(ArgCursor cursor);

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
