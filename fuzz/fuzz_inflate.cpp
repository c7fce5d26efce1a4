// libFuzzer target for the PNG reader's inflater (not built by default; fuzz/run.sh builds it).
// Any bytes must be accepted or refused as zlib's inflate accepts or refuses them, and an accepted
// stream must give zlib's bytes. Every input is also tried behind a valid zlib header, so that
// mutations reach past the header's checks, and with its checksum made right, so that they reach
// past the checksum.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../tests/cpp/inflate_reference.hpp"

namespace {

// Also read in parts of a few bytes, as a stream split over many image data chunks.
void compare(std::string_view bytes) {
    const tarnel::testing::Inflated expected = tarnel::testing::zlib_inflated(bytes);
    if (!(tarnel::testing::our_inflated(bytes) == expected)) __builtin_trap();
    if (!(tarnel::testing::our_inflated(bytes, 1 + bytes.size() % 13) == expected))
        __builtin_trap();
}

void check(std::string_view bytes) {
    compare(bytes);
    const std::string mended = tarnel::testing::with_right_check(bytes);
    if (mended != bytes) compare(mended);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    check(std::string("\x78\x9c", 2).append(bytes));
    return 0;
}
