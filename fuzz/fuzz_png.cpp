// libFuzzer target for the PNG reader (not built by default). From the root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/fuzz_png.cpp
//       build/libtarnel_core.a -lz -o fuzz_png && ./fuzz_png
// Any bytes must decode or fail with a TarnelError, a decoded image holds exactly width × height
// pixels, and tracing it must not crash either. The size reckoned before tracing is never below
// what tracing writes. Tracing the file's bytes as they are decoded gives the same text or the
// same error as decoding first. Every input is tried as it is and with the CRCs of its chunks
// made right, so that mutations reach past the CRC checks.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "trace/group.hpp"
#include "trace/image.hpp"
#include "trace/outline.hpp"
#include "trace/trace.hpp"

namespace {

// The bytes with the CRC of every whole chunk set to match (the walk stops where one runs out).
std::string with_right_crcs(std::string_view bytes) {
    std::string out(bytes);
    std::size_t pos = 8;
    while (pos + 12 <= out.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(out.data() + pos);
        const std::size_t length = (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (length > out.size() - pos - 12) break;
        const auto crc = static_cast<std::uint32_t>(crc32(0, p + 4, static_cast<uInt>(length + 4)));
        for (int i = 0; i < 4; ++i) {
            out[pos + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
        }
        pos += 12 + length;
    }
    return out;
}

std::string outcome(const auto& run) {
    try {
        return "ok " + run();
    } catch (const tarnel::TarnelError& e) {
        return std::string("error ") + e.what();
    }
}

void check(std::string_view bytes) {
    tarnel::TraceOptionsCore options;
    options.min_area = 1;
    const bool small = [&] {
        try {
            return tarnel::decode_png(bytes).pixels.size() <= (1u << 20);
        } catch (const tarnel::TarnelError&) {
            return true;
        }
    }();
    if (small) {
        const auto decoded = [&](tarnel::TraceOutput output) {
            const tarnel::ImageCore image = tarnel::decode_png(bytes);
            return output == tarnel::TraceOutput::svg
                       ? tarnel::trace_image_core(image, options)
                       : tarnel::trace_components_json(image, options);
        };
        for (const auto output : {tarnel::TraceOutput::svg, tarnel::TraceOutput::components}) {
            if (outcome([&] { return decoded(output); }) !=
                outcome([&] { return tarnel::trace_png_bytes(bytes, options, output); })) {
                __builtin_trap();
            }
        }
    }
    try {
        const tarnel::ImageCore image = tarnel::decode_png(bytes);
        if (image.pixels.size() != image.width * image.height) __builtin_trap();
        // Huge but valid images only slow the search down; the reader has been exercised.
        if (image.pixels.size() > (1u << 20)) return;
        (void)tarnel::trace_components_json(image, options);

        tarnel::ColorGroups groups = tarnel::group_pixels(image, options);
        const tarnel::ComponentMap map = tarnel::find_components(groups);
        std::vector<std::uint32_t> owner_of(map.list.size());
        for (std::size_t k = 0; k < map.list.size(); ++k) owner_of[k] = map.list[k].group;
        const tarnel::CoordinateTexts coordinates(std::max(image.width, image.height) + 1,
                                                  options.scale, options.decimals);
        const tarnel::OutlineBound bound = tarnel::outline_text_bound(map, owner_of, coordinates);
        const tarnel::Outlines paths =
            tarnel::trace_outlines(map, owner_of, groups.colors.size(), coordinates);
        std::string written;
        for (std::size_t g = 0; g < groups.colors.size(); ++g) paths.append(written, g);
        if (paths.loops.size() > bound.loops || written.size() > bound.bytes) __builtin_trap();
    } catch (const tarnel::TarnelError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    const std::string mended = with_right_crcs(bytes);
    if (mended != bytes) check(mended);
    return 0;
}
