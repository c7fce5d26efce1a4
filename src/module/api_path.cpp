// Python functions over path-data text: parse to command items, write back absolute or relative.

#include "module/binding.hpp"
#include "pathdata/serialize.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(parse_path_json, "parse_path_json(path_data)") {
    auto text = args.text(0);
    return to_py(unlocked_unless_small(text.size(), [&] { return parse_path_json_text(text); }));
}

TARNEL_FUNCTION(path_to_absolute, "path_to_absolute(path_data, decimals=4, minify=False)") {
    auto text = args.text(0);
    auto decimals = args.count(1, 4);
    auto minify = args.flag(2, false);
    return to_py(unlocked_unless_small(
        text.size(), [&] { return path_text(text, decimals, minify, false); }));
}

TARNEL_FUNCTION(path_to_relative, "path_to_relative(path_data, decimals=4, minify=False)") {
    auto text = args.text(0);
    auto decimals = args.count(1, 4);
    auto minify = args.flag(2, false);
    return to_py(unlocked_unless_small(
        text.size(), [&] { return path_text(text, decimals, minify, true); }));
}

}  // namespace tarnel::py
