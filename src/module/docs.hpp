/*
 * Defines string-literal macros that the docstrings of several Python functions paste in, so
 * shared wording on arguments, results and errors stays the same everywhere. Each macro is a run
 * of adjacent literals that the compiler joins into one. Every line ends in "\n", with argument
 * lines indented four spaces and their continuations eight, so a macro can sit between other
 * literals of a docstring. The _RAISES and _RESULT macros open with their own "Raises:" or
 * "Returns:" heading; the argument macros add lines under a heading the docstring already wrote.
 */
#pragma once
// The wording that the docstrings of several functions share. Each docstring says what the call
// does, its arguments (units, defaults, accepted values), its result (the keys of a JSON result)
// and what it raises. Every call also raises TypeError for a missing or wrongly typed argument,
// ValueError "decimals must not be negative" (naming the argument) for a negative count, and
// OverflowError for a count past 64 bits.

#define PATH_OUT_ARGS                                                         \
    "    decimals: decimals of every written number (int >= 0, default 4).\n" \
    "    minify: drop blanks and leading zeros where the syntax allows (default False).\n"
// The minify line repeats PATH_OUT_ARGS word for word and only the decimals default differs (20
// against 4), so a change to one minify line belongs in both.
#define SHAPE_OUT_ARGS                                                                    \
    "    decimals: decimals of every written number (int >= 0, default 20); from 17 on\n" \
    "        a number is written with the fewest digits that read back to it.\n"          \
    "    minify: drop blanks and leading zeros where the syntax allows (default False).\n"
// Goes with MATRIX_RAISES below, which names the other lengths as a ValueError.
#define MATRIX_ARG                                                                          \
    "    matrix: a sequence (not a str) of 6 numbers [a, b, c, d, e, f], or 9 numbers of\n" \
    "        a row-major 3x3 matrix whose last row is ignored.\n"
#define MATRIX_RAISES "Raises:\n    ValueError: a matrix of another length than 6 or 9.\n"
// "Must be passed" means a caller writes None to get the 0.01 tolerance rather than leaving the
// argument out.
#define TOLERANCE_ARG                                                                        \
    "    error: tolerance of curve length, in user units (float, or None for 0.01; values\n" \
    "        below 1e-9 count as 1e-9). Must be passed.\n"
// Matches Args::is_str and Args::path: only a str is told apart by its text, and any other
// os.PathLike always names a file.
#define SVG_INPUT_ARG                                                                         \
    "    svg_input: SVG markup (a str whose first character after blanks is \"<\"), or the\n" \
    "        path of an SVG file to read (any other str, or an os.PathLike).\n"
#define PRECISION_ARG \
    "    precision: decimals of the numbers the plugins rewrite (int >= 0, or None for 4).\n"
// Opens its own "Raises:" heading, as MATRIX_RAISES does, so one docstring should use only one of
// these.
#define SVG_RAISES \
    "Raises:\n    ValueError: the document does not parse (\"Could not parse SVG: ...\").\n"
#define TRACE_OPTIONS_ARG                                                                     \
    "    options_json: trace options as a JSON object (keys mode, alpha_threshold,\n"         \
    "        white_threshold, drop_white, quantize, max_colors, min_area, scale, decimals,\n" \
    "        title, curve_mode, palette; see the README), or None or blank for the\n"         \
    "        defaults. Must be passed.\n"
#define TRACE_RAISES                                                                        \
    "Raises:\n"                                                                             \
    "    ValueError: bad options (\"Invalid trace options JSON: ...\", \"max_colors must\n" \
    "        be at least 1\", ...), an unreadable image, or no component of min_area\n"     \
    "        pixels or more; a failure about a file's content names the file first.\n"
#define IMAGE_ARG                                                                             \
    "    image_json: {\"width\": W, \"height\": H, \"pixels\": [[r, g, b, a], ...]}, W x H\n" \
    "        pixels of 0-255 values, row by row from the top (or [W, H, pixels]).\n"
// A single line, so it needs no continuation.
#define PNG_ARG "    path: path of an 8-bit, non-interlaced PNG file (a str or an os.PathLike).\n"
#define COMPONENTS_RESULT                                                                         \
    "Returns:\n"                                                                                  \
    "    Compact JSON text: {\"components\": [...], \"height\", \"viewBox\", \"width\"}; each\n"  \
    "    component has \"area\" (pixels), \"bbox\" and \"pixel_bbox\" ({\"height\", \"width\",\n" \
    "    \"x\", \"y\"}, scaled and in pixels), \"color\" (\"#rrggbb\") and \"d\" (its path).\n"
// Like TRACE_OPTIONS_ARG, None or a blank string picks the defaults, yet the argument must still
// be given.
#define CENTER_OPTIONS_ARG                                                                      \
    "    options_json: centerline options as a JSON object (keys emit, mode, scale,\n"          \
    "        max_size, curve_samples, simplify, min_length, stroke_width, linecap, linejoin,\n" \
    "        decimals, polyline, fill_rule, svg_paths, keep_failed, bridge_gap; see the\n"      \
    "        README), or None or blank for the defaults. Must be passed.\n"
