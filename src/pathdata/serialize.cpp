// The path-data writer and the command-items JSON. The writer writes each command in place in
// the room after its text (the shorter form only, when the shorter is chosen) and sets the
// text's size once at the end, so writing a path allocates only its result; numbers beyond the
// short route go through the general writer, number by number. The Python-facing writers write
// while parsing and build no segment list.

#include "pathdata/serialize.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/error.hpp"
#include "pathdata/numbers.hpp"
#include "pathdata/optimize.hpp"
#include "pathdata/short_number.hpp"

namespace tarnel {

namespace {

// A segment's command as written from the writer's state, in both forms: the upper-case letter
// (0 for a segment that cannot be written), the absolute numbers and the relative ones (each
// coordinate less the current point; an arc's radii, rotation and flags stay). The segment is
// read once for both.
struct CommandForms {
    char letter = 0;
    std::size_t count = 0;
    double absolute[7];
    double relative[7];

    char relative_letter() const { return static_cast<char>(letter | 0x20); }
    std::span<const double> absolute_numbers() const { return {absolute, count}; }
    std::span<const double> relative_numbers() const { return {relative, count}; }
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

// The packed route, for writers at 0 to 6 decimals (nearly all) and commands whose numbers all
// have a whole part below 10^4 (nearly all): a form is measured with no branch on a number's
// digits but one on its last two places (the rounding, parts, lengths and blanks come from
// arithmetic, small tables and masks), both forms when the shorter is chosen, and only the
// chosen one is written, by overlapping stores of its parts' bytes, each followed by a step of
// the part's length. The text is the short route's.
constexpr int PACKED_DECIMALS_MAX = 6;

// A number of a command measured on the packed route.
struct PackedNumber {
    std::uint32_t whole;            // below 10^4
    std::uint32_t fraction;         // the decimals' digits, trailing zeros included
    std::uint32_t blank;            // 1 when a blank goes before the number
    std::uint32_t negative;         // 1 when it is written with a minus sign
    std::uint32_t whole_length;     // 0 when a zero whole part is dropped (minified)
    std::uint32_t fraction_length;  // 0 without a fraction, else the point and its digits
};

// Room for a packed command's text: the letter and seven numbers of a blank, a sign, 4 whole
// digits, a point and 6 decimals, with 8 bytes beyond for the last store.
constexpr std::size_t PACKED_TEXT_ROOM = 1 + 7 * 13 + 8;

void command_forms(const PathWriter& state, const Segment& segment, CommandForms& forms);
void advance_state(PathWriter& state, const Segment& segment);
// What split_command_at did: left the command to the general writer, split it whole, or stopped
// once its text was longer than the limit.
enum class Split { general, whole, over_limit };
// Room at the write position for a command on the packed route and on the split route, a blank
// before it included.
constexpr std::size_t PACKED_ROOM = 1 + PACKED_TEXT_ROOM;
constexpr std::size_t SPLIT_ROOM = 1 + COMMAND_TEXT_MAX + 24;

// Each writes one command's text at p (with the room above) and returns its end, or nullptr when
// a number is beyond its route (what was written past p is then no text).
char* packed_form(char* p, char letter, std::span<const double> numbers, std::uint64_t decimals,
                  bool minify);
// The letter a compact writer may leave out (0 for none: every letter is written) and the text
// written before the command (its first end bytes). Choosing between two forms, a form that may
// leave out its letter counts a byte less.
struct Repeat {
    char letter = 0;
    const std::string* text = nullptr;
    std::size_t end = 0;

    // True when a command of this letter whose text starts with a minus sign or a point reads
    // the same without its letter: nothing joins its first number to the one before. Whether
    // that number holds a point is looked up only for a point.
    bool drops(char command_letter, bool negative, bool starts_with_point) const {
        return command_letter == letter && (negative || (starts_with_point && after_point()));
    }
    bool after_point() const {
        std::size_t i = end;
        while (i > 0 && (*text)[i - 1] >= '0' && (*text)[i - 1] <= '9') --i;
        return i > 0 && (*text)[i - 1] == '.';
    }
};

char* shorter_packed_form(char* p, const CommandForms& forms, std::uint64_t decimals,
                          bool minify, const Repeat& repeat);
char* split_form(char* p, char letter, std::span<const double> numbers, std::uint64_t decimals,
                 bool minify);
char* shorter_split_form(char* p, const CommandForms& forms, std::uint64_t decimals, bool minify,
                         const Repeat& repeat);
bool append_split_or_general(std::string& out, char letter, std::span<const double> numbers,
                             std::uint64_t decimals, bool minify);
bool append_command_within(std::string& out, char letter, std::span<const double> numbers,
                           std::uint64_t decimals, bool minify, std::size_t limit,
                           bool exponents = false);

void shorten_to_exponent(std::string& out, std::size_t at, double value);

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

void PathWriter::reserve(std::size_t bytes) { room(bytes); }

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
    repeated_letter = letter == 'M'              ? 'L'
                      : letter == 'm'            ? 'l'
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
                append_command_within(buffer_, letter, numbers, decimals, minify,
                                      std::string::npos, compact);
            } else {
                // Both forms go to the general writer, which stops the absolute form as soon
                // as it is the longer (a byte of leeway for the letter one may leave out).
                std::string relative_text;
                append_command_within(relative_text, forms.relative_letter(),
                                      forms.relative_numbers(), decimals, minify,
                                      std::string::npos, compact);
                auto dropped = [&repeat](std::string_view text) -> std::size_t {
                    return text.size() > 1 && repeat.drops(text[0], text[1] == '-',
                                                           text[1] == '.');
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

namespace {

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

// Splits a command of at most seven numbers that all take the short route, stopping once its
// text is longer than limit (the general writer must write the others and raise the errors),
// with the decimals (see split_short_number_at) and minify fixed.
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

// Scales a command's numbers to integers at the decimals (as the short route does); false when
// one is beyond the packed route: not finite, or a whole part from 10^4 on. From
// 10^(4 + decimals) - 0.5 on a product rounds to 10^(4 + decimals) or beyond; below it (and so
// below 2^51) it rounds as the short route rounds.
template <int Decimals>
[[gnu::always_inline]] inline bool packed_products(const double* values, std::size_t count,
                                                   double* products) {
    static_assert(Decimals >= 0 && Decimals <= PACKED_DECIMALS_MAX);
    constexpr double scale = EXACT_POWERS_OF_TEN[Decimals];
    constexpr double limit = EXACT_POWERS_OF_TEN[Decimals + 4] - 0.5;
    bool fits = true;
    for (std::size_t i = 0; i < count; ++i) {
        products[i] = values[i] * scale;
        fits &= std::fabs(products[i]) < limit;
    }
    return fits;
}

// The inverse of an odd number modulo 2^32 (Newton's steps, each doubling the bits that hold).
constexpr std::uint32_t inverse_modulo_2_32(std::uint32_t odd) {
    std::uint32_t inverse = odd;
    for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
    return inverse;
}

// 1 when v is a multiple of 10^K, without a division: v times the inverse of 5^K is v / 5^K
// when that is whole and large otherwise, and rotated by K bits it is v / 10^K.
template <int K>
[[gnu::always_inline]] inline std::uint32_t multiple_of_ten_power(std::uint32_t v) {
    constexpr auto power = static_cast<std::uint32_t>(INTEGER_POWERS_OF_TEN[K]);
    constexpr std::uint32_t inverse = inverse_modulo_2_32(power >> K);  // 5^K
    return std::rotr(v * inverse, K) < ~std::uint32_t{0} / power + 1;
}

// The trailing zeros of the two digits of 0 to 99 (2 for 0).
inline constexpr auto PAIR_TRAILING_ZEROS = [] {
    std::array<std::uint8_t, 100> zeros{};
    for (int v = 0; v < 100; ++v) zeros[v] = v == 0 ? 2 : v % 10 == 0 ? 1 : 0;
    return zeros;
}();

// How many of the Decimals places of a fraction (not 0) are trailing zeros. Up to 4 decimals the
// places are read as two pairs of digits, the last pair's zeros from a table and the first's only
// when the last is 00 (measured faster than reading both pairs, or than one multiplication per
// place, without a branch); at 5 and 6, each count of zeros is tested by a multiplication.
template <int Decimals>
[[gnu::always_inline]] inline std::uint32_t trailing_zero_places(std::uint32_t fraction) {
    if constexpr (Decimals <= 4) {
        const auto places =
            static_cast<std::uint32_t>(fraction * INTEGER_POWERS_OF_TEN[4 - Decimals]);
        const std::uint32_t high = places / 100;
        const std::uint32_t low = places - high * 100;
        const std::uint32_t zeros =
            low != 0 ? PAIR_TRAILING_ZEROS[low] : 2 + PAIR_TRAILING_ZEROS[high];
        return zeros - (4 - Decimals);
    } else {
        return [&]<int... K>(std::integer_sequence<int, K...>) {
            return (0u + ... + multiple_of_ten_power<K + 1>(fraction));
        }(std::make_integer_sequence<int, Decimals - 1>{});
    }
}

// Measures the numbers of a form from their products (packed_products) and returns the length
// of its text, the letter included.
template <int Decimals, bool Minify>
[[gnu::always_inline]] inline std::size_t pack_numbers(PackedNumber* packed,
                                                       const double* products,
                                                       std::size_t count) {
    constexpr auto ONE = static_cast<std::uint32_t>(INTEGER_POWERS_OF_TEN[Decimals]);
    // Below 2^52, truncating the magnitude plus the double just below one half rounds it half
    // away from zero, as the short route rounds the product.
    constexpr double JUST_BELOW_HALF = 0.49999999999999994;
    std::size_t length = 1;
    std::uint32_t point_before = 0;  // the number before holds a point
    for (std::size_t i = 0; i < count; ++i) {
        const double product = products[i];
        const auto magnitude = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(std::fabs(product) + JUST_BELOW_HALF));
        const auto whole = static_cast<std::uint32_t>(magnitude / ONE);
        const auto fraction = static_cast<std::uint32_t>(magnitude - std::uint64_t{whole} * ONE);
        // A number written as 0 takes no sign.
        const std::uint32_t negative =
            static_cast<std::uint32_t>(product < 0) & static_cast<std::uint32_t>(magnitude != 0);
        const std::uint32_t has_point = fraction != 0;
        std::uint32_t whole_length = 1 + static_cast<std::uint32_t>(whole >= 10) +
                                     static_cast<std::uint32_t>(whole >= 100) +
                                     static_cast<std::uint32_t>(whole >= 1000);
        const std::uint32_t fraction_length =
            (Decimals + 1 - trailing_zero_places<Decimals>(fraction)) & (0 - has_point);
        std::uint32_t blank = 1;
        if constexpr (Minify) {
            // A zero whole part before the point is dropped; then a positive number starts
            // with the point and merges with a number before that holds one.
            const std::uint32_t dropped = static_cast<std::uint32_t>(whole == 0) & has_point;
            whole_length &= dropped - 1;
            blank = (negative | (dropped & point_before)) ^ 1;
        }
        point_before = has_point;
        packed[i] = {whole, fraction, blank, negative, whole_length, fraction_length};
        length += blank + negative + whole_length + fraction_length;
    }
    // No blank between the letter and the first number.
    if (count != 0) {
        length -= packed[0].blank;
        packed[0].blank = 0;
    }
    return length;
}

// The two digits of v (below 100) as the two bytes of an integer, the first digit lowest.
[[gnu::always_inline]] inline std::uint64_t digit_pair(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t pair;
        std::memcpy(&pair, DIGIT_PAIRS + 2 * v, 2);
        return pair;
    } else {
        return static_cast<unsigned char>(DIGIT_PAIRS[2 * v]) |
               std::uint64_t{static_cast<unsigned char>(DIGIT_PAIRS[2 * v + 1])} << 8;
    }
}

// Stores the Bytes lowest bytes of the word at p, the lowest first: one store on little-endian
// machines, a byte loop on the others.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void store_lowest_first(char* p, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &word, Bytes);
    } else {
        for (std::size_t i = 0; i < Bytes; ++i) p[i] = static_cast<char>(word >> (8 * i));
    }
}

// Writes the text of measured numbers after the letter at p (room for PACKED_TEXT_ROOM); returns
// its end. Each part is stored whole and p steps by its length, so a part not written is
// overwritten next.
template <int Decimals>
[[gnu::always_inline]] inline char* write_packed(char* p, const PackedNumber* numbers,
                                                 std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const PackedNumber& number = numbers[i];
        *p = ' ';
        p += number.blank;
        *p = '-';
        p += number.negative;
        // Four digits, the leading zeros shifted out (all of them for a dropped zero).
        const std::uint32_t hundreds = number.whole / 100;
        const std::uint64_t whole_text =
            (digit_pair(hundreds) | digit_pair(number.whole - hundreds * 100) << 16) >>
            (8 * (4 - number.whole_length));
        store_lowest_first<4>(p, whole_text);
        p += number.whole_length;
        if constexpr (Decimals > 0) {
            // The point and every place; the length ends the text at the last digit not zero.
            std::uint64_t fraction_text;
            if constexpr (Decimals <= 4) {
                const auto places = static_cast<std::uint32_t>(
                    number.fraction * INTEGER_POWERS_OF_TEN[4 - Decimals]);
                const std::uint32_t high = places / 100;
                fraction_text =
                    '.' | digit_pair(high) << 8 | digit_pair(places - high * 100) << 24;
            } else {
                const auto places = static_cast<std::uint32_t>(
                    number.fraction * INTEGER_POWERS_OF_TEN[6 - Decimals]);
                const std::uint32_t high = places / 10000;
                const std::uint32_t low = places - high * 10000;
                const std::uint32_t middle = low / 100;
                fraction_text = '.' | digit_pair(high) << 8 | digit_pair(middle) << 24 |
                                digit_pair(low - middle * 100) << 40;
            }
            store_lowest_first<8>(p, fraction_text);
            p += number.fraction_length;
        }
    }
    return p;
}

// Writes one form of a command on the packed route at p (PACKED_TEXT_ROOM); nullptr when a
// number is beyond it.
template <int Decimals, bool Minify>
char* packed_form_at(char* p, char letter, std::span<const double> numbers) {
    if (numbers.size() > 7) return nullptr;
    double products[7];
    if (!packed_products<Decimals>(numbers.data(), numbers.size(), products)) return nullptr;
    PackedNumber packed[7];
    pack_numbers<Decimals, Minify>(packed, products, numbers.size());
    *p = letter;
    return write_packed<Decimals>(p + 1, packed, numbers.size());
}

// Writes the shorter of a command's two forms on the packed route at p (PACKED_TEXT_ROOM), the
// absolute one on a tie; nullptr when a number of either is beyond it.
template <int Decimals, bool Minify>
char* shorter_packed_at(char* p, const CommandForms& forms, const Repeat& repeat) {
    const std::size_t count = forms.count;
    double relative_products[7], absolute_products[7];
    // Both tested before the one branch.
    if (!(packed_products<Decimals>(forms.relative, count, relative_products) &
          packed_products<Decimals>(forms.absolute, count, absolute_products))) {
        return nullptr;
    }
    PackedNumber relative[7], absolute[7];
    const std::size_t relative_length =
        pack_numbers<Decimals, Minify>(relative, relative_products, count);
    const std::size_t absolute_length =
        pack_numbers<Decimals, Minify>(absolute, absolute_products, count);
    // A form that may leave out its letter counts a byte less.
    auto dropped = [&](char letter, const PackedNumber& first) -> std::size_t {
        return count != 0 && repeat.drops(letter, first.negative, first.whole_length == 0);
    };
    const bool take_absolute = absolute_length - dropped(forms.letter, absolute[0]) <=
                               relative_length - dropped(forms.relative_letter(), relative[0]);
    *p = take_absolute ? forms.letter : forms.relative_letter();
    return write_packed<Decimals>(p + 1, take_absolute ? absolute : relative, count);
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

// Writes a split command at p, with room for COMMAND_TEXT_MAX and the 24 bytes beyond that
// write_split_number may write past its end.
template <int Decimals, bool Minify>
char* write_short_command_at(char* p, const ShortCommand& command, unsigned decimals) {
    *p++ = command.letter;
    for (std::size_t i = 0; i < command.count; ++i) {
        if (i > 0 && blank_between(command.numbers[i - 1], command.numbers[i], Minify)) *p++ = ' ';
        p = write_split_number<Decimals, Minify>(p, command.numbers[i], decimals);
    }
    return p;
}

char* packed_form(char* p, char letter, std::span<const double> numbers, std::uint64_t decimals,
                  bool minify) {
    return at_precision(decimals, minify, [&]<int Decimals, bool Minify>() -> char* {
        if constexpr (Decimals >= 0 && Decimals <= PACKED_DECIMALS_MAX) {
            return packed_form_at<Decimals, Minify>(p, letter, numbers);
        } else {
            return nullptr;
        }
    });
}

char* shorter_packed_form(char* p, const CommandForms& forms, std::uint64_t decimals,
                          bool minify, const Repeat& repeat) {
    return at_precision(decimals, minify, [&]<int Decimals, bool Minify>() -> char* {
        if constexpr (Decimals >= 0 && Decimals <= PACKED_DECIMALS_MAX) {
            return shorter_packed_at<Decimals, Minify>(p, forms, repeat);
        } else {
            return nullptr;
        }
    });
}

// The split route: every number of the command takes the short route.
char* split_form(char* p, char letter, std::span<const double> numbers, std::uint64_t decimals,
                 bool minify) {
    return at_precision(decimals, minify, [&]<int Decimals, bool Minify>() -> char* {
        ShortCommand command;
        if (split_command_at<Decimals, Minify>(command, letter, numbers, decimals,
                                               std::string::npos) != Split::whole) {
            return nullptr;
        }
        return write_short_command_at<Decimals, Minify>(p, command,
                                                        static_cast<unsigned>(decimals));
    });
}

// The shorter of a command's two forms on the split route, the absolute one on a tie: the
// relative form is split whole, the absolute one only until it is the longer, and only the
// chosen one is written.
char* shorter_split_form(char* p, const CommandForms& forms, std::uint64_t decimals, bool minify,
                         const Repeat& repeat) {
    return at_precision(decimals, minify, [&]<int Decimals, bool Minify>() -> char* {
        ShortCommand relative_form, absolute_form;
        if (split_command_at<Decimals, Minify>(relative_form, forms.relative_letter(),
                                               forms.relative_numbers(), decimals,
                                               std::string::npos) != Split::whole) {
            return nullptr;
        }
        // A form that may leave out its letter counts a byte less: the absolute one is split
        // with a byte of leeway for its own.
        auto dropped = [&repeat](const ShortCommand& command) -> std::size_t {
            return command.count != 0 &&
                   repeat.drops(command.letter, command.numbers[0].negative,
                                command.numbers[0].starts_with_point(Minify));
        };
        const std::size_t relative_cost = relative_form.length - dropped(relative_form);
        const Split split = split_command_at<Decimals, Minify>(
            absolute_form, forms.letter, forms.absolute_numbers(), decimals,
            relative_cost + (repeat.letter != 0));
        if (split == Split::general) return nullptr;
        const bool take_absolute =
            split == Split::whole && absolute_form.length - dropped(absolute_form) <= relative_cost;
        // Split, the numbers are at most 22 decimals.
        return write_short_command_at<Decimals, Minify>(
            p, take_absolute ? absolute_form : relative_form, static_cast<unsigned>(decimals));
    });
}

// Appends a command's text, written on the stack on the packed or split route when every number
// takes it, else through the general writer; true when it took the general writer.
bool append_split_or_general(std::string& out, char letter, std::span<const double> numbers,
                             std::uint64_t decimals, bool minify) {
    char text[SPLIT_ROOM];
    char* end = packed_form(text, letter, numbers, decimals, minify);
    if (!end) end = split_form(text, letter, numbers, decimals, minify);
    if (end) {
        out.append(text, static_cast<std::size_t>(end - text));
        return false;
    }
    append_command_within(out, letter, numbers, decimals, minify, std::string::npos);
    return true;
}

// Rewrites the number written from out[at] on in exponent form when that is shorter: only a
// value of 2^53 or more, which is whole, so its written text and the shortest digits that read
// back as the same value (std::to_chars) name the same number whatever the decimals.
void shorten_to_exponent(std::string& out, std::size_t at, double value) {
    if (!(std::fabs(value) >= 9007199254740992.0) || !std::isfinite(value)) return;
    char text[32];
    const char* end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    // "1e+300" is written "1e300", and an exponent's leading zeros ("1e+05") are left out.
    std::string shorter;
    const char* e = std::find(static_cast<const char*>(text), end, 'e');
    shorter.append(text, static_cast<std::size_t>(e - text));
    const char* digits = e + 1;
    if (digits < end && *digits == '+') ++digits;
    while (digits + 1 < end && *digits == '0') ++digits;
    shorter += 'e';
    shorter.append(digits, static_cast<std::size_t>(end - digits));
    if (shorter.size() < out.size() - at) out.replace(at, std::string::npos, shorter);
}

// append_command that stops, returning false, once the text is longer than limit.
bool append_command_within(std::string& out, char letter, std::span<const double> numbers,
                           std::uint64_t decimals, bool minify, std::size_t limit,
                           bool exponents) {
    out.push_back(letter);
    if (!minify) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (i > 0) out.push_back(' ');
            append_number(out, numbers[i], decimals, false);
            if (exponents) shorten_to_exponent(out, out.size() - 1, numbers[i]);
            if (out.size() > limit) return false;
        }
        return out.size() <= limit;
    }
    // Minified: a blank only where the number would otherwise merge with the one before it.
    bool had_point = false;  // the number before this one holds a point
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t at = out.size();
        append_number(out, numbers[i], decimals, true);
        if (exponents) shorten_to_exponent(out, at, numbers[i]);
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
