// The path-data parser and the two segment-list helpers every path routine shares.
//
// The parser reads tokens straight from the text instead of materialising the token list: icon
// sets hold many thousands of paths and a string per token would dominate the cost. The tokens,
// the number reads and the packed arc flags follow the rules of tokenize_path and TokenStream
// exactly, messages included.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/numbers.hpp"
#include "pathdata/path.hpp"

namespace tarnel {

namespace {

enum class TokenKind : unsigned char { End, Letter, Number };

enum class Reflection : unsigned char { None, Cubic, Quadratic };

// A number candidate read while it is scanned: its value when a short exact conversion gives
// it, or whether it is no number at all, or must go through the general reader.
struct NumberScan {
    enum State : unsigned char { Exact, Invalid, General } state = Invalid;
    double value = 0;
};

// Where the parser's segments go: built in place at the end of a list (whole, without first
// clearing a default segment), or one at a time into a scratch segment handed to a visitor.
struct SegmentList {
    std::vector<Segment>& segments;
    template <class Geometry>
    void add(const Geometry& geometry, Point start, Point end, std::uint64_t index, char command) {
        segments.push_back(Segment{SegmentGeometry(std::in_place_type<Geometry>, geometry), start,
                                   end, index, command});
    }
};

struct SegmentStream {
    SegmentVisitor visit;
    void* context;
    Segment scratch;
    template <class Geometry>
    void add(const Geometry& geometry, Point start, Point end, std::uint64_t index, char command) {
        scratch.geometry.emplace<Geometry>(geometry);
        scratch.start = start;
        scratch.end = end;
        scratch.index = index;
        scratch.command = command;
        visit(context, scratch);
    }
};

const char* tokens_end(std::string_view text);
const char* number_run_start(std::string_view text);

template <class Sink>
class PathParser {
public:
    PathParser(std::string_view text, Sink sink)
        : next_(text.data()),
          end_(text.data() + text.size()),
          tokens_end_(tokens_end(text)),
          guard_(number_run_start(text)),
          sink_(std::move(sink)) {}
    // Parses the whole text into the sink; true when the text also follows the path grammar
    // whole (see parse_path_into).
    bool run();

private:
    void read_group(char upper, bool relative);
    template <class Geometry>
    void push(const Geometry& geometry, Point end, char command);
    Point read_point(bool relative, Point base);

    double number(std::string_view name);
    // The failures of number, out of its way: it runs for every number of every path.
    [[noreturn, gnu::cold, gnu::noinline]] void missing_number(std::string_view name) const;
    [[gnu::cold, gnu::noinline]] double general_number() const;
    int flag(std::string_view name);
    void advance();
    TokenKind kind_after_current() const;

    // Lexer: the current token, its value when it is a number, and the text after it. A packed
    // arc flag shortens `token_` in place, which is what TokenStream does when it replaces the
    // token by its remainder.
    const char* next_;
    const char* end_;
    // Where the text's closing run of separators starts: a token follows any byte before it.
    const char* tokens_end_;
    // Where the text's closing run of digits, points and signs starts: a number candidate that
    // starts before it ends before it, so it is read without testing for the end of the text.
    const char* guard_;
    TokenKind kind_ = TokenKind::End;
    std::string_view token_;
    NumberScan scan_;

    Sink sink_;
    // False once the text is known to break the path grammar somewhere the parser reads past:
    // a stray separator, a doubled or misplaced comma, a first command other than a move, or a
    // command without numbers. Every other break of the grammar makes the parser throw.
    bool grammatical_ = true;
    std::uint64_t count_ = 0;  // segments added so far
    Point current_;
    Point subpath_start_;
    Reflection reflection_ = Reflection::None;
    Point control_;  // the remembered control point when reflection_ is not None
};

// What a byte does to the tokenizer: nothing (blanks, commas and every other separator,
// non-ASCII included), a letter token, or the start of a number candidate. The three kinds of
// separator differ only to the grammar check, which takes blanks anywhere, a comma only between
// two numbers and nothing else.
enum CharClass : unsigned char { BLANK, COMMA, OTHER_SEPARATOR, LETTER, NUMBER_START };

constexpr auto CHAR_CLASSES = [] {
    std::array<unsigned char, 256> table{};
    for (int ch = 0; ch < 256; ++ch) {
        char c = static_cast<char>(ch);
        table[ch] = is_ascii_letter(c)                                      ? LETTER
                    : is_ascii_digit(c) || c == '+' || c == '-' || c == '.' ? NUMBER_START
                    : is_list_blank(c)                                      ? BLANK
                    : c == ','                                              ? COMMA
                                                                            : OTHER_SEPARATOR;
    }
    return table;
}();

unsigned char char_class(char ch) {
    return CHAR_CLASSES[static_cast<unsigned char>(ch)];
}

bool is_separator(char ch) {
    return char_class(ch) < LETTER;
}

// Where the run of separators that closes the text starts (its end when there is none).
const char* tokens_end(std::string_view text) {
    const char* p = text.data() + text.size();
    while (p > text.data() && is_separator(p[-1])) --p;
    return p;
}

// Where the run of digits, points and signs that closes the text starts (its end when there is
// none).
const char* number_run_start(std::string_view text) {
    const char* p = text.data() + text.size();
    while (p > text.data() && char_class(p[-1]) == NUMBER_START) --p;
    return p;
}

// Skips the characters that produce no token.
const char* skip_separators(const char* p, const char* end) {
    while (p < end && is_separator(*p)) ++p;
    return p;
}

// The value of a decimal digit, or 10 or more for any other byte.
unsigned digit_value(char ch) {
    return static_cast<unsigned>(static_cast<unsigned char>(ch)) - unsigned{'0'};
}

// Scans a number candidate at p by the greedy rules of tokenize_path (sign, digits, point and
// digits, exponent only when digits follow it) and returns its end. The decimal grammar accepts
// exactly the candidates with a mantissa digit. Short numbers are read at once (exact_decimal);
// the rest go to the general reader.
// Unbounded, the sign, digits and point are read without testing for the end: the caller knows
// that a byte that can end them (no digit, point or sign) comes before end.
// Inlined into the parser's token reader: it runs for every number of every path.
template <bool Bounded>
[[gnu::always_inline]] inline const char* scan_number(const char* p, const char* end,
                                                      NumberScan& scan) {
    const auto more = [&](const char* at) { return !Bounded || at < end; };
    const bool negative = *p == '-';
    p += negative || *p == '+';
    std::uint64_t mantissa = 0;
    const char* digits = p;
    for (unsigned digit; more(p) && (digit = digit_value(*p)) < 10; ++p) {
        mantissa = mantissa * 10 + digit;
    }
    std::int64_t count = p - digits;
    std::int64_t scale = 0;
    if (more(p) && *p == '.') {
        const char* fraction = ++p;
        for (unsigned digit; more(p) && (digit = digit_value(*p)) < 10; ++p) {
            mantissa = mantissa * 10 + digit;
        }
        scale = fraction - p;
        count -= scale;
    }
    double value = 0;
    bool exact;
    if (more(p) && (*p | 0x20) == 'e') [[unlikely]] {
        const char* q = p + 1;
        bool negative_exponent = false;
        if (q < end && (*q == '+' || *q == '-')) negative_exponent = *q++ == '-';
        if (q < end && is_ascii_digit(*q)) {
            std::int64_t exponent = 0;
            for (; q < end && is_ascii_digit(*q); ++q) {
                if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
            }
            scale += negative_exponent ? -exponent : exponent;
            p = q;
        }
        exact = exact_decimal(mantissa, count, scale, value);
    } else {
        // Without an exponent the scale is minus the fraction's digits, in range whenever they
        // are at most 19, and dividing by 10^0 leaves an integer as it is: exact_decimal's one
        // step without its tests of the scale.
        exact = count <= 19 && mantissa <= (std::uint64_t{1} << 53);
        if (exact) [[likely]]
            value = static_cast<double>(mantissa) / EXACT_POWERS_OF_TEN[-scale];
    }
    if (count == 0) [[unlikely]] {
        scan.state = NumberScan::Invalid;
    } else if (exact) [[likely]] {
        scan.state = NumberScan::Exact;
        // The sign bit set by hand: the sign follows no pattern a branch could learn.
        scan.value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) ^
                                           (std::uint64_t{negative} << 63));
    } else {
        scan.state = NumberScan::General;
    }
    return p;
}

// The numbers of the text's closing run, out of line: the parser's token reader is inlined into
// the reading of every argument, and only a path's last number or two come here.
[[gnu::noinline]] const char* scan_last_number(const char* p, const char* end, NumberScan& scan) {
    return scan_number<true>(p, end, scan);
}

template <class Sink>
bool PathParser<Sink>::run() {
    advance();
    if (kind_ == TokenKind::End) throw TarnelError("No SVG path tokens found");
    if (kind_ == TokenKind::Letter && (token_[0] | 0x20) != 'm') grammatical_ = false;
    char command = 0;  // the current command letter as written
    while (kind_ != TokenKind::End) {
        if (kind_ == TokenKind::Letter) {
            const char letter = token_[0];
            advance();
            const char upper = static_cast<char>(letter & ~0x20);
            const bool relative = letter != upper;
            switch (upper) {
                case 'Z':
                    push(LineGeometry{}, subpath_start_, 'Z');
                    command = letter;
                    continue;
                case 'M':
                    if (kind_ != TokenKind::Number || kind_after_current() != TokenKind::Number) {
                        throw TarnelError("M command requires x y");
                    }
                    {
                        Point point = read_point(relative, current_);
                        push(LineGeometry{}, point, 'M');
                        subpath_start_ = point;
                    }
                    // Further pairs after the first are lines.
                    command = relative ? 'l' : 'L';
                    break;
                case 'A':
                case 'C':
                case 'H':
                case 'L':
                case 'Q':
                case 'S':
                case 'T':
                case 'V':
                    command = letter;
                    if (kind_ != TokenKind::Number) {
                        // A bare letter adds nothing; only the curve commands keep the mirror.
                        grammatical_ = false;
                        if (upper != 'C' && upper != 'S' && upper != 'Q' && upper != 'T') {
                            reflection_ = Reflection::None;
                        }
                        continue;
                    }
                    break;
                default:
                    throw TarnelError("Unsupported path command: " + std::string(1, letter));
            }
        } else if (command == 0) {
            throw TarnelError("Path data must begin with a command");
        } else if (command == 'Z' || command == 'z') {
            // Z takes no arguments, so repeating it could never consume the number.
            throw TarnelError("Unexpected number after " + std::string(1, command) + ": " +
                              std::string(token_));
        }
        const char upper = static_cast<char>(command & ~0x20);
        const bool relative = command != upper;
        while (kind_ == TokenKind::Number) read_group(upper, relative);
    }
    if (count_ == 0) throw TarnelError("Path did not produce any commands");
    return grammatical_;
}

// Reads one argument group of a command other than M and Z and adds its segment.
template <class Sink>
void PathParser<Sink>::read_group(char upper, bool relative) {
    const Point base = current_;
    switch (upper) {
        case 'L':
            push(LineGeometry{}, read_point(relative, base), 'L');
            return;
        case 'H': {
            double x = number("x");
            push(LineGeometry{}, {relative ? base.x + x : x, base.y}, 'L');
            return;
        }
        case 'V': {
            double y = number("y");
            push(LineGeometry{}, {base.x, relative ? base.y + y : y}, 'L');
            return;
        }
        case 'C':
        case 'S': {
            // S implies its first control: the mirror of the last cubic's second one, or base.
            Point c1 = upper == 'C'                       ? read_point(relative, base)
                       : reflection_ == Reflection::Cubic ? reflect_point(control_, base)
                                                          : base;
            Point c2 = read_point(relative, base);
            Point end = read_point(relative, base);
            push(CubicGeometry{c1, c2}, end, 'C');
            reflection_ = Reflection::Cubic;
            control_ = c2;
            return;
        }
        case 'Q':
        case 'T': {
            // T implies its control: the mirror of the last quadratic's, or base.
            Point control = upper == 'Q'                           ? read_point(relative, base)
                            : reflection_ == Reflection::Quadratic ? reflect_point(control_, base)
                                                                   : base;
            Point end = read_point(relative, base);
            push(QuadraticGeometry{control}, end, 'Q');
            reflection_ = Reflection::Quadratic;
            control_ = control;
            return;
        }
        case 'A': {
            ArcGeometry arc;
            arc.rx = std::fabs(number("rx"));
            arc.ry = std::fabs(number("ry"));
            arc.x_axis_rotation = number("x-axis-rotation");
            arc.large_arc = flag("large-arc-flag");
            arc.sweep = flag("sweep-flag");
            Point end = read_point(relative, base);
            push(arc, end, 'A');
            return;
        }
        default:
            return;  // M and Z never reach here
    }
}

// Adds a segment from the current point; the mirror is cleared and curve groups set it again.
// The segment is built in place: a temporary would cost more than the parsing around it.
template <class Sink>
template <class Geometry>
[[gnu::always_inline]] inline void PathParser<Sink>::push(const Geometry& geometry, Point end,
                                                          char command) {
    // Every segment of every path passes here, measured while parsing or not: a few thousand
    // are a few milliseconds of work.
    if ((count_ & 4095) == 4095) check_interrupt();
    sink_.add(geometry, command == 'M' ? end : current_, end, count_++, command);
    current_ = end;
    reflection_ = Reflection::None;
}

// Inlined into the reading of each command, as push is: a call for every point cost about a
// tenth of reading its two numbers.
template <class Sink>
[[gnu::always_inline]] inline Point PathParser<Sink>::read_point(bool relative, Point base) {
    double x = number("x");
    double y = number("y");
    return relative ? Point{base.x + x, base.y + y} : Point{x, y};
}

template <class Sink>
[[gnu::always_inline]] inline double PathParser<Sink>::number(std::string_view name) {
    if (kind_ != TokenKind::Number) missing_number(name);
    const double value = scan_.state == NumberScan::Exact ? scan_.value : general_number();
    advance();
    return value;
}

template <class Sink>
void PathParser<Sink>::missing_number(std::string_view name) const {
    if (kind_ == TokenKind::End) throw TarnelError("Unexpected end of path data");
    throw TarnelError(std::string(name) + " requires a number");
}

// The current number token read by the general reader (long or huge numbers), or the error of
// a token that is no number.
template <class Sink>
double PathParser<Sink>::general_number() const {
    auto general = scan_.state == NumberScan::General ? parse_decimal(token_) : std::nullopt;
    if (!general) throw TarnelError("Invalid numeric token: " + std::string(token_));
    return *general;
}

template <class Sink>
int PathParser<Sink>::flag(std::string_view name) {
    if (kind_ != TokenKind::Number) throw TarnelError("Arc command requires " + std::string(name));
    if (token_[0] != '0' && token_[0] != '1') {
        throw TarnelError("Arc command " + std::string(name) + " must be 0 or 1");
    }
    int digit = token_[0] - '0';
    if (token_.size() == 1) {
        advance();
        return digit;
    }
    // The rest of the token stays in place as the next token. Being the tail of a scanned
    // token it scans whole again; anything else would go to the general reader.
    token_.remove_prefix(1);
    if (token_.size() == 1 && char_class(token_[0]) == LETTER) {
        kind_ = TokenKind::Letter;
    } else if (scan_number<true>(token_.data(), next_, scan_) != next_) {
        scan_.state = NumberScan::General;
    }
    return digit;
}

template <class Sink>
[[gnu::always_inline]] inline void PathParser<Sink>::advance() {
    // The separators before the token: the grammar takes blanks, and one comma among them only
    // between two numbers (kind_ is still the previous token's).
    const char* p = next_;
    if (p >= tokens_end_) [[unlikely]] {
        // Only separators are left: a comma or stray byte among them breaks the grammar.
        for (; p < end_; ++p) {
            if (char_class(*p) != BLANK) grammatical_ = false;
        }
        next_ = end_;
        kind_ = TokenKind::End;
        token_ = {};
        return;
    }
    // A token follows, so the separators end before the text does.
    bool comma = false;
    for (unsigned char cls; (cls = char_class(*p)) < LETTER; ++p) {
        if (cls != BLANK) {
            if (cls == OTHER_SEPARATOR || comma) grammatical_ = false;
            comma = true;
        }
    }
    if (char_class(*p) == LETTER) {
        if (comma) grammatical_ = false;
        kind_ = TokenKind::Letter;
        next_ = p + 1;
    } else {
        if (comma && kind_ != TokenKind::Number) grammatical_ = false;
        kind_ = TokenKind::Number;
        next_ = p < guard_ ? scan_number<false>(p, end_, scan_) : scan_last_number(p, end_, scan_);
    }
    token_ = std::string_view(p, static_cast<std::size_t>(next_ - p));
}

// The kind of the token after the current one, without moving: its first byte tells.
template <class Sink>
TokenKind PathParser<Sink>::kind_after_current() const {
    const char* p = skip_separators(next_, end_);
    if (p == end_) return TokenKind::End;
    return char_class(*p) == LETTER ? TokenKind::Letter : TokenKind::Number;
}

}  // namespace

PathDataCore PathDataCore::parse(std::string_view text) {
    PathDataCore path;
    parse_path_into(text, path.segments);
    return path;
}

bool parse_path_into(std::string_view text, std::vector<Segment>& segments) {
    segments.clear();
    // Enough for most real paths without overshooting much (typical segments take a dozen bytes
    // or more); capped so that a long text of separators does not take memory up front.
    segments.reserve(std::min<std::size_t>(text.size() / 8 + 1, 4096));
    // Segments are built already chained (start = previous end, M at its own point, Z back to
    // its subpath start) and numbered, exactly as recompute_starts would leave them.
    return PathParser<SegmentList>(text, SegmentList{segments}).run();
}

bool parse_path_segments(std::string_view text, SegmentVisitor visit, void* context) {
    return PathParser<SegmentStream>(text, SegmentStream{visit, context, {}}).run();
}

std::size_t read_number_candidate(std::string_view text, std::size_t i,
                                  std::optional<double>& value) {
    NumberScan scan;
    const char* end = scan_number<true>(text.data() + i, text.data() + text.size(), scan);
    const std::string_view token(text.data() + i, static_cast<std::size_t>(end - text.data()) - i);
    if (scan.state == NumberScan::Exact) {
        value = scan.value;
    } else if (scan.state == NumberScan::General) {
        value = parse_decimal(token);
    } else {
        value.reset();
    }
    return i + token.size();
}

std::vector<Segment> recompute_starts(const std::vector<Segment>& segments) {
    std::vector<Segment> result(segments);
    recompute_starts_in_place(result);
    return result;
}

namespace {

// Chains one segment to the ones before it: M starts and ends at its point, Z ends at its
// subpath start, every other segment starts where the previous one ended.
struct Chain {
    Point previous_end;
    Point subpath_start;
    void link(Segment& segment) {
        if (segment.command == 'M') {
            segment.start = segment.end;
            subpath_start = segment.end;
        } else if (segment.command == 'Z') {
            segment.start = previous_end;
            segment.end = subpath_start;
        } else {
            segment.start = previous_end;
        }
        previous_end = segment.end;
    }
};

}  // namespace

void recompute_starts_in_place(std::vector<Segment>& segments) {
    Chain chain;
    for (Segment& segment : segments) chain.link(segment);
}

void finish_segments(std::vector<Segment>& segments) {
    Chain chain;
    std::uint64_t index = 0;
    for (Segment& segment : segments) {
        chain.link(segment);
        segment.index = index++;
    }
}

std::vector<std::vector<Segment>> subpath_groups(const std::vector<Segment>& segments) {
    std::vector<std::vector<Segment>> groups;
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= segments.size(); ++i) {
        if (i == segments.size() || segments[i].command == 'M') {
            groups.emplace_back(segments.begin() + static_cast<std::ptrdiff_t>(begin),
                                segments.begin() + static_cast<std::ptrdiff_t>(i));
            begin = i;
        }
    }
    return groups;
}

}  // namespace tarnel
