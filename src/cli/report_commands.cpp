// The info, validate and measure commands: reports about an SVG document or raw path data,
// printed as JSON (indented by two blanks unless --compact) or as the validation text report.

#include <cmath>
#include <optional>

#include "cli/args.hpp"
#include "cli/commands.hpp"
#include "common/file.hpp"
#include "common/json_reader.hpp"
#include "common/markup.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "measure/measure.hpp"
#include "svg/reports/info.hpp"
#include "svg/reports/metrics.hpp"
#include "svg/reports/validate.hpp"

namespace tarnel {
namespace {

// The settings the three commands share: the input, the output and the JSON form.
struct ReportSettings {
    InputOutput io;
    bool compact = false;

    // Takes an argument that names a shared option; false for any other argument.
    bool take(ArgCursor& cursor, const std::string& argument) {
        if (io.take(cursor, argument)) return true;
        if (argument != "--compact") return false;
        compact = true;
        return true;
    }
};

const std::string* text_member(const JsonValue& value, std::string_view key) {
    const JsonValue* member = value.find(key);
    return member != nullptr ? std::get_if<std::string>(&member->v) : nullptr;
}

// True when the report's "valid" member is the boolean true.
bool is_valid_report(const JsonValue& report) {
    const JsonValue* valid = report.find("valid");
    const bool* flag = valid != nullptr ? std::get_if<bool>(&valid->v) : nullptr;
    return flag != nullptr && *flag;
}

// The document of info and validate: standard input for "-", else markup or a file's path as
// the Python functions take it, pipes and devices read too.
SvgInput report_input(const InputOutput& io) {
    if (io.required_input() != "-") return read_svg_text(*io.input, InputKinds::streams);
    SvgInput input;
    try {
        input.text = io.read_text();
    } catch (const TarnelError& error) {
        input.error = error.message();
    }
    return input;
}

// The text form of a validation report: "valid" or "invalid", then "{level}: {reason}" per issue.
std::string validation_text(const JsonValue& report) {
    std::string text = is_valid_report(report) ? "valid" : "invalid";
    const JsonValue* issues = report.find("issues");
    const auto* list = issues != nullptr ? std::get_if<JsonArray>(&issues->v) : nullptr;
    if (list == nullptr) return text;
    for (const JsonValue& issue : *list) {
        const std::string* level = text_member(issue, "level");
        const std::string* reason = text_member(issue, "reason");
        text += '\n';
        text += level != nullptr ? *level : "issue";
        text += ": ";
        if (reason != nullptr) text += *reason;
    }
    return text;
}

// The path data for --at: the raw path itself, or the d of an SVG report's only path entry.
std::string point_path(const JsonValue& report, const std::optional<std::string>& raw) {
    if (raw) return *raw;
    const JsonValue* paths = report.find("paths");
    const auto* list = paths != nullptr ? std::get_if<JsonArray>(&paths->v) : nullptr;
    const std::string* d =
        list != nullptr && list->size() == 1 ? text_member(list->front(), "d") : nullptr;
    if (d == nullptr) {
        throw TarnelError::from(
            "--at requires raw path input or an SVG with exactly one measurable path");
    }
    return *d;
}

// The point at a distance as a JSON object, its numbers rounded like the report's.
JsonValue point_value(std::string_view path, double distance, double error,
                      std::optional<std::uint64_t> decimals) {
    const std::string text =
        naming_value_kind([&] { return point_at_length_json(path, distance, error); });
    JsonReader reader(text);
    JsonValue point = reader.read_value();
    reader.finish();
    auto* members = std::get_if<JsonObject>(&point.v);
    if (decimals && members != nullptr) {
        for (auto& member : *members) {
            if (const double* number = std::get_if<double>(&member.second.v)) {
                member.second = round_json(*number, decimals);
            }
        }
    }
    return point;
}

}  // namespace

std::string run_info_cli(ArgCursor cursor) {
    ReportSettings settings;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (!settings.take(cursor, a)) cursor.fail_unknown();
    }
    const JsonValue report = get_svg_info_value(report_input(settings.io));
    if (const std::string* error = text_member(report, "error")) throw TarnelError(*error);
    return write_file_or_return(report_text(report, settings.compact), settings.io.output);
}

ValidateResult run_validate_cli(ArgCursor cursor) {
    ReportSettings settings;
    bool strict = false, json = false;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (a == "--strict") {
            strict = true;
        } else if (a == "--json") {
            json = true;
        } else if (!settings.take(cursor, a)) {
            cursor.fail_unknown();
        }
    }
    if (settings.compact && !json) throw TarnelError::from("--compact requires --json");
    const JsonValue report = validate_svg_value(report_input(settings.io), strict);
    const bool is_valid = is_valid_report(report);
    std::string text =
        json ? report_text(report, settings.compact) : validation_text(report) + '\n';
    return ValidateResult{write_file_or_return(std::move(text), settings.io.output), is_valid};
}

std::string run_measure_cli(ArgCursor cursor) {
    ReportSettings settings;
    std::optional<std::string> path;
    std::optional<double> at;
    std::optional<std::uint64_t> decimals;
    double error = DEFAULT_MEASURE_TOLERANCE;
    while (cursor.more()) {
        const std::string a = cursor.next();
        if (a == "--path") {
            path = cursor.value(a);
        } else if (a == "--at") {
            at = cursor.decimal(a);
        } else if (a == "--decimals") {
            decimals = cursor.decimals(a);
        } else if (a == "--error") {
            error = cursor.decimal(a);
        } else if (!settings.take(cursor, a)) {
            cursor.fail_unknown();
        }
    }
    // Raw path data stays set for --at; an SVG document leaves it empty.
    refuse_both(path.has_value(), "--path", settings.io.input.has_value(), "--input");
    if (!path && !settings.io.input) throw TarnelError::from("Provide --path or --input");
    // A distance that is not a finite number, or a tolerance that is not above zero, would be
    // taken for some other value without a word.
    if (at && !std::isfinite(*at)) throw TarnelError::from("--at must be a finite number");
    if (!(error > 0)) throw TarnelError::from("--error must be greater than zero");
    std::optional<std::string> raw = path;
    JsonValue report;
    if (!raw) {
        std::string text = settings.io.read_text();
        if (contains_svg_markup(text)) {
            // The file's text as markup, whatever it starts with; the report names the file as
            // the Python function's report does (standard input has no name).
            std::optional<std::string> source;
            if (*settings.io.input != "-") source = *settings.io.input;
            report = svg_metrics_value(SvgInput{std::move(text), std::move(source), std::nullopt},
                                       decimals, error);
        } else {
            raw = std::string(trim_unicode_space(text));
        }
    }
    if (raw && path) report = path_metrics_value(*raw, decimals, error);
    if (raw && !path) {
        report = settings.io.about_input([&] { return path_metrics_value(*raw, decimals, error); });
    }
    if (at) {
        JsonValue point = point_value(point_path(report, raw), *at, error, decimals);
        if (auto* members = std::get_if<JsonObject>(&report.v)) {
            members->emplace_back("point", std::move(point));
        }
    }
    return write_file_or_return(report_text(report, settings.compact), settings.io.output);
}

}  // namespace tarnel
