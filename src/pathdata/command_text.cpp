// The command text writers: the packed route (0 to 6 decimals, whole parts below 10^4), the split
// route (any number the short route writes) and the general writer, each writing one command in
// place, and the choice of the shorter of two forms. The path writer in serialize.cpp calls them.

#include "pathdata/command_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/bytes.hpp"
#include "common/numbers.hpp"
#include "common/short_number.hpp"

namespace tarnel::path_commands {

namespace {

// A command whose numbers all take the short route, split, with the length of its text: the
// shorter of two forms is chosen from the lengths and only the chosen one is written.
struct ShortCommand {
    char letter;
    std::size_t count;
    ShortNumber numbers[7];
    std::size_t length;
};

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

// What split_command_at did: left the command to the general writer, split it whole, or stopped
// once its text was longer than the limit.
enum class Split { general, whole, over_limit };

}  // namespace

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
            case 0:
                return work.template operator()<0, Minify>();
            case 1:
                return work.template operator()<1, Minify>();
            case 2:
                return work.template operator()<2, Minify>();
            case 3:
                return work.template operator()<3, Minify>();
            case 4:
                return work.template operator()<4, Minify>();
            case 5:
                return work.template operator()<5, Minify>();
            case 6:
                return work.template operator()<6, Minify>();
            default:
                return work.template operator()<-1, Minify>();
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
        }
        (std::make_integer_sequence<int, Decimals - 1>{});
    }
}

// Measures the numbers of a form from their products (packed_products) and returns the length
// of its text, the letter included.
template <int Decimals, bool Minify>
[[gnu::always_inline]] inline std::size_t pack_numbers(PackedNumber* packed, const double* products,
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
                const auto places = static_cast<std::uint32_t>(number.fraction *
                                                               INTEGER_POWERS_OF_TEN[4 - Decimals]);
                const std::uint32_t high = places / 100;
                fraction_text = '.' | digit_pair(high) << 8 | digit_pair(places - high * 100) << 24;
            } else {
                const auto places = static_cast<std::uint32_t>(number.fraction *
                                                               INTEGER_POWERS_OF_TEN[6 - Decimals]);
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
    // Both tested before the one branch: an and of the two results as numbers, not as truth
    // values, which would branch between them.
    const auto relative_fits = static_cast<std::uint32_t>(
        packed_products<Decimals>(forms.relative, count, relative_products));
    const auto absolute_fits = static_cast<std::uint32_t>(
        packed_products<Decimals>(forms.absolute, count, absolute_products));
    if (!(relative_fits & absolute_fits)) return nullptr;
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

char* shorter_packed_form(char* p, const CommandForms& forms, std::uint64_t decimals, bool minify,
                          const Repeat& repeat) {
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
            return command.count != 0 && repeat.drops(command.letter, command.numbers[0].negative,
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
                           std::uint64_t decimals, bool minify, std::size_t limit, bool exponents) {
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

}  // namespace tarnel::path_commands
