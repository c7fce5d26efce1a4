// libFuzzer target for the transform-list reader and the number tokenizer it uses.
// Not part of the default build. With clang, against a core built with the same sanitizers:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc
//       fuzz/fuzz_transform.cpp build-fuzz/libtarnel_core.a -o fuzz_transform

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "pathdata/matrix.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        tarnel::AffineMatrix m = tarnel::parse_transform(text);
        // The result must always be writable at any decimals count the formatter accepts.
        tarnel::fmt_number(m.a, size % 30, size % 2 == 0);
        tarnel::fmt_number(m.e, (size * 131) % 1200, false);
    } catch (const tarnel::TarnelError&) {
    }
    tarnel::filter_number_tokens(tarnel::tokenize_path(text));
    return 0;
}
