// Python functions of path measurement: lengths, boxes, metrics and the point at a distance.

#include "measure/measure.hpp"
#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"

namespace tarnel::py {
namespace {

// Halving steps a short measurement may take with the interpreter lock kept: some tens of
// microseconds at most.
constexpr std::int64_t BRIEF_MEASURE_STEPS = 1024;

// Runs measure(budget) with the interpreter lock released, as unlocked() does, except for path
// data of at most SMALL_PATH_BYTES: that is measured with the lock kept, handing it over being
// the larger cost, as long as its halving stays within BRIEF_MEASURE_STEPS. Short path data can
// still be long work (huge curves, a fine tolerance); such a measurement is given up when the
// steps are spent and run again from the start without the lock. Measuring keeps nothing
// between steps but its own locals, so the second run gives what one run gives.
template <class Measure>
auto measured(std::string_view text, Measure&& measure) -> decltype(measure(nullptr)) {
    if (text.size() <= SMALL_PATH_BYTES) {
        MeasureBudget budget{BRIEF_MEASURE_STEPS};
        try {
            return measure(&budget);
        } catch (const MeasureBudgetSpent&) {
        }
    }
    return unlocked([&] { return measure(nullptr); });
}

PyObject* path_length(Args& args) {
    auto text = args.text(0);
    auto error = args.opt_number(1);
    return to_py(measured(
        text, [&](MeasureBudget* budget) { return path_length_value(text, error, budget); }));
}

PyObject* path_bbox_json(Args& args) {
    auto text = args.text(0);
    auto decimals = args.opt_count(1);
    // A box costs a fixed amount per segment, so short path data is short work.
    return to_py(unlocked_unless_small(
        text.size(), [&] { return write_json(path_bbox_value(text, decimals)); }));
}

PyObject* path_metrics_json(Args& args) {
    auto text = args.text(0);
    auto decimals = args.opt_count(1);
    auto error = args.opt_number(2).value_or(DEFAULT_MEASURE_TOLERANCE);
    return to_py(measured(text, [&](MeasureBudget* budget) {
        return write_json(path_metrics_value(text, decimals, error, budget));
    }));
}

PyObject* point_at_length_json(Args& args) {
    auto text = args.text(0);
    auto distance = args.number(1);
    auto error = args.opt_number(2);
    return to_py(measured(text, [&](MeasureBudget* budget) {
        return tarnel::point_at_length_json(text, distance, error, budget);
    }));
}

}  // namespace

std::span<const Function> measure_functions() {
    static const Function table[] = {
        TARNEL_FUNCTION(
            path_length, "(path_data, error)",
            "Measures the total length of SVG path data.\n\n"
            "Args:\n    path_data: SVG path data.\n" TOLERANCE_ARG "\n"
            "Returns:\n"
            "    The length in user units (moves between subpaths are not measured; -0.0\n"
            "    for a path without drawn segments).\n\n"
            "Raises:\n    ValueError: path data that does not parse."),
        TARNEL_FUNCTION(
            path_bbox_json, "(path_data, decimals)",
            "Measures the exact bounding box of SVG path data.\n\n"
            "Args:\n    path_data: SVG path data.\n"
            "    decimals: round the values at this many decimals (int >= 0), or None for no\n"
            "        rounding. Must be passed.\n\n"
            "Returns:\n"
            "    Compact JSON text {\"cx\", \"cy\", \"height\", \"width\", \"x\", \"x2\", "
            "\"y\", \"y2\"}, or\n"
            "    \"null\" for a path without drawn segments.\n\n"
            "Raises:\n    ValueError: path data that does not parse."),
        TARNEL_FUNCTION(
            path_metrics_json, "(path_data, decimals, error)",
            "Measures the length and bounding box of SVG path data.\n\n"
            "Args:\n    path_data: SVG path data.\n"
            "    decimals: round the values at this many decimals (int >= 0), or None. Must be\n"
            "        passed.\n" TOLERANCE_ARG "\n"
            "Returns:\n    Compact JSON text {\"bbox\": box as path_bbox_json or null, \"length\": "
            "float,\n"
            "    \"segments\": number of measured segments}.\n\n"
            "Raises:\n    ValueError: path data that does not parse."),
        TARNEL_FUNCTION(
            point_at_length_json, "(path_data, distance_value, error)",
            "Finds the point at a distance along SVG path data.\n\n"
            "Args:\n    path_data: SVG path data.\n"
            "    distance_value: distance from the start, "
            "in user units; at most 0 gives the start,\n"
            "        beyond the length the end.\n" TOLERANCE_ARG "\n"
            "Returns:\n    Compact JSON text {\"x\": float, \"y\": float}.\n\n"
            "Raises:\n    ValueError: path data that does not parse, or has no drawn segment."),
    };
    return table;
}

}  // namespace tarnel::py
