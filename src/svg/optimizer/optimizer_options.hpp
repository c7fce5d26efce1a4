#pragma once
// The optimizer's option record and its plugin requests, with their JSON forms, and the pieces
// from which the conversions and the sanitizer build the records of their fixed runs.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace tarnel {

// One plugin request: a plugin name and its parameters.
struct PluginSpecCore {
    std::string name;  // required in JSON; the pass accepts registered names and "preset-default"
    JsonValue params;  // null; plugins read keys only when this is an object
};

// What the optimizer runs and how it writes the result.
struct OptimizeOptionsCore {
    std::string preset = "default";                // "default" or "none"; the pass refuses others
    std::vector<PluginSpecCore> plugins;           // empty; run after the preset's plugins
    std::vector<std::string> disabled;             // empty; names taken out of the preset only
    std::optional<std::uint64_t> float_precision;  // none: plugins write 4 decimals
    bool multipass = false;                        // further passes while the text shrinks
    bool pretty = false;                           // indented instead of compact output
    std::uint64_t indent = 2;                      // blanks per level of pretty output
    std::optional<std::string> eol;                // none; "crlf" or "lf", others change nothing
    bool final_newline = false;                    // end the result with a line feed
    std::optional<std::string> datauri;            // none; "base64", "enc" or "unenc"
    // Not read from JSON: the conversions turn shapes into paths and push transforms into path
    // data whatever the length; optimizing keeps such a rewrite only when it is no longer.
    bool rewrite_any_length = false;

    // A deep copy (texts, lists and plugin parameters); optimize_svg_core consumes its record.
    OptimizeOptionsCore clone() const { return *this; }
};

// Reads the options JSON of optimize_svg: none or a blank text gives the defaults; otherwise one
// object (or array of the fields in order). Fails with "Invalid optimizer options JSON: " and
// the JSON reader's message.
OptimizeOptionsCore read_optimize_options(std::optional<std::string_view> options_json);

// The fixed part of the record of every conversion and of sanitising: no preset, one compact
// pass, the caller's precision.
OptimizeOptionsCore conversion_record(std::optional<std::uint64_t> precision);

// Appends a request without parameters for each name.
void append_plugins(OptimizeOptionsCore& options, std::initializer_list<const char*> names);

// Plugin parameters of one key.
JsonValue one_param(const char* key, JsonValue value);

}  // namespace tarnel
