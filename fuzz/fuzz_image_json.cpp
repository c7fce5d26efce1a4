// libFuzzer target for the image JSON reader and the tracer's options. Built and run by
// fuzz/run.sh. Any text must read or fail with a TarnelError; an image that reads is traced to
// both outputs with options picked by the input's size and last byte (every mode, extreme
// quantize, max_colors, scales and decimals, a fixed palette), and the tracer must refuse a
// short pixel list or a bad option cleanly.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/error.hpp"
#include "fuzz_params.hpp"
#include "trace/image.hpp"
#include "trace/trace.hpp"

namespace {

constexpr const char* MODES[] = {"exact", "palette", "alpha", "Palette"};
constexpr std::uint8_t QUANTIZE[] = {1, 0, 24, 255, 7};
constexpr std::uint64_t MAX_COLORS[] = {8, 1, 64000, UINT64_MAX, 0, 3};
constexpr std::uint64_t MIN_AREA[] = {1, 0, 4, UINT64_MAX};
constexpr double SCALES[] = {1.0, 0.5, 1e-300, 1e300, 3.0, fuzz::NaN, fuzz::INF, -1.0};
constexpr std::uint64_t DECIMALS[] = {3, 0, 17, 65535, 65536};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tarnel::ImageCore image;
    try {
        image = tarnel::parse_image_json(text);
    } catch (const tarnel::TarnelError&) {
        return 0;
    }
    // The options come from the input's size and last byte: the image text stays plain JSON.
    const std::uint8_t picks[] = {static_cast<std::uint8_t>(size),
                                  static_cast<std::uint8_t>(size >> 8),
                                  size > 0 ? data[size - 1] : std::uint8_t{0}};
    fuzz::Picks pick(picks, sizeof picks, sizeof picks);
    tarnel::TraceOptionsCore options;
    const std::uint8_t first = pick.byte();
    options.mode = MODES[first % 4];
    options.quantize = QUANTIZE[(first / 4) % 5];
    options.drop_white = first & 0x80;
    const std::uint8_t second = pick.byte();
    options.max_colors = MAX_COLORS[second % 6];
    options.min_area = MIN_AREA[(second / 6) % 4];
    options.curve_mode = second & 0x80 ? "exact" : "pixel";
    const std::uint8_t third = pick.byte();
    options.scale = SCALES[third % 8];
    options.decimals = DECIMALS[(third / 8) % 5];
    options.alpha_threshold = third & 0x40 ? 0 : 16;
    if (third & 0x80) options.palette = {"#ff0000", " ##00Ff00 ", "000000"};
    for (int output = 0; output < 2; ++output) {
        try {
            if (output == 0) {
                (void)tarnel::trace_image_core(image, options);
            } else {
                (void)tarnel::trace_components_json(image, options);
            }
        } catch (const tarnel::TarnelError&) {
        }
    }
    return 0;
}
