// The path-data writer and the command-items JSON. Everything appends into one output text, so
// writing a path allocates its result and, for the shorter-form choice, one scratch text; the
// Python-facing writers write while parsing and build no segment list.

#include "pathdata/serialize.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "pathdata/numbers.hpp"
#include "pathdata/optimize.hpp"

namespace tarnel {

namespace {

// What append_segment did: nothing (a segment it cannot write), the whole text, or part of it
// before the text grew past its limit.
enum class Written { none, whole, over_limit };

Written append_segment(std::string& out, const PathWriter& state, const Segment& segment,
                       bool relative, std::size_t limit = std::string::npos);
void advance_state(PathWriter& state, const Segment& segment);
bool append_command_within(std::string& out, char letter, std::span<const double> numbers,
                           std::uint64_t decimals, bool minify, std::size_t limit);

// The "args" of a segment's command item into args (count set) and its "command" letter: "?"
// with no arguments for a command whose geometry does not match.
char item_arguments(const Segment& segment, double (&args)[7], std::size_t& count) {
    const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry);
    const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry);
    const auto* arc = std::get_if<ArcGeometry>(&segment.geometry);
    const Point& e = segment.end;
    auto set = [&](std::initializer_list<double> values) {
        count = 0;
        for (double value : values) args[count++] = value;
    };
    count = 0;
    switch (segment.command) {
        case 'M':
        case 'L':
            set({e.x, e.y});
            return segment.command;
        case 'C':
            if (!cubic) return '?';
            set({cubic->c1.x, cubic->c1.y, cubic->c2.x, cubic->c2.y, e.x, e.y});
            return 'C';
        case 'Q':
            if (!quadratic) return '?';
            set({quadratic->control.x, quadratic->control.y, e.x, e.y});
            return 'Q';
        case 'A':
            if (!arc) return '?';
            set({arc->rx, arc->ry, arc->x_axis_rotation, static_cast<double>(arc->large_arc),
                 static_cast<double>(arc->sweep), e.x, e.y});
            return 'A';
        case 'Z':
            return 'Z';
        default:
            return '?';
    }
}

}  // namespace

PathWriter::PathWriter(std::uint64_t decimals_, bool minify_, bool relative_,
                       const PathOptionFlags& options)
    : decimals(decimals_), minify(minify_), relative(relative_) {
    if (options.empty()) return;  // the state after parsing: skip the look-ups
    shorthands = option_enabled(options, OPTION_USE_SHORTHANDS);
    axis_lines = option_enabled(options, OPTION_USE_HV_LINES);
    shorter_of_forms = option_enabled(options, OPTION_USE_RELATIVE_ABSOLUTE);
}

void PathWriter::add(const Segment& segment) {
    const std::size_t mark = out.size();
    if (!first && !minify) out.push_back(' ');
    const std::size_t text_at = out.size();
    bool wrote;
    if (shorter_of_forms && segment.command != 'Z') {
        // The relative form first; the absolute one wins ties, so its writing stops as soon as
        // it is longer than the relative one, which then takes its place.
        scratch.clear();
        wrote = append_segment(scratch, *this, segment, true) == Written::whole;
        if (wrote &&
            append_segment(out, *this, segment, false, text_at + scratch.size()) !=
                Written::whole) {
            out.resize(text_at);
            out += scratch;
        }
    } else {
        // "z" is never shorter than "Z".
        wrote = append_segment(out, *this, segment, relative && !shorter_of_forms) ==
                Written::whole;
    }
    if (wrote) {
        first = false;
    } else {
        out.resize(mark);
    }
    // Ends are taken as re-chained (a Z ends at its subpath start): the state tracks exactly
    // that, so the input needs no re-chained copy.
    advance_state(*this, segment);
}

std::string serialize_path(const std::vector<Segment>& segments, std::uint64_t decimals,
                           bool minify, bool relative, const PathOptionFlags& options) {
    PathWriter writer(decimals, minify, relative, options);
    writer.out.reserve(segments.size() * 16);
    for (const Segment& segment : segments) writer.add(segment);
    return std::move(writer.out);
}

std::string path_text(std::string_view path_data, std::uint64_t decimals, bool minify,
                      bool relative) {
    PathWriter writer(decimals, minify, relative, PathOptionFlags{});
    // Typical path text writes back at about its own size.
    writer.out.reserve(std::min<std::size_t>(path_data.size() + 16, std::size_t{1} << 20));
    parse_path_segments(
        path_data,
        [](void* context, const Segment& segment) {
            static_cast<PathWriter*>(context)->add(segment);
        },
        &writer);
    return std::move(writer.out);
}

std::string segment_to_text(Point current, const Segment& segment, std::uint64_t decimals,
                            bool minify, bool relative, const PathOptionFlags& options,
                            std::optional<Point> cubic_control,
                            std::optional<Point> quadratic_control) {
    PathWriter state(decimals, minify, relative, options);
    state.current = current;
    state.cubic_control = cubic_control;
    state.quadratic_control = quadratic_control;
    std::string out;
    append_segment(out, state, segment, relative);
    return out;
}

std::string command_text(char letter, std::span<const double> numbers, std::uint64_t decimals,
                         bool minify) {
    std::string out;
    append_command(out, letter, numbers, decimals, minify);
    return out;
}

void append_command(std::string& out, char letter, std::span<const double> numbers,
                    std::uint64_t decimals, bool minify) {
    append_command_within(out, letter, numbers, decimals, minify, std::string::npos);
}

namespace {

// append_command that stops, returning false, once the text is longer than limit.
bool append_command_within(std::string& out, char letter, std::span<const double> numbers,
                           std::uint64_t decimals, bool minify, std::size_t limit) {
    out.push_back(letter);
    if (!minify) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (i > 0) out.push_back(' ');
            append_number(out, numbers[i], decimals, false);
            if (out.size() > limit) return false;
        }
        return out.size() <= limit;
    }
    // Minified: a blank only where the number would otherwise merge with the one before it.
    bool had_point = false;  // the number before this one holds a point
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t at = out.size();
        append_number(out, numbers[i], decimals, true);
        const std::size_t length = out.size() - at;
        const char lead = out[at];
        const bool has_point = std::memchr(out.data() + at, '.', length) != nullptr;
        if (i > 0 && lead != '-' && !(lead == '.' && had_point)) {
            // The blank goes before the number just written: shift its few bytes by one.
            out.push_back(' ');
            char* const text = out.data() + at;
            std::memmove(text + 1, text, length);
            *text = ' ';
        }
        had_point = has_point;
        if (out.size() > limit) return false;
    }
    return out.size() <= limit;
}

}  // namespace

JsonValue PathDataCore::command_items(const std::vector<Segment>& segments) {
    JsonArray items;
    items.reserve(segments.size());
    for (const Segment& segment : segments) {
        double values[7];
        std::size_t count = 0;
        const char command = item_arguments(segment, values, count);
        JsonArray args(values, values + count);
        JsonObject item;
        item.reserve(3);
        item.emplace_back("args", JsonValue(std::move(args)));
        item.emplace_back("command", JsonValue(std::string(1, command)));
        item.emplace_back("index", JsonValue(segment.index));
        items.emplace_back(std::move(item));
    }
    return JsonValue(std::move(items));
}

std::string command_items_json(const std::vector<Segment>& segments) {
    std::string out;
    out.reserve(segments.size() * 48 + 2);
    out.push_back('[');
    for (const Segment& segment : segments) {
        if (out.size() > 1) out.push_back(',');
        append_command_item(out, segment);
    }
    out.push_back(']');
    return out;
}

std::string parse_path_json_text(std::string_view path_data) {
    std::string out = "[";
    parse_path_segments(
        path_data,
        [](void* context, const Segment& segment) {
            auto& text = *static_cast<std::string*>(context);
            if (text.size() > 1) text.push_back(',');
            append_command_item(text, segment);
        },
        &out);
    out.push_back(']');
    return out;
}

void append_command_item(std::string& out, const Segment& segment) {
    double args[7];
    std::size_t count = 0;
    const char command = item_arguments(segment, args, count);
    out += "{\"args\":[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out.push_back(',');
        write_json_double(out, args[i]);
    }
    out += "],\"command\":\"";
    out.push_back(command);
    out += "\",\"index\":";
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, segment.index).ptr;
    out.append(digits, end);
    out.push_back('}');
}

namespace {

// Appends one segment's text; nothing written for a segment it cannot write, and the writing
// stops once the text is longer than limit.
Written append_segment(std::string& out, const PathWriter& state, const Segment& segment,
                       bool relative, std::size_t limit) {
    const std::uint64_t decimals = state.decimals;
    const bool minify = state.minify;
    const Point base = relative ? state.current : Point{};
    const Point& e = segment.end;
    const double ex = e.x - base.x, ey = e.y - base.y;
    auto emit = [&](char upper, std::initializer_list<double> numbers) {
        return append_command_within(out, relative ? static_cast<char>(upper | 0x20) : upper,
                                     std::span<const double>(numbers.begin(), numbers.size()),
                                     decimals, minify, limit)
                   ? Written::whole
                   : Written::over_limit;
    };
    switch (segment.command) {
        case 'M':
            return emit('M', {ex, ey});
        case 'L':
            if (state.axis_lines) {
                if (std::fabs(e.y - state.current.y) <= POINT_EPSILON) return emit('H', {ex});
                if (std::fabs(e.x - state.current.x) <= POINT_EPSILON) return emit('V', {ey});
            }
            return emit('L', {ex, ey});
        case 'C': {
            const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry);
            if (!cubic) return Written::none;
            const Point& c1 = cubic->c1;
            const Point& c2 = cubic->c2;
            if (state.shorthands && state.cubic_control &&
                points_near(c1, reflect_point(*state.cubic_control, state.current))) {
                return emit('S', {c2.x - base.x, c2.y - base.y, ex, ey});
            }
            return emit('C', {c1.x - base.x, c1.y - base.y, c2.x - base.x, c2.y - base.y, ex, ey});
        }
        case 'Q': {
            const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry);
            if (!quadratic) return Written::none;
            const Point& control = quadratic->control;
            if (state.shorthands && state.quadratic_control &&
                points_near(control, reflect_point(*state.quadratic_control, state.current))) {
                return emit('T', {ex, ey});
            }
            return emit('Q', {control.x - base.x, control.y - base.y, ex, ey});
        }
        case 'A': {
            const auto* arc = std::get_if<ArcGeometry>(&segment.geometry);
            if (!arc) return Written::none;
            return emit(
                'A', {arc->rx, arc->ry, arc->x_axis_rotation, static_cast<double>(arc->large_arc),
                      static_cast<double>(arc->sweep), ex, ey});
        }
        case 'Z':
            return emit('Z', {});
        default:
            return Written::none;
    }
}

void advance_state(PathWriter& state, const Segment& segment) {
    state.cubic_control.reset();
    state.quadratic_control.reset();
    if (segment.command == 'C') {
        if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
            state.cubic_control = cubic->c2;
        }
    } else if (segment.command == 'Q') {
        if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
            state.quadratic_control = quadratic->control;
        }
    } else if (segment.command == 'M') {
        state.subpath_start = segment.end;
    }
    state.current = segment.command == 'Z' ? state.subpath_start : segment.end;
}

}  // namespace

}  // namespace tarnel
