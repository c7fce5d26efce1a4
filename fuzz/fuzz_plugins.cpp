// libFuzzer target for every optimizer plugin with its parameters. Built and run by
// fuzz/run.sh. The first bytes pick two registered plugins (by registry position), the
// precision, the layout and the parameters; the rest is the document. The parameters are the
// first line when the text starts with "{" or "[" (any JSON value), otherwise up to three keys
// that some plugin reads, each with a value from a table of kinds and extreme numbers. Both
// plugins get the same parameters, alone or after the default preset. A document that the
// optimizer accepts must come out as a document that reads again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/json_reader.hpp"
#include "fuzz_params.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/optimizer/optimizer_options.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"

namespace {

using namespace tarnel;

// Every key some plugin reads, and a few that none does.
constexpr std::string_view KEYS[] = {"attrs",
                                     "attributes",
                                     "name",
                                     "removeExternal",
                                     "allowDataImages",
                                     "removeStyleElement",
                                     "prefix",
                                     "classNames",
                                     "classes",
                                     "class",
                                     "xmlns:p",
                                     "xmlns",
                                     "fill",
                                     "id",
                                     "style",
                                     "x",
                                     "viewBox",
                                     "xlink:href",
                                     "d",
                                     ""};

JsonValue value_of(fuzz::Picks& picks) {
    switch (picks.byte() % 8) {
        case 0:
            return JsonValue(picks.pick(fuzz::NUMBERS));
        case 1:
            return JsonValue(std::string(picks.pick(fuzz::NUMBER_TEXTS)));
        case 2:
            return JsonValue(picks.flag());
        case 3:
            return JsonValue();
        case 4:
            return JsonValue(std::string(picks.pick(KEYS)));
        case 5:
            return JsonValue(JsonArray{std::string(picks.pick(KEYS)), std::string("*"),
                                       picks.pick(fuzz::NUMBERS)});
        case 6:
            return JsonValue(JsonObject{{std::string(picks.pick(KEYS)), JsonValue(true)}});
        default:
            return JsonValue(static_cast<std::int64_t>(picks.byte()) - 128);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Picks picks(data, size, 16);
    const PluginRow& first = BUILTIN_PLUGINS[picks.byte() % BUILTIN_PLUGIN_COUNT];
    const PluginRow& second = BUILTIN_PLUGINS[picks.byte() % BUILTIN_PLUGIN_COUNT];
    const std::uint8_t settings = picks.byte();
    OptimizeOptionsCore options;
    options.preset = settings & 1 ? "default" : "none";
    options.multipass = settings & 2;
    options.pretty = settings & 4;
    options.float_precision = picks.pick(fuzz::PRECISIONS);

    std::string_view text = picks.text();
    JsonValue params;
    if (const auto line = fuzz::json_line(text)) {
        try {
            params = parse_json_value(*line);
        } catch (const TarnelError&) {
            return 0;
        }
    } else {
        JsonObject members;
        for (int k = picks.byte() % 4; k > 0; --k) {
            std::string key(picks.pick(KEYS));
            members.emplace_back(std::move(key), value_of(picks));
        }
        params = JsonValue(std::move(members));
    }
    options.plugins.push_back({std::string(first.name), params});
    if (settings & 8) options.plugins.push_back({std::string(second.name), params});

    fuzz::written_document_reads([&] { return optimize_svg_core(text, std::move(options)); });
    return 0;
}
