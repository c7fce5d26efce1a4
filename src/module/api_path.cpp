// Python functions over path-data text: parse to command items, write back absolute or relative.

#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"
#include "pathdata/serialize.hpp"

namespace tarnel::py {
namespace {

PyObject* parse_path_json(Args& args) {
    auto text = args.text(0);
    // Short text is parsed with the interpreter lock kept, because handing the lock over would
    // cost more than the parse; longer text is parsed with the lock released.
    return to_py(unlocked_unless_small(text.size(), [&] { return parse_path_json_text(text); }));
}

PyObject* path_to_absolute(Args& args) {
    auto text = args.text(0);
    // Four decimals unless the caller asks otherwise; minify defaults to off.
    auto decimals = args.count(1, 4);
    auto minify = args.flag(2, false);
    // The last argument of path_text chooses the form: false writes absolute commands here, and
    // true writes relative ones in path_to_relative. That argument is the only difference between
    // the two wrappers.
    return to_py(unlocked_unless_small(text.size(),
                                       [&] { return path_text(text, decimals, minify, false); }));
}

PyObject* path_to_relative(Args& args) {
    auto text = args.text(0);
    auto decimals = args.count(1, 4);
    auto minify = args.flag(2, false);
    // Uses the same lock decision as path_to_absolute, based on the byte size of the input text.
    return to_py(unlocked_unless_small(text.size(),
                                       [&] { return path_text(text, decimals, minify, true); }));
}

}  // namespace

// Built once in a static array that outlives every call, so returning a span into it is valid.
std::span<const Function> path_functions() {
    static const Function table[] = {
        TARNEL_FUNCTION(
            parse_path_json, "(path_data)",
            "Parses SVG path data into a JSON list of its commands.\n\n"
            "Args:\n    path_data: SVG path data, such as \"M10 20 L30 40\".\n\n"
            "Returns:\n"
            "    Compact JSON text: one object per segment, {\"args\": [numbers], \"command\":\n"
            "    \"M\"|\"L\"|\"C\"|\"Q\"|\"A\"|\"Z\", "
            "\"index\": int}; absolute, unrounded values.\n\n"
            "Raises:\n    ValueError: path data that does not parse."),
        TARNEL_FUNCTION(
            path_to_absolute, "(path_data, decimals=4, minify=False)",
            "Writes SVG path data in absolute form.\n\n"
            "Args:\n    path_data: SVG path data.\n" PATH_OUT_ARGS "\n"
            "Returns:\n    The path data, every command absolute (shorthands written in full).\n\n"
            "Raises:\n    ValueError: path data that does not parse."),
        TARNEL_FUNCTION(path_to_relative, "(path_data, decimals=4, minify=False)",
                        "Writes SVG path data in relative form.\n\n"
                        "Args:\n    path_data: SVG path data.\n" PATH_OUT_ARGS "\n"
                        "Returns:\n    The path data, every command relative.\n\n"
                        "Raises:\n    ValueError: path data that does not parse."),
    };
    return table;
}

}  // namespace tarnel::py
