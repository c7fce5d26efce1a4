// libFuzzer target for the document conversions, the viewBox and size editors and the three
// SVG reports, each with random arguments. Built and run by fuzz/run.sh. The first bytes pick
// the flags, the precision and the numbers and texts of the editors and reports (extreme values
// among them); the rest is the document. Every call must succeed or fail with a TarnelError; a
// converted or edited document must read again, and a report must be writable JSON.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "fuzz_params.hpp"
#include "svg/edit/convert.hpp"
#include "svg/edit/viewbox.hpp"
#include "svg/reports/info.hpp"
#include "svg/reports/metrics.hpp"
#include "svg/reports/svg_input.hpp"
#include "svg/reports/validate.hpp"
#include "svg/sanitizer/sanitize.hpp"

namespace {

using namespace tarnel;

constexpr std::string_view VIEWBOXES[] = {"0 0 100 100", "0,0,10,10", "-1e308 -1e308 1e308 1e308",
                                          "0 0 -1 -1",   "0 0 inf 1", "a b c d",
                                          "0 0 1e400 1", "nan 0 1 1", "0 0 0 0",
                                          "1 2 3",       "",          "0 0 4.9e-324 1e200"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Picks picks(data, size, 12);
    const std::uint8_t flags = picks.byte();
    const std::uint8_t more = picks.byte();
    const std::optional<std::uint64_t> precision = picks.pick(fuzz::PRECISIONS);
    const double padding = picks.pick(fuzz::NUMBERS);
    const std::string_view viewbox = picks.pick(VIEWBOXES);
    const std::string_view width = picks.pick(fuzz::NUMBER_TEXTS);
    const std::string_view height = picks.pick(fuzz::NUMBER_TEXTS);
    const std::optional<std::uint64_t> decimals = picks.pick(fuzz::PRECISIONS);
    const double error = picks.pick(fuzz::NUMBERS);
    const std::string_view text = picks.text();
    auto bit = [&](int n) { return ((flags >> n) & 1) != 0; };
    // A converted or edited document must read again.
    const auto converts = [](auto write) { fuzz::written_document_reads(write); };

    converts([&] { return sanitize_svg(text, precision, bit(0), bit(1), bit(2), bit(3)); });
    converts([&] { return to_plain_svg(text, precision); });
    converts([&] { return convert_shapes_svg(text, precision); });
    converts([&] { return flatten_svg(text, precision, bit(4), bit(5), bit(6), bit(7)); });
    converts([&] { return inline_styles_svg(text, precision, more & 1); });
    converts([&] { return set_viewbox_svg(text, viewbox, precision, more & 2); });
    converts([&] { return fit_viewbox_svg(text, padding, precision, more & 4); });
    converts([&] {
        return resize_svg(text, more & 8 ? std::optional(width) : std::nullopt,
                          more & 16 ? std::optional(height) : std::nullopt);
    });

    // The reports take markup or a file name; only markup is given here.
    (void)write_json(validate_svg_value(SvgInput{std::string(text), {}, {}}, more & 32));
    (void)write_json(get_svg_info_value(SvgInput{std::string(text), {}, {}}));
    if (text.starts_with('<')) {
        try {
            (void)write_json(svg_metrics_value(text, decimals, error));
        } catch (const TarnelError&) {
        }
    }
    return 0;
}
