// libFuzzer target for centerline reconstruction with random options. Built and run by
// fuzz/run.sh. When the text starts with "{" or "[", its first line is the option JSON (read as
// the Python functions read it); otherwise the first bytes pick every option from tables of
// ordinary and extreme values. The rest is path data, or, when it starts with "<", an SVG
// document. Raster sizes are held small so that an input runs in milliseconds. Every call must
// succeed or fail with a TarnelError; a result's path data must read back, a written document
// must read again, and a stroke width written must be a finite number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "centerline/centerline_options.hpp"
#include "centerline/document.hpp"
#include "centerline/pipeline.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "fuzz_params.hpp"
#include "pathdata/path.hpp"

namespace {

using namespace tarnel;

constexpr std::string_view WORDS[] = {"longest", "all",     "d",     "path",  "svg", "first",
                                      "evenodd", "nonzero", "round", "\"><x", ""};
constexpr std::uint64_t COUNTS[] = {0, 1, 2, 3, 24, 64, 255, 65535, 70000, UINT64_MAX};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

CenterlineOptionsCore picked_options(fuzz::Picks& picks) {
    CenterlineOptionsCore o;
    o.emit = picks.pick(WORDS);
    o.mode = picks.byte() & 1 ? "all" : picks.pick(WORDS);
    o.scale = picks.pick(fuzz::NUMBERS);
    o.max_size = picks.pick(COUNTS);
    o.curve_samples = picks.pick(COUNTS);
    o.simplify = picks.pick(fuzz::NUMBERS);
    o.min_length = picks.pick(fuzz::NUMBERS);
    o.stroke_width = picks.byte() & 1 ? "auto" : picks.pick(fuzz::NUMBER_TEXTS);
    o.linecap = picks.pick(WORDS);
    o.decimals = picks.pick(COUNTS);
    o.polyline = picks.flag();
    o.fill_rule = picks.byte() & 1 ? "evenodd" : picks.pick(WORDS);
    o.svg_paths = picks.flag() ? "all" : "first";
    o.keep_failed = picks.flag();
    o.bridge_gap = picks.pick(fuzz::NUMBERS);
    o.max_pixels = picks.pick(COUNTS);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Picks picks(data, size, 20);
    std::string_view text = picks.text();
    CenterlineOptionsCore options;
    if (const auto line = fuzz::json_line(text)) {
        try {
            options = parse_center_options(*line);
        } catch (const TarnelError&) {
            return 0;
        }
    } else {
        options = picked_options(picks);
    }
    // Small rasters: the fuzzer's time per input is bounded.
    if (options.max_size == 0 || options.max_size > 96) options.max_size = 96;
    if (options.max_pixels > 40000) options.max_pixels = 40000;
    if (options.curve_samples > 256) options.curve_samples = 256;
    const std::string emit = options.emit;

    if (text.starts_with('<')) {
        fuzz::written_document_reads(
            [&] { return centerline_svg_text_core(text, options.clone()); });
        return 0;
    }
    CenterlineResult result;
    try {
        check_center_decimals(options);
        result = centerline_path_data_core(text, options.clone());
    } catch (const TarnelError&) {
        return 0;
    }
    check(std::isfinite(result.stroke_width));
    (void)write_json(centerline_result_value(result));
    if (!result.d.empty()) (void)PathDataCore::parse(result.d);
    const std::string output =
        build_centerline_output(result.d, emit, options, result.ctx, result.stroke_width);
    if (emit != "d" && emit != "path") fuzz::written_document_reads([&] { return output; });
    return 0;
}
