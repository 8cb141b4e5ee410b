#pragma once

#include <string>
#include <vector>

#include "model/loop_events.h"
#include "model/loop_frequency.h"
#include "model/process_model.h"

namespace tuner {

// The check every answer passes before it is given, kept settings included, whatever
// proposed it: it knows the settings and the models the window cannot tell apart, and
// nothing of how the settings were made. Settings pass where, on every model of the set,
//   - the loop is stable with a peak sensitivity of at most GATE_MAX_PEAK_SENSITIVITY
//     (a gain margin above 2 and a phase margin above 29 degrees come with it);
//   - the set-value step, the small step where the step meets the output's limits, and
//     the heat-up overshoot by at most GATE_MAX_OVERSHOOT (allowed_overshoot);
//   - the loop comes back from the load (run_load: within its band, and stays there).
// A time-proportioned output whose ripple matters (ripple_matters) resonates with some
// dead times, which the set's members may straddle: on the nominal model the step and the
// heat-up are run as well with every dead time within the period's half (or
// GATE_DEAD_TIME_RESOLUTION) of its own, in steps of a GATE_RIPPLE_STEPS-th of the period,
// and must stay within GATE_RIPPLE_OVERSHOOT there, for near a resonance the least
// difference between the model and the process moves it by a point or more.
inline constexpr double GATE_MAX_PEAK_SENSITIVITY = 2.0;
inline constexpr double GATE_MAX_OVERSHOOT = 0.05;
inline constexpr double GATE_RIPPLE_STEPS = 16.0;
inline constexpr double GATE_RIPPLE_OVERSHOOT = 0.04;
inline constexpr double GATE_DEAD_TIME_RESOLUTION = 0.5;

// What is judged on, in the set's order: the nominal model first.
struct GateResult {
    bool passed = false;
    std::string failure;            // the first check that failed, as a phrase for the operator
    LoopMargins margins;            // on the nominal model
    double peak_sensitivity = 0.0;  // the largest over the set
    double overshoot = 0.0;         // the largest seen, share of the change
};
GateResult check_settings(const std::vector<ProcessModel>& set, const PidParams& pid,
                          const OperatingPoint& at);

}  // namespace tuner
