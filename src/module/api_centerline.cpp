// Python functions of centerline reconstruction.

#include "centerline/document.hpp"
#include "centerline/centerline_options.hpp"
#include "centerline/pipeline.hpp"
#include "module/binding.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(centerline_path_data_json, "centerline_path_data_json(path_data, options_json)") {
    auto path_data = args.text(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] {
        CenterlineOptionsCore options = parse_center_options(options_json);
        return write_json(
            centerline_result_value(centerline_path_data_core(path_data, std::move(options))));
    }));
}

TARNEL_FUNCTION(centerline_svg_text, "centerline_svg_text(svg_text, options_json)") {
    auto svg_text = args.text(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] {
        CenterlineOptionsCore options = parse_center_options(options_json);
        return centerline_svg_text_core(svg_text, std::move(options));
    }));
}

}  // namespace tarnel::py
