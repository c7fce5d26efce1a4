// libFuzzer target for the path-data reader and writers. Built and run by fuzz/run.sh.
// Besides crashes it checks what the writers guarantee: every form (absolute, relative,
// minified) reads back with the same commands, minifying changes no number, the same segments
// are always written to the same text, and the command items read as JSON. It does not ask that
// writing the text read back gives that text again: a number is written by rounding value x 10^d
// as a double, so one near 16 significant digits may come out one unit off in its last printed
// place on the second writing ("M444444444444.08888 0" at 4 decimals).
// The optimizer's compact forms (letters left out, S and T after any command, exponents) must
// read back with the same commands and never be longer than the same options write without them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "common/json_reader.hpp"
#include "pathdata/optimize.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"

namespace {

using namespace tarnel;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

std::string commands_of(const PathDataCore& path) {
    std::string letters;
    for (const Segment& segment : path.segments) letters.push_back(segment.command);
    return letters;
}

std::string exact_text(std::string_view text) {
    const PathDataCore path = PathDataCore::parse(text);
    return serialize_path(path.segments, 17, false, false, path.options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    PathDataCore path;
    try {
        path = PathDataCore::parse(text);
    } catch (const TarnelError&) {
        return 0;
    }
    std::size_t grouped = 0;
    for (const auto& group : subpath_groups(path.segments)) grouped += group.size();
    check(grouped == path.segments.size());

    const std::string absolute = serialize_path(path.segments, 4, false, false, path.options);
    const std::string minified = serialize_path(path.segments, 4, true, false, path.options);
    const std::string relative = serialize_path(path.segments, 4, true, true, path.options);
    check(relative.empty() == absolute.empty());
    check(serialize_path(path.segments, 4, false, false, path.options) == absolute);
    const std::string items = command_items_json(path.segments);
    check(write_json(parse_json_value(items)) == items);
    check(parse_path_json_text(text) == items);

    // Infinite and NaN coordinates are written as words that do not read back as numbers.
    if (absolute.find_first_of("inN") != std::string::npos) return 0;
    const PathDataCore again = PathDataCore::parse(absolute);
    check(commands_of(again) == commands_of(path));
    check(commands_of(PathDataCore::parse(minified)) == commands_of(path));
    check(exact_text(minified) == exact_text(absolute));
    check(serialize_path(again.segments, 4, false, false, again.options) ==
          serialize_path(PathDataCore::parse(absolute).segments, 4, false, false, again.options));
    if (relative.find_first_of("inN") == std::string::npos) {
        check(commands_of(PathDataCore::parse(relative)) == commands_of(path));
    }

    PathOptions shortest = parse_optimize_options("safe");
    const std::string plain = serialize_path(path.segments, 4, true, false, shortest);
    shortest.compact_forms = true;
    const std::string compact = serialize_path(path.segments, 4, true, false, shortest);
    check(compact.size() <= plain.size());
    if (compact.find_first_of("inN") == std::string::npos) {
        check(commands_of(PathDataCore::parse(compact)) == commands_of(path));
    }
    return 0;
}
