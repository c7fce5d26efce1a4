// The help texts of the command line, each exactly as shown to the user (no final line feed).

#include "cli/commands.hpp"

namespace tarnel {

// TARNEL_VERSION is joined to the raw literal by adjacent-literal concatenation, so it must expand
// to a string literal. The raw text begins with a line feed, so "tarnel" and the version stand
// alone on the first line, followed by a blank line. Each command is paired with its short form;
// the list is only text and changes nothing about which commands are accepted.
const std::string_view MAIN_USAGE = "tarnel " TARNEL_VERSION R"TEXT(

Usage:
  tarnel <command> [options]
  tarnel -h | --help
  tarnel -v | --version

Commands:
  path, p          Edit raw path data or SVG path attributes.
  opt, o           Optimize SVG documents.
  trace, t         Trace PNG images into filled SVG paths.
  trace2, t2       Trace PNG images with VTracer-compatible options.
  center, c        Reconstruct approximate centerline strokes.
  info, i          Inspect SVG metadata as JSON.
  validate, v      Validate SVG XML and structure.
  measure, m       Measure path and SVG geometry.
  sanitize, s      Remove unsafe SVG content.
  viewbox, b       Edit viewBox, width, and height metadata.
  convert, x       Convert shapes, transforms, styles, and editor markup.
  plugins, l       List optimizer plugins.

Use `tarnel <command> --help` for command-specific options.)TEXT";

// A short text of its own for the "v" form, which sends the user on to the full validate help.
// VALIDATE_USAGE itself has no "tarnel v" line, unlike the other command texts, which list their
// short form.
const std::string_view VALIDATE_ALIAS_USAGE = R"TEXT(Usage:
  tarnel v --input <SVG_FILE> [--output <FILE>] [options]

Alias for `tarnel validate`. Use `tarnel validate --help` for full options.)TEXT";

// The TARNEL option lines match the fields of TarnelCliState one for one. --tarnel-config is not
// listed; parse_common_tarnel_options refuses it. A new field needs its line added here by hand,
// since nothing builds this text from the parser.
const std::string_view PATH_USAGE = R"TEXT(Usage:
  tarnel path --path <D> [--op <OP> ...] [options]
  tarnel path --input <SVG_OR_D_FILE> [--output <FILE>] [--select <SELECTOR>] [--op <OP> ...] [options]
  tarnel p ...

Edit raw SVG path data or path d attributes inside an SVG document.

Input/output:
  --path <D>                 Raw SVG path data.
  -i, --input <FILE>         Read SVG markup or raw path data from a file.
  -o, --output <FILE>        Write output to a file instead of stdout.
  --select <all|N|N,N>       Select SVG path d attributes when reading SVG input. Default: all.

Path options:
  --op <OP>                  Apply an operation. Repeat to apply in order.
  --decimals <N>             Decimal precision for generated path data. Default: 4.
  --minify                   Remove optional path spacing where possible.

TARNEL options:
  --tarnel                     Run the SVG/path optimizer.
  --tarnel-order <before|after>
  --tarnel-preset <default|none>
  --tarnel-plugin <NAME[:JSON]>
  --tarnel-disable <NAME>
  --tarnel-precision <N>
  --tarnel-multipass
  --tarnel-pretty
  --tarnel-indent <N>
  --tarnel-eol <lf|crlf>
  --tarnel-final-newline
  --tarnel-datauri <base64|enc|unenc>
  --tarnel-list-plugins

Examples:
  tarnel path --path "M10 10h5v5z" --op optimize:safe --minify
  tarnel p -i icon.svg -o edited.svg --select 0,2 --op translate:2,-1)TEXT";

// The same TARNEL list as the path text, but without --tarnel and --tarnel-order. TarnelCliState
// describes those two as settings of the path command's edit.
const std::string_view OPT_USAGE = R"TEXT(Usage:
  tarnel opt --input <SVG_FILE> [--output <FILE>] [TARNEL options]
  tarnel o ...

Optimize an SVG document using built-in TARNEL-style passes.

Input/output:
  -i, --input <FILE>         Read SVG markup from a file.
  -o, --output <FILE>        Write output to a file instead of stdout.

TARNEL options:
  --tarnel-preset <default|none>
  --tarnel-plugin <NAME[:JSON]>
  --tarnel-disable <NAME>
  --tarnel-precision <N>
  --tarnel-multipass
  --tarnel-pretty
  --tarnel-indent <N>
  --tarnel-eol <lf|crlf>
  --tarnel-final-newline
  --tarnel-datauri <base64|enc|unenc>
  --tarnel-list-plugins

Examples:
  tarnel opt -i icon.svg -o icon.min.svg --tarnel-precision 3
  tarnel o -i icon.svg --tarnel-disable cleanupIds)TEXT";

// The plugins command shows no options here, and its example is just the bare command.
const std::string_view PLUGINS_USAGE = R"TEXT(Usage:
  tarnel plugins
  tarnel l

List built-in optimizer plugins and presets.

Example:
  tarnel plugins)TEXT";

// The option names here are the ones run_trace_cli accepts, plus -i and -o, which io.take handles.
// palette_list splits --palette at commas and trims spaces from each piece, so "#ff0000, #00ff00"
// reads the same as the form without spaces.
const std::string_view TRACE_USAGE = R"TEXT(Usage:
  tarnel trace --input <PNG_FILE> [--output <FILE>] [options]
  tarnel t ...

Trace a non-interlaced 8-bit PNG into filled SVG paths.

Options:
  -i, --input <FILE>         PNG input file.
  -o, --output <FILE>        Write SVG or JSON to a file instead of stdout.
  --components-json          Emit per-component JSON instead of SVG.
  --mode <palette|alpha|exact>
  --curve-mode <pixel|exact>
  --alpha-threshold <N>
  --white-threshold <N>
  --drop-white
  --quantize <N>
  --max-colors <N>
  --min-area <N>
  --scale <N>
  --decimals <N>
  --title <TEXT>
  --palette <#RRGGBB,...>

Example:
  tarnel trace -i icon.png -o traced.svg --mode palette --max-colors 8 --min-area 8)TEXT";

// --clustering is listed as an option of its own, but run_trace2_cli stores it in the same field
// as --hierarchical. The value lists shown are only text; the values are judged by
// parse_vtracer_options before any input is read.
const std::string_view TRACE2_USAGE = R"TEXT(Usage:
  tarnel trace2 --input <PNG_FILE> [--output <FILE>] [options]
  tarnel t2 ...

Trace a PNG with VTracer-compatible option names, backed by tarnel's native tracer.

Options:
  -i, --input <FILE>         PNG input file.
  -o, --output <FILE>        Write SVG to a file instead of stdout.
  --color-mode <color|binary>
  --hierarchical <stacked|cutout>
  --clustering <stacked|cutout>
  --color-precision <1..8>
  --gradient-step <N>
  --filter-speckle <N>
  --curve-mode <pixel|polygon|spline>
  --corner-threshold <N>
  --segment-length <N>
  --max-iterations <N>
  --splice-threshold <N>
  --path-precision <N>

Example:
  tarnel trace2 -i icon.png -o traced.svg --curve-mode spline --filter-speckle 4)TEXT";

// Most options show only the form of their value. The text states no default here except for
// --emit, so it cannot be relied on for the others.
const std::string_view CENTER_USAGE = R"TEXT(Usage:
  tarnel center --path <D> [--output <FILE>] [options]
  tarnel center --input <SVG_OR_D_FILE> [--output <FILE>] [options]
  tarnel c ...

Reconstruct approximate stroked centerlines from filled path outlines.

Input/output:
  --path <D>                 Raw SVG path data.
  -i, --input <FILE>         SVG or raw path input file.
  -o, --output <FILE>        Write output to a file instead of stdout.

Options:
  --emit <path|svg|d>        Output wrapper. Default: path.
  --mode <longest|all>       Keep the longest chain or all chains.
  --scale <N>
  --max-size <N>
  --curve-samples <N>
  --simplify <N>
  --min-length <N>
  --stroke-width <auto|N>
  --linecap <VALUE>
  --linejoin <VALUE>
  --decimals <N>
  --polyline
  --fill-rule <evenodd>
  --svg-paths <first|all>
  --keep-failed
  --bridge-gap <N>
  --max-pixels <N>

Example:
  tarnel center -i outline.svg -o stroke.svg --svg-paths all --mode all --bridge-gap 12)TEXT";

// The one option of its own, --compact, only changes how the JSON is laid out.
const std::string_view INFO_USAGE = R"TEXT(Usage:
  tarnel info --input <SVG_FILE> [--output <FILE>] [--compact]
  tarnel i ...

Print structured SVG metadata as JSON.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write JSON to a file instead of stdout.
  --compact                  Emit compact JSON.

Example:
  tarnel info -i icon.svg --compact)TEXT";

// As the text says, --compact applies only together with --json, so a text report ignores it. This
// text has no short-form usage line; the v alias has its own text.
const std::string_view VALIDATE_USAGE = R"TEXT(Usage:
  tarnel validate --input <SVG_FILE> [--output <FILE>] [options]

Validate SVG XML and static SVG structure.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write report to a file instead of stdout.
  --strict                   Treat warnings as invalid.
  --json                     Emit JSON instead of text.
  --compact                  Emit compact JSON when used with --json.

Example:
  tarnel validate -i icon.svg --strict --json)TEXT";

// In the example, "M0 0H10V10" runs 10 units across and then 10 down, 20 units in all. So --at 12
// asks for the point 2 units down the vertical side, at (10,2).
const std::string_view MEASURE_USAGE = R"TEXT(Usage:
  tarnel measure --path <D> [options]
  tarnel measure --input <SVG_OR_D_FILE> [options]
  tarnel m ...

Measure path or SVG geometry and emit JSON metrics.

Options:
  --path <D>                 Raw SVG path data.
  -i, --input <FILE>         SVG or raw path input file.
  -o, --output <FILE>        Write JSON to a file instead of stdout.
  --at <DISTANCE>            Include point-at-length data.
  --decimals <N>             Round numeric output.
  --error <N>                Curve length error tolerance. Default: 0.01.
  --compact                  Emit compact JSON.

Example:
  tarnel measure --path "M0 0H10V10" --at 12 --decimals 3)TEXT";

// The four flags name parts of the document to remove. Only --precision takes a value.
const std::string_view SANITIZE_USAGE = R"TEXT(Usage:
  tarnel sanitize --input <SVG_FILE> [--output <FILE>] [options]
  tarnel s ...

Remove active or unsafe SVG content while keeping static geometry.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write SVG to a file instead of stdout.
  --precision <N>
  --remove-external-refs
  --disallow-data-images
  --remove-styles
  --remove-raster-images

Example:
  tarnel sanitize -i unsafe.svg -o safe.svg --remove-external-refs)TEXT";

// The --set value is shown in quotes because its four numbers are separated by spaces and must
// arrive as a single argument.
const std::string_view VIEWBOX_USAGE = R"TEXT(Usage:
  tarnel viewbox --input <SVG_FILE> [--output <FILE>] [options]
  tarnel b ...

Edit root SVG viewBox, width, and height metadata.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write SVG to a file instead of stdout.
  --set "<MIN_X MIN_Y WIDTH HEIGHT>"
  --fit-content
  --padding <N>
  --width <VALUE>
  --height <VALUE>
  --remove-dimensions
  --precision <N>

Example:
  tarnel viewbox -i icon.svg --fit-content --padding 1 --remove-dimensions)TEXT";

// The text states the default (shapes become paths) for a run without any conversion flag; --all
// is listed among the flags.
const std::string_view CONVERT_USAGE = R"TEXT(Usage:
  tarnel convert --input <SVG_FILE> [--output <FILE>] [options]
  tarnel x ...

Convert and normalize SVG structure. With no conversion flag, shapes are converted to paths.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write SVG to a file instead of stdout.
  --precision <N>
  --to-plain
  --shapes-to-paths
  --flatten-transforms
  --flatten-groups
  --inline-styles
  --sanitize
  --all

Example:
  tarnel convert -i drawing.svg -o plain.svg --all --precision 3)TEXT";

}  // namespace tarnel
