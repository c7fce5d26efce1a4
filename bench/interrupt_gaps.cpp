// How soon the optimizer answers Ctrl-C: the longest stretch of one optimize_svg call without an
// interrupt check, on a large document of stroked paths of many arcs (the kind mergePaths and
// convertPathData spend seconds on), and that of every default-preset plugin run alone.
//   cmake --build <build> --target interrupt_gaps
//   <build>/interrupt_gaps [--paths N] [--arcs N] [--plugins] [file.svg]
// The checks ask their question at most every 20 ms of work; a query that never says stop
// records the time since the previous question. The longest such time (and the time from the
// last question to the end of the call), in processor time of the working thread, is how long
// a Ctrl-C could wait for an answer on an idle machine. The
// document, unless a file is given: N paths (12000) of N arcs each (200), about 94 MB.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <time.h>

#include "common/error.hpp"
#include "common/file.hpp"
#include "common/interrupt.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"

namespace {

// The thread's processor time, which other work on a busy machine does not stretch (the checks'
// own clock reads wall time, so on a loaded machine they ask less often than this shows).
double cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double last_question = 0;
double longest = 0;

bool never_stop() {
    const double now = cpu_seconds();
    longest = std::max(longest, now - last_question);
    last_question = now;
    return false;
}

std::string arcs_document(int paths, int arcs) {
    std::string out = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000">)";
    for (int i = 0; i < paths; ++i) {
        out += R"(<path fill="none" stroke="#000" stroke-width="2" d="M)" +
               std::to_string(i % 997) + " " + std::to_string(i % 991);
        for (int k = 0; k < arcs; ++k) {
            out += " a" + std::to_string(3 + k % 5) + ".25 " + std::to_string(2 + k % 7) + ".5 " +
                   std::to_string(k % 90) + " " + std::to_string(k % 2) + " 1 " +
                   std::to_string(k % 11) + ".125 " + std::to_string(k % 3 - 1) + ".75";
        }
        out += R"("/>)";
    }
    return out + "</svg>";
}

struct Gap {
    double seconds;  // the whole call
    double longest;  // the longest stretch without a question, the end of the call included
    double tail;     // from the last question to the end of the call
};

Gap measure(const std::string& text, const std::optional<std::string>& options) {
    longest = 0;
    const double start = cpu_seconds();
    last_question = start;
    {
        tarnel::InterruptScope scope(never_stop);
        try {
            (void)tarnel::optimize_svg_value(text, options);
        } catch (const tarnel::TarnelError& error) {
            std::fprintf(stderr, "%s\n", error.message().c_str());
        }
    }
    const double end = cpu_seconds();
    const double tail = end - last_question;
    return {end - start, std::max(longest, tail), tail};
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
    std::printf(
        "%zu bytes, default preset: %.3f s, longest without a check %.3f s (at the end "
        "%.3f s)\n",
        text.size(), whole.seconds, whole.longest, whole.tail);
    if (!per_plugin) return 0;
    const Gap none = measure(text, R"({"preset":"none"})");
    std::printf("%-34s %8.3f s  longest %.3f s  end %.3f s\n", "(reading and writing)",
                none.seconds, none.longest, none.tail);
    for (const tarnel::PluginRow& row : tarnel::default_preset()) {
        const std::string plugin = std::string(R"({"preset":"none","plugins":[{"name":")") +
                                   std::string(row.name) + R"(","params":{}}]})";
        const Gap gap = measure(text, plugin);
        std::printf("%-34.*s %8.3f s  longest %.3f s  end %.3f s\n",
                    static_cast<int>(row.name.size()), row.name.data(), gap.seconds, gap.longest,
                    gap.tail);
    }
    return 0;
}
