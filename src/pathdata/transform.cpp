// Affine maps of path data and whole-path conversion to cubics; arcs are cut into cubic pieces
// in arc.cpp. The arithmetic keeps the order of operations fixed: callers compare results at
// high decimals, so reassociating a sum changes visible digits.

#include "pathdata/transform.hpp"

#include "common/error.hpp"
#include "pathdata/serialize.hpp"

namespace tarnel {

namespace {

// A cubic for the straight line from a to b, control points at the thirds.
Segment line_as_cubic(Point a, Point b, std::uint64_t index) {
    const Point d{b.x - a.x, b.y - a.y};
    CubicGeometry g;
    g.c1 = {a.x + d.x / 3, a.y + d.y / 3};
    g.c2 = {a.x + (d.x + d.x) / 3, a.y + (d.y + d.y) / 3};
    return make_segment(g, a, b, index, 'C');
}

[[noreturn]] void fail_letter(const char* prefix, char command) {
    std::string message(prefix);
    message.push_back(command);
    throw TarnelError(std::move(message));
}

}  // namespace

std::vector<Segment> Segment::transformed(const AffineMatrix& matrix) const {
    std::vector<Segment> out;
    append_transformed(*this, matrix, out);
    return out;
}

void append_transformed(const Segment& segment, const AffineMatrix& matrix,
                        std::vector<Segment>& out) {
    switch (segment.command) {
        case 'M': {
            const Point p = matrix.map_point(segment.end);
            out.push_back(make_segment(LineGeometry{}, p, p, segment.index, 'M'));
            return;
        }
        case 'L':
        case 'Z':
            out.push_back(make_segment(LineGeometry{}, matrix.map_point(segment.start),
                                       matrix.map_point(segment.end), segment.index,
                                       segment.command));
            return;
        case 'C':
            if (const auto* g = std::get_if<CubicGeometry>(&segment.geometry)) {
                CubicGeometry mapped{matrix.map_point(g->c1), matrix.map_point(g->c2)};
                out.push_back(make_segment(mapped, matrix.map_point(segment.start),
                                           matrix.map_point(segment.end), segment.index, 'C'));
                return;
            }
            break;
        case 'Q':
            if (const auto* g = std::get_if<QuadraticGeometry>(&segment.geometry)) {
                QuadraticGeometry mapped{matrix.map_point(g->control)};
                out.push_back(make_segment(mapped, matrix.map_point(segment.start),
                                           matrix.map_point(segment.end), segment.index, 'Q'));
                return;
            }
            break;
        case 'A': {
            // An arc does not survive a general affine map as an arc: map its cubic pieces.
            const std::size_t first = out.size();
            append_arc_cubics(segment, out);
            for (std::size_t i = first; i < out.size(); ++i) {
                Segment& piece = out[i];
                piece.start = matrix.map_point(piece.start);
                piece.end = matrix.map_point(piece.end);
                if (auto* g = std::get_if<CubicGeometry>(&piece.geometry)) {
                    g->c1 = matrix.map_point(g->c1);
                    g->c2 = matrix.map_point(g->c2);
                }
            }
            return;
        }
        default:
            break;
    }
    fail_letter("Unsupported segment for transform: ", segment.command);
}

void PathDataCore::transform(const AffineMatrix& matrix) {
    std::vector<Segment> next;
    next.reserve(segments.size());
    for (const Segment& segment : segments) append_transformed(segment, matrix, next);
    finish_segments(next);
    segments.swap(next);
}

void PathDataCore::to_cubics() {
    std::vector<Segment> next;
    next.reserve(segments.size() + segments.size() / 4);
    CubicConversion conversion;
    for (const Segment& segment : segments) conversion.append(segment, next);
    finish_segments(next);
    segments.swap(next);
    relative = false;
}

void CubicConversion::append(const Segment& segment, std::vector<Segment>& next) {
    // The walk keeps the re-chained start of each segment itself (current), so the segments
    // need no re-chained copy; the caller re-chains the result.
    switch (segment.command) {
        case 'M':
            next.push_back(segment);
            subpath_start = current = segment.end;
            break;
        case 'C':
            next.push_back(segment);
            current = segment.end;
            break;
        case 'L':
            next.push_back(line_as_cubic(current, segment.end, segment.index));
            current = segment.end;
            break;
        case 'Q': {
            const auto* g = std::get_if<QuadraticGeometry>(&segment.geometry);
            if (g == nullptr) fail_letter("Unsupported segment for cubic conversion: ", 'Q');
            const Point e = segment.end;
            next.push_back(make_segment(elevate_quadratic(current, g->control, e), current, e,
                                        segment.index, 'C'));
            current = e;
            break;
        }
        case 'A': {
            Segment arc = segment;
            arc.start = current;
            append_arc_cubics(arc, next);
            current = next.back().end;
            break;
        }
        case 'Z':
            if (points_differ(current, subpath_start)) {
                next.push_back(line_as_cubic(current, subpath_start, segment.index));
            }
            next.push_back(
                make_segment(LineGeometry{}, subpath_start, subpath_start, segment.index, 'Z'));
            current = subpath_start;
            break;
        default:
            fail_letter("Unsupported segment for cubic conversion: ", segment.command);
    }
}

namespace {

// Parses path data and writes each segment as `convert` turns it into pieces, while parsing:
// no segment list is built. The writer reads only commands, geometry and ends, so the pieces
// need not be re-chained or renumbered to be written as the whole-path edit would write them.
template <class Convert>
std::string convert_and_write(std::string_view path_data, std::uint64_t decimals, bool minify,
                              Convert convert) {
    struct Context {
        Convert& convert;
        PathWriter writer;
        std::vector<Segment> pieces;
    } context{convert, PathWriter(decimals, minify, false, PathOptions{}), {}};
    context.writer.reserve(std::min<std::size_t>(path_data.size() + 16, std::size_t{1} << 20));
    parse_path_segments(
        path_data,
        [](void* opaque, const Segment& segment) {
            auto& c = *static_cast<Context*>(opaque);
            c.pieces.clear();
            c.convert(segment, c.pieces);
            for (const Segment& piece : c.pieces) c.writer.add(piece);
        },
        &context);
    return context.writer.take();
}

}  // namespace

std::string transform_path_text(std::string_view path_data, const std::vector<double>& matrix,
                                std::uint64_t decimals, bool minify) {
    AffineMatrix m;
    try {
        m = affine_from_values(matrix);
    } catch (const TarnelError&) {
        // The path is read first: its failure is the one reported.
        parse_path_segments(
            path_data, [](void*, const Segment&) {}, nullptr);
        throw;
    }
    return finite_or_refused(
        convert_and_write(path_data, decimals, minify,
                          [&](const Segment& segment, std::vector<Segment>& out) {
                              append_transformed(segment, m, out);
                          }),
        "path_data under matrix");
}

std::string path_to_cubics_text(std::string_view path_data, std::uint64_t decimals, bool minify) {
    CubicConversion conversion;
    return finite_or_refused(
        convert_and_write(path_data, decimals, minify,
                          [&](const Segment& segment, std::vector<Segment>& out) {
                              conversion.append(segment, out);
                          }),
        "path_data");
}

}  // namespace tarnel
