// Python functions of path measurement: lengths, boxes, metrics and the point at a distance.

#include "measure/measure.hpp"
#include "module/binding.hpp"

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

}  // namespace

TARNEL_FUNCTION(path_length, "path_length(path_data, error)") {
    auto text = args.text(0);
    auto error = args.opt_number(1);
    return to_py(measured(text, [&](MeasureBudget* budget) {
        return path_length_value(text, error, budget);
    }));
}

TARNEL_FUNCTION(path_bbox_json, "path_bbox_json(path_data, decimals)") {
    auto text = args.text(0);
    auto decimals = args.opt_count(1);
    // A box costs a fixed amount per segment, so short path data is short work.
    return to_py(unlocked_unless_small(
        text.size(), [&] { return write_json(path_bbox_value(text, decimals)); }));
}

TARNEL_FUNCTION(path_metrics_json, "path_metrics_json(path_data, decimals, error)") {
    auto text = args.text(0);
    auto decimals = args.opt_count(1);
    auto error = args.opt_number(2).value_or(DEFAULT_MEASURE_TOLERANCE);
    return to_py(measured(text, [&](MeasureBudget* budget) {
        return write_json(path_metrics_value(text, decimals, error, budget));
    }));
}

TARNEL_FUNCTION(point_at_length_json, "point_at_length_json(path_data, distance_value, error)") {
    auto text = args.text(0);
    auto distance = args.number(1);
    auto error = args.opt_number(2);
    return to_py(measured(text, [&](MeasureBudget* budget) {
        return tarnel::point_at_length_json(text, distance, error, budget);
    }));
}

}  // namespace tarnel::py
