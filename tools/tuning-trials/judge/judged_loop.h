#pragma once

#include <cmath>

#include "process_model.h"

namespace trials {

// How a loop on the true process goes through a change, as an operator judges it: on the
// true temperature averaged over one control period (the on/off ripple of a
// time-proportioned output is the same for any PID setting at that period, while the
// mean temperature is what the tuning decides), with no measurement noise (the window
// carries it; here it would only add the same jitter to every setting's IAE, the longer
// the run the more).
struct LoopFigures {
    double iae = 0.0;          // degC s
    double overshoot = 0.0;    // percent of the change past its end, 0 when none
    double dip = 0.0;          // degC, a load's deepest fall below the set point; 0 for set-point changes
    double final_error = 0.0;  // mean |SV - PV| once settled or over the last tenth, percent of the change
    bool settled = false;      // within SETTLED_BAND of the set point for SETTLED_HOLD of the process's time
    bool limited = false;      // the output met 0 or 100 %
};

// What a loop is judged on: a set-point change from a loop at rest at `from` (hours of
// settling) to `to`; a heat-up from ambient with the output and its integral at zero;
// or a load of `load` percent of output (a heat loss: an open door, a cold batch) put on
// the heater of a loop at rest at `from`, with `to` == `from`. A load's size, as a
// change, is what it would pull PV down by with the output held: K load degC.
struct Change {
    double from;
    double to;
    bool from_ambient = false;
    double load = 0.0;
};

// Ends a run early: once the temperature has stayed within SETTLED_BAND of the change
// of the set point for the longer of SETTLED_MIN_HOLD and SETTLED_HOLD_TIMES (T + L),
// nothing more happens; otherwise the run goes on for its horizon: the longer of
// HORIZON_DEAD_TIMES L + HORIZON_LAGS T and HORIZON_INTEGRALS integral times (a slow
// integral settles slowly, which is no instability), between MIN_HORIZON and
// MAX_HORIZON. T is the sum of the lags.
inline constexpr double SETTLED_BAND = 0.01;
inline constexpr double SETTLED_MIN_HOLD = 120.0;
inline constexpr double SETTLED_HOLD_TIMES = 3.0;
inline constexpr double HORIZON_DEAD_TIMES = 40.0;
inline constexpr double HORIZON_LAGS = 15.0;
inline constexpr double MIN_HORIZON = 3600.0;
inline constexpr double MAX_HORIZON = 200000.0;
inline constexpr double HORIZON_INTEGRALS = 20.0;
double horizon(const sim::Heater& process, const sim::Tuning& tuning);

// The change on `process` under `tuning`. Cut short once the IAE passes `iae_limit` or
// the overshoot `overshoot_limit` percent.
LoopFigures run_change(const sim::Heater& process, const sim::Tuning& tuning, const Change& change,
                       double iae_limit = INFINITY, double overshoot_limit = INFINITY);

// What an operator accepts: at most MAX_OVERSHOOT percent, and settled to within
// MAX_FINAL_ERROR percent of the change.
inline constexpr double MAX_OVERSHOOT = 5.0;
inline constexpr double MAX_FINAL_ERROR = 2.0;
bool acceptable(const LoopFigures& f);
bool stable(const LoopFigures& f);

}  // namespace trials
