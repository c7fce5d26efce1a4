// Thread scaling of the core alone, without Python: the document optimizer and the sanitizer
// run over the same documents in 1, 2, 4 and 8 std::threads, each thread processing every
// document in its own order, as bench/threads.py does through the module.
//   cmake --build <build> --target threads_core
//   <build>/threads_core [--seconds N] [--threads N] [--case optimize|sanitize] file.svg ...
// Prints calls per second for one thread and the ratio of 2, 4 and 8 threads to it (--threads:
// that count alone, for a profiler's counts per thread count), and beside
// it the CPU time per call (summed over threads): a CPU time that grows with the threads is
// work spent on contention (shared atomics, allocator locks, cache lines passed between cores),
// where a wall time that grows while the CPU time stays is the machine's other load.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "common/error.hpp"
#include "common/file.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/sanitizer/sanitize.hpp"

namespace {

double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Pass {
    double wall = 0;
    double cpu = 0;  // summed over threads
};

template <class Work>
Pass one_pass(const std::vector<std::string>& texts, int threads, Work work) {
    std::vector<std::vector<const std::string*>> orders(static_cast<std::size_t>(threads));
    for (int k = 0; k < threads; ++k) {
        auto& order = orders[static_cast<std::size_t>(k)];
        for (const std::string& text : texts) order.push_back(&text);
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(k)));
    }
    std::vector<double> cpu(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < threads; ++k) {
        workers.emplace_back([&, k] {
            const double began = thread_cpu_seconds();
            for (const std::string* text : orders[static_cast<std::size_t>(k)]) {
                try {
                    work(*text);
                } catch (const tarnel::TarnelError&) {
                }
            }
            cpu[static_cast<std::size_t>(k)] = thread_cpu_seconds() - began;
        });
    }
    for (std::thread& worker : workers) worker.join();
    Pass pass;
    pass.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (double seconds : cpu) pass.cpu += seconds;
    return pass;
}

template <class Work>
void measure(const char* name, const std::vector<std::string>& texts, double seconds,
             const std::vector<int>& counts, Work work) {
    double rate1 = 0;
    std::printf("%s | %zu docs", name, texts.size());
    for (int threads : counts) {
        Pass best{1e30, 1e30};
        double spent = 0;
        for (int passes = 0; passes < 2 || spent < seconds; ++passes) {
            const Pass pass = one_pass(texts, threads, work);
            spent += pass.wall;
            best.wall = std::min(best.wall, pass.wall);
            best.cpu = std::min(best.cpu, pass.cpu);
        }
        const double calls = static_cast<double>(threads) * static_cast<double>(texts.size());
        const double rate = calls / best.wall;
        if (rate1 == 0) {
            rate1 = rate;
            std::printf(" | %d: %.0f calls/s (%.1f us/call)", threads, rate, 1e6 / rate);
        } else {
            std::printf(" | %d: %.2fx", threads, rate / rate1);
        }
        std::printf(" cpu %.1f us/call", best.cpu / calls * 1e6);
        std::fflush(stdout);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 1.0;
    std::string only;
    std::vector<std::string> texts;
    std::vector<int> counts{1, 2, 4, 8};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            counts = {std::max(1, std::atoi(argv[++i]))};
        } else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            texts.push_back(tarnel::read_file_bytes(argv[i]));
        }
    }
    if (texts.empty()) {
        std::fprintf(stderr,
                     "usage: threads_core [--seconds N] [--threads N] "
                     "[--case optimize|sanitize] file.svg ...\n");
        return 2;
    }
    if (only.empty() || only == "optimize") {
        measure("optimize", texts, seconds, counts, [](const std::string& text) {
            return tarnel::optimize_svg_value(text, std::nullopt).size();
        });
    }
    if (only.empty() || only == "sanitize") {
        measure("sanitize", texts, seconds, counts, [](const std::string& text) {
            return tarnel::sanitize_svg(text, std::nullopt, false, true, false, false).size();
        });
    }
    return 0;
}
