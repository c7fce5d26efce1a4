// The registration table: every module function in its fixed order. __all__ follows it.

#include "module/registry.hpp"

namespace tarnel::py {

// Each api_*.cpp defines its def_NAME with TARNEL_FUNCTION; declare it here and list it below at
// its position.
extern PyMethodDef def_parse_path_json;
extern PyMethodDef def_path_to_absolute;
extern PyMethodDef def_path_to_relative;
extern PyMethodDef def_transform_path;
extern PyMethodDef def_path_to_cubics;
extern PyMethodDef def_translate_2d;
extern PyMethodDef def_scale_2d;
extern PyMethodDef def_rotate_2d;
extern PyMethodDef def_multiply_matrices;
extern PyMethodDef def_transform_2d;
extern PyMethodDef def_matrix_to_3x3;
extern PyMethodDef def_identity;
extern PyMethodDef def_rect_to_path;
extern PyMethodDef def_line_to_path;
extern PyMethodDef def_circle_to_path;
extern PyMethodDef def_ellipse_to_path;
extern PyMethodDef def_polyline_to_path;
extern PyMethodDef def_polygon_to_path;
extern PyMethodDef def_path_length;
extern PyMethodDef def_path_bbox_json;
extern PyMethodDef def_path_metrics_json;
extern PyMethodDef def_point_at_length_json;
extern PyMethodDef def_svg_metrics_json;
extern PyMethodDef def_builtin_plugins_json;
extern PyMethodDef def_optimize_svg;
extern PyMethodDef def_validate_svg_json;
extern PyMethodDef def_get_svg_info_json;
extern PyMethodDef def_to_plain_svg;
extern PyMethodDef def_sanitize_svg;
extern PyMethodDef def_inline_styles_svg;
extern PyMethodDef def_convert_shapes_svg;
extern PyMethodDef def_flatten_svg;
extern PyMethodDef def_set_viewbox_svg;
extern PyMethodDef def_fit_viewbox_svg;
extern PyMethodDef def_resize_svg;
extern PyMethodDef def_trace_image;
extern PyMethodDef def_trace_png;
extern PyMethodDef def_trace_image_components_json;
extern PyMethodDef def_trace_png_components_json;
extern PyMethodDef def_trace_image_vtracer;
extern PyMethodDef def_centerline_path_data_json;
extern PyMethodDef def_centerline_svg_text;
extern PyMethodDef def_cli_run;

PyMethodDef* const FUNCTION_TABLE[] = {
    &def_parse_path_json,   &def_path_to_absolute,     &def_path_to_relative, &def_transform_path,
    &def_path_to_cubics,    &def_translate_2d,         &def_scale_2d,         &def_rotate_2d,
    &def_multiply_matrices, &def_transform_2d,         &def_matrix_to_3x3,    &def_identity,
    &def_rect_to_path,      &def_line_to_path,         &def_circle_to_path,   &def_ellipse_to_path,
    &def_polyline_to_path,  &def_polygon_to_path,      &def_path_length,      &def_path_bbox_json,
    &def_path_metrics_json, &def_point_at_length_json, &def_svg_metrics_json,
    &def_builtin_plugins_json, &def_optimize_svg, &def_validate_svg_json, &def_get_svg_info_json,
    &def_to_plain_svg, &def_sanitize_svg, &def_inline_styles_svg, &def_convert_shapes_svg,
    &def_flatten_svg, &def_set_viewbox_svg, &def_fit_viewbox_svg, &def_resize_svg,
    &def_trace_image,       &def_trace_png,            &def_trace_image_components_json,
    &def_trace_png_components_json, &def_trace_image_vtracer,
    &def_centerline_path_data_json, &def_centerline_svg_text,
    &def_cli_run,
};

const std::size_t FUNCTION_COUNT = sizeof(FUNCTION_TABLE) / sizeof(FUNCTION_TABLE[0]);

}  // namespace tarnel::py
