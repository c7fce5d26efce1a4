// Python functions of the document conversions and the viewBox and size editors.

#include "module/binding.hpp"
#include "svg/convert.hpp"
#include "svg/viewbox.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(to_plain_svg, "to_plain_svg(svg_text, precision)") {
    auto svg_text = args.text(0);
    auto precision = args.opt_count(1);
    return to_py(unlocked([&] { return tarnel::to_plain_svg(svg_text, precision); }));
}

TARNEL_FUNCTION(sanitize_svg,
                "sanitize_svg(svg_text, precision=None, remove_external_refs=False, "
                "allow_data_images=True, remove_styles=False, remove_raster_images=False)") {
    auto svg_text = args.text(0);
    auto precision = args.opt_count(1);
    auto remove_external = args.flag(2, false);
    auto allow_data_images = args.flag(3, true);
    auto remove_styles = args.flag(4, false);
    auto remove_raster_images = args.flag(5, false);
    return to_py(unlocked([&] {
        return tarnel::sanitize_svg(svg_text, precision, remove_external, allow_data_images,
                                    remove_styles, remove_raster_images);
    }));
}

TARNEL_FUNCTION(inline_styles_svg,
                "inline_styles_svg(svg_text, precision=None, remove_style_elements=True)") {
    auto svg_text = args.text(0);
    auto precision = args.opt_count(1);
    auto remove_style_elements = args.flag(2, true);
    return to_py(unlocked(
        [&] { return tarnel::inline_styles_svg(svg_text, precision, remove_style_elements); }));
}

TARNEL_FUNCTION(convert_shapes_svg, "convert_shapes_svg(svg_text, precision)") {
    auto svg_text = args.text(0);
    auto precision = args.opt_count(1);
    return to_py(unlocked([&] { return tarnel::convert_shapes_svg(svg_text, precision); }));
}

TARNEL_FUNCTION(flatten_svg,
                "flatten_svg(svg_text, precision=None, flatten_transforms=True, "
                "flatten_groups=True, shapes_to_paths=True, plain=False)") {
    auto svg_text = args.text(0);
    auto precision = args.opt_count(1);
    auto flatten_transforms = args.flag(2, true);
    auto flatten_groups = args.flag(3, true);
    auto shapes_to_paths = args.flag(4, true);
    auto plain = args.flag(5, false);
    return to_py(unlocked([&] {
        return tarnel::flatten_svg(svg_text, precision, flatten_transforms, flatten_groups,
                                   shapes_to_paths, plain);
    }));
}

TARNEL_FUNCTION(set_viewbox_svg,
                "set_viewbox_svg(svg_text, viewbox, precision=None, remove_dimensions=False)") {
    auto svg_text = args.text(0);
    auto viewbox = args.text(1);
    auto precision = args.opt_count(2);
    auto remove_dimensions = args.flag(3, false);
    return to_py(unlocked([&] {
        return tarnel::set_viewbox_svg(svg_text, viewbox, precision, remove_dimensions);
    }));
}

TARNEL_FUNCTION(fit_viewbox_svg,
                "fit_viewbox_svg(svg_text, padding=0.0, precision=None, remove_dimensions=False)") {
    auto svg_text = args.text(0);
    auto padding = args.number(1, 0.0);
    auto precision = args.opt_count(2);
    auto remove_dimensions = args.flag(3, false);
    return to_py(unlocked([&] {
        return tarnel::fit_viewbox_svg(svg_text, padding, precision, remove_dimensions);
    }));
}

TARNEL_FUNCTION(resize_svg, "resize_svg(svg_text, width, height)") {
    auto svg_text = args.text(0);
    auto width = args.opt_text(1);
    auto height = args.opt_text(2);
    return to_py(unlocked([&] { return tarnel::resize_svg(svg_text, width, height); }));
}

}  // namespace tarnel::py
