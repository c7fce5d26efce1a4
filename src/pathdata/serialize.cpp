// The path-data writer and the command-items JSON. The writer writes each command in place in
// the room after its text (the shorter form only, when the shorter is chosen) and sets the
// text's size once at the end, so writing a path allocates only its result; numbers beyond the
// short route go through the general writer, number by number (the routes are in
// command_text.cpp). The Python-facing writers write while parsing and build no segment list.

#include "pathdata/serialize.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "common/short_number.hpp"
#include "pathdata/command_text.hpp"
#include "pathdata/optimize.hpp"

namespace tarnel {

namespace {

using namespace path_commands;

void command_forms(const PathWriter& state, const Segment& segment, CommandForms& forms);
void advance_state(PathWriter& state, const Segment& segment);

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
                       const PathOptions& options)
    : decimals(decimals_),
      minify(minify_),
      relative(relative_),
      shorthands(options.use_shorthands),
      axis_lines(options.use_hv_lines),
      shorter_of_forms(options.use_relative_absolute),
      compact(options.compact_forms && minify_) {}

void PathWriter::grow(std::size_t bytes) {
    // Only the text is copied; the room after it is all the capacity.
    buffer_.resize(length_);
    buffer_.reserve(std::max(length_ + bytes, 2 * length_));
    buffer_.resize(buffer_.capacity());
}

void PathWriter::reserve(std::size_t bytes) {
    room(bytes);
}

std::string PathWriter::take() {
    buffer_.resize(length_);
    length_ = 0;
    std::string text = std::move(buffer_);
    buffer_.clear();
    return text;
}

// Inline: it runs once for every command written.
[[gnu::always_inline]] inline void PathWriter::leave_out_repeated_letter(std::size_t start) {
    char* text = buffer_.data() + start;
    const std::size_t size = length_ - start;
    const char letter = text[0];
    if (size > 1 &&
        Repeat{repeated_letter, &buffer_, start}.drops(letter, text[1] == '-', text[1] == '.')) {
        std::memmove(text, text + 1, size - 1);
        --length_;
    }
    // After a move the grammar repeats a line; after a close nothing.
    repeated_letter = letter == 'M'            ? 'L'
                      : letter == 'm'          ? 'l'
                      : (letter | 0x20) == 'z' ? '\0'
                                               : letter;
}

void PathWriter::add(const Segment& segment) {
    CommandForms forms;
    command_forms(*this, segment, forms);
    if (forms.letter != 0) {
        const bool blank = !first && !minify;
        first = false;
        // "z" is never shorter than "Z": a Z takes the one form.
        const bool one_form = !shorter_of_forms || forms.letter == 'Z';
        const bool relative_form = relative && !shorter_of_forms;
        const char letter = relative_form ? forms.relative_letter() : forms.letter;
        const auto numbers = relative_form ? forms.relative_numbers() : forms.absolute_numbers();
        const Repeat repeat{compact ? repeated_letter : '\0', &buffer_, length_};
        std::size_t start;  // where the command's letter is written
        // The command is written in place after the text, the packed route first, then the
        // split one; only the chosen form is written, the absolute one on a tie.
        char* at = room(PACKED_ROOM);
        *at = ' ';
        char* end = one_form ? packed_form(at + blank, letter, numbers, decimals, minify)
                             : shorter_packed_form(at + blank, forms, decimals, minify, repeat);
        if (!end) {
            at = room(SPLIT_ROOM);
            *at = ' ';
            end = one_form ? split_form(at + blank, letter, numbers, decimals, minify)
                           : shorter_split_form(at + blank, forms, decimals, minify, repeat);
        }
        if (end) {
            start = static_cast<std::size_t>(at + blank - buffer_.data());
            length_ = static_cast<std::size_t>(end - buffer_.data());
        } else {
            // A number beyond the short route: the general writer appends to the text itself.
            general_numbers = true;
            buffer_.resize(length_);
            if (blank) buffer_.push_back(' ');
            start = buffer_.size();
            if (one_form) {
                append_command_within(buffer_, letter, numbers, decimals, minify, std::string::npos,
                                      compact);
            } else {
                // Both forms go to the general writer, which stops the absolute form as soon
                // as it is the longer (a byte of leeway for the letter one may leave out).
                std::string relative_text;
                append_command_within(relative_text, forms.relative_letter(),
                                      forms.relative_numbers(), decimals, minify, std::string::npos,
                                      compact);
                auto dropped = [&repeat](std::string_view text) -> std::size_t {
                    return text.size() > 1 && repeat.drops(text[0], text[1] == '-', text[1] == '.');
                };
                const std::size_t relative_cost = relative_text.size() - dropped(relative_text);
                const std::size_t limit = start + relative_cost + (repeat.letter != 0);
                if (!append_command_within(buffer_, forms.letter, forms.absolute_numbers(),
                                           decimals, minify, limit, compact) ||
                    buffer_.size() - start - dropped(std::string_view(buffer_).substr(start)) >
                        relative_cost) {
                    buffer_.resize(start);
                    buffer_ += relative_text;
                }
            }
            length_ = buffer_.size();
        }
        if (compact) leave_out_repeated_letter(start);
    }
    // Ends are taken as re-chained (a Z ends at its subpath start): the state tracks exactly
    // that, so the input needs no re-chained copy.
    advance_state(*this, segment);
}

std::string serialize_path(const std::vector<Segment>& segments, std::uint64_t decimals,
                           bool minify, bool relative, const PathOptions& options,
                           bool* general_numbers) {
    PathWriter writer(decimals, minify, relative, options);
    writer.reserve(segments.size() * 16 + PACKED_ROOM);
    for (const Segment& segment : segments) writer.add(segment);
    if (general_numbers) *general_numbers = writer.general_numbers;
    return writer.take();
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
    PathWriter writer(decimals, minify, relative, PathOptions{});
    // Typical path text writes back at about its own size.
    writer.reserve(std::min<std::size_t>(path_data.size() + 16, std::size_t{1} << 20));
    parse_path_segments(
        path_data,
        [](void* context, const Segment& segment) {
            static_cast<PathWriter*>(context)->add(segment);
        },
        &writer);
    // Only the general writer writes "inf" or "NaN"; the short routes write digits alone.
    if (!writer.general_numbers) return writer.take();
    return finite_or_refused(writer.take(), "path_data");
}

std::string segment_to_text(Point current, const Segment& segment, std::uint64_t decimals,
                            bool minify, bool relative, const PathOptions& options,
                            std::optional<Point> cubic_control,
                            std::optional<Point> quadratic_control) {
    PathWriter state(decimals, minify, relative, options);
    state.current = current;
    state.cubic_control = cubic_control;
    state.quadratic_control = quadratic_control;
    std::string out;
    CommandForms forms;
    command_forms(state, segment, forms);
    if (forms.letter != 0) {
        append_command(out, relative ? forms.relative_letter() : forms.letter,
                       relative ? forms.relative_numbers() : forms.absolute_numbers(), decimals,
                       minify);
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

void command_forms(const PathWriter& state, const Segment& segment, CommandForms& forms) {
    const Point base = state.current;
    const Point& e = segment.end;
    auto set = [&](char letter, std::size_t count) {
        forms.letter = letter;
        forms.count = count;
    };
    // The numbers from i on: a point, in both forms.
    auto point = [&](std::size_t i, Point p) {
        forms.absolute[i] = p.x;
        forms.absolute[i + 1] = p.y;
        forms.relative[i] = p.x - base.x;
        forms.relative[i + 1] = p.y - base.y;
    };
    switch (segment.command) {
        case 'M':
            set('M', 2);
            point(0, e);
            break;
        case 'L':
            if (state.axis_lines && std::fabs(e.y - base.y) <= POINT_EPSILON) {
                set('H', 1);
                forms.absolute[0] = e.x;
                forms.relative[0] = e.x - base.x;
            } else if (state.axis_lines && std::fabs(e.x - base.x) <= POINT_EPSILON) {
                set('V', 1);
                forms.absolute[0] = e.y;
                forms.relative[0] = e.y - base.y;
            } else {
                set('L', 2);
                point(0, e);
            }
            break;
        case 'C':
            if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
                // Compact, S follows any command: after one that is not a cubic its first
                // control is the current point.
                const bool mirrored =
                    state.cubic_control
                        ? points_near(cubic->c1, reflect_point(*state.cubic_control, base))
                        : state.compact && points_near(cubic->c1, base);
                if (state.shorthands && mirrored) {
                    set('S', 4);
                    point(0, cubic->c2);
                    point(2, e);
                } else {
                    set('C', 6);
                    point(0, cubic->c1);
                    point(2, cubic->c2);
                    point(4, e);
                }
            }
            break;
        case 'Q':
            if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
                const bool mirrored =
                    state.quadratic_control
                        ? points_near(quadratic->control,
                                      reflect_point(*state.quadratic_control, base))
                        : state.compact && points_near(quadratic->control, base);
                if (state.shorthands && mirrored) {
                    set('T', 2);
                    point(0, e);
                } else {
                    set('Q', 4);
                    point(0, quadratic->control);
                    point(2, e);
                }
            }
            break;
        case 'A':
            if (const auto* arc = std::get_if<ArcGeometry>(&segment.geometry)) {
                set('A', 7);
                const double shape[5] = {arc->rx, arc->ry, arc->x_axis_rotation,
                                         static_cast<double>(arc->large_arc),
                                         static_cast<double>(arc->sweep)};
                std::memcpy(forms.absolute, shape, sizeof shape);
                std::memcpy(forms.relative, shape, sizeof shape);
                point(5, e);
            }
            break;
        case 'Z':
            set('Z', 0);
            break;
        default:
            break;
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

namespace {

// Appends a blank and the number in its shortest round-trip digits ("1e+16" reads back too).
void append_exact(std::string& out, double value) {
    if (std::isnan(value)) {
        throw TarnelError::from("PathData holding NaN cannot be written exactly");
    }
    out += ' ';
    if (std::isinf(value)) {
        out += value < 0 ? "-1e999" : "1e999";
        return;
    }
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

}  // namespace

std::string exact_path_text(const std::vector<Segment>& segments) {
    std::string out;
    for (const Segment& segment : segments) {
        if (!out.empty()) out += ' ';
        out += segment.command;
        if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
            for (double v : {cubic->c1.x, cubic->c1.y, cubic->c2.x, cubic->c2.y}) {
                append_exact(out, v);
            }
        } else if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
            append_exact(out, quadratic->control.x);
            append_exact(out, quadratic->control.y);
        } else if (const auto* arc = std::get_if<ArcGeometry>(&segment.geometry)) {
            for (double v : {arc->rx, arc->ry, arc->x_axis_rotation}) append_exact(out, v);
            out += arc->large_arc != 0 ? " 1" : " 0";
            out += arc->sweep != 0 ? " 1" : " 0";
        }
        if (segment.command == 'Z') continue;
        append_exact(out, segment.end.x);
        append_exact(out, segment.end.y);
    }
    return out;
}

}  // namespace tarnel
