// The path-data writer and the command-items JSON. A command is written into a stack buffer and
// appended once (both forms, when the shorter is chosen), so writing a path allocates only its
// result; numbers beyond the short route go through the general writer, number by number. The
// Python-facing writers write while parsing and build no segment list.

#include "pathdata/serialize.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/error.hpp"
#include "pathdata/numbers.hpp"
#include "pathdata/optimize.hpp"
#include "pathdata/short_number.hpp"

namespace tarnel {

namespace {

// A segment's command letter and numbers as written from the writer's state; letter 0 for a
// segment that cannot be written.
struct CommandNumbers {
    char letter = 0;
    std::size_t count = 0;
    double numbers[7];

    std::span<const double> values() const { return {numbers, count}; }
};

// A command whose numbers all take the short route, split, with the length of its text: the
// shorter of two forms is chosen from the lengths and only the chosen one is written.
struct ShortCommand {
    char letter;
    std::size_t count;
    ShortNumber numbers[7];
    std::size_t length;
};

// Room for the text of a ShortCommand: a letter and seven numbers, each after a blank.
constexpr std::size_t COMMAND_TEXT_MAX = 1 + 7 * (1 + SHORT_NUMBER_MAX);

CommandNumbers segment_command(const PathWriter& state, const Segment& segment, bool relative);
CommandNumbers relative_numbers(const CommandNumbers& absolute, Point base);
void advance_state(PathWriter& state, const Segment& segment);
// What split_command did: left the command to the general writer, split it whole, or stopped
// once its text was longer than the limit.
enum class Split { general, whole, over_limit };
Split split_command(ShortCommand& command, char letter, std::span<const double> numbers,
                    std::uint64_t decimals, bool minify, std::size_t limit = std::string::npos);
void append_short_command(std::string& out, const ShortCommand& command, std::uint64_t decimals,
                          bool minify);
bool append_shorter_form(std::string& out, const CommandNumbers& relative,
                         const CommandNumbers& absolute, std::uint64_t decimals, bool minify);
bool append_split_or_general(std::string& out, char letter, std::span<const double> numbers,
                             std::uint64_t decimals, bool minify);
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
    : PathWriter(decimals_, minify_, relative_, PathOptionSet(options)) {}

PathWriter::PathWriter(std::uint64_t decimals_, bool minify_, bool relative_,
                       const PathOptionSet& options)
    : decimals(decimals_),
      minify(minify_),
      relative(relative_),
      shorthands(options.use_shorthands),
      axis_lines(options.use_hv_lines),
      shorter_of_forms(options.use_relative_absolute) {}

void PathWriter::add(const Segment& segment) {
    // "z" is never shorter than "Z": a Z takes the one form.
    const bool both_forms = shorter_of_forms && segment.command != 'Z';
    // Both forms take the same letter and the relative numbers are the absolute ones less the
    // current point: the segment is read once.
    const CommandNumbers absolute = segment_command(*this, segment, false);
    const CommandNumbers command =
        both_forms || (relative && !shorter_of_forms) ? relative_numbers(absolute, current)
                                                      : absolute;
    if (command.letter != 0) {
        if (!first && !minify) out.push_back(' ');
        first = false;
        if (!both_forms) {
            if (append_split_or_general(out, command.letter, command.values(), decimals, minify)) {
                general_numbers = true;
            }
        } else {
            // The relative form is in command; the absolute one wins ties, so its splitting stops
            // as soon as it is the longer. Only the chosen form is written. A number beyond the
            // short route sends both to the general writer, which stops the same way.
            if (!append_shorter_form(out, command, absolute, decimals, minify)) {
                general_numbers = true;
                std::string relative_text;
                append_command_within(relative_text, command.letter, command.values(), decimals,
                                      minify, std::string::npos);
                const std::size_t text_at = out.size();
                if (!append_command_within(out, absolute.letter, absolute.values(), decimals,
                                           minify, text_at + relative_text.size())) {
                    out.resize(text_at);
                    out += relative_text;
                }
            }
        }
    }
    // Ends are taken as re-chained (a Z ends at its subpath start): the state tracks exactly
    // that, so the input needs no re-chained copy.
    advance_state(*this, segment);
}

std::string serialize_path(const std::vector<Segment>& segments, std::uint64_t decimals,
                           bool minify, bool relative, const PathOptionFlags& options) {
    return serialize_path_with(segments, decimals, minify, relative, PathOptionSet(options));
}

std::string serialize_path_with(const std::vector<Segment>& segments, std::uint64_t decimals,
                                bool minify, bool relative, const PathOptionSet& options,
                                bool* general_numbers) {
    PathWriter writer(decimals, minify, relative, options);
    writer.out.reserve(segments.size() * 16);
    for (const Segment& segment : segments) writer.add(segment);
    if (general_numbers) *general_numbers = writer.general_numbers;
    return std::move(writer.out);
}

bool has_non_finite_number(std::string_view path_text) {
    // No command letter of path data is an "i" or an "n".
    for (const char ch : path_text) {
        const char lower = static_cast<char>(ch | 0x20);
        if (lower == 'i' || lower == 'n') return true;
    }
    return false;
}

std::string finite_or_refused(std::string text, std::string_view what) {
    if (has_non_finite_number(text)) {
        throw TarnelError(std::string(what) + " has a coordinate that is not a finite number");
    }
    return text;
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
    return finite_or_refused(std::move(writer.out), "path_data");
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
    const CommandNumbers command = segment_command(state, segment, relative);
    if (command.letter != 0) {
        append_command(out, command.letter, command.values(), decimals, minify);
    }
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
    append_split_or_general(out, letter, numbers, decimals, minify);
}

namespace {

// Appends a command's text, split on the stack when every number takes the short route, else
// through the general writer; true when it took the general writer.
bool append_split_or_general(std::string& out, char letter, std::span<const double> numbers,
                             std::uint64_t decimals, bool minify) {
    ShortCommand command;
    if (split_command(command, letter, numbers, decimals, minify) == Split::whole) {
        append_short_command(out, command, decimals, minify);
        return false;
    }
    append_command_within(out, letter, numbers, decimals, minify, std::string::npos);
    return true;
}

// Minified, a blank goes only where a number would otherwise merge with the one before it: not
// before a sign, nor before a point that cannot belong to the number before.
bool blank_between(const ShortNumber& before, const ShortNumber& number, bool minify) {
    return !minify || !(number.negative || (number.starts_with_point(true) && before.has_point()));
}

// Calls work.template operator()<Decimals, Minify>() with minify and the decimals fixed at
// compile time: 0 to 6, the precisions writers use most, whose splits then divide by constants,
// or -1 for the others, read at run time. A command picks its instance once for all its numbers.
template <class Work>
[[gnu::always_inline]] inline decltype(auto) at_precision(std::uint64_t decimals, bool minify,
                                                          Work&& work) {
    auto with = [&]<bool Minify>() -> decltype(auto) {
        switch (decimals) {
            case 0: return work.template operator()<0, Minify>();
            case 1: return work.template operator()<1, Minify>();
            case 2: return work.template operator()<2, Minify>();
            case 3: return work.template operator()<3, Minify>();
            case 4: return work.template operator()<4, Minify>();
            case 5: return work.template operator()<5, Minify>();
            case 6: return work.template operator()<6, Minify>();
            default: return work.template operator()<-1, Minify>();
        }
    };
    return minify ? with.template operator()<true>() : with.template operator()<false>();
}

// split_command with the decimals (see split_short_number_at) and minify fixed.
template <int Decimals, bool Minify>
[[gnu::always_inline]] inline Split split_command_at(ShortCommand& command, char letter,
                                                     std::span<const double> numbers,
                                                     std::uint64_t decimals, std::size_t limit) {
    if (numbers.size() > 7) return Split::general;
    command.letter = letter;
    command.count = numbers.size();
    std::size_t length = 1;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        ShortNumber& number = command.numbers[i];
        if (!split_short_number_at<Decimals>(numbers[i], decimals, number)) {
            return Split::general;
        }
        length += number.length(Minify);
        if (i > 0 && blank_between(command.numbers[i - 1], number, Minify)) ++length;
        // Each number still to split takes a character at least.
        if (length + (numbers.size() - 1 - i) > limit) return Split::over_limit;
    }
    command.length = length;
    return Split::whole;
}

// Splits a command of at most seven numbers that all take the short route, stopping once its
// text is longer than limit; the general writer must write the others (and raise the errors).
Split split_command(ShortCommand& command, char letter, std::span<const double> numbers,
                    std::uint64_t decimals, bool minify, std::size_t limit) {
    return at_precision(decimals, minify, [&]<int Decimals, bool Minify>() {
        return split_command_at<Decimals, Minify>(command, letter, numbers, decimals, limit);
    });
}

// Writes a split number as write_short_number does, with the decimals fixed at compile time
// when Decimals is 0 to 6 (or read from decimals when -1): the fraction is written as all its
// decimals' digits, leading and trailing zeros included, and the text ends after the kept ones,
// so no loop pads it and the pairs of digits divide by constants. Needs room for
// SHORT_NUMBER_MAX and 22 bytes beyond.
template <int Decimals, bool Minify>
[[gnu::always_inline]] inline char* write_split_number(char* p, const ShortNumber& number,
                                                       unsigned decimals) {
    if constexpr (Decimals >= 0) decimals = static_cast<unsigned>(Decimals);
    *p = '-';
    p += number.negative;
    if (number.writes_whole(Minify)) {
        p += number.whole_digits;
        write_digits(p, number.whole);
    }
    if (number.fraction != 0) {
        *p = '.';
        // The trailing zeros the split took off come back as a power of ten.
        const std::uint64_t fraction =
            number.fraction * INTEGER_POWERS_OF_TEN[decimals - number.fraction_digits];
        write_fixed_digits(p + 1 + decimals, fraction, decimals);
        p += 1 + number.fraction_digits;
    }
    return p;
}

template <int Decimals, bool Minify>
void append_short_command_at(std::string& out, const ShortCommand& command,
                             unsigned decimals) {
    // Room beyond the text for the fraction digits write_split_number writes past its end.
    char text[COMMAND_TEXT_MAX + 24];
    char* p = text;
    *p++ = command.letter;
    for (std::size_t i = 0; i < command.count; ++i) {
        if (i > 0 && blank_between(command.numbers[i - 1], command.numbers[i], Minify)) *p++ = ' ';
        p = write_split_number<Decimals, Minify>(p, command.numbers[i], decimals);
    }
    out.append(text, static_cast<std::size_t>(p - text));
}

// Appends the shorter of a command's relative and absolute forms, the absolute one on a tie,
// with the decimals and minify fixed: the relative form is split whole, the absolute one only
// until it is the longer, and only the chosen one is written. False, appending nothing, when a
// number needs the general writer.
template <int Decimals, bool Minify>
bool append_shorter_form_at(std::string& out, const CommandNumbers& relative,
                            const CommandNumbers& absolute, std::uint64_t decimals) {
    ShortCommand relative_form, absolute_form;
    if (split_command_at<Decimals, Minify>(relative_form, relative.letter, relative.values(),
                                           decimals, std::string::npos) != Split::whole) {
        return false;
    }
    const Split split = split_command_at<Decimals, Minify>(
        absolute_form, absolute.letter, absolute.values(), decimals, relative_form.length);
    if (split == Split::general) return false;
    // Split, the numbers are at most 22 decimals.
    append_short_command_at<Decimals, Minify>(
        out, split == Split::whole ? absolute_form : relative_form,
        static_cast<unsigned>(decimals));
    return true;
}

bool append_shorter_form(std::string& out, const CommandNumbers& relative,
                         const CommandNumbers& absolute, std::uint64_t decimals, bool minify) {
    return at_precision(decimals, minify, [&]<int Decimals, bool Minify>() {
        return append_shorter_form_at<Decimals, Minify>(out, relative, absolute, decimals);
    });
}

// Writes the text of a split command on the stack and appends it at once.
void append_short_command(std::string& out, const ShortCommand& command, std::uint64_t decimals,
                          bool minify) {
    at_precision(decimals, minify, [&]<int Decimals, bool Minify>() {
        append_short_command_at<Decimals, Minify>(out, command, static_cast<unsigned>(decimals));
    });
}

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

CommandNumbers segment_command(const PathWriter& state, const Segment& segment, bool relative) {
    const Point base = relative ? state.current : Point{};
    const Point& e = segment.end;
    const double ex = e.x - base.x, ey = e.y - base.y;
    CommandNumbers command;
    auto set = [&](char upper, std::initializer_list<double> numbers) {
        command.letter = relative ? static_cast<char>(upper | 0x20) : upper;
        for (double number : numbers) command.numbers[command.count++] = number;
    };
    switch (segment.command) {
        case 'M':
            set('M', {ex, ey});
            break;
        case 'L':
            if (state.axis_lines && std::fabs(e.y - state.current.y) <= POINT_EPSILON) {
                set('H', {ex});
            } else if (state.axis_lines && std::fabs(e.x - state.current.x) <= POINT_EPSILON) {
                set('V', {ey});
            } else {
                set('L', {ex, ey});
            }
            break;
        case 'C':
            if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
                const Point& c1 = cubic->c1;
                const Point& c2 = cubic->c2;
                if (state.shorthands && state.cubic_control &&
                    points_near(c1, reflect_point(*state.cubic_control, state.current))) {
                    set('S', {c2.x - base.x, c2.y - base.y, ex, ey});
                } else {
                    set('C', {c1.x - base.x, c1.y - base.y, c2.x - base.x, c2.y - base.y, ex, ey});
                }
            }
            break;
        case 'Q':
            if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
                const Point& control = quadratic->control;
                if (state.shorthands && state.quadratic_control &&
                    points_near(control, reflect_point(*state.quadratic_control, state.current))) {
                    set('T', {ex, ey});
                } else {
                    set('Q', {control.x - base.x, control.y - base.y, ex, ey});
                }
            }
            break;
        case 'A':
            if (const auto* arc = std::get_if<ArcGeometry>(&segment.geometry)) {
                set('A', {arc->rx, arc->ry, arc->x_axis_rotation,
                          static_cast<double>(arc->large_arc), static_cast<double>(arc->sweep), ex,
                          ey});
            }
            break;
        case 'Z':
            set('Z', {});
            break;
        default:
            break;
    }
    return command;
}

// The relative form of an absolute command: the lower-case letter, and each coordinate less the
// base (an arc's radii, rotation and flags stay). The differences are those segment_command
// makes, since an absolute number is its coordinate exactly.
CommandNumbers relative_numbers(const CommandNumbers& absolute, Point base) {
    CommandNumbers command = absolute;
    if (command.letter == 0) return command;
    command.letter = static_cast<char>(command.letter | 0x20);
    double* numbers = command.numbers;
    switch (absolute.letter) {
        case 'H':
            numbers[0] -= base.x;
            break;
        case 'V':
            numbers[0] -= base.y;
            break;
        case 'A':
            numbers[5] -= base.x;
            numbers[6] -= base.y;
            break;
        default:  // M, L, C, S, Q, T: pairs of x and y
            for (std::size_t i = 0; i + 1 < command.count; i += 2) {
                numbers[i] -= base.x;
                numbers[i + 1] -= base.y;
            }
            break;
    }
    return command;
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
