// Python functions of the document optimizer.

#include "module/binding.hpp"
#include "svg/plugins/registry.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(builtin_plugins_json, "builtin_plugins_json()") {
    JsonArray names;
    for (std::string& name : builtin_plugins()) names.emplace_back(std::move(name));
    return json_to_py(JsonValue(std::move(names)));
}

}  // namespace tarnel::py
