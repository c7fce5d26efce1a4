#pragma once
// The PNG reader's inflater beside zlib's inflate on the same stream, for the tests and the fuzz
// target: both must accept the same streams and give the same bytes.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trace/inflate.hpp"

namespace tarnel::testing {

struct Inflated {
    bool ok = false;
    std::string bytes;  // when ok

    bool operator==(const Inflated&) const = default;
};

// zlib's inflate of a whole stream; with `checked` false its Adler-32 is not compared, and
// `end` is set to the offset just past the stream's four checksum bytes.
inline Inflated zlib_inflated(std::string_view input, bool checked = true,
                              std::size_t* end = nullptr) {
    Inflated result;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return result;
    if (!checked) inflateValidate(&z, 0);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    std::vector<unsigned char> window(65536);
    for (;;) {
        z.next_out = window.data();
        z.avail_out = static_cast<uInt>(window.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
        result.bytes.append(reinterpret_cast<const char*>(window.data()),
                            window.size() - z.avail_out);
        if (status == Z_STREAM_END) {
            if (end != nullptr) *end = z.total_in;
            result.ok = true;
            break;
        }
        if (z.avail_out != 0) break;  // nothing more to give
    }
    inflateEnd(&z);
    if (!result.ok) result.bytes.clear();
    return result;
}

// Ours, with the stream cut into parts of `part` bytes (0: one part).
inline Inflated our_inflated(std::string_view input, std::size_t part = 0) {
    Inflated result;
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; part > 0 && at < input.size(); at += part) {
        parts.push_back(input.substr(at, part));
    }
    if (part == 0) parts.push_back(input);
    ZlibStream stream(std::move(parts));
    for (;;) {
        const ZlibStream::Status status = stream.next();
        if (status == ZlibStream::Status::error) return {};
        result.bytes.append(reinterpret_cast<const char*>(stream.piece()), stream.piece_size());
        if (status == ZlibStream::Status::end) break;
    }
    result.ok = true;
    return result;
}

// The stream with its stored checksum made right, where zlib reads it whole without the check;
// else as it is.
inline std::string with_right_check(std::string_view input) {
    std::size_t end = 0;
    const Inflated unchecked = zlib_inflated(input, false, &end);
    std::string out(input);
    if (!unchecked.ok) return out;
    const auto sum = static_cast<std::uint32_t>(
        adler32(1, reinterpret_cast<const Bytef*>(unchecked.bytes.data()),
                static_cast<uInt>(unchecked.bytes.size())));
    for (int i = 0; i < 4; ++i) out[end - 4 + i] = static_cast<char>(sum >> (24 - 8 * i));
    return out;
}

}  // namespace tarnel::testing
