#pragma once
// Placement of a flattened outline on a pixel raster, and its even-odd scanline fill.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "centerline/centerline_options.hpp"
#include "centerline/flatten.hpp"

namespace tarnel {

// Largest working raster, in pixels; a larger one is refused before memory is taken.
inline constexpr std::uint64_t MAX_RASTER_PIXELS = std::uint64_t{1} << 28;

// Most edge-row crossings one fill may compute; more is refused as too complex.
inline constexpr std::uint64_t MAX_SCANLINE_CROSSINGS = std::uint64_t{1} << 31;

// Flag bits of one raster cell.
inline constexpr std::uint8_t MASK_BIT = 1;      // inside the filled outline
inline constexpr std::uint8_t SKELETON_BIT = 2;  // still present after thinning

// A dense raster of flag bytes, row-major; pixel (row r, column c) is cells[r * width + c].
struct PixelGrid {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::uint8_t> cells;

    // An all-clear grid; throws the raster size error for more than MAX_RASTER_PIXELS.
    static PixelGrid blank(std::uint64_t width, std::uint64_t height);
    bool has(std::uint64_t row, std::uint64_t column, std::uint8_t bit) const {
        return (cells[row * width + column] & bit) != 0;
    }
};

// Calls visit(i), in ascending order, for every cell of the grid with any of `bits` set. Most
// of a raster is background, and a thinned one nearly all: eight clear cells go at a time.
template <typename Visit>
void for_each_cell_with(const PixelGrid& grid, std::uint8_t bits, Visit visit) {
    const std::uint8_t* cells = grid.cells.data();
    const std::size_t size = grid.cells.size();
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t wanted = 0x0101010101010101u * bits;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, cells + i, sizeof eight);
            for (eight &= wanted; eight != 0;) {
                const int byte = std::countr_zero(eight) / 8;
                visit(i + static_cast<std::size_t>(byte));
                eight &= ~(std::uint64_t{0xFF} << (8 * byte));
            }
        }
    }
    for (; i < size; ++i) {
        if (cells[i] & bits) visit(i);
    }
}

// The raster context of an outline and its polylines in raster coordinates.
struct Placement {
    RasterContext ctx;
    std::vector<std::vector<Point>> polylines;  // subpaths of 2 or more points, in order
};

// Throws "Centerline raster is too large: ..." when width × height exceeds MAX_RASTER_PIXELS.
void check_raster_size(std::uint64_t width, std::uint64_t height);

// The bounding box of a flattened outline; NaN coordinates leave it unchanged.
struct OutlineBox {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();

    void add(Point p) {
        if (p.x < min_x) min_x = p.x;
        if (p.y < min_y) min_y = p.y;
        if (p.x > max_x) max_x = p.x;
        if (p.y > max_y) max_y = p.y;
    }
};

// The raster context of an outline's box: effective scale under max_size (0: no cap), margin
// max(ceil(8 s), 8), raster size. Throws "--scale must be greater than zero" and the raster
// size error.
RasterContext raster_context(const OutlineBox& box, double scale, std::uint64_t max_size);

// Places the outline: its box, the raster context and the polylines in raster coordinates.
// Throws as raster_context does.
Placement place_raster(const std::vector<FlatSubpath>& subpaths, double scale,
                       std::uint64_t max_size);

// The even-odd scanline fill of edges given one at a time, sampling pixel centres: the grid and
// a parity, largest crossing and column range per row, nothing per edge, so the memory follows the
// raster however many edges the outline has. Edges are the consecutive points of each polyline (no
// closing edges added), in raster coordinates.
class ScanlineFill {
public:
    // Throws the raster size error.
    ScanlineFill(std::uint64_t width, std::uint64_t height);
    // The number of row centre lines an edge crosses (what adding it costs).
    static std::uint64_t rows_crossed(Point p0, Point p1, std::uint64_t height);
    void add_edge(Point p0, Point p1);
    // The filled grid, MASK_BIT on every filled pixel. Throws "Rasterization produced an empty
    // mask".
    PixelGrid finish();

private:
    PixelGrid grid_;
    std::vector<std::uint8_t> odd_;            // per row: an odd number of crossings so far
    std::vector<double> largest_;              // per row: the largest crossing so far
    std::vector<std::uint64_t> first_, last_;  // per row: the columns the crossings touched
};

// Fills the polylines by the even-odd rule. Throws "Rasterization produced an empty mask", the
// raster size error, and "Outline is too complex to rasterize: ..." past
// MAX_SCANLINE_CROSSINGS.
PixelGrid rasterize_evenodd(const std::vector<std::vector<Point>>& polylines, std::uint64_t width,
                            std::uint64_t height);

// Throws "Outline is too complex to rasterize: ..." when crossings exceed
// MAX_SCANLINE_CROSSINGS.
void check_scanline_crossings(std::uint64_t crossings);

}  // namespace tarnel
