// libFuzzer target for the path-data reader and writer (not built by default). From the root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/fuzz_path.cpp
//       build/libtarnel_core.a -o fuzz_path && ./fuzz_path
// (a core library built with the same sanitizers gives the most).
// Besides crashes it checks that the absolute text reads back to itself and that every writer
// accepts what the parser produced.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    PathDataCore path;
    try {
        path = PathDataCore::parse(text);
    } catch (const TarnelError&) {
        return 0;
    }
    std::size_t grouped = 0;
    for (const auto& group : subpath_groups(path.segments)) grouped += group.size();
    if (grouped != path.segments.size()) __builtin_trap();

    const std::string absolute = serialize_path(path.segments, 4, false, false, path.options);
    const std::string relative = serialize_path(path.segments, 4, true, true, path.options);
    (void)write_json(PathDataCore::command_items(path.segments));
    if (relative.empty() != absolute.empty()) __builtin_trap();

    // Infinite and NaN coordinates are written as words that do not read back as numbers.
    if (absolute.find_first_of("inN") != std::string::npos) return 0;
    const PathDataCore again = PathDataCore::parse(absolute);
    if (serialize_path(again.segments, 4, false, false, again.options) != absolute)
        __builtin_trap();
    return 0;
}
