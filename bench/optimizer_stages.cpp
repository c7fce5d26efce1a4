// The document optimizer's time without Python, for profilers (callgrind counts instructions
// repeatably where wall time on a shared machine does not):
//   cmake --build <build> --target optimizer_stages
//   <build>/optimizer_stages [--runs N] [--options JSON] [--plugins] file.svg ...
// Prints the best of N runs (default 1) of optimize_svg_value over every file, read beforehand;
// with --plugins, the preset "none" alone and then every default-preset plugin alone, as the
// time each adds to reading and writing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/file.hpp"
#include "svg/optimizer/optimizer.hpp"
#include "svg/optimizer/plugins/plugin_registry.hpp"

namespace {

double best_seconds(const std::vector<std::string>& texts, std::optional<std::string> options,
                    int runs, std::size_t& out_bytes) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        out_bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& text : texts) {
            try {
                out_bytes += tarnel::optimize_svg_value(text, options).size();
            } catch (const tarnel::TarnelError&) {
            }
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 1;
    bool per_plugin = false;
    std::optional<std::string> options;
    std::vector<std::string> texts;
    std::size_t in_bytes = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc) {
            options = argv[++i];
        } else if (std::strcmp(argv[i], "--plugins") == 0) {
            per_plugin = true;
        } else {
            texts.push_back(tarnel::read_file_bytes(argv[i]));
            in_bytes += texts.back().size();
        }
    }
    std::size_t out_bytes = 0;
    const double total = best_seconds(texts, options, runs, out_bytes);
    std::printf("%zu files, %zu bytes in, %zu bytes out, %.3f s, %.2f MB/s\n", texts.size(),
                in_bytes, out_bytes, total, in_bytes / total / 1e6);
    if (!per_plugin) return 0;
    const double none = best_seconds(texts, R"({"preset":"none"})", runs, out_bytes);
    std::printf("%-34s %8.3f s\n", "(reading and writing)", none);
    for (const tarnel::PluginRow& row : tarnel::default_preset()) {
        const std::string plugin = std::string(R"({"preset":"none","plugins":[{"name":")") +
                                   std::string(row.name) + R"(","params":{}}]})";
        const double seconds = best_seconds(texts, plugin, runs, out_bytes);
        std::printf("%-34.*s %+8.3f s\n", static_cast<int>(row.name.size()), row.name.data(),
                    seconds - none);
    }
    return 0;
}
