// libFuzzer target for path editing and measuring. The input is operation texts separated by
// ';', a line feed, then path data: the path is parsed, edited by each operation in turn (a
// refused operation leaves it as it was), written in every form, and measured. Besides crashes
// it checks that a refused edit changes nothing, that every written form reads back with the
// same commands, and that measuring the written text gives a result or the one refusal a
// measurable path allows. Built and run by fuzz/run.sh.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "measure/measure.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/transform.hpp"

namespace {

using namespace tarnel;

// Curves measured per input: each may take 2^16 halvings, and the fuzzer's time per input is
// bounded.
constexpr std::size_t MEASURED_SEGMENTS = 16;

std::string commands_of(const std::vector<Segment>& segments) {
    std::string letters;
    for (const Segment& segment : segments) letters.push_back(segment.command);
    return letters;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Infinite and NaN coordinates are written as words that do not read back as numbers.
bool all_numbers(const std::string& text) {
    return text.find_first_of("inN") == std::string::npos;
}

// Written text must read back with the same commands (an empty text stays empty).
void check_reads_back(const std::string& text, const std::vector<Segment>& segments) {
    if (segments.empty() || !all_numbers(text)) return;
    check(commands_of(PathDataCore::parse(text).segments) == commands_of(segments));
}

// The tolerances, decimals and distances measured with, picked by the input's size: ordinary,
// tiny, huge and non-finite ones.
constexpr double TOLERANCES[] = {0.01,
                                 0.5,
                                 1e-9,
                                 1e-300,
                                 1e200,
                                 1e308,
                                 -1.0,
                                 0.0,
                                 std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
constexpr double DISTANCES[] = {0.37,
                                0.0,
                                -1.0,
                                1e-300,
                                2.0,
                                1e308,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};

// Every measurement gives a result (null where a value is not finite) or refuses by name.
void measure(const std::string& text, std::size_t size) {
    const double tolerance = TOLERANCES[size % std::size(TOLERANCES)];
    const double factor = DISTANCES[(size / 7) % std::size(DISTANCES)];
    const std::optional<std::uint64_t> decimals =
        size % 5 == 0 ? std::nullopt : std::optional<std::uint64_t>(size % 11);
    try {
        const double length = path_length_value(text, tolerance);
        (void)write_json(path_bbox_value(text, decimals));
        (void)write_json(path_metrics_value(text, decimals, tolerance));
        (void)point_at_length_json(text, std::isfinite(length) ? length * factor : factor,
                                   tolerance);
    } catch (const TarnelError& error) {
        // A path without drawable segments, or a value that is not a finite number, by name.
        const std::string& m = error.message();
        check(m == "Path contains no drawable segments" || m.ends_with(" is not a finite number") ||
              m == "Point at length has a coordinate that is not a finite number");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line = input.find('\n');
    const std::string_view operations = line == std::string_view::npos ? "" : input.substr(0, line);
    const std::string_view text = line == std::string_view::npos ? input : input.substr(line + 1);

    PathDataCore path;
    try {
        path = PathDataCore::parse(text);
    } catch (const TarnelError&) {
        return 0;
    }
    if (path.segments.size() <= MEASURED_SEGMENTS) measure(std::string(text), size);

    std::size_t begin = 0;
    while (begin <= operations.size()) {
        std::size_t end = operations.find(';', begin);
        if (end == std::string_view::npos) end = operations.size();
        const std::string before = serialize_path(path.segments, 17, false, false, path.options);
        const bool was_relative = path.relative;
        try {
            path.apply_operation(operations.substr(begin, end - begin));
        } catch (const TarnelError&) {
            check(serialize_path(path.segments, 17, false, false, path.options) == before);
            check(path.relative == was_relative);
        }
        begin = end + 1;
    }

    const std::string absolute = serialize_path(path.segments, 4, false, false, path.options);
    const std::string minified =
        serialize_path(path.segments, 4, true, path.relative, path.options);
    const std::string exact = serialize_path(path.segments, 17, false, true, PathOptions{});
    (void)command_items_json(path.segments);
    check_reads_back(absolute, path.segments);
    check_reads_back(exact, path.segments);
    // Minifying drops blanks and leading zeros only: the same numbers come back.
    if (!absolute.empty() && all_numbers(absolute) && !path.relative &&
        path.options == PathOptions{}) {
        check(serialize_path(PathDataCore::parse(minified).segments, 17, false, false, {}) ==
              serialize_path(PathDataCore::parse(absolute).segments, 17, false, false, {}));
    }

    PathDataCore cubics = path;
    cubics.to_cubics();
    for (const Segment& segment : cubics.segments) check(segment.command != 'A');
    (void)serialize_path(cubics.segments, 4, false, false, cubics.options);

    // An edit may leave no segment at all, and an empty text does not parse.
    if (!exact.empty() && path.segments.size() <= MEASURED_SEGMENTS && all_numbers(exact)) {
        measure(exact, size);
    }
    return 0;
}
