// The docstrings of the module. Each says what the call does, its arguments (units, defaults,
// accepted values), its result (the keys of a JSON result) and what it raises. Every call also
// raises TypeError for a missing or wrongly typed argument, ValueError "decimals must not be
// negative" (naming the argument) for a negative count, and OverflowError for a count past 64 bits.

#include "module/docstrings.hpp"

#include <deque>
#include <mutex>
#include <string>

namespace tarnel::py {

// The class text sits outside DOCSTRINGS, so docstring("PathData") returns an empty view and only
// this extern name reaches it. It is a raw literal, R"( ... )", so its line breaks are typed as
// real line breaks and its quotes need no escaping. The text ends right before the closing )" with
// no trailing newline. The header's extern declaration gives this const array external linkage,
// which a namespace-scope const would otherwise lack.
const char PATHDATA_DOC[] = R"(A parsed SVG path kept between calls and edited in place.

Make one with PathData.parse(path_data); calling the class raises TypeError. Every editing
method changes the object and returns None; a failing edit raises ValueError and leaves the
path as it was. to_string() and command_items_json() read it. Two PathData with the same segments
and output settings compare equal; a PathData pickles and copies (copy.copy, copy.deepcopy), so
it crosses a process pool.)";

namespace {

// One row of the table: the Python name a wrapper asks for, and the docstring body that goes after
// its text signature. Both members are string_views into string literals, which have static
// storage, so a row never dangles and the whole table can be built at compile time as a constexpr
// array.
struct Entry {
    // The key docstring() compares by content, case included. Module functions are plain
    // ("rect_to_path") and PathData members carry the "PathData." prefix, so "parse" alone matches
    // no row.
    std::string_view name;
    // The docstring body, made of adjacent literals and the macros below, which the compiler joins
    // into one literal per row. It never starts with a signature, since attach_docstring puts it
    // after the existing one. attach_docstring copies it by the view's size, not up to a NUL.
    std::string_view text;
};

// Shared wording of the arguments that many functions take.
#define PATH_OUT_ARGS                                                                   \
    "    decimals: decimals of every written number (int >= 0, default 4).\n"           \
    "    minify: drop blanks and leading zeros where the syntax allows (default False).\n"
// The same two lines as PATH_OUT_ARGS, but with a default of 20 decimals and the note on shortest
// round-trip writing; the rect, line, circle, ellipse, polyline and polygon rows use it. Each
// argument macro ends in "\n", so a row adds one more "\n" after it to leave the blank line before
// "Returns:". The shape rows put that "\n" at the start of "\nReturns:", which gives the same
// text.
#define SHAPE_OUT_ARGS                                                                  \
    "    decimals: decimals of every written number (int >= 0, default 20); from 17 on\n" \
    "        a number is written with the fewest digits that read back to it.\n"        \
    "    minify: drop blanks and leading zeros where the syntax allows (default False).\n"
// The matrix argument of transform_path, transform_2d, matrix_to_3x3 and PathData.transform. Like
// every argument block here, it indents the argument by four spaces and its continuation by eight,
// so the second line reads as part of the same argument.
#define MATRIX_ARG                                                                       \
    "    matrix: a sequence (not a str) of 6 numbers [a, b, c, d, e, f], or 9 numbers of\n" \
    "        a row-major 3x3 matrix whose last row is ignored.\n"
// Carries its own "Raises:" header, so a row that uses it writes no header and places it last, and
// that row's text then ends in a newline. transform_path writes its own block instead, because its
// one Raises entry must also name path data that does not parse.
#define MATRIX_RAISES \
    "Raises:\n    ValueError: a matrix of another length than 6 or 9.\n"
// The curve-length tolerance of path_length, path_metrics_json, point_at_length_json and
// svg_metrics_json. By its text, None stands for 0.01 and anything under 1e-9 is read as 1e-9, so
// both 1e-12 and 0 measure at 1e-9.
#define TOLERANCE_ARG                                                                     \
    "    error: tolerance of curve length, in user units (float, or None for 0.01; values\n" \
    "        below 1e-9 count as 1e-9). Must be passed.\n"
// For calls that take either markup or a file path: svg_metrics_json, validate_svg_json and
// get_svg_info_json. The rule it states picks by the first non-blank character, so "  <svg ...>"
// is markup and "icons/a.svg" is a path. In these ordinary literals each quote is escaped as \",
// unlike in the raw literal of PATHDATA_DOC.
#define SVG_INPUT_ARG                                                                      \
    "    svg_input: SVG markup (a str whose first character after blanks is \"<\"), or the\n" \
    "        path of an SVG file to read (any other str, or an os.PathLike).\n"
// Ends its single line with a newline and no "Must be passed.". to_plain_svg and
// convert_shapes_svg append "        Must be passed.\n" right after it, and the eight-space indent
// makes that sentence a continuation of precision rather than a new argument.
#define PRECISION_ARG                                                                     \
    "    precision: decimals of the numbers the plugins rewrite (int >= 0, or None for 4).\n"
// The shared failure block of the document-rewriting rows: to_plain_svg, sanitize_svg,
// inline_styles_svg, convert_shapes_svg and flatten_svg. The viewBox and resize rows write their
// own block because they also name a root that is not svg.
#define SVG_RAISES \
    "Raises:\n    ValueError: the document does not parse (\"Could not parse SVG: ...\").\n"
// The option object of trace_image, trace_png and both component calls. trace_image_vtracer takes
// a different key set, so it writes its own. The keys are only named here, and the text sends the
// reader to the README for their meaning.
#define TRACE_OPTIONS_ARG                                                                  \
    "    options_json: trace options as a JSON object (keys mode, alpha_threshold,\n"        \
    "        white_threshold, drop_white, quantize, max_colors, min_area, scale, decimals,\n" \
    "        title, curve_mode, palette; see the README), or None or blank for the\n"        \
    "        defaults. Must be passed.\n"
// The shared failure block of the same four trace rows, each of which places it last. Its messages
// are examples closed by "...", not the full set.
#define TRACE_RAISES                                                                 \
    "Raises:\n"                                                                      \
    "    ValueError: bad options (\"Invalid trace options JSON: ...\", \"max_colors must\n" \
    "        be at least 1\", ...), an unreadable image, or no component of min_area\n"  \
    "        pixels or more; a failure about a file's content names the file first.\n"
// The JSON image input of trace_image and trace_image_components_json. By the text, a 2 x 1 image
// is {"width": 2, "height": 1, "pixels": [[255,0,0,255],[0,0,255,255]]}: W x H entries, row by row
// from the top, or the same three values as the list [2, 1, pixels].
#define IMAGE_ARG                                                                           \
    "    image_json: {\"width\": W, \"height\": H, \"pixels\": [[r, g, b, a], ...]}, W x H\n" \
    "        pixels of 0-255 values, row by row from the top (or [W, H, pixels]).\n"
// The file input of trace_png, trace_png_components_json and trace_image_vtracer. Unlike
// SVG_INPUT_ARG, it takes only a path and never markup.
#define PNG_ARG \
    "    path: path of an 8-bit, non-interlaced PNG file (a str or an os.PathLike).\n"
// A whole "Returns:" block, header included, for the two component rows. Those rows therefore have
// no Returns text of their own and go from it, through one "\n", straight to TRACE_RAISES.
#define COMPONENTS_RESULT                                                                     \
    "Returns:\n"                                                                              \
    "    Compact JSON text: {\"components\": [...], \"height\", \"viewBox\", \"width\"}; each\n" \
    "    component has \"area\" (pixels), \"bbox\" and \"pixel_bbox\" ({\"height\", \"width\",\n"  \
    "    \"x\", \"y\"}, scaled and in pixels), \"color\" (\"#rrggbb\") and \"d\" (its path).\n"
// The options of centerline_path_data_json and centerline_svg_text. Its keep_failed key is the one
// the centerline_svg_text row names as the way to stop an outline that fails from raising.
#define CENTER_OPTIONS_ARG                                                                   \
    "    options_json: centerline options as a JSON object (keys emit, mode, scale,\n"         \
    "        max_size, curve_samples, simplify, min_length, stroke_width, linecap, linejoin,\n" \
    "        decimals, polyline, fill_rule, svg_paths, keep_failed, bridge_gap; see the\n"     \
    "        README), or None or blank for the defaults. Must be passed.\n"

// The table docstring() scans from front to back. No name appears twice, so the first match is the
// only match; a second row with a name already present would never be reached. Nothing here
// depends on the order of the rows. A definition whose name has no row is still handled by
// attach_docstring, which then appends nothing.
constexpr Entry DOCSTRINGS[] = {
    {"parse_path_json", "Parses SVG path data into a JSON list of its commands.\n\n"
     "Args:\n    path_data: SVG path data, such as \"M10 20 L30 40\".\n\n"
     "Returns:\n    Compact JSON text: one object per segment, {\"args\": [numbers], \"command\":\n"
     "    \"M\"|\"L\"|\"C\"|\"Q\"|\"A\"|\"Z\", \"index\": int}; absolute, unrounded values.\n\n"
     "Raises:\n    ValueError: path data that does not parse."},
    {"path_to_absolute", "Writes SVG path data in absolute form.\n\n"
     "Args:\n    path_data: SVG path data.\n" PATH_OUT_ARGS "\n"
     "Returns:\n    The path data, every command absolute (shorthands written in full).\n\n"
     "Raises:\n    ValueError: path data that does not parse."},
    {"path_to_relative", "Writes SVG path data in relative form.\n\n"
     "Args:\n    path_data: SVG path data.\n" PATH_OUT_ARGS "\n"
     "Returns:\n    The path data, every command relative.\n\n"
     "Raises:\n    ValueError: path data that does not parse."},
    {"transform_path", "Maps SVG path data by an affine matrix.\n\n"
     "Args:\n    path_data: SVG path data.\n" MATRIX_ARG PATH_OUT_ARGS "\n"
     "Returns:\n    The mapped path data, absolute; arcs become cubic curves.\n\n"
     "Raises:\n    ValueError: path data that does not parse, or a matrix of another length\n"
     "        than 6 or 9."},
    {"path_to_cubics", "Converts every segment of SVG path data to cubic curves.\n\n"
     "Args:\n    path_data: SVG path data.\n" PATH_OUT_ARGS "\n"
     "Returns:\n    The path data, absolute, with lines, quadratics and arcs as C segments.\n\n"
     "Raises:\n    ValueError: path data that does not parse."},
    {"translate_2d", "Builds a translation matrix.\n\n"
     "Args:\n    tx: horizontal offset.\n"
     "    ty: vertical offset, or None for 0. Must be passed.\n\n"
     "Returns:\n    [1.0, 0.0, 0.0, 1.0, tx, ty]."},
    {"scale_2d", "Builds a scaling matrix.\n\n"
     "Args:\n    sx: horizontal factor.\n"
     "    sy: vertical factor, or None for sx. Must be passed.\n\n"
     "Returns:\n    [sx, 0.0, 0.0, sy, 0.0, 0.0]."},
    {"rotate_2d", "Builds a rotation matrix.\n\n"
     "Args:\n    angle: rotation angle, in radians (or degrees with degrees=True); positive\n"
     "        turns from the x axis toward the y axis.\n"
     "    cx, cy: centre of the rotation (default 0.0).\n"
     "    degrees: whether angle is in degrees (default False).\n\n"
     "Returns:\n    The matrix [a, b, c, d, e, f] of the rotation about (cx, cy)."},
    {"multiply_matrices", "Multiplies two affine matrices.\n\n"
     "Args:\n    left, right: matrices of 6 or 9 numbers each (see transform_path).\n\n"
     "Returns:\n    left x right as 6 numbers: it maps a point by right first, then by left.\n\n"
     MATRIX_RAISES},
    {"transform_2d", "Maps one point by an affine matrix.\n\n"
     "Args:\n" MATRIX_ARG "    x, y: the point.\n\n"
     "Returns:\n    The tuple (x', y') = (a*x + c*y + e, b*x + d*y + f).\n\n" MATRIX_RAISES},
    {"matrix_to_3x3", "Writes an affine matrix as 3 rows.\n\n"
     "Args:\n" MATRIX_ARG "\n"
     "Returns:\n    [[a, c, e], [b, d, f], [0.0, 0.0, 1.0]].\n\n" MATRIX_RAISES},
    {"identity", "Builds an identity matrix of any size.\n\n"
     "Args:\n    size: number of rows and columns (int >= 1).\n\n"
     "Returns:\n    size lists of size floats, 1.0 on the diagonal and 0.0 elsewhere.\n\n"
     "Raises:\n    ValueError: size 0 (\"identity size must be positive\")."},
    {"rect_to_path", "Writes a rectangle, with optional rounded corners, as path data.\n\n"
     "Args:\n    x, y: top-left corner (default 0.0).\n"
     "    width, height: size, >= 0 (default 0.0); a size of 0 gives the empty text.\n"
     "    rx: horizontal corner radius (default 0.0), at most width / 2.\n"
     "    ry: vertical corner radius, at most height / 2, or None to follow rx.\n" SHAPE_OUT_ARGS
     "\nReturns:\n    Absolute path data: M, L and Z, with C corners when rounded.\n\n"
     "Raises:\n    ValueError: a negative width or height."},
    {"line_to_path", "Writes a line as path data.\n\n"
     "Args:\n    x1, y1: start point.\n    x2, y2: end point.\n" SHAPE_OUT_ARGS
     "\nReturns:\n    \"M x1 y1 L x2 y2\" (numbers written at decimals)."},
    {"circle_to_path", "Writes a circle as path data (four cubic curves).\n\n"
     "Args:\n    cx, cy: centre.\n    r: radius, >= 0; 0 gives the empty text.\n" SHAPE_OUT_ARGS
     "\nReturns:\n    Absolute path data starting at the top point, clockwise.\n\n"
     "Raises:\n    ValueError: a negative radius."},
    {"ellipse_to_path", "Writes an ellipse as path data (four cubic curves).\n\n"
     "Args:\n    cx, cy: centre.\n    rx, ry: radii, >= 0; a radius of 0 gives the empty text.\n"
     SHAPE_OUT_ARGS
     "\nReturns:\n    Absolute path data starting at the top point, clockwise.\n\n"
     "Raises:\n    ValueError: a negative radius."},
    {"polyline_to_path", "Writes a polyline as path data.\n\n"
     "Args:\n    points_json: JSON array of [x, y] pairs, such as \"[[0,0],[10,0]]\".\n"
     SHAPE_OUT_ARGS
     "\nReturns:\n    \"M\" to the first point, \"L\" to each next one; \"\" for no points.\n\n"
     "Raises:\n    ValueError: text that is not a JSON list of number lists, or a point\n"
     "        without exactly two numbers."},
    {"polygon_to_path", "Writes a polygon as path data: the polyline, closed with Z.\n\n"
     "Args:\n    points_json: JSON array of [x, y] pairs, such as \"[[0,0],[10,0],[10,10]]\".\n"
     SHAPE_OUT_ARGS
     "\nReturns:\n    The polyline's path data followed by Z; \"\" for no points.\n\n"
     "Raises:\n    ValueError: text that is not a JSON list of number lists, or a point\n"
     "        without exactly two numbers."},
    {"path_length", "Measures the total length of SVG path data.\n\n"
     "Args:\n    path_data: SVG path data.\n" TOLERANCE_ARG "\n"
     "Returns:\n    The length in user units (moves between subpaths are not measured; -0.0\n"
     "    for a path without drawn segments).\n\n"
     "Raises:\n    ValueError: path data that does not parse."},
    {"path_bbox_json", "Measures the exact bounding box of SVG path data.\n\n"
     "Args:\n    path_data: SVG path data.\n"
     "    decimals: round the values at this many decimals (int >= 0), or None for no\n"
     "        rounding. Must be passed.\n\n"
     "Returns:\n    Compact JSON text {\"cx\", \"cy\", \"height\", \"width\", \"x\", \"x2\", "
     "\"y\", \"y2\"}, or\n"
     "    \"null\" for a path without drawn segments.\n\n"
     "Raises:\n    ValueError: path data that does not parse."},
    {"path_metrics_json", "Measures the length and bounding box of SVG path data.\n\n"
     "Args:\n    path_data: SVG path data.\n"
     "    decimals: round the values at this many decimals (int >= 0), or None. Must be\n"
     "        passed.\n" TOLERANCE_ARG "\n"
     "Returns:\n    Compact JSON text {\"bbox\": box as path_bbox_json or null, \"length\": "
     "float,\n"
     "    \"segments\": number of measured segments}.\n\n"
     "Raises:\n    ValueError: path data that does not parse."},
    {"point_at_length_json", "Finds the point at a distance along SVG path data.\n\n"
     "Args:\n    path_data: SVG path data.\n"
     "    distance_value: distance from the start, in user units; at most 0 gives the start,\n"
     "        beyond the length the end.\n" TOLERANCE_ARG "\n"
     "Returns:\n    Compact JSON text {\"x\": float, \"y\": float}.\n\n"
     "Raises:\n    ValueError: path data that does not parse, or has no drawn segment."},
    {"svg_metrics_json", "Measures every drawn element of an SVG document.\n\n"
     "Args:\n" SVG_INPUT_ARG
     "    decimals: round the values at this many decimals (int >= 0), or None. Must be\n"
     "        passed.\n" TOLERANCE_ARG "\n"
     "Returns:\n    Compact JSON text {\"bbox\", \"length\", \"path_count\", \"paths\", "
     "\"source\",\n"
     "    \"warnings\"}; each item of \"paths\" has \"bbox\", \"d\", \"element\", \"id\", "
     "\"index\",\n"
     "    \"length\" and \"segments\". A file that cannot be read or a document that does not\n"
     "    parse gives {\"error\": message, \"source\": ...} instead of raising.\n\n"
     "Raises:\n    ValueError: only decimals above 65535."},
    {"builtin_plugins_json", "Lists the optimizer's plugin names.\n\n"
     "Returns:\n    Compact JSON array of the plugin names, the default preset's first, in the\n"
     "    order the optimizer runs them."},
    {"optimize_svg", "Optimizes an SVG document through the plugin pipeline.\n\n"
     "Args:\n    svg_text: SVG markup.\n"
     "    options_json: optimizer options as a JSON object (keys preset, plugins, disabled,\n"
     "        float_precision, multipass, pretty, indent, eol, final_newline, datauri; see\n"
     "        the README), or None or blank for the defaults (default preset, 4 decimals,\n"
     "        compact output). Must be passed.\n\n"
     "Returns:\n    The optimized document.\n\n"
     "Raises:\n    ValueError: bad options (\"Invalid optimizer options JSON: ...\", \"preset\n"
     "        must be default or none\", \"Unknown TARNEL plugin: ...\"), or a document that\n"
     "        does not parse."},
    {"validate_svg_json", "Checks an SVG document for structural and safety problems.\n\n"
     "Args:\n" SVG_INPUT_ARG
     "    strict: whether warnings make the document invalid too (no default).\n\n"
     "Returns:\n    Compact JSON text {\"error\": null or message, \"issues\": [{\"level\":\n"
     "    \"error\"|\"warning\", \"reason\": text}], \"source\": file path or null, \"valid\":\n"
     "    bool}. Read and parse failures come back in the report, never raised."},
    {"get_svg_info_json", "Describes an SVG document: its elements, size and fonts.\n\n"
     "Args:\n" SVG_INPUT_ARG "\n"
     "Returns:\n    Compact JSON text {\"bytes\", \"element_counts\", \"elements\", \"fonts\",\n"
     "    \"height\", \"images\", \"paths\", \"shapes\", \"source\", \"text\", \"viewBox\", "
     "\"width\"},\n"
     "    or {\"error\": message} when the input cannot be read or parsed (never raised)."},
    {"to_plain_svg", "Removes comments, metadata and editor data from an SVG document.\n\n"
     "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG "        Must be passed.\n\n"
     "Returns:\n    The plain document.\n\n" SVG_RAISES},
    {"sanitize_svg", "Makes an SVG document from a stranger safe to show.\n\n"
     "Removes scripts, event attributes, unsafe URLs and comments (see the README).\n\n"
     "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG
     "    remove_external_refs: also remove URLs that reach another host (default False).\n"
     "    allow_data_images: keep data: URLs of images (default True).\n"
     "    remove_styles: remove style elements and style attributes, and the root's\n"
     "        transform, overflow and filter: set it for documents shown inline in a page\n"
     "        (default False).\n"
     "    remove_raster_images: remove image elements (default False).\n\n"
     "Returns:\n    The sanitized document.\n\n" SVG_RAISES},
    {"inline_styles_svg", "Moves the rules of style sheets onto the elements they select.\n\n"
     "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG
     "    remove_style_elements: remove the style elements afterwards (default True).\n\n"
     "Returns:\n    The document with inlined styles.\n\n" SVG_RAISES},
    {"convert_shapes_svg", "Converts the basic shapes of an SVG document to path elements.\n\n"
     "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG "        Must be passed.\n\n"
     "Returns:\n    The converted document.\n\n" SVG_RAISES},
    {"flatten_svg", "Flattens an SVG document: transforms, groups and shapes into paths.\n\n"
     "Args:\n    svg_text: SVG markup.\n" PRECISION_ARG
     "    flatten_transforms: apply transforms to the geometry (default True).\n"
     "    flatten_groups: merge and collapse groups (default True).\n"
     "    shapes_to_paths: convert basic shapes to paths (default True).\n"
     "    plain: also remove comments, metadata and editor data (default False).\n\n"
     "Returns:\n    The flattened document.\n\n" SVG_RAISES},
    {"set_viewbox_svg", "Sets the viewBox of an SVG document's root.\n\n"
     "Args:\n    svg_text: SVG markup.\n"
     "    viewbox: four numbers \"min-x min-y width height\" (commas or blanks).\n"
     "    precision: decimals of the written numbers (int >= 0), or None (default).\n"
     "    remove_dimensions: remove the root's width and height (default False).\n\n"
     "Returns:\n    The whole document, compact.\n\n"
     "Raises:\n    ValueError: a document that does not parse, a root that is not svg, or a\n"
     "        viewbox that is not four finite numbers."},
    {"fit_viewbox_svg", "Fits the viewBox of an SVG document to what it draws.\n\n"
     "Args:\n    svg_text: SVG markup (never read as a file path).\n"
     "    padding: margin added on every side, in user units (default 0.0).\n"
     "    precision: decimals of the written numbers (int >= 0), or None (default).\n"
     "    remove_dimensions: remove the root's width and height (default False).\n\n"
     "Returns:\n    The whole document, compact.\n\n"
     "Raises:\n    ValueError: a document that does not parse, a root that is not svg, or no\n"
     "        measurable geometry."},
    {"resize_svg", "Sets the width and height of an SVG document's root.\n\n"
     "Args:\n    svg_text: SVG markup.\n"
     "    width, height: new values (\"100\", \"2in\"...), or None to leave one as it is.\n"
     "        Both must be passed. A viewBox is added from the old size when the root has\n"
     "        none and the old width and height are plain numbers or px.\n\n"
     "Returns:\n    The whole document, compact.\n\n"
     "Raises:\n    ValueError: a document that does not parse, or a root that is not svg."},
    {"trace_image", "Traces a raster image given as JSON into SVG paths, one per colour.\n\n"
     "Args:\n" IMAGE_ARG TRACE_OPTIONS_ARG "\n"
     "Returns:\n    An SVG document with one even-odd filled path per colour, following the\n"
     "    pixel edges exactly.\n\n" TRACE_RAISES},
    {"trace_png", "Traces a PNG file into SVG paths, one per colour.\n\n"
     "Args:\n" PNG_ARG TRACE_OPTIONS_ARG "\n"
     "Returns:\n    An SVG document with one even-odd filled path per colour.\n\n" TRACE_RAISES},
    {"trace_image_components_json", "Traces a raster image given as JSON, one path per "
     "component.\n\n"
     "Args:\n" IMAGE_ARG TRACE_OPTIONS_ARG "\n" COMPONENTS_RESULT "\n" TRACE_RAISES},
    {"trace_png_components_json", "Traces a PNG file, one path per 4-connected component.\n\n"
     "Args:\n" PNG_ARG TRACE_OPTIONS_ARG "\n" COMPONENTS_RESULT "\n" TRACE_RAISES},
    {"trace_image_vtracer", "Traces a PNG file, taking the option names of the VTracer tracer.\n\n"
     "Args:\n" PNG_ARG
     "    options_json: a JSON object with the keys color_mode (\"color\" or \"binary\"),\n"
     "        hierarchical, color_precision (1-8), gradient_step, filter_speckle, curve_mode,\n"
     "        corner_threshold, segment_length (> 0), max_iterations, splice_threshold,\n"
     "        path_precision (see the README), or None or blank for the defaults. Must be\n"
     "        passed.\n\n"
     "Returns:\n    An SVG document with one even-odd filled path per colour.\n\n"
     "Raises:\n    ValueError: bad options (\"color_precision must be between 1 and 8\", ...), a\n"
     "        file that cannot be read or decoded (\"icon.png: Input is not a PNG file\"), or\n"
     "        no component of filter_speckle pixels or more."},
    {"centerline_path_data_json", "Reconstructs the centre line of a filled outline.\n\n"
     "Args:\n    path_data: SVG path data of the outline (filled by the even-odd rule).\n"
     CENTER_OPTIONS_ARG "\n"
     "Returns:\n    Compact JSON text {\"ctx\": the working raster {\"height\", \"min_x\", "
     "\"min_y\",\n"
     "    \"pad\", \"scale\", \"width\"}, \"d\": path data of the centre lines,\n"
     "    \"stroke_width\": float, in user units}.\n\n"
     "Raises:\n    ValueError: bad options (\"mode must be longest or all\", ...), path data that\n"
     "        does not parse, or no centre line left."},
    {"centerline_svg_text", "Reconstructs the centre lines of every path of an SVG document.\n\n"
     "Args:\n    svg_text: SVG markup.\n" CENTER_OPTIONS_ARG "\n"
     "Returns:\n    A new SVG document with one stroked path per outline.\n\n"
     "Raises:\n    ValueError: bad options, a document that does not parse, or an outline\n"
     "        that fails (unless keep_failed is set)."},
    {"cli_run", "Runs the tarnel command line without touching the process's streams.\n\n"
     "Args:\n    args: the arguments (a list of str, without the program name), as in\n"
     "        [\"path\", \"--path\", \"M0 0 L10 0\", \"--op\", \"reverse\"].\n"
     "    stdin: the bytes an input named \"-\" reads (None: such an input has none).\n\n"
     "Returns:\n    (exit code, standard output text, standard error text)."},
    {"PathData.parse", "Parses SVG path data into a new PathData.\n\n"
     "Args:\n    path_data: SVG path data.\n\n"
     "Returns:\n    A PathData holding the path (absolute output, no optimizer options).\n\n"
     "Raises:\n    ValueError: path data that does not parse."},
    {"PathData.apply_operation", "Applies one operation text to the path.\n\n"
     "Args:\n    operation: \"translate:tx,ty\", \"scale:sx,sy\", \"rotate:cx,cy,degrees\",\n"
     "        \"matrix(a b c d e f)\", \"relative\", \"absolute\", \"optimize:profile\",\n"
     "        \"reverse\" or \"reverse:index\", \"origin:index\" or \"origin:index:subpath\",\n"
     "        \"toCubics\".\n"
     "    decimals: accepted and not used (int >= 0 or None). Must be passed.\n\n"
     "Raises:\n    ValueError: an unknown operation or bad arguments."},
    {"PathData.transform", "Maps the path by an affine matrix (arcs become cubic curves).\n\n"
     "Args:\n" MATRIX_ARG "\n" MATRIX_RAISES},
    {"PathData.translate", "Moves the path.\n\nArgs:\n    dx, dy: offsets."},
    {"PathData.scale", "Scales the path about the origin.\n\nArgs:\n    kx, ky: factors."},
    {"PathData.rotate", "Rotates the path about a point.\n\n"
     "Args:\n    ox, oy: centre of the rotation.\n"
     "    degrees: angle in degrees; positive turns from the x axis toward the y axis."},
    {"PathData.set_relative", "Chooses relative or absolute output for to_string().\n\n"
     "Args:\n    relative: True for relative commands."},
    {"PathData.reverse", "Reverses the direction of subpaths.\n\n"
     "Args:\n    item_index: index of a segment whose subpath is reversed, or None for every\n"
     "        subpath. Must be passed.\n\n"
     "Raises:\n    ValueError: an index beyond the path."},
    {"PathData.change_origin", "Moves the start of a closed subpath, or a subpath to the front.\n\n"
     "Args:\n    item_index: the segment that becomes its closed subpath's start; with subpath\n"
     "        True, the index of the subpath moved to the front.\n"
     "    subpath: True, or False or None. Must be passed.\n\n"
     "Raises:\n    ValueError: an index beyond the path, or a subpath that is not closed."},
    {"PathData.optimize", "Rewrites the path so that it writes shorter.\n\n"
     "Args:\n    profile: \"safe\", \"size\", \"closed\", \"all\", a comma-separated list of\n"
     "        options (useShorthands, useReverse...), or None for \"safe\". Must be passed.\n"
     "        The profile's output options stay on for later to_string() calls.\n\n"
     "Raises:\n    ValueError: an unknown option name."},
    {"PathData.to_cubics", "Converts every line, quadratic and arc of the path to cubic curves.\n\n"
     "Output becomes absolute."},
    {"PathData.to_string", "Writes the path as path data.\n\n"
     "Args:\n" PATH_OUT_ARGS "\n"
     "Returns:\n    The path data, relative after set_relative(True), with the shorthands\n"
     "    chosen by optimize()."},
    {"PathData.__reduce__", "Pickles the path: its exact path text and its output settings,\n"
     "restored by __setstate__."},
    {"PathData.__setstate__", "Restores a pickled path.\n\n"
     "Args:\n    state: (path_data: exact path text, \"\" for no segments; relative: bool;\n"
     "        options: dict of optimizer option name to bool).\n\n"
     "Raises:\n    TypeError: a state of another shape. ValueError: path data that does not\n"
     "        parse."},
    {"PathData.__copy__", "Returns an independent copy of the path."},
    {"PathData.__deepcopy__", "Returns an independent copy of the path (memo is not used)."},
    {"PathData.command_items_json", "Lists the path's segments as JSON.\n\n"
     "Returns:\n    Compact JSON text as parse_path_json gives: {\"args\", \"command\", "
     "\"index\"}\n"
     "    per segment, absolute and unrounded."},
};

}  // namespace

// A linear search by exact name. It returns the matching row's text, or a default-constructed view
// (size 0, null data) when no row matches. For "PathData.scale" it returns "Scales the path about
// the origin.\n\nArgs:\n    kx, ky: factors."; for "PathData" or "scale" it returns the empty
// view. Callers must go by the view's size and must not pass data() on as a C string, since the
// empty result's data() is null.
std::string_view docstring(std::string_view name) {
    // Each call walks the rows from the first. Because attach_docstring calls this once per
    // definition, the cost is one full scan at most per definition.
    for (const Entry& entry : DOCSTRINGS) {
        // string_view equality compares the length and then the characters, so the match is exact:
        // "PathData.Parse", or "rect_to_path " with a trailing blank, finds nothing.
        if (entry.name == name) return entry.text;
    }
    // A missing name is not an error here. The empty view lets attach_docstring append nothing, so
    // the definition keeps its existing text as it was.
    return {};
}

// Builds a new text from the definition's current ml_doc followed by the table text, stores that
// text in a process-wide store and points ml_doc at it. The old text stays first, so a
// "name(params)\n--\n\n" block remains at the very start, where CPython looks for
// __text_signature__, and the body follows its blank line. A second call on the same def appends
// the body again and adds one more string to the store.
void attach_docstring(PyMethodDef& def, std::string_view name) {
    // The joined texts never move (a deque keeps its items in place as it grows) and never go:
    // the interpreter keeps pointers to them in its function and method objects.
    static std::mutex guard;
    // Strings are stored in a deque rather than a vector. A growing vector moves its strings, and
    // a short string keeps its characters inside the string object, so those characters would move
    // too and leave an earlier ml_doc pointing at freed storage. The static is built once, on the
    // first call, and the language makes that construction thread-safe.
    static std::deque<std::string> texts;
    // The lock covers the whole body, that is the push onto the deque, the append and the store
    // into def.ml_doc, so concurrent callers cannot interleave pushes on the shared deque. It does
    // not guard def itself against other code that reads or writes it.
    const std::lock_guard<std::mutex> hold(guard);
    // A definition with no documentation has a null ml_doc, and a std::string cannot be built from
    // a null pointer, so null becomes "". The old buffer is only read and copied, never freed
    // here; whatever owns it keeps it. The new string is built in place inside the deque, so text
    // refers to the stored element itself.
    std::string& text = texts.emplace_back(def.ml_doc != nullptr ? def.ml_doc : "");
    // Appending after the push works on the stored element, so no copy follows. The reference
    // stays valid while later calls push more elements, since adding at a deque's end keeps
    // references to its existing elements. For example, "f(x)\n--\n\n" followed by "Does f."
    // becomes "f(x)\n--\n\nDoes f.".
    text += docstring(name);
    // c_str() stays valid as long as the string is not modified or destroyed. Each call writes
    // only the element it pushed, so nothing touches this element again, and ml_doc keeps pointing
    // at the same bytes.
    def.ml_doc = text.c_str();
}

}  // namespace tarnel::py
