// libFuzzer target for the PNG reader (not built by default). From the root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/fuzz_png.cpp
//       build/libtarnel_core.a -lz -o fuzz_png && ./fuzz_png
// Any bytes must decode or fail with a TarnelError, a decoded image holds exactly width × height
// pixels, and tracing it must not crash either.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/error.hpp"
#include "trace/image.hpp"
#include "trace/trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const tarnel::ImageCore image = tarnel::decode_png(bytes);
        if (image.pixels.size() != image.width * image.height) __builtin_trap();
        // Huge but valid images only slow the search down; the reader has been exercised.
        if (image.pixels.size() > (1u << 20)) return 0;
        tarnel::TraceOptionsCore options;
        options.min_area = 1;
        (void)tarnel::trace_components_json(image, options);
    } catch (const tarnel::TarnelError&) {
    }
    return 0;
}
