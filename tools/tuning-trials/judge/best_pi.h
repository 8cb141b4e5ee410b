#pragma once

#include "demand.h"
#include "judged_loop.h"

namespace trials {

// The best PI for the true process: no derivative, the control period `ctl`, and the
// least IAE on `judged` (a set-point step, or a load) among the settings `demand`
// accepts. For each integral time of a range around the process's own figures (its
// half-rule lag and dead time, see half_rule), the highest loop gain that passes is found
// by halving from the top and bisection, and the gain below it with the least IAE by
// golden section (an output that meets its limits makes more gain no faster); the best
// integral time is refined by golden section. None passes where `figures.iae` is
// infinite.
struct BestPi {
    sim::Tuning tuning;
    LoopFigures figures;
};
BestPi best_pi(const sim::Heater& process, const Change& judged, int ctl, Demand& demand);

}  // namespace trials
