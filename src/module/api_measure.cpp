// Python functions of path measurement: lengths, boxes, metrics and the point at a distance.

#include "measure/measure.hpp"
#include "module/binding.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(path_length, "path_length(path_data, error)") {
    auto text = args.text(0);
    auto error = args.opt_number(1);
    return to_py(unlocked([&] { return path_length_value(text, error); }));
}

TARNEL_FUNCTION(path_bbox_json, "path_bbox_json(path_data, decimals)") {
    auto text = args.text(0);
    auto decimals = args.opt_count(1);
    return to_py(unlocked([&] { return write_json(path_bbox_value(text, decimals)); }));
}

TARNEL_FUNCTION(path_metrics_json, "path_metrics_json(path_data, decimals, error)") {
    auto text = args.text(0);
    auto decimals = args.opt_count(1);
    auto error = args.opt_number(2).value_or(DEFAULT_MEASURE_TOLERANCE);
    return to_py(unlocked([&] { return write_json(path_metrics_value(text, decimals, error)); }));
}

TARNEL_FUNCTION(point_at_length_json, "point_at_length_json(path_data, distance_value, error)") {
    auto text = args.text(0);
    auto distance = args.number(1);
    auto error = args.opt_number(2);
    return to_py(unlocked([&] { return tarnel::point_at_length_json(text, distance, error); }));
}

}  // namespace tarnel::py
