// libFuzzer target for the image JSON reader (not built by default). From the root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/fuzz_image_json.cpp
//       build/libtarnel_core.a -lz -o fuzz_image_json && ./fuzz_image_json
// Any text must read or fail with a TarnelError; an image that reads is traced, and the tracer
// must refuse a short pixel list cleanly.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/error.hpp"
#include "trace/image.hpp"
#include "trace/trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const tarnel::ImageCore image = tarnel::parse_image_json(text);
        tarnel::TraceOptionsCore options;
        options.min_area = 1;
        options.mode = "exact";
        (void)tarnel::trace_image_core(image, options);
    } catch (const tarnel::TarnelError&) {
    }
    return 0;
}
