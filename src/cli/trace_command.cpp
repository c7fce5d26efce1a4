// The trace command (the tracer's own options) and the trace2 command (VTracer's option names).

#include <cmath>
#include <optional>

#include "cli/args.hpp"
#include "cli/commands.hpp"
#include "common/file.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "trace/image.hpp"
#include "trace/options.hpp"
#include "trace/trace.hpp"

namespace tarnel {
namespace {

// The --palette list: split at commas, each piece trimmed, empty pieces dropped.
std::vector<std::string> palette_list(std::string_view value) {
    // Because the loop runs while start <= size, the piece after the last comma is also visited.
    // For example, "#fff, ,#000," gives the pieces "#fff", "", "#000" and "", and only two colors
    // are kept. An empty value gives a single empty piece, so the list comes back empty.
    std::vector<std::string> colors;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        // With no further comma, the piece runs to the end of the text.
        if (comma == std::string_view::npos) comma = value.size();
        const std::string_view piece = trim_unicode_space(value.substr(start, comma - start));
        if (!piece.empty()) colors.emplace_back(piece);
        // After the last piece, start is size + 1, which ends the loop.
        start = comma + 1;
    }
    return colors;
}

// The VTracer options as one compact JSON object, keys in the record's declared order, so that
// the option reader checks the command line's values exactly as it checks a Python caller's.
std::string vtracer_options_text(const VTracerOptionsCore& o) {
    // The key lambda writes a comma only once text holds more than the opening brace. So the first
    // field comes out as {"color_mode":..., and every later field is preceded by ",".
    std::string text = "{";
    const auto key = [&](std::string_view name) {
        if (text.size() > 1) text += ',';
        write_json_string(text, name);
        text += ':';
    };
    const auto text_field = [&](std::string_view name, std::string_view value) {
        key(name);
        write_json_string(text, value);
    };
    const auto count_field = [&](std::string_view name, std::uint64_t value) {
        key(name);
        text += std::to_string(value);
    };
    text_field("color_mode", o.color_mode);
    text_field("hierarchical", o.hierarchical);
    count_field("color_precision", o.color_precision);
    count_field("gradient_step", o.gradient_step);
    count_field("filter_speckle", o.filter_speckle);
    text_field("curve_mode", o.curve_mode);
    count_field("corner_threshold", o.corner_threshold);
    // The only field written as a double. run_trace2_cli has already refused a value that is not
    // finite, before this text is built.
    key("segment_length");
    write_json_double(text, o.segment_length);
    count_field("max_iterations", o.max_iterations);
    count_field("splice_threshold", o.splice_threshold);
    count_field("path_precision", o.path_precision);
    return text + '}';
}

}  // namespace

// Each argument is first offered to io.take, so the input and output options it claims never reach
// the names below. Later copies of an option overwrite earlier ones, and any name not listed ends
// in cursor.fail_unknown.
std::string run_trace_cli(ArgCursor cursor) {
    InputOutput io;
    bool components_json = false;
    TraceOptionsCore options;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (io.take(cursor, a)) continue;
        if (a == "--components-json") {
            components_json = true;
        } else if (a == "--mode") {
            options.mode = cursor.value(a);
        } else if (a == "--curve-mode") {
            options.curve_mode = cursor.value(a);
        } else if (a == "--alpha-threshold") {
            options.alpha_threshold = cursor.byte(a);
        } else if (a == "--white-threshold") {
            options.white_threshold = cursor.byte(a);
        } else if (a == "--drop-white") {
            options.drop_white = true;
        } else if (a == "--quantize") {
            options.quantize = cursor.byte(a);
        } else if (a == "--max-colors") {
            options.max_colors = cursor.integer(a);
        } else if (a == "--min-area") {
            options.min_area = cursor.integer(a);
        } else if (a == "--scale") {
            options.scale = cursor.decimal(a);
        } else if (a == "--decimals") {
            options.decimals = cursor.decimals(a);
        } else if (a == "--title") {
            options.title = cursor.value(a);
        } else if (a == "--palette") {
            options.palette = palette_list(cursor.value(a));
        } else {
            cursor.fail_unknown();
        }
    }
    const std::string bytes = io.read_bytes();
    // The input is read only after every argument has been parsed. --components-json only switches
    // the trace between TraceOutput::components and TraceOutput::svg; the same options are used
    // for both.
    std::string result = io.about_input([&] {
        return trace_png_bytes(bytes, options,
                               components_json ? TraceOutput::components : TraceOutput::svg);
    });
    return write_file_or_return(std::move(result), io.output);
}

// Parses in the same manner as run_trace_cli, with VTracer's option names. The order matters: the
// input must be given, the segment length must be finite, and the options text must pass
// parse_vtracer_options before any input byte is read.
std::string run_trace2_cli(ArgCursor cursor) {
    InputOutput io;
    VTracerOptionsCore options;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (io.take(cursor, a)) continue;
        if (a == "--color-mode") {
            options.color_mode = cursor.value(a);
        } else if (a == "--hierarchical" || a == "--clustering") {
            // --clustering fills the same field as --hierarchical, and cursor.value is passed
            // "--hierarchical" for both spellings. When both are given, the last one wins.
            options.hierarchical = cursor.value("--hierarchical");
        } else if (a == "--curve-mode") {
            options.curve_mode = cursor.value(a);
        } else if (a == "--color-precision") {
            options.color_precision = cursor.integer(a);
        } else if (a == "--gradient-step") {
            options.gradient_step = cursor.integer(a);
        } else if (a == "--filter-speckle") {
            options.filter_speckle = cursor.integer(a);
        } else if (a == "--corner-threshold") {
            options.corner_threshold = cursor.integer(a);
        } else if (a == "--segment-length") {
            options.segment_length = cursor.decimal(a);
        } else if (a == "--max-iterations") {
            options.max_iterations = cursor.integer(a);
        } else if (a == "--splice-threshold") {
            options.splice_threshold = cursor.integer(a);
        } else if (a == "--path-precision") {
            options.path_precision = cursor.decimals(a);
        } else {
            cursor.fail_unknown();
        }
    }
    // Checked before the options, so a missing input is reported ahead of any bad option value.
    io.required_input();
    // The options text has no form for a length that is not finite: refused here by its name.
    if (!std::isfinite(options.segment_length)) {
        throw TarnelError::from("--segment-length must be a finite number");
    }
    // The options are checked before the input is read, as the Python function does.
    const VTracerOptionsCore checked = parse_vtracer_options(vtracer_options_text(options));
    const std::string bytes = io.read_bytes();
    return write_file_or_return(
        io.about_input([&] { return trace_png_bytes_vtracer(bytes, checked); }), io.output);
}

}  // namespace tarnel
