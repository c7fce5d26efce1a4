// How soon the optimizer answers Ctrl-C: the longest stretch of one optimize_svg call without an
// interrupt check, on a large document of stroked paths of many arcs (the kind mergePaths and
// convertPathData spend seconds on), and that of every default-preset plugin run alone.
//   cmake --build <build> --target interrupt_gaps
//   <build>/interrupt_gaps [--paths N] [--arcs N] [--plugins] [file.svg]
// The checks ask their question at most every 20 ms of work; a query that never says stop
// records the time since the previous question. The longest such time (and the time from the
// last question to the end of the call) is how long a Ctrl-C could wait for an answer. The
// document, unless a file is given: N paths (12000) of N arcs each (200), about 94 MB.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "common/file.hpp"
#include "common/interrupt.hpp"
#include "svg/optimize.hpp"
#include "svg/plugins/registry.hpp"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point last_question;
double longest = 0;

bool never_stop() {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, std::chrono::duration<double>(now - last_question).count());
    last_question = now;
    return false;
}

std::string arcs_document(int paths, int arcs) {
    std::string out = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000">)";
    for (int i = 0; i < paths; ++i) {
        out += R"(<path fill="none" stroke="#000" stroke-width="2" d="M)" +
               std::to_string(i % 997) + " " + std::to_string(i % 991);
        for (int k = 0; k < arcs; ++k) {
            out += " a" + std::to_string(3 + k % 5) + ".25 " + std::to_string(2 + k % 7) +
                   ".5 " + std::to_string(k % 90) + " " + std::to_string(k % 2) + " 1 " +
                   std::to_string(k % 11) + ".125 " + std::to_string(k % 3 - 1) + ".75";
        }
        out += R"("/>)";
    }
    return out + "</svg>";
}

struct Gap {
    double seconds;  // the whole call
    double longest;  // the longest stretch without a question, the end of the call included
};

Gap measure(const std::string& text, const std::optional<std::string>& options) {
    longest = 0;
    const Clock::time_point start = Clock::now();
    last_question = start;
    {
        tarnel::InterruptScope scope(never_stop);
        try {
            (void)tarnel::optimize_svg_value(text, options);
        } catch (const tarnel::TarnelError& error) {
            std::fprintf(stderr, "%s\n", error.message().c_str());
        }
    }
    const Clock::time_point end = Clock::now();
    longest = std::max(longest, std::chrono::duration<double>(end - last_question).count());
    return {std::chrono::duration<double>(end - start).count(), longest};
}

}  // namespace

int main(int argc, char** argv) {
    int paths = 12000, arcs = 200;
    bool per_plugin = false;
    std::optional<std::string> file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paths") == 0 && i + 1 < argc) {
            paths = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--arcs") == 0 && i + 1 < argc) {
            arcs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--plugins") == 0) {
            per_plugin = true;
        } else {
            file = argv[i];
        }
    }
    const std::string text = file ? tarnel::read_file_bytes(*file) : arcs_document(paths, arcs);
    const Gap whole = measure(text, std::nullopt);
    std::printf("%zu bytes, default preset: %.3f s, longest without a check %.3f s\n",
                text.size(), whole.seconds, whole.longest);
    if (!per_plugin) return 0;
    const Gap none = measure(text, R"({"preset":"none"})");
    std::printf("%-34s %8.3f s  longest %.3f s\n", "(reading and writing)", none.seconds,
                none.longest);
    for (const tarnel::PluginRow& row : tarnel::default_preset()) {
        const std::string plugin = std::string(R"({"preset":"none","plugins":[{"name":")") +
                                   std::string(row.name) + R"(","params":{}}]})";
        const Gap gap = measure(text, plugin);
        std::printf("%-34.*s %8.3f s  longest %.3f s\n", static_cast<int>(row.name.size()),
                    row.name.data(), gap.seconds, gap.longest);
    }
    return 0;
}
