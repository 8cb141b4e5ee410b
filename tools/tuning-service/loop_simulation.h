#pragma once

#include "tuning_model.h"

namespace tuner {

// A change of set point on a process model under PID settings, run as the controller
// runs it: every controller step it measures PV, computes the ISA-form PID with the
// derivative on the measurement, clamps the output to 0~100 % and stops the integral
// while the output is held at a limit it would pass; a control period above zero
// switches the heater fully on for the first output-share of each period
// (time-proportioning). The process is the model, stepped exactly. Slow processes are
// stepped in a multiple of the controller's step (at most a hundredth of the shorter
// of their lag and dead time), where the output's on/off ripple is averaged out.
//
// The loop starts at rest at `from` with the output `rest` (the integral holding it),
// or, for a heat-up, at the model's ambient with no output and no integral.
struct LoopStart {
    double from;   // degC
    double rest;   // percent
    bool heat_up;  // from the ambient, output and integral at zero
};
// Judged on PV averaged over one control period. Runs until PV has stayed within
// SETTLED_SHARE of the change for SETTLED_TIMES (time constant + dead time), or for
// the model's horizon (HORIZON_DEAD_TIMES dead times and HORIZON_LAGS time constants,
// at least MIN_HORIZON), or until the overshoot passes `overshoot_limit`.
inline constexpr double SETTLED_SHARE = 0.01;
inline constexpr double SETTLED_TIMES = 3.0;
inline constexpr double HORIZON_DEAD_TIMES = 40.0;
inline constexpr double HORIZON_LAGS = 12.0;
inline constexpr double MIN_HORIZON = 600.0;
struct LoopRun {
    double iae = 0.0;        // degC * s
    double overshoot = 0.0;  // share of the change
    bool settled = false;
    bool limited = false;  // the output met 0 or 100 %
};
LoopRun run_loop(const Fopdt& model, const PidParams& pid, const LoopStart& start, double to,
                 double overshoot_limit = INFINITY);

}  // namespace tuner
