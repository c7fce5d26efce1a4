// Python functions of the document optimizer.

#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"

namespace tarnel::py {
namespace {

// Takes no arguments. The names keep the order builtin_plugins gives, which the docstring
// describes as the running order, with the default preset's plugins first.
PyObject* builtin_plugins_json(Args&) {
    JsonArray names;
    // The range-for keeps the returned temporary vector alive for the whole loop, so each name is
    // moved out of it rather than copied.
    for (std::string& name : builtin_plugins()) names.emplace_back(std::move(name));
    return json_to_py(JsonValue(std::move(names)));
}

PyObject* optimize_svg(Args& args) {
    auto svg_text = args.text(0);
    // None, like blank text per the docstring, selects the defaults. optimize_svg_value reads the
    // options together with the document with the lock released, so bad options raise there.
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] { return optimize_svg_value(svg_text, options_json); }));
}

}  // namespace

// A static table built once; the span refers to it for the life of the process.
std::span<const Function> optimize_functions() {
    static const Function table[] = {
        TARNEL_FUNCTION(
            builtin_plugins_json, "()",
            "Lists the optimizer's plugin names.\n\n"
            "Returns:\n"
            "    Compact JSON array of the plugin names, the default preset's first, in the\n"
            "    order the optimizer runs them."),
        TARNEL_FUNCTION(
            optimize_svg, "(svg_text, options_json)",
            "Optimizes an SVG document through the plugin pipeline.\n\n"
            "Args:\n    svg_text: SVG markup.\n"
            "    options_json: optimizer options as a "
            "JSON object (keys preset, plugins, disabled,\n"
            "        float_precision, multipass, pretty, indent, eol, final_newline, datauri; see\n"
            "        the README), or None or blank for the defaults (default preset, 4 decimals,\n"
            "        compact output). Must be passed.\n\n"
            "Returns:\n    The optimized document.\n\n"
            "Raises:\n"
            "    ValueError: bad options (\"Invalid optimizer options JSON: ...\", \"preset\n"
            "        must be default or none\", \"Unknown "
            "TARNEL plugin: ...\"), or a document that\n"
            "        does not parse."),
    };
    return table;
}

}  // namespace tarnel::py
