#pragma once

#include "judged_loop.h"

namespace trials {

// Whether settings meet, on the true process, the demand every answer of the tuning
// service meets on its model (the same limits as its safety gate):
//   - stable with a peak sensitivity of at most GATE_MAX_PEAK_SENSITIVITY, and still
//     stable (within GATE_OFF_MAX_PEAK_SENSITIVITY) with gain and dead time
//     ROBUST_FACTOR off each way and both together;
//   - acceptable to an operator (see acceptable) on `change`, on a step of
//     GATE_SMALL_STEP where that one met the output's limits, and on the heat-up from
//     ambient to `change.from`, on the process and with its gain or its dead time
//     ROBUST_FACTOR off either way.
// A time-proportioned output's ripple helps or hurts by where the dead time falls in
// the control period; the off processes are checked with a continuous output as well,
// so that no setting wins by that luck alone.
inline constexpr double ROBUST_FACTOR = 0.3;
bool meets_demand(const sim::Heater& process, const sim::Tuning& tuning, const Change& change);

// The best PI for the true process: no derivative, the control period `ctl`, and the
// least IAE of `change` among the settings that meet the demand. For each integral time of a range around
// the process's own figures, the highest loop gain that passes is found by halving
// from the top and bisection, and the gain below it with the least IAE by golden
// section (an output that meets its limits makes more gain no faster); the best
// integral time is refined by golden section.
// Without `robust`, the settings need only be acceptable on the process itself: the
// plain best, which settings made with a margin cannot reach.
struct BestPi {
    sim::Tuning tuning;
    LoopFigures figures;
};
BestPi best_pi(const sim::Heater& process, const Change& change, int ctl, bool robust = true);

}  // namespace trials
