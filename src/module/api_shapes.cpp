// Python functions that turn basic shapes into path-data text.

#include "module/binding.hpp"
#include "pathdata/shapes.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(rect_to_path,
                "rect_to_path(x=0.0, y=0.0, width=0.0, height=0.0, rx=0.0, ry=None, decimals=20, "
                "minify=False)") {
    double x = args.number(0, 0.0);
    double y = args.number(1, 0.0);
    double width = args.number(2, 0.0);
    double height = args.number(3, 0.0);
    double rx = args.number(4, 0.0);
    auto ry = args.opt_number(5);
    auto decimals = args.count(6, 20);
    auto minify = args.flag(7, false);
    return to_py(tarnel::rect_to_path(x, y, width, height, rx, ry, decimals, minify));
}

TARNEL_FUNCTION(line_to_path, "line_to_path(x1, y1, x2, y2, decimals=20, minify=False)") {
    double x1 = args.number(0);
    double y1 = args.number(1);
    double x2 = args.number(2);
    double y2 = args.number(3);
    auto decimals = args.count(4, 20);
    auto minify = args.flag(5, false);
    return to_py(tarnel::line_to_path(x1, y1, x2, y2, decimals, minify));
}

TARNEL_FUNCTION(circle_to_path, "circle_to_path(cx, cy, r, decimals=20, minify=False)") {
    double cx = args.number(0);
    double cy = args.number(1);
    double r = args.number(2);
    auto decimals = args.count(3, 20);
    auto minify = args.flag(4, false);
    return to_py(tarnel::circle_to_path(cx, cy, r, decimals, minify));
}

TARNEL_FUNCTION(ellipse_to_path, "ellipse_to_path(cx, cy, rx, ry, decimals=20, minify=False)") {
    double cx = args.number(0);
    double cy = args.number(1);
    double rx = args.number(2);
    double ry = args.number(3);
    auto decimals = args.count(4, 20);
    auto minify = args.flag(5, false);
    return to_py(tarnel::ellipse_to_path(cx, cy, rx, ry, decimals, minify));
}

TARNEL_FUNCTION(polyline_to_path, "polyline_to_path(points_json, decimals=20, minify=False)") {
    auto points_json = args.text(0);
    auto decimals = args.count(1, 20);
    auto minify = args.flag(2, false);
    return to_py(unlocked([&] { return tarnel::polyline_to_path(points_json, decimals, minify); }));
}

TARNEL_FUNCTION(polygon_to_path, "polygon_to_path(points_json, decimals=20, minify=False)") {
    auto points_json = args.text(0);
    auto decimals = args.count(1, 20);
    auto minify = args.flag(2, false);
    return to_py(unlocked([&] { return tarnel::polygon_to_path(points_json, decimals, minify); }));
}

}  // namespace tarnel::py
