// libFuzzer target for the option records read from JSON: the optimizer's options, the trace
// options, the VTracer-named options (and their mapping onto trace options) and the centerline
// options. Any text must either read or fail with a TarnelError whose message carries its
// record's prefix; reading never crashes, hangs or runs out of memory. Built and run by
// fuzz/run.sh.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "centerline/centerline_options.hpp"
#include "common/error.hpp"
#include "svg/optimizer/optimizer_options.hpp"
#include "trace/options.hpp"

namespace {

// Runs one reader; a failure must name the record (or, for the VTracer options, a checked
// field, whose messages name the command-line flag).
template <class Read>
void read_one(Read read, std::string_view prefix, bool checked_fields = false) {
    try {
        read();
    } catch (const tarnel::TarnelError& error) {
        const std::string& message = error.message();
        if (!message.starts_with(prefix) && !(checked_fields && !message.empty())) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_one([&] { (void)tarnel::read_optimize_options(text).clone(); },
             "Invalid optimizer options JSON: ");
    read_one([&] { (void)tarnel::parse_trace_options(text); }, "Invalid trace options JSON: ");
    read_one([&] { (void)tarnel::vtracer_trace_options(tarnel::parse_vtracer_options(text)); },
             "Invalid VTracer options JSON: ", true);
    read_one([&] { (void)tarnel::parse_center_options(text); },
             "Invalid centerline options JSON: ");
    return 0;
}
