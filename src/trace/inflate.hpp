#pragma once
// A zlib stream inflated a piece at a time into a window of our own. Large images are mostly
// long repeats of the bytes just before (a colour run) or a row above, which this inflater copies
// sixteen bytes at a time; the caller reads each piece where it lies, so no inflated byte is
// copied again on its way to the rows. It accepts and refuses the same streams as zlib's inflate,
// the Adler-32 checksum included; the checksum of a run of one byte is worked out whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tarnel {

// The Adler-32 checksum adler (1 to start) carried over the n bytes at p.
std::uint32_t adler32_update(std::uint32_t adler, const unsigned char* p, std::size_t n);

class ZlibStream {
public:
    enum class Status { piece, end, error };
    // Most bytes one piece holds.
    static constexpr std::size_t PIECE = std::size_t{512} << 10;

    // The stream is the parts one after the other, maybe with bytes after it; they must outlive
    // the reader.
    explicit ZlibStream(std::vector<std::string_view> parts);
    ~ZlibStream();
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    // Inflates the next piece: `piece` when more may follow (the piece may be empty), `end` when
    // the stream has ended and its checksum matched (the piece holds its last bytes), `error`
    // when the stream is broken, cut short or fails its checksum (nothing more is read).
    Status next();
    const unsigned char* piece() const { return window_.get() + piece_start_; }
    std::size_t piece_size() const { return pos_ - piece_start_; }

    // A prefix code of up to 320 symbols: codes up to FAST_BITS long are found in one look-up,
    // longer ones bit by bit.
    struct Code {
        static constexpr unsigned FAST_BITS = 10;
        std::uint16_t fast[1u << FAST_BITS];  // symbol | length << 9, or 0: look further
        unsigned mask = 0;                    // of the bits that index fast
        std::uint16_t count[16];              // codes of each length
        std::uint16_t symbol[320];            // by length, then by symbol
        // Builds the code of the n lengths (0 for a symbol without a code). False when the
        // lengths are over-subscribed, or leave codes unused but for a lone one-bit code where
        // `lone` allows it (no codes at all pass, and fail when read).
        bool build(const std::uint8_t* lengths, unsigned n, bool lone);
    };

private:
    enum class Mode { header, block, stored, coded, done, failed };

    bool next_part();
    void refill();
    bool read_bytes(unsigned n, std::uint32_t& value);
    bool need(unsigned n);
    std::uint32_t take(unsigned n);
    int decode(const Code& code);
    int decode_slowly(const Code& code);
    void to_byte_boundary();
    bool read_zlib_header();
    bool read_block_header();
    bool read_code_lengths();
    bool inflate_coded(unsigned char*& out, unsigned char* stop);
    Status fail();

    std::vector<std::string_view> parts_;
    std::size_t part_ = 0;  // the next part
    const unsigned char* in_ = nullptr;
    const unsigned char* end_ = nullptr;
    std::uint64_t bits_ = 0;  // the next bits of the stream from bit 0; more may follow count_
    unsigned count_ = 0;
    Mode mode_ = Mode::header;
    bool last_ = false;
    std::uint32_t stored_left_ = 0;
    std::unique_ptr<unsigned char[]> window_;
    std::size_t pos_ = 0;          // where the next byte goes
    std::size_t piece_start_ = 0;  // of the last piece
    std::uint64_t before_ = 0;     // bytes inflated before the window's start
    std::uint32_t adler_ = 1;      // of the bytes inflated before pos_
    std::unique_ptr<Code> litlen_;
    std::unique_ptr<Code> dist_;
    const Code* lit_code_ = nullptr;
    const Code* dist_code_ = nullptr;
    std::unique_ptr<Code> fixed_litlen_;
    std::unique_ptr<Code> fixed_dist_;
};

}  // namespace tarnel
