// The JSON forms of the optimizer's option record and plugin requests, and the pieces of the
// records of fixed runs.

#include "svg/optimizer/optimizer_options.hpp"

#include <utility>

#include "common/json_reader.hpp"

namespace tarnel {

// Lets lists of requests read their items through the record.
void read_json(JsonReader& reader, PluginSpecCore& out);

namespace {

// Built on the first call and shared by every later read; a request without "name" fails, while
// "params" may be left out.
const JsonRecord<PluginSpecCore>& plugin_spec_record() {
    static const JsonRecord<PluginSpecCore> record{"struct PluginSpecCore",
                                                   {json_required("name", &PluginSpecCore::name),
                                                    json_field("params", &PluginSpecCore::params)}};
    return record;
}

const JsonRecord<OptimizeOptionsCore>& optimize_options_record() {
    using O = OptimizeOptionsCore;
    // The fields are listed in the order the array form reads them; rewrite_any_length is absent
    // here, so JSON can never set it.
    static const JsonRecord<O> record{
        "struct OptimizeOptionsCore",
        {json_field("preset", &O::preset), json_field("plugins", &O::plugins),
         json_field("disabled", &O::disabled), json_field("float_precision", &O::float_precision),
         json_field("multipass", &O::multipass), json_field("pretty", &O::pretty),
         json_field("indent", &O::indent), json_field("eol", &O::eol),
         json_field("final_newline", &O::final_newline), json_field("datauri", &O::datauri)}};
    return record;
}

}  // namespace

void read_json(JsonReader& reader, PluginSpecCore& out) {
    read_record(reader, plugin_spec_record(), out);
}

OptimizeOptionsCore read_optimize_options(std::optional<std::string_view> options_json) {
    return read_option_text(options_json, optimize_options_record(),
                            "Invalid optimizer options JSON: ");
}

// Preset "none" means only the requests appended later run, and rewrite_any_length turns off the
// never-longer check in optimize_once; every other field keeps its default, so a precision of 3
// gives compact single-pass output with 3 decimals.
OptimizeOptionsCore conversion_record(std::optional<std::uint64_t> precision) {
    OptimizeOptionsCore options;
    options.preset = "none";
    options.float_precision = precision;
    options.rewrite_any_length = true;
    return options;
}

void append_plugins(OptimizeOptionsCore& options, std::initializer_list<const char*> names) {
    // The parameters are an empty object rather than the default null, so each plugin sees an
    // object with no keys.
    for (const char* name : names) options.plugins.push_back({name, JsonValue{JsonObject{}}});
}

// For example, one_param(k, v) gives the object {k: v}, ready to serve as a request's params.
JsonValue one_param(const char* key, JsonValue value) {
    JsonObject params;
    params.emplace_back(key, std::move(value));
    return JsonValue{std::move(params)};
}

}  // namespace tarnel
