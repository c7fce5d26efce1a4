// Python functions of the document optimizer.

#include "module/binding.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(builtin_plugins_json, "builtin_plugins_json()") {
    JsonArray names;
    for (std::string& name : builtin_plugins()) names.emplace_back(std::move(name));
    return json_to_py(JsonValue(std::move(names)));
}

TARNEL_FUNCTION(optimize_svg, "optimize_svg(svg_text, options_json)") {
    auto svg_text = args.text(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] { return optimize_svg_value(svg_text, options_json); }));
}

}  // namespace tarnel::py
