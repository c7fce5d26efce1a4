#pragma once
// The path-data model: one parsed path as a list of absolute segments.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/json.hpp"

namespace tarnel {

struct AffineMatrix;

struct Point {
    double x = 0;
    double y = 0;
};

// Absolute tolerance per axis of the point comparisons below.
inline constexpr double POINT_EPSILON = 1e-9;

// True when both coordinates differ by at most POINT_EPSILON; a NaN coordinate is never near.
inline bool points_near(Point a, Point b) {
    return std::fabs(a.x - b.x) <= POINT_EPSILON && std::fabs(a.y - b.y) <= POINT_EPSILON;
}

// True when a coordinate differs by more than POINT_EPSILON. Not the negation of points_near:
// a NaN difference is no difference, so a NaN point gains no closing edge.
inline bool points_differ(Point a, Point b) {
    return std::fabs(a.x - b.x) > POINT_EPSILON || std::fabs(a.y - b.y) > POINT_EPSILON;
}

// The mirror image of point through center (the implied control of S and T).
inline Point reflect_point(Point point, Point center) {
    return Point{2 * center.x - point.x, 2 * center.y - point.y};
}

// Kind-dependent part of a segment. M, L and Z carry Line.
struct LineGeometry {};
struct CubicGeometry {
    Point c1, c2;
};
struct QuadraticGeometry {
    Point control;
};
struct ArcGeometry {
    double rx = 0, ry = 0;       // never negative after parsing
    double x_axis_rotation = 0;  // degrees, as written
    std::int32_t large_arc = 0;  // 0 or 1
    std::int32_t sweep = 0;      // 0 or 1
};
using SegmentGeometry = std::variant<LineGeometry, CubicGeometry, QuadraticGeometry, ArcGeometry>;

// One path command in absolute form; command is one of M, L, C, Q, A, Z.
struct Segment {
    SegmentGeometry geometry;
    Point start;
    Point end;
    std::uint64_t index = 0;
    char command = 'L';

    // The segment mapped by a matrix: one segment, or for an arc its cubic pieces.
    std::vector<Segment> transformed(const AffineMatrix& matrix) const;
};

// A segment from its parts.
inline Segment make_segment(SegmentGeometry geometry, Point start, Point end, std::uint64_t index,
                            char command) {
    return Segment{std::move(geometry), start, end, index, command};
}

// The path optimiser's options: what a profile turns on (parse_optimize_options), read by its
// passes and by the writer. A parsed path has none on.
struct PathOptions {
    bool remove_useless_commands = false;
    bool remove_orphan_dots = false;
    bool use_close_path = false;
    bool use_reverse = false;
    bool use_shorthands = false;
    bool use_hv_lines = false;
    bool use_relative_absolute = false;
    // Not an option of any profile: the optimizer sets it for what it writes (minified), and the
    // writer then also leaves out a command letter that repeats the one before, writes S and T
    // wherever the control mirrors to the current point, and writes a whole number of 2^53 or
    // more in exponent form, each only where the text gets shorter.
    bool compact_forms = false;
    // The names a path's restored state gave beyond the options on, sorted by name: an option
    // named off, or a name no profile knows. They change nothing written; they are kept so that
    // the state is given back, and compares, as it was given. Empty unless so restored.
    std::vector<std::pair<std::string, bool>> other_names;

    // The options by name, sorted by name: each option on as true, and the other names.
    std::vector<std::pair<std::string_view, bool>> named() const;
    // Turns the option of that name on or off (any other name is kept in other_names).
    void set_named(std::string_view name, bool on);
    // Turns on every option that more has on.
    void turn_on(const PathOptions& more);
    bool operator==(const PathOptions&) const = default;
};

// One parsed path. Every edit is all-or-nothing.
struct PathDataCore {
    std::vector<Segment> segments;
    PathOptions options;
    bool relative = false;

    // Parses path-data text; throws TarnelError with the parser's messages.
    static PathDataCore parse(std::string_view text);

    // The command-items JSON array of a segment list (absolute, unrounded).
    static JsonValue command_items(const std::vector<Segment>& segments);

    // Maps every segment by the matrix (arcs become cubics).
    void transform(const AffineMatrix& matrix);
    // Lines, quadratics, arcs and implicit closing lines become cubics; clears relative.
    void to_cubics();
    // Applies one operation text ("translate:1,2", "reverse", ...).
    void apply_operation(std::string_view operation);
    // Reverses every subpath, or only the one holding the item.
    void reverse(std::optional<std::uint64_t> item_index);
    // Rotates a closed subpath to start at an item, or moves a subpath to the front.
    void change_origin(std::uint64_t item_index, bool subpath);
    // Runs a profile's passes and records its options; absent profile means "safe".
    void optimize(std::optional<std::string_view> profile);
    // The same with the profile's options already read (parse_optimize_options), for callers
    // that optimize many paths with one profile.
    void optimize_with(const PathOptions& profile);
    // The passes of optimize_with without recording the options: for a caller that writes the
    // path at once with those same options.
    void run_optimize_passes(const PathOptions& options);
};

// Parses path-data text like PathDataCore::parse into segments (cleared first, its room kept,
// so that one list serves many paths). Returns true when the text also follows SVG's path
// grammar whole, the answer of follows_path_grammar for every text that parses: a move first,
// each command with whole groups of numbers, blanks anywhere and one comma at most, only between
// two numbers. The parser itself reads more leniently.
bool parse_path_into(std::string_view text, std::vector<Segment>& segments);

// Receives the segments of parse_path_segments one by one.
using SegmentVisitor = void (*)(void* context, const Segment& segment);

// Parses path-data text like PathDataCore::parse, handing each segment to visit(context, ...) in
// order as parse would store it, without building a list; throws the same TarnelError at the
// first failure (after the segments before it were handed over). Returns what parse_path_into
// returns.
bool parse_path_segments(std::string_view text, SegmentVisitor visit, void* context);

// Reads the number candidate that starts at text[i] (a sign, digit or point) by the rules of
// tokenize_path: returns its end, and sets value when the candidate reads as a number (as
// parse_decimal would read it), else resets it.
std::size_t read_number_candidate(std::string_view text, std::size_t i,
                                  std::optional<double>& value);

// Re-chains start and end points: M starts and ends at its point, Z ends at its subpath start.
std::vector<Segment> recompute_starts(const std::vector<Segment>& segments);
// Same, in place.
void recompute_starts_in_place(std::vector<Segment>& segments);
// Re-chains starts and ends and renumbers indexes from 0: the last step of every edit.
void finish_segments(std::vector<Segment>& segments);

// Cuts a segment list into subpaths before every M (segments before the first M form a group).
std::vector<std::vector<Segment>> subpath_groups(const std::vector<Segment>& segments);

}  // namespace tarnel
