// Python functions that map path-data text by a matrix or convert it to cubic curves.

#include "module/binding.hpp"
#include "pathdata/transform.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(transform_path, "transform_path(path_data, matrix, decimals=4, minify=False)") {
    auto text = args.text(0);
    auto matrix = args.number_list(1);
    auto decimals = args.count(2, 4);
    auto minify = args.flag(3, false);
    return to_py(unlocked_unless_small(
        text.size(), [&] { return transform_path_text(text, matrix, decimals, minify); }));
}

TARNEL_FUNCTION(path_to_cubics, "path_to_cubics(path_data, decimals=4, minify=False)") {
    auto text = args.text(0);
    auto decimals = args.count(1, 4);
    auto minify = args.flag(2, false);
    return to_py(unlocked_unless_small(
        text.size(), [&] { return path_to_cubics_text(text, decimals, minify); }));
}

}  // namespace tarnel::py
