#pragma once
// The raster image every tracing entry works on, its JSON form and the PNG reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel {

// One pixel: red, green, blue, alpha.
using Rgba = std::array<std::uint8_t, 4>;

// Most pixels an image or working raster may hold (width × height); more is refused before
// memory is taken.
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = std::uint64_t{1} << 28;

// Memory for a large raster, and its release (bytes as allocated). Rasters of many megabytes go
// on huge pages where the system gives them on request, since one filled a 4 KB page fault at a
// time spends a good part of its time in the faults. Throws std::bad_alloc.
void* allocate_raster(std::size_t bytes);
void free_raster(void* memory, std::size_t bytes) noexcept;

// The allocator of label rasters, through allocate_raster.
template <class T>
struct RasterAllocator {
    using value_type = T;
    RasterAllocator() = default;
    template <class U>
    RasterAllocator(const RasterAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_raster(bytes(n))); }
    void deallocate(T* p, std::size_t n) noexcept { free_raster(p, bytes(n)); }
    // A raster grown with resize is written whole before it is read: its new labels are left
    // as they come rather than zeroed first.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const RasterAllocator&, const RasterAllocator&) { return true; }

private:
    static std::size_t bytes(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return n * sizeof(T);
    }
};

// One label per pixel, row-major.
using LabelRaster = std::vector<std::uint32_t, RasterAllocator<std::uint32_t>>;

// A raster image: row-major RGBA pixels, top row first; pixel (x, y) is pixels[y * width + x].
// The JSON form may hold more pixels than width × height (the rest is ignored) or fewer (the
// tracers refuse it).
struct ImageCore {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<Rgba> pixels;
};

// Reads the image JSON record (object or [width, height, pixels]); no blank rule. Throws
// TarnelError "Invalid image JSON: " + the reader's message.
ImageCore parse_image_json(std::string_view text);

// Reads an 8-bit non-interlaced PNG file. Throws TarnelError: read_file_bytes's message, or a
// message of decode_png after the file's name ("icon.svg: Input is not a PNG file").
ImageCore read_png(std::string_view path);

// Decodes the bytes of an 8-bit non-interlaced PNG file of colour type 0, 2, 3, 4 or 6 into
// RGBA pixels. Throws TarnelError naming the first failed check.
ImageCore decode_png(std::string_view bytes);

// Takes the rows of a PNG file as they are decoded, top row first, so that a reader of the
// pixels need not hold the whole image.
class PngRows {
public:
    virtual ~PngRows() = default;
    // Called once the header has passed its checks, before any row: room is the most pixels the
    // compressed data can hold (at most width × height), a bound for any reservation.
    virtual void start(std::uint64_t width, std::uint64_t height, std::uint64_t room) = 0;
    // Where the next count pixels (1 or more) are to be written: rows come in pieces, left to
    // right, each row after the one above.
    virtual Rgba* pixels(std::size_t count) = 0;
    // The count pixels last asked for are written. A piece whose conversion failed is never
    // reported, nor is any after it; the failure is thrown once the stream has been read.
    virtual void take(std::size_t count) = 0;
    // Offers the next count pixels of an image of one byte a pixel (grey levels, or palette
    // indexes all within the palette) as those bytes, with the colour of each byte value; false
    // to have them converted and handed over through pixels and take instead.
    virtual bool take_bytes(const std::uint8_t* values, std::size_t count, const Rgba* colors) {
        (void)values, (void)count, (void)colors;
        return false;
    }
    // Offers the next count pixels of an opaque RGB image as their bytes, three a pixel; false
    // to have them converted instead.
    virtual bool take_rgb(const std::uint8_t* rgb, std::size_t count) {
        (void)rgb, (void)count;
        return false;
    }
};

// decode_png handing the rows to rows instead of keeping them, with the same checks and
// messages in the same order; the rows reported before an error are to be dropped.
void decode_png_rows(std::string_view bytes, PngRows& rows);

// True when bytes begin with the eight-byte PNG signature.
bool has_png_signature(std::string_view bytes);

// Refuses (TarnelError) an image whose pixel list is shorter than width × height or whose
// width × height exceeds MAX_IMAGE_PIXELS; the tracers call it before reading any pixel.
void check_image_size(const ImageCore& image);

}  // namespace tarnel
