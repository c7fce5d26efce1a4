// Python functions of the document conversions and the viewBox and size editors.

#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"
#include "svg/edit/convert.hpp"
#include "svg/edit/viewbox.hpp"
#include "svg/sanitizer/sanitize.hpp"

namespace tarnel::py {
namespace {

PyObject* to_plain_svg(Args& args) {
    auto svg_text = args.text(0);
    // opt_count with no default: the table's docstring says precision must be passed, but None is
    // accepted and handed on as an empty optional.
    auto precision = args.opt_count(1);
    // This is the pattern every function here follows. Python arguments are converted first, while
    // the interpreter lock is held, and only then does unlocked run the document work with the
    // lock released. The lambda captures these locals by reference, and they live until the
    // wrapper returns.
    return to_py(unlocked([&] { return tarnel::to_plain_svg(svg_text, precision); }));
}

// Argument positions follow the signature text in this function's table row, so index 2 is
// remove_external_refs and so on. The defaults passed to flag are the ones that text advertises,
// so change the two together.
PyObject* sanitize_svg(Args& args) {
    auto svg_text = args.text(0);
    auto precision = args.opt_count(1);
    auto remove_external = args.flag(2, false);
    // This is the only switch of sanitize_svg that defaults to true, so data: image URLs stay
    // unless the caller turns them off.
    auto allow_data_images = args.flag(3, true);
    auto remove_styles = args.flag(4, false);
    auto remove_raster_images = args.flag(5, false);
    // Sanitizing runs with the lock released whatever the document's size; unlike the path-text
    // functions, there is no small-input branch.
    return to_py(unlocked([&] {
        return tarnel::sanitize_svg(svg_text, precision, remove_external, allow_data_images,
                                    remove_styles, remove_raster_images);
    }));
}

PyObject* inline_styles_svg(Args& args) {
    auto svg_text = args.text(0);
    auto precision = args.opt_count(1);
    // Defaults to true, so the style elements whose rules were copied onto elements are dropped
    // unless the caller keeps them.
    auto remove_style_elements = args.flag(2, true);
    return to_py(unlocked(
        [&] { return tarnel::inline_styles_svg(svg_text, precision, remove_style_elements); }));
}

PyObject* convert_shapes_svg(Args& args) {
    auto svg_text = args.text(0);
    // As in to_plain_svg, precision has no default in the signature, so it must be given, even as
    // None.
    auto precision = args.opt_count(1);
    return to_py(unlocked([&] { return tarnel::convert_shapes_svg(svg_text, precision); }));
}

PyObject* flatten_svg(Args& args) {
    auto svg_text = args.text(0);
    auto precision = args.opt_count(1);
    // The three geometry switches default to on and plain defaults to off, so flatten_svg(text)
    // flattens transforms, groups and shapes but keeps comments and metadata.
    auto flatten_transforms = args.flag(2, true);
    auto flatten_groups = args.flag(3, true);
    auto shapes_to_paths = args.flag(4, true);
    auto plain = args.flag(5, false);
    return to_py(unlocked([&] {
        return tarnel::flatten_svg(svg_text, precision, flatten_transforms, flatten_groups,
                                   shapes_to_paths, plain);
    }));
}

PyObject* set_viewbox_svg(Args& args) {
    auto svg_text = args.text(0);
    // The viewbox is passed on as raw text; tarnel::set_viewbox_svg reads the four numbers,
    // separated by commas or blanks, and raises ValueError for anything else.
    auto viewbox = args.text(1);
    auto precision = args.opt_count(2);
    // False keeps the root's width and height next to the new viewBox.
    auto remove_dimensions = args.flag(3, false);
    return to_py(unlocked(
        [&] { return tarnel::set_viewbox_svg(svg_text, viewbox, precision, remove_dimensions); }));
}

PyObject* fit_viewbox_svg(Args& args) {
    auto svg_text = args.text(0);
    // A plain float, default 0.0, added on every side of the measured drawing; a document with
    // nothing measurable raises ValueError, per the docstring.
    auto padding = args.number(1, 0.0);
    auto precision = args.opt_count(2);
    auto remove_dimensions = args.flag(3, false);
    return to_py(unlocked(
        [&] { return tarnel::fit_viewbox_svg(svg_text, padding, precision, remove_dimensions); }));
}

PyObject* resize_svg(Args& args) {
    auto svg_text = args.text(0);
    // Each size is optional text: None leaves that dimension alone, so resize_svg(text, "200",
    // None) changes only the width. Both positions still have to be passed, since the signature
    // gives them no defaults.
    auto width = args.opt_text(1);
    auto height = args.opt_text(2);
    return to_py(unlocked([&] { return tarnel::resize_svg(svg_text, width, height); }));
}

}  // namespace

// Registration table for this file's wrappers. The function-local static array is built on the
// first call, so the returned span points into storage that lasts for the process.
std::span<const Function> convert_functions() {
    // Each row pairs a wrapper with its Python signature text and docstring. PRECISION_ARG and
    // SVG_RAISES are shared docstring pieces, joined in by string-literal concatenation.
    static const Function table[] = {
        TARNEL_FUNCTION(to_plain_svg, "(svg_text, precision)",
                        "Removes comments, metadata and editor data from an SVG document.\n\n"
                        "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG
                        "        Must be passed.\n\n"
                        "Returns:\n    The plain document.\n\n" SVG_RAISES),
        TARNEL_FUNCTION(
            sanitize_svg,
            "(svg_text, precision=None, remove_external_refs=False, "
            "allow_data_images=True, remove_styles=False, remove_raster_images=False)",
            "Makes an SVG document from a stranger safe to show.\n\n"
            "Removes scripts, event attributes, unsafe URLs and comments (see the README).\n\n"
            "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG
            "    remove_external_refs: also remove URLs that reach another host (default False).\n"
            "    allow_data_images: keep data: URLs of images (default True).\n"
            "    remove_styles: remove style elements and style attributes, and the root's\n"
            "        transform, overflow and filter: set it for documents shown inline in a page\n"
            "        (default False).\n"
            "    remove_raster_images: remove image elements (default False).\n\n"
            "Returns:\n    The sanitized document.\n\n" SVG_RAISES),
        TARNEL_FUNCTION(
            inline_styles_svg, "(svg_text, precision=None, remove_style_elements=True)",
            "Moves the rules of style sheets onto the elements they select.\n\n"
            "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG
            "    remove_style_elements: remove the style elements afterwards (default True).\n\n"
            "Returns:\n    The document with inlined styles.\n\n" SVG_RAISES),
        TARNEL_FUNCTION(convert_shapes_svg, "(svg_text, precision)",
                        "Converts the basic shapes of an SVG document to path elements.\n\n"
                        "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG
                        "        Must be passed.\n\n"
                        "Returns:\n    The converted document.\n\n" SVG_RAISES),
        TARNEL_FUNCTION(
            flatten_svg,
            "(svg_text, precision=None, flatten_transforms=True, "
            "flatten_groups=True, shapes_to_paths=True, plain=False)",
            "Flattens an SVG document: transforms, groups and shapes into paths.\n\n"
            "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG
            "    flatten_transforms: apply transforms to the geometry (default True).\n"
            "    flatten_groups: merge and collapse groups (default True).\n"
            "    shapes_to_paths: convert basic shapes to paths (default True).\n"
            "    plain: also remove comments, metadata and editor data (default False).\n\n"
            "Returns:\n    The flattened document.\n\n" SVG_RAISES),
        TARNEL_FUNCTION(
            set_viewbox_svg, "(svg_text, viewbox, precision=None, remove_dimensions=False)",
            "Sets the viewBox of an SVG document's root.\n\n"
            "Args:\n    svg_text: SVG markup.\n"
            "    viewbox: four numbers \"min-x min-y width height\" (commas or blanks).\n"
            "    precision: decimals of the written numbers (int >= 0), or None (default).\n"
            "    remove_dimensions: remove the root's width and height (default False).\n\n"
            "Returns:\n    The whole document, compact.\n\n"
            "Raises:\n"
            "    ValueError: a document that does not parse, a root that is not svg, or a\n"
            "        viewbox that is not four finite numbers."),
        TARNEL_FUNCTION(
            fit_viewbox_svg, "(svg_text, padding=0.0, precision=None, remove_dimensions=False)",
            "Fits the viewBox of an SVG document to what it draws.\n\n"
            "Args:\n    svg_text: SVG markup (never read as a file path).\n"
            "    padding: margin added on every side, in user units (default 0.0).\n"
            "    precision: decimals of the written numbers (int >= 0), or None (default).\n"
            "    remove_dimensions: remove the root's width and height (default False).\n\n"
            "Returns:\n    The whole document, compact.\n\n"
            "Raises:\n"
            "    ValueError: a document that does not parse, a root that is not svg, or no\n"
            "        measurable geometry."),
        TARNEL_FUNCTION(
            resize_svg, "(svg_text, width, height)",
            "Sets the width and height of an SVG document's root.\n\n"
            "Args:\n    svg_text: SVG markup.\n"
            "    width, height: new values (\"100\", \"2in\"...), or None to leave one as it is.\n"
            "        Both must be passed. A viewBox is added from the old size when the root has\n"
            "        none and the old width and height are plain numbers or px.\n\n"
            "Returns:\n    The whole document, compact.\n\n"
            "Raises:\n    ValueError: a document that does not parse, or a root that is not svg."),
    };
    // The array converts to a span of its full length, so adding a row needs no count kept
    // anywhere else here.
    return table;
}

}  // namespace tarnel::py
