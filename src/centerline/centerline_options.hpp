#pragma once
// The option record of centerline reconstruction, the raster placement it reports and the
// result of one reconstruction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace tarnel {

// The raster pixels one call may fill by default, all its outlines together: a few seconds of
// work. The max_pixels option asks for more.
inline constexpr std::uint64_t DEFAULT_MAX_PIXELS = std::uint64_t{1} << 26;

// Every option of one reconstruction. The record checks nothing itself; the steps that use a
// field refuse values they cannot take.
struct CenterlineOptionsCore {
    std::string emit = "path";          // "d", "path", or anything else for a whole SVG document
    std::string mode = "longest";       // "longest" or "all"
    double scale = 2.0;                 // raster pixels per user unit before the size cap
    std::uint64_t max_size = 1600;      // largest raster extent in pixels; 0 means no cap
    std::uint64_t curve_samples = 24;   // sampling bound for curve segments
    double simplify = 6.0;              // chain simplification tolerance, user units
    double min_length = 20.0;           // shortest chain kept, user units
    std::string stroke_width = "auto";  // "auto" or a positive number, user units
    std::string linecap = "round";      // written as stroke-linecap
    std::string linejoin = "round";     // written as stroke-linejoin
    std::uint64_t decimals = 3;         // decimals of every number written
    bool polyline = false;              // straight segments instead of cubic curves
    std::string fill_rule = "evenodd";  // only "evenodd" is accepted
    std::string svg_paths = "first";    // "all" makes the center command walk a whole document
    bool keep_failed = false;           // document walk: a failed outline stays a filled path
    double bridge_gap = 0.0;            // widest skeleton gap bridged, user units
    // Raster pixels the call may fill, all outlines together; named in the object form only.
    std::uint64_t max_pixels = DEFAULT_MAX_PIXELS;

    // A deep copy: the pipeline consumes its record, so each run gets its own.
    CenterlineOptionsCore clone() const { return *this; }
};

// Where the working raster lay in user space.
struct RasterContext {
    double min_x = 0;  // bounding-box minimum of the flattened outline
    double min_y = 0;
    double scale = 0;         // effective pixels per user unit, after the size cap
    std::uint64_t pad = 0;    // margin in pixels on each side
    std::uint64_t width = 0;  // raster size in pixels, margins included
    std::uint64_t height = 0;

    // The JSON object of the record; non-finite floats become null.
    JsonValue serialize() const;
};

// What one reconstruction returns.
struct CenterlineResult {
    std::string d;              // path data of every kept chain
    double stroke_width = 0.0;  // user units
    RasterContext ctx;
};

// Reads the centerline option JSON: none or a blank text gives the defaults; failures read
// "Invalid centerline options JSON: {reader's message}".
CenterlineOptionsCore parse_center_options(std::optional<std::string_view> options_json);

// Throws "Formatting argument out of range" when decimals exceed what fmt_number can write; the
// centerline entries call it before any other work.
void check_center_decimals(const CenterlineOptionsCore& options);

// Refuses, before any work, numeric options that cannot mean anything: curve_samples 0, a
// simplify or min_length that is not a number, a bridge_gap that is not a finite number. Each
// message names the option ("--simplify must be a number"; Python callers see "simplify ...").
void check_center_numbers(const CenterlineOptionsCore& options);

}  // namespace tarnel
