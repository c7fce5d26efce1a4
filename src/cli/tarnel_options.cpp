// Reading the "--tarnel" options into the optimizer settings.

#include "cli/tarnel_options.hpp"

#include "common/json_reader.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"

namespace tarnel {

// Copies the option fields into a new record on each call; enabled, order and list_plugins stay
// behind, since they steer the command rather than the optimizer.
OptimizeOptionsCore TarnelCliState::options() const {
    OptimizeOptionsCore record;
    record.preset = preset;
    record.plugins = plugins;
    record.disabled = disable;
    record.float_precision = precision;
    record.multipass = multipass;
    record.pretty = pretty;
    record.indent = indent;
    record.eol = eol;
    record.final_newline = final_newline;
    record.datauri = datauri;
    return record;
}

// Handles one argument already taken from the cursor, reading its value from the cursor when the
// option has one; any argument not listed here ends in fail_unknown.
void parse_common_tarnel_options(ArgCursor& cursor, const std::string& argument,
                                 TarnelCliState& state) {
    if (argument == "--tarnel") {
        state.enabled = true;
    } else if (argument == "--tarnel-order") {
        // The order is stored unchecked; the path command runs a pass only when it is exactly
        // "before" or "after".
        state.order = cursor.value(argument);
    } else if (argument == "--tarnel-preset") {
        state.preset = cursor.value(argument);
    } else if (argument == "--tarnel-plugin") {
        // Repeatable: each occurrence appends one plugin spec, kept in command-line order.
        state.plugins.push_back(parse_plugin_spec_cli(cursor.repeated_value(argument)));
    } else if (argument == "--tarnel-disable") {
        // A misspelt name would otherwise disable nothing, in silence.
        std::string name = cursor.repeated_value(argument);
        if (find_plugin(name) == nullptr) throw TarnelError("Unknown TARNEL plugin: " + name);
        state.disable.push_back(std::move(name));
    } else if (argument == "--tarnel-precision") {
        state.precision = cursor.decimals(argument);
    } else if (argument == "--tarnel-multipass") {
        state.multipass = true;
    } else if (argument == "--tarnel-pretty") {
        state.pretty = true;
    } else if (argument == "--tarnel-indent") {
        // The document writer's own limit, checked here so the refusal comes before any work.
        state.indent = cursor.integer(argument);
        if (state.indent > MAX_INDENT) {
            throw TarnelError("--tarnel-indent must be at most " + std::to_string(MAX_INDENT));
        }
    } else if (argument == "--tarnel-eol") {
        state.eol = cursor.value(argument);
        // The match is exact, so "LF" and "CRLF" are refused.
        if (state.eol != "lf" && state.eol != "crlf") {
            throw TarnelError::from("--tarnel-eol must be lf or crlf");
        }
    } else if (argument == "--tarnel-final-newline") {
        state.final_newline = true;
    } else if (argument == "--tarnel-datauri") {
        // The data URI setting is taken as given here; optimize_path_data refuses it for raw path
        // data.
        state.datauri = cursor.value(argument);
    } else if (argument == "--tarnel-list-plugins") {
        state.list_plugins = true;
    } else if (argument == "--tarnel-config") {
        // Configuration files of other optimizers are programs: never read or run, and refused
        // rather than accepted and ignored.
        throw TarnelError::from(
            "--tarnel-config is not supported: give the settings as --tarnel- options");
    } else {
        cursor.fail_unknown();
    }
}

// Splits at the first colon, so colons inside the JSON stay with the params: "name" gives an empty
// object, and "name:{"a":1}" gives name with that object.
PluginSpecCore parse_plugin_spec_cli(std::string_view value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return PluginSpecCore{std::string(value), JsonObject{}};
    std::string name(value.substr(0, colon));
    JsonValue params;
    try {
        JsonReader reader(value.substr(colon + 1));
        params = reader.read_value();
        reader.finish();
    } catch (const TarnelError& error) {
        // The reader's message is kept, prefixed with the plugin's name.
        throw TarnelError("Invalid JSON params for plugin " + name + ": " + error.message());
    }
    // Valid JSON that is not an object, such as "name:[1]", is refused too.
    if (!std::holds_alternative<JsonObject>(params.v)) {
        throw TarnelError("Plugin params for " + name + " must be a JSON object");
    }
    return PluginSpecCore{std::move(name), std::move(params)};
}

}  // namespace tarnel
