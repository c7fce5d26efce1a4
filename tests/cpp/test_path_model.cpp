// The path model below the Python surface: re-chaining, subpath cuts, the shorthand forms of
// the writer (reachable from Python only through optimised paths), command items of mismatched
// segments, the error kinds of the shapes, and the parser (stored and streamed) checked against a
// literal token-list parser built on tokenize_path and TokenStream.

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/shapes.hpp"

namespace tarnel {
namespace {

Segment seg(char command, Point end, SegmentGeometry geometry = LineGeometry{},
            Point start = {99, 99}) {
    return Segment{geometry, start, end, 0, command};
}

std::string starts_and_ends(const std::vector<Segment>& segments) {
    std::string out;
    for (const Segment& s : segments) {
        out += s.command;
        out += "(" + fmt_number(s.start.x, 4, false) + "," + fmt_number(s.start.y, 4, false) +
               ")->(" + fmt_number(s.end.x, 4, false) + "," + fmt_number(s.end.y, 4, false) + ") ";
    }
    return out;
}

TEST(RecomputeStarts, ChainsStartsAndClosesSubpaths) {
    const std::vector<Segment> input = {
        seg('L', {1, 1}),   seg('M', {5, 5}), seg('L', {6, 5}),
        seg('Z', {42, 42}), seg('L', {7, 7}), seg('C', {8, 8}, CubicGeometry{{1, 2}, {3, 4}}),
    };
    const std::vector<Segment> result = recompute_starts(input);
    EXPECT_EQ(starts_and_ends(result),
              "L(0,0)->(1,1) M(5,5)->(5,5) L(5,5)->(6,5) Z(6,5)->(5,5) L(5,5)->(7,7) "
              "C(7,7)->(8,8) ");
    EXPECT_EQ(std::get<CubicGeometry>(result[5].geometry).c2.y, 4);
    EXPECT_EQ(input[0].start.x, 99);  // the input is not changed

    std::vector<Segment> in_place = input;
    recompute_starts_in_place(in_place);
    EXPECT_EQ(starts_and_ends(in_place), starts_and_ends(result));
    EXPECT_TRUE(recompute_starts({}).empty());
}

TEST(RecomputeStarts, ZWithoutMoveClosesToOrigin) {
    EXPECT_EQ(starts_and_ends(recompute_starts({seg('L', {3, 4}), seg('Z', {1, 1})})),
              "L(0,0)->(3,4) Z(3,4)->(0,0) ");
}

TEST(RecomputeStarts, ParsedPathsAreAlreadyChained) {
    for (const char* text : {"m10 10 l5 0 z l0 5", "L1 1 Z M2 2 3 3 z c1 1 2 2 3 3 Z", "Z",
                             "M0 0 H10 V10 H0 Z m1 1 a1 1 0 0 1 2 2"}) {
        const PathDataCore path = PathDataCore::parse(text);
        EXPECT_EQ(starts_and_ends(path.segments), starts_and_ends(recompute_starts(path.segments)))
            << text;
        for (std::size_t i = 0; i < path.segments.size(); ++i) EXPECT_EQ(path.segments[i].index, i);
    }
}

TEST(SubpathGroups, CutsBeforeEveryMove) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"M0 0 L1 1 M2 2 Z", "ML|MZ|"},        {"L1 1 M2 2", "L|M|"},
        {"M0 0 M1 1 M2 2", "M|M|M|"},          {"Z L1 1", "ZL|"},
        {"M0 0 1 1 2 2 z m5 5 z", "MLLZ|MZ|"},
    };
    for (const auto& [text, expected] : cases) {
        std::string shape;
        for (const auto& group : subpath_groups(PathDataCore::parse(text).segments)) {
            for (const Segment& s : group) shape += s.command;
            shape += '|';
        }
        EXPECT_EQ(shape, expected) << text;
    }
    EXPECT_TRUE(subpath_groups({}).empty());
}

PathOptions flags(std::initializer_list<const char*> names, bool on = true) {
    PathOptions options;
    for (const char* name : names) options.set_named(name, on);
    return options;
}

struct SegmentCase {
    const char* name;
    Point current;
    Segment segment;
    bool relative;
    PathOptions options;
    std::optional<Point> cubic;
    std::optional<Point> quadratic;
    std::string expected;
};

TEST(SegmentToText, ShorthandsAndAxisLines) {
    const auto shorthands = flags({"useShorthands"});
    const auto axis = flags({"useHorizontalAndVerticalLines"});
    const CubicGeometry mirrored{{2, -1}, {3, 3}};  // c1 mirrors (0, 1) about (1, 0)
    const std::vector<SegmentCase> cases = {
        {"S", {1, 0}, seg('C', {4, 4}, mirrored), false, shorthands, Point{0, 1}, {}, "S3 3 4 4"},
        {"s", {1, 0}, seg('C', {4, 4}, mirrored), true, shorthands, Point{0, 1}, {}, "s2 3 3 4"},
        {"S within 1e-9",
         {1, 0},
         seg('C', {4, 4}, CubicGeometry{{2 + 1e-10, -1}, {3, 3}}),
         false,
         shorthands,
         Point{0, 1},
         {},
         "S3 3 4 4"},
        {"S at 1e-9",
         {0, 0},
         seg('C', {4, 4}, CubicGeometry{{1e-9, -1e-9}, {3, 3}}),
         false,
         shorthands,
         Point{0, 0},
         {},
         "S3 3 4 4"},
        {"C beyond 1e-9",
         {1, 0},
         seg('C', {4, 4}, CubicGeometry{{2 + 1e-8, -1}, {3, 3}}),
         false,
         shorthands,
         Point{0, 1},
         {},
         "C2 -1 3 3 4 4"},
        {"C without control",
         {1, 0},
         seg('C', {4, 4}, mirrored),
         false,
         shorthands,
         {},
         {},
         "C2 -1 3 3 4 4"},
        {"C with quadratic only",
         {1, 0},
         seg('C', {4, 4}, mirrored),
         false,
         shorthands,
         {},
         Point{0, 1},
         "C2 -1 3 3 4 4"},
        {"C option off",
         {1, 0},
         seg('C', {4, 4}, mirrored),
         false,
         {},
         Point{0, 1},
         {},
         "C2 -1 3 3 4 4"},
        {"T",
         {2, 0},
         seg('Q', {4, 0}, QuadraticGeometry{{3, -1}}),
         false,
         shorthands,
         {},
         Point{1, 1},
         "T4 0"},
        {"t",
         {2, 0},
         seg('Q', {4, 0}, QuadraticGeometry{{3, -1}}),
         true,
         shorthands,
         {},
         Point{1, 1},
         "t2 0"},
        {"Q with cubic only",
         {2, 0},
         seg('Q', {4, 0}, QuadraticGeometry{{3, -1}}),
         true,
         shorthands,
         Point{1, 1},
         {},
         "q1 -1 2 0"},
        {"H", {1, 2}, seg('L', {5, 2}), false, axis, {}, {}, "H5"},
        {"h", {1, 2}, seg('L', {5, 2}), true, axis, {}, {}, "h4"},
        {"V", {1, 2}, seg('L', {1, 7}), false, axis, {}, {}, "V7"},
        {"v", {1, 2}, seg('L', {1, 7}), true, axis, {}, {}, "v5"},
        {"zero length is H", {1, 2}, seg('L', {1, 2}), false, axis, {}, {}, "H1"},
        {"H at 1e-9", {0, 0}, seg('L', {5, 1e-9}), false, axis, {}, {}, "H5"},
        {"V at 1e-9", {0, 0}, seg('L', {1e-9, 5}), false, axis, {}, {}, "V5"},
        {"L beyond 1e-9", {0, 0}, seg('L', {5, 2e-9}), false, axis, {}, {}, "L5 0"},
        {"L", {1, 2}, seg('L', {3, 4}), true, axis, {}, {}, "l2 2"},
        {"option false",
         {1, 2},
         seg('L', {5, 2}),
         false,
         flags({"useHorizontalAndVerticalLines"}, false),
         {},
         {},
         "L5 2"},
        {"a",
         {1, 1},
         seg('A', {3, 4}, ArcGeometry{5, 6, 30, 1, 0}),
         true,
         {},
         {},
         {},
         "a5 6 30 1 0 2 3"},
        {"M relative", {1, 1}, seg('M', {3, 4}), true, {}, {}, {}, "m2 3"},
        {"z", {1, 1}, seg('Z', {0, 0}), true, {}, {}, {}, "z"},
        {"C with line geometry", {0, 0}, seg('C', {1, 1}), false, {}, {}, {}, ""},
        {"A with cubic geometry", {0, 0}, seg('A', {1, 1}, mirrored), false, {}, {}, {}, ""},
        {"unknown command", {0, 0}, seg('X', {1, 1}), false, {}, {}, {}, ""},
    };
    for (const SegmentCase& c : cases) {
        EXPECT_EQ(segment_to_text(c.current, c.segment, 4, false, c.relative, c.options, c.cubic,
                                  c.quadratic),
                  c.expected)
            << c.name;
    }
}

TEST(SerializePath, OptionFlagsSteerTheForms) {
    struct Case {
        const char* text;
        PathOptions options;
        bool minify;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"M0 0 L10 0 L10 10 C10 15 5 20 0 20 C-5 20 -10 15 -10 10",
         flags({"useShorthands", "useHorizontalAndVerticalLines"}), false,
         "M0 0 H10 V10 C10 15 5 20 0 20 S-10 15 -10 10"},
        {"M5 5 L5 5 Q6 6 7 5 Q8 4 9 5", flags({"useShorthands", "useHorizontalAndVerticalLines"}),
         true, "M5 5H5Q6 6 7 5T9 5"},
        {"M100 100 L101 101", flags({"useRelativeAbsolute"}), false, "M100 100 l1 1"},
        {"M10 10 L20 20 Z L10 30", flags({"useRelativeAbsolute"}), true, "M10 10L20 20Zl0 20"},
        // The mirror is forgotten after any other segment, and S never follows a quadratic.
        {"M0 0 C0 1 1 1 1 0 L2 0 S3 1 4 0 Q5 1 6 0 S7 1 8 0", flags({"useShorthands"}), false,
         "M0 0 C0 1 1 1 1 0 L2 0 C2 0 3 1 4 0 Q5 1 6 0 C6 0 7 1 8 0"},
    };
    for (const Case& c : cases) {
        PathDataCore path = PathDataCore::parse(c.text);
        EXPECT_EQ(serialize_path(path.segments, 4, c.minify, false, c.options), c.expected)
            << c.text;
    }
}

TEST(SerializePath, SkipsUnwritableSegmentsAndReChainsACopy) {
    // Stale starts everywhere and a stale Z end: the segment after Z is relative to (1, 1).
    const std::vector<Segment> segments = {seg('M', {1, 1}), seg('C', {2, 2}), seg('L', {3, 3}),
                                           seg('Z', {50, 50}), seg('L', {10, 10})};
    EXPECT_EQ(serialize_path(segments, 4, false, true, {}), "m1 1 l1 1 z l9 9");
    EXPECT_EQ(serialize_path(segments, 4, true, false, {}), "M1 1L3 3ZL10 10");
    EXPECT_EQ(serialize_path(segments, 4, false, false, flags({"useRelativeAbsolute"})),
              "M1 1 L3 3 Z l9 9");
    EXPECT_EQ(serialize_path(segments, 4, false, true, {}),
              serialize_path(recompute_starts(segments), 4, false, true, {}));
    EXPECT_EQ(segments[3].end.x, 50);
    EXPECT_EQ(serialize_path({}, 4, false, false, {}), "");
}

TEST(SerializePath, ShorterFormAcrossTheShortAndGeneralWriters) {
    struct Case {
        const char* text;
        std::uint64_t decimals;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // The absolute form holds a number beyond the short route: both go to the general writer.
        {"M1e20 0 L1e20 1", 4, "M100000000000000000000 0l0 1"},
        {"M1e20 0 L0 1", 4, "M100000000000000000000 0L0 1"},
        // The absolute form is the longer before reaching its huge number.
        {"M123456 1e20 L123456.5 1e20", 4, "M123456 100000000000000000000l.5 0"},
        // Ties keep the absolute form, on both writers; Z stays absolute.
        {"M1 1 L2 2 Z", 4, "M1 1L2 2Z"},
        {"M1 1 L2 2 Z", 23, "M1 1L2 2Z"},
        {"M10 10 L10.5 10.5 L3 3", 23, "M10 10l.5.5L3 3"},
    };
    for (const Case& c : cases) {
        const PathDataCore path = PathDataCore::parse(c.text);
        EXPECT_EQ(
            serialize_path(path.segments, c.decimals, true, false, flags({"useRelativeAbsolute"})),
            c.expected)
            << c.text;
    }
}

TEST(SerializePath, ShorterFormIsTheShorterOfTheTwoWrittenApart) {
    // Each segment written in the shorter of its absolute and relative texts (ties absolute, Z
    // absolute), as segment_to_text writes each form whole, at every precision the writer
    // specialises, one it does not, and one past the short route. Some numbers are beyond the
    // short route's whole parts, so the general writer's commands fall among the others'.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 99);
    auto number = [&]() {
        const int kind = pick(random) % 5;
        const double value = pick(random) - 50 + pick(random) / 100.0;
        return kind == 0                       ? std::round(value)
               : kind == 1                     ? value / 1000
               : kind == 2                     ? value * 37
               : kind == 3 && pick(random) < 5 ? value * 1e18
                                               : value;
    };
    std::vector<Segment> segments;
    Point start;
    for (int i = 0; i < 400; ++i) {
        const int kind = i == 0 ? 0 : pick(random) % 6;
        const Point end{number(), number()};
        if (kind == 0) {
            segments.push_back(seg('M', end));
            start = end;
        } else if (kind == 1) {
            segments.push_back(seg('L', end));
        } else if (kind == 2) {
            const CubicGeometry cubic{{number(), number()}, {number(), number()}};
            segments.push_back(seg('C', end, cubic));
        } else if (kind == 3) {
            segments.push_back(seg('Q', end, QuadraticGeometry{{number(), number()}}));
        } else if (kind == 4) {
            const ArcGeometry arc{std::fabs(number()), std::fabs(number()), number(),
                                  pick(random) % 2, pick(random) % 2};
            segments.push_back(seg('A', end, arc));
        } else {
            segments.push_back(seg('Z', start));
        }
    }
    const PathOptions shorter = flags({"useRelativeAbsolute"});
    for (const std::uint64_t decimals : {0, 1, 2, 3, 4, 5, 6, 9, 23}) {
        for (const bool minify : {false, true}) {
            std::string expected;
            Point current;
            Point subpath_start;
            for (const Segment& segment : segments) {
                const std::string absolute = segment_to_text(current, segment, decimals, minify,
                                                             false, {}, std::nullopt, std::nullopt);
                const std::string relative = segment_to_text(current, segment, decimals, minify,
                                                             true, {}, std::nullopt, std::nullopt);
                if (!expected.empty() && !minify) expected += ' ';
                expected += segment.command != 'Z' && relative.size() < absolute.size() ? relative
                                                                                        : absolute;
                if (segment.command == 'M') subpath_start = segment.end;
                current = segment.command == 'Z' ? subpath_start : segment.end;
            }
            EXPECT_EQ(serialize_path(segments, decimals, minify, false, shorter), expected)
                << "decimals " << decimals << ", minify " << minify;
        }
    }
}

TEST(CommandItems, MismatchedGeometryIsAQuestionMark) {
    const CubicGeometry cubic{{1, 2}, {3, 4}};
    std::vector<Segment> segments = {seg('M', {1, 2}, cubic), seg('C', {5, 6}),
                                     seg('Q', {5, 6}, cubic), seg('A', {5, 6}),
                                     seg('Z', {7, 8}, cubic), seg('X', {5, 6})};
    segments[5].index = 9;  // the stored index is written, not the position
    EXPECT_EQ(write_json(PathDataCore::command_items(segments)),
              R"([{"args":[1.0,2.0],"command":"M","index":0},{"args":[],"command":"?","index":0},)"
              R"({"args":[],"command":"?","index":0},{"args":[],"command":"?","index":0},)"
              R"({"args":[],"command":"Z","index":0},{"args":[],"command":"?","index":9}])");
    // The text written straight from the segments is the writer's text of the value.
    EXPECT_EQ(command_items_json(segments), write_json(PathDataCore::command_items(segments)));
}

TEST(CommandItems, StraightTextEqualsTheWrittenValue) {
    for (const char* text : {"M1e16 1e-7 L-0 1e400 Q.5 -1e-300 3 4 A1e308 2 370 1 0 -5e-324 7",
                             "zm3 3 C1 2 3 4 5 6 s1 1 .5 .5 t1e22 -0.000001 h1e-5 V-123456789"}) {
        const PathDataCore path = PathDataCore::parse(text);
        const std::string value_text = write_json(PathDataCore::command_items(path.segments));
        EXPECT_EQ(command_items_json(path.segments), value_text) << text;
        EXPECT_EQ(parse_path_json_text(text), value_text) << text;
    }
}

// Only the circle refuses its argument as a failure of the value kind (the command line prints
// the kind's name for it); the other shapes fail as any input does.
TEST(Shapes, OnlyTheCircleFailsOfTheValueKind) {
    auto kind = [](auto call) -> std::string {
        try {
            call();
        } catch (const TarnelError& error) {
            return (error.kind() == ErrorKind::value   ? "value: "
                    : error.kind() == ErrorKind::input ? "input: "
                                                       : "option: ") +
                   error.message();
        }
        return "none";
    };
    EXPECT_EQ(kind([] { circle_to_path(0, 0, -1, 4, false); }),
              "value: circle radius must be non-negative");
    EXPECT_EQ(kind([] { ellipse_to_path(0, 0, -1, 1, 4, false); }),
              "input: ellipse radii must be non-negative");
    EXPECT_EQ(kind([] { rect_to_path(0, 0, -1, 1, 0, {}, 4, false); }),
              "input: rect width and height must be non-negative");
}

TEST(CommandText, JoinsAndPacksNumbers) {
    struct Case {
        char letter;
        std::vector<double> numbers;
        std::uint64_t decimals;
        bool minify;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {'L', {10, 20}, 4, false, "L10 20"},
        {'Z', {}, 4, true, "Z"},
        {'L', {-5.5, 0.5}, 4, true, "L-5.5.5"},
        {'L', {3, 0.5}, 4, true, "L3 .5"},
        {'L', {0.5, 0.25, -0.75, 3}, 4, true, "L.5.25-.75 3"},
        {'L', {0.5, 0.25}, 4, false, "L0.5 0.25"},
        {'C', {1.26, 2, 3, 4, 5, 6}, 1, true, "C1.3 2 3 4 5 6"},
        {'M', {0.04, -0.04}, 1, true, "M0 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_text(c.letter, c.numbers, c.decimals, c.minify), c.expected);
    }
    const std::vector<double> one = {1};
    EXPECT_THROW(command_text('L', one, MAX_DECIMALS + 1, false), TarnelError);
    // Decimals past the limit are refused whole, never read as fewer, in the shorter-form writer
    // too.
    const std::vector<Segment> path = {seg('M', {1, 1}), seg('L', {3, 3})};
    for (const std::uint64_t decimals : {MAX_DECIMALS + 1, (std::uint64_t{1} << 32) + 3}) {
        EXPECT_THROW(serialize_path(path, decimals, true, false, flags({"useRelativeAbsolute"})),
                     TarnelError);
    }
}

// The text of a command as the numbers' own texts (fmt_number) joined by the writer's blank rule:
// minified, a blank only where a number would otherwise merge with the one before it.
std::string joined(char letter, const std::vector<double>& numbers, std::uint64_t decimals,
                   bool minify) {
    std::string out(1, letter);
    std::string before;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string text = fmt_number(numbers[i], decimals, minify);
        const bool merges_not =
            text[0] == '-' || (text[0] == '.' && before.find('.') != std::string::npos);
        if (i > 0 && (!minify || !merges_not)) out += ' ';
        out += text;
        before = text;
    }
    return out;
}

TEST(CommandText, EqualsTheNumbersJoinedOneByOne) {
    // Commands are written on the stack when every number is short and by the general writer
    // otherwise (a huge number, more than 22 decimals, more than seven numbers); both must join
    // the texts of fmt_number by the same blank rule.
    const std::vector<std::vector<double>> lists = {
        {},
        {0.5, 0.5, -0.5, 0.25, 3, 0.5, -0.0},
        {1.5, 0.5, 2, 0.5, -1e-9, 0.0004, 0.00049},
        {-0.5, -0.5, 1e15, 0.5, 9.99995, 0.5, 2251799813685248.0},
        {1e300, 0.5, 0.5, -0.5},
        {0.5, 1e300, 0.5},
        {std::numeric_limits<double>::quiet_NaN(), 0.5, -std::numeric_limits<double>::infinity()},
        {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
    };
    for (const auto& numbers : lists) {
        for (const std::uint64_t decimals : {0, 1, 2, 3, 4, 5, 6, 7, 16, 22, 23}) {
            for (const bool minify : {false, true}) {
                EXPECT_EQ(command_text('C', numbers, decimals, minify),
                          joined('C', numbers, decimals, minify))
                    << numbers.size() << " numbers at " << decimals;
            }
        }
    }
}

TEST(CommandText, NumbersAtTheEdgesOfEachPrecision) {
    // At 0 to 6 decimals a command is measured and written without branching on its digits, and
    // both forms are measured to choose the shorter. Each edge of that (a half at the last place
    // and the doubles either side of it, every power of ten of the scaled number up to and past
    // the whole parts that route takes, trailing zeros, signs that round away, the double just
    // below one half) must give the numbers' own texts joined, and the form whose joined text is
    // the shorter.
    const PathOptions shorter = flags({"useRelativeAbsolute"});
    for (std::uint64_t decimals = 0; decimals <= 7; ++decimals) {
        const double scale = power_of_ten(static_cast<std::int64_t>(decimals));
        std::vector<double> values = {0.0, -0.0, 0.49999999999999994, -0.49999999999999994};
        for (std::int64_t power = 0; power <= static_cast<std::int64_t>(decimals) + 5; ++power) {
            const double scaled = power_of_ten(power);
            for (const double count : {scaled - 1, scaled, 5 * scaled}) {
                for (const double offset : {0.0, 0.5, 0.25}) {
                    const double value = (count + offset) / scale;
                    for (const double near :
                         {value, std::nextafter(value, 0.0), std::nextafter(value, 1e300)}) {
                        values.push_back(near);
                        values.push_back(-near);
                    }
                }
            }
        }
        for (const bool minify : {false, true}) {
            for (std::size_t i = 0; i + 7 <= values.size(); ++i) {
                const std::vector<double> numbers(
                    values.begin() + static_cast<std::ptrdiff_t>(i),
                    values.begin() + static_cast<std::ptrdiff_t>(i) + 7);
                EXPECT_EQ(command_text('A', numbers, decimals, minify),
                          joined('A', numbers, decimals, minify))
                    << "from " << values[i] << " at " << decimals;
            }
            // Lines through the values after a move: each in the shorter of its forms.
            std::vector<Segment> segments = {seg('M', {values[0], values[1]})};
            std::string expected = joined('M', {values[0], values[1]}, decimals, minify);
            for (std::size_t i = 2; i + 1 < values.size(); i += 2) {
                const Point at{values[i - 2], values[i - 1]};
                const Point end{values[i], values[i + 1]};
                segments.push_back(seg('L', end));
                const std::string absolute = joined('L', {end.x, end.y}, decimals, minify);
                const std::string relative =
                    joined('l', {end.x - at.x, end.y - at.y}, decimals, minify);
                if (!minify) expected += ' ';
                expected += relative.size() < absolute.size() ? relative : absolute;
            }
            EXPECT_EQ(serialize_path(segments, decimals, minify, false, shorter), expected)
                << "decimals " << decimals << ", minify " << minify;
        }
    }
}

// The parser as the rules state it, over the materialised token list.
std::vector<Segment> reference_parse(std::string_view text) {
    TokenStream ts(tokenize_path(text));
    if (ts.tokens.empty()) throw TarnelError("No SVG path tokens found");
    std::vector<Segment> out;
    Point cur, subpath;
    int mirror = 0;  // 0 none, 1 cubic, 2 quadratic
    Point control;
    char cmd = 0;
    auto number_next = [&] { return !ts.at_end() && !is_letter_token(ts.tokens[ts.pos]); };
    auto add = [&](SegmentGeometry g, Point end, char c) {
        out.push_back(Segment{g, c == 'M' ? end : cur, end, out.size(), c});
        cur = end;
        mirror = 0;
    };
    while (!ts.at_end()) {
        bool letter = is_letter_token(ts.tokens[ts.pos]);
        if (letter) {
            cmd = ts.tokens[ts.pos++][0];
        } else if (cmd == 0) {
            throw TarnelError("Path data must begin with a command");
        }
        const char up = static_cast<char>(std::toupper(cmd));
        const bool rel = cmd != up;
        if (!std::strchr("ACHLMQSTVZ", up))
            throw TarnelError("Unsupported path command: " + std::string(1, cmd));
        if (up == 'Z') {
            if (!letter)
                throw TarnelError("Unexpected number after " + std::string(1, cmd) + ": " +
                                  ts.tokens[ts.pos]);
            add(LineGeometry{}, subpath, 'Z');
            continue;
        }
        auto pt = [&](Point base) {
            double x = ts.number("x");
            double y = ts.number("y");
            return rel ? Point{base.x + x, base.y + y} : Point{x, y};
        };
        char group = up;
        if (up == 'M') {
            if (ts.tokens.size() - ts.pos < 2 || is_letter_token(ts.tokens[ts.pos]) ||
                is_letter_token(ts.tokens[ts.pos + 1])) {
                throw TarnelError("M command requires x y");
            }
            Point p = pt(cur);
            add(LineGeometry{}, p, 'M');
            subpath = p;
            cmd = rel ? 'l' : 'L';
            group = 'L';
        } else if (!number_next()) {
            if (!std::strchr("CSQT", up)) mirror = 0;
            continue;
        }
        while (number_next()) {
            const Point b = cur;
            const Point reflected{2 * b.x - control.x, 2 * b.y - control.y};
            if (group == 'L') add(LineGeometry{}, pt(b), 'L');
            if (group == 'H') {
                double x = ts.number("x");
                add(LineGeometry{}, {rel ? b.x + x : x, b.y}, 'L');
            }
            if (group == 'V') {
                double y = ts.number("y");
                add(LineGeometry{}, {b.x, rel ? b.y + y : y}, 'L');
            }
            if (group == 'C' || group == 'S') {
                Point c1 = group == 'C' ? pt(b) : (mirror == 1 ? reflected : b);
                Point c2 = pt(b);
                Point e = pt(b);
                add(CubicGeometry{c1, c2}, e, 'C');
                mirror = 1;
                control = c2;
            }
            if (group == 'Q' || group == 'T') {
                Point c = group == 'Q' ? pt(b) : (mirror == 2 ? reflected : b);
                Point e = pt(b);
                add(QuadraticGeometry{c}, e, 'Q');
                mirror = 2;
                control = c;
            }
            if (group == 'A') {
                ArcGeometry a;
                a.rx = std::fabs(ts.number("rx"));
                a.ry = std::fabs(ts.number("ry"));
                a.x_axis_rotation = ts.number("x-axis-rotation");
                a.large_arc = ts.flag("large-arc-flag");
                a.sweep = ts.flag("sweep-flag");
                add(a, pt(b), 'A');
            }
        }
    }
    if (out.empty()) throw TarnelError("Path did not produce any commands");
    return out;
}

// Every value of a segment list as text, so that a mismatch shows where it is.
std::string dump(const std::vector<Segment>& segments) {
    std::string out;
    for (const Segment& s : segments) {
        std::vector<double> values = {s.start.x, s.start.y, s.end.x, s.end.y,
                                      static_cast<double>(s.index)};
        std::visit(
            [&](const auto& g) {
                using G = std::decay_t<decltype(g)>;
                if constexpr (std::is_same_v<G, CubicGeometry>) {
                    values.insert(values.end(), {g.c1.x, g.c1.y, g.c2.x, g.c2.y});
                } else if constexpr (std::is_same_v<G, QuadraticGeometry>) {
                    values.insert(values.end(), {g.control.x, g.control.y});
                } else if constexpr (std::is_same_v<G, ArcGeometry>) {
                    values.insert(values.end(), {g.rx, g.ry, g.x_axis_rotation, double(g.large_arc),
                                                 double(g.sweep)});
                }
            },
            s.geometry);
        out += s.command;
        out += std::to_string(s.geometry.index());
        for (double v : values) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " %a", v);
            out += buf;
        }
        out += '\n';
    }
    return out;
}

std::string outcome(std::vector<Segment> (*parse)(std::string_view), std::string_view text) {
    try {
        return dump(parse(text));
    } catch (const TarnelError& error) {
        return "error: " + error.message();
    }
}

std::vector<Segment> fast_parse(std::string_view text) {
    return PathDataCore::parse(text).segments;
}

// The segments as parse_path_segments hands them over, collected.
std::vector<Segment> streamed_parse(std::string_view text) {
    std::vector<Segment> segments;
    parse_path_segments(
        text,
        [](void* context, const Segment& segment) {
            static_cast<std::vector<Segment>*>(context)->push_back(segment);
        },
        &segments);
    return segments;
}

TEST(PathParse, MatchesTheTokenListParserOnRandomText) {
    // Pieces glued with or without separators, so that tokens split and merge in every way.
    // The pieces after the first 26 mostly make errors; half of the rounds leave them out.
    const std::vector<std::string> pieces = {
        "M",    "m", "L",  "l",     "H", "v",   "C",  "s",    "Q",  "t",  "A",
        "a",    "Z", "z",  "0",     "1", "011", "10", "-1.5", ".5", "1.", "1e2",
        "2E-1", "7", "-0", "0.0.1", "X", "e",   "E",  "-",    "+",  "."};
    const std::vector<std::string> separators = {"", " ", ",", " , ", "\t"};
    std::mt19937 random(12345);
    for (int round = 0; round < 30000; ++round) {
        std::string text = round % 2 == 0 ? "M1 2 " : "";
        const std::size_t length = random() % 24;
        for (std::size_t i = 0; i < length; ++i) {
            text += pieces[random() % (round % 4 < 2 ? 26 : pieces.size())];
            text += separators[random() % separators.size()];
        }
        const std::string expected = outcome(reference_parse, text);
        ASSERT_EQ(outcome(fast_parse, text), expected) << text;
        ASSERT_EQ(outcome(streamed_parse, text), expected) << text;
    }
}

TEST(PathParse, NumbersReadAsTheTokenAndDecimalRulesReadThem) {
    // Number candidates of every length (runs of digits across the eight-byte steps, signs,
    // points, exponents) ending in the bytes next to the digits ('/' and ':'), high bytes, a zero
    // byte, letters, or the end of the text; read at every start, the candidate must end where
    // tokenize_path ends it and give parse_decimal's double, bit for bit. The text is a view into
    // a longer buffer of digits, so that a read past its end would show.
    const std::string ends[] = {"",  " ", ",",  "/",   ":", "\xFA", "\xFF", std::string(1, '\0'),
                                "e", "E", "e+", "e-x", "M", ".",    "-",    "+"};
    std::mt19937_64 random(2024);
    auto digit_run = [&](std::size_t max) {
        std::string run(random() % (max + 1), '0');
        for (char& ch : run) ch = static_cast<char>('0' + (random() % 3 ? random() % 10 : 0));
        return run;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t pieces = 1 + random() % 3;
        for (std::size_t k = 0; k < pieces; ++k) {
            if (random() % 3 == 0) text += random() % 2 ? "-" : "+";
            text += digit_run(round % 2 ? 6 : 24);
            if (random() % 2) text += "." + digit_run(round % 2 ? 6 : 24);
            if (random() % 5 == 0) text += (random() % 2 ? "e" : "E") + digit_run(4);
            text += ends[random() % std::size(ends)];
        }
        // The parser reads numbers without testing for the end where the text goes on past
        // them: a path of the same text, with and without a closing letter, reads as the
        // token-list parser reads it.
        const std::string path = "M" + text + (round % 2 ? "z" : "");
        ASSERT_EQ(outcome(fast_parse, path), outcome(reference_parse, path)) << path;
        ASSERT_EQ(outcome(streamed_parse, path), outcome(reference_parse, path)) << path;
        const std::string buffer = text + "12345678901234567890";
        const std::string_view view(buffer.data(), text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char ch = text[i];
            if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' ||
                  ch == '.')) {
                continue;
            }
            const std::string token = tokenize_path(text.substr(i)).front();
            const std::optional<double> expected = parse_decimal(token);
            std::optional<double> value;
            ASSERT_EQ(read_number_candidate(view, i, value), i + token.size()) << text << " @" << i;
            ASSERT_EQ(value.has_value(), expected.has_value()) << text << " @" << i;
            if (value) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(*value),
                          std::bit_cast<std::uint64_t>(*expected))
                    << text << " @" << i;
            }
        }
    }
}

}  // namespace
}  // namespace tarnel
