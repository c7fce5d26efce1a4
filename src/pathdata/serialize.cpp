// The path-data writer and the command-items JSON. Everything appends into one output text, so
// writing a path allocates its result and, for the shorter-form choice, one scratch text.

#include "pathdata/serialize.hpp"

#include <cmath>
#include <cstring>

#include "pathdata/numbers.hpp"
#include "pathdata/optimize.hpp"

namespace tarnel {

namespace {

// The three option flags the writer reads; a key counts only when present and true.
struct WriterFlags {
    bool shorthands = false;        // "useShorthands": S and T
    bool axis_lines = false;        // "useHorizontalAndVerticalLines": H and V
    bool shorter_of_forms = false;  // "useRelativeAbsolute"
};

// The walk state shared by consecutive segments.
struct WriterState {
    Point current;
    Point subpath_start;
    std::optional<Point> cubic_control;
    std::optional<Point> quadratic_control;
};

WriterFlags read_flags(const PathOptionFlags& options);
bool append_segment(std::string& out, const WriterState& state, const Segment& segment,
                    std::uint64_t decimals, bool minify, bool relative, WriterFlags flags);
void advance_state(WriterState& state, const Segment& segment);

}  // namespace

std::string serialize_path(const std::vector<Segment>& segments, std::uint64_t decimals,
                           bool minify, bool relative, const PathOptionFlags& options) {
    const WriterFlags flags = read_flags(options);
    std::string out;
    out.reserve(segments.size() * 16);
    std::string scratch;  // the relative candidate when the shorter form is chosen
    WriterState state;
    bool first = true;
    // Ends are taken as re-chained (a Z ends at its subpath start): the state tracks exactly
    // that, so the input needs no re-chained copy.
    for (const Segment& segment : segments) {
        const std::size_t mark = out.size();
        if (!first && !minify) out.push_back(' ');
        const std::size_t text_at = out.size();
        bool wrote;
        if (flags.shorter_of_forms) {
            wrote = append_segment(out, state, segment, decimals, minify, false, flags);
            scratch.clear();
            append_segment(scratch, state, segment, decimals, minify, true, flags);
            if (wrote && scratch.size() < out.size() - text_at) {
                out.resize(text_at);
                out += scratch;
            }
        } else {
            wrote = append_segment(out, state, segment, decimals, minify, relative, flags);
        }
        if (wrote) {
            first = false;
        } else {
            out.resize(mark);
        }
        advance_state(state, segment);
    }
    return out;
}

std::string segment_to_text(Point current, const Segment& segment, std::uint64_t decimals,
                            bool minify, bool relative, const PathOptionFlags& options,
                            std::optional<Point> cubic_control,
                            std::optional<Point> quadratic_control) {
    WriterState state{current, Point{}, cubic_control, quadratic_control};
    std::string out;
    append_segment(out, state, segment, decimals, minify, relative, read_flags(options));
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
    out.push_back(letter);
    if (!minify) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (i > 0) out.push_back(' ');
            append_number(out, numbers[i], decimals, false);
        }
        return;
    }
    // Minified: a blank only where the number would otherwise merge with the one before it.
    bool previous_has_point = false;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t at = out.size();
        append_number(out, numbers[i], decimals, true);
        const char lead = out[at];
        if (i > 0 && lead != '-' && !(lead == '.' && previous_has_point)) out.insert(at, 1, ' ');
        previous_has_point = std::memchr(out.data() + at, '.', out.size() - at) != nullptr;
    }
}

JsonValue PathDataCore::command_items(const std::vector<Segment>& segments) {
    JsonArray items;
    items.reserve(segments.size());
    for (const Segment& segment : segments) {
        JsonArray args;
        char command = segment.command;
        auto add = [&](std::initializer_list<double> values) {
            args.reserve(values.size());
            for (double value : values) args.emplace_back(value);
        };
        const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry);
        const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry);
        const auto* arc = std::get_if<ArcGeometry>(&segment.geometry);
        const Point& e = segment.end;
        if (command == 'M' || command == 'L') {
            add({e.x, e.y});
        } else if (command == 'C' && cubic) {
            add({cubic->c1.x, cubic->c1.y, cubic->c2.x, cubic->c2.y, e.x, e.y});
        } else if (command == 'Q' && quadratic) {
            add({quadratic->control.x, quadratic->control.y, e.x, e.y});
        } else if (command == 'A' && arc) {
            add({arc->rx, arc->ry, arc->x_axis_rotation, static_cast<double>(arc->large_arc),
                 static_cast<double>(arc->sweep), e.x, e.y});
        } else if (command != 'Z') {
            command = '?';
        }
        JsonObject item;
        item.reserve(3);
        item.emplace_back("args", JsonValue(std::move(args)));
        item.emplace_back("command", JsonValue(std::string(1, command)));
        item.emplace_back("index", JsonValue(segment.index));
        items.emplace_back(std::move(item));
    }
    return JsonValue(std::move(items));
}

namespace {

WriterFlags read_flags(const PathOptionFlags& options) {
    WriterFlags flags;
    if (options.empty()) return flags;  // the state after parsing: skip the look-ups
    flags.shorthands = option_enabled(options, OPTION_USE_SHORTHANDS);
    flags.axis_lines = option_enabled(options, OPTION_USE_HV_LINES);
    flags.shorter_of_forms = option_enabled(options, OPTION_USE_RELATIVE_ABSOLUTE);
    return flags;
}

// Appends one segment's text; false (and nothing written) for a segment it cannot write.
bool append_segment(std::string& out, const WriterState& state, const Segment& segment,
                    std::uint64_t decimals, bool minify, bool relative, WriterFlags flags) {
    const Point base = relative ? state.current : Point{};
    const Point& e = segment.end;
    const double ex = e.x - base.x, ey = e.y - base.y;
    auto emit = [&](char upper, std::initializer_list<double> numbers) {
        append_command(out, relative ? static_cast<char>(upper | 0x20) : upper,
                       std::span<const double>(numbers.begin(), numbers.size()), decimals, minify);
        return true;
    };
    switch (segment.command) {
        case 'M':
            return emit('M', {ex, ey});
        case 'L':
            if (flags.axis_lines) {
                if (std::fabs(e.y - state.current.y) <= POINT_EPSILON) return emit('H', {ex});
                if (std::fabs(e.x - state.current.x) <= POINT_EPSILON) return emit('V', {ey});
            }
            return emit('L', {ex, ey});
        case 'C': {
            const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry);
            if (!cubic) return false;
            const Point& c1 = cubic->c1;
            const Point& c2 = cubic->c2;
            if (flags.shorthands && state.cubic_control &&
                points_near(c1, reflect_point(*state.cubic_control, state.current))) {
                return emit('S', {c2.x - base.x, c2.y - base.y, ex, ey});
            }
            return emit('C', {c1.x - base.x, c1.y - base.y, c2.x - base.x, c2.y - base.y, ex, ey});
        }
        case 'Q': {
            const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry);
            if (!quadratic) return false;
            const Point& control = quadratic->control;
            if (flags.shorthands && state.quadratic_control &&
                points_near(control, reflect_point(*state.quadratic_control, state.current))) {
                return emit('T', {ex, ey});
            }
            return emit('Q', {control.x - base.x, control.y - base.y, ex, ey});
        }
        case 'A': {
            const auto* arc = std::get_if<ArcGeometry>(&segment.geometry);
            if (!arc) return false;
            return emit(
                'A', {arc->rx, arc->ry, arc->x_axis_rotation, static_cast<double>(arc->large_arc),
                      static_cast<double>(arc->sweep), ex, ey});
        }
        case 'Z':
            return emit('Z', {});
        default:
            return false;
    }
}

void advance_state(WriterState& state, const Segment& segment) {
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
