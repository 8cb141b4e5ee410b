#pragma once

#include <cmath>
#include <vector>

#include "process_model.h"

namespace tuner {

// The loop of a process model under PID settings, run as the controller runs it: every
// controller step it measures PV, computes the ISA-form PID with the derivative on the
// measurement, clamps the output to 0~100 % and stops the integral while the output is
// held at a limit it would pass; a control period above zero switches the heater fully
// on for the first output-share of each period (time-proportioning). The process is the
// model, stepped exactly (chain_steps). Slow processes are stepped in a multiple of the
// controller's step (at most a hundredth of the shorter of their whole lag and their
// apparent dead time: the dead time and every lag but the longest), where the output's
// on/off ripple is averaged out.
//
// A change of set point starts at rest at `from` with the output `rest` (the integral
// holding it), or, for a heat-up, at the model's ambient with no output and no integral.
struct LoopStart {
    double from;   // degC
    double rest;   // percent
    bool heat_up;  // from the ambient, output and integral at zero
};
// Judged on PV averaged over one control period. Runs until PV has stayed within
// SETTLED_SHARE of the change for SETTLED_TIMES (whole lag + dead time), or for the
// horizon (loop_horizon), or until the overshoot passes `overshoot_limit`.
inline constexpr double SETTLED_SHARE = 0.01;
inline constexpr double SETTLED_TIMES = 3.0;
inline constexpr double HORIZON_DEAD_TIMES = 40.0;
inline constexpr double HORIZON_LAGS = 12.0;
inline constexpr double MIN_HORIZON = 600.0;
// `screening` runs a continuous output in coarser steps, for searches that try many
// settings: at most an eighth of the apparent dead time (a twentieth of the whole lag
// where that is less) and no finer than the horizon in SCREENING_STEPS, where the
// controller's own step would be finer. Exact runs are what settings are judged on.
enum class Accuracy { exact, screening };
inline constexpr double SCREENING_STEPS = 4000.0;
struct LoopRun {
    double iae = 0.0;        // degC * s
    double overshoot = 0.0;  // share of the change (for a load: the deepest dip, degC)
    bool settled = false;
    bool limited = false;  // the output met 0 or 100 %
};
LoopRun run_loop(const ProcessModel& model, const PidParams& pid, const LoopStart& start, double to,
                 double overshoot_limit = INFINITY, Accuracy accuracy = Accuracy::exact);

// A load of `load` percent of output (a heat loss: positive cools) put on the loop at
// rest at `set_point` with the output `rest`: IAE, the deepest dip in `overshoot`
// (degC), and whether PV came back within SETTLED_SHARE of the dip (or LOAD_SETTLED_BAND
// degC, where that is more) and stayed there, within the horizon. Stops early once the
// IAE passes `iae_limit`.
inline constexpr double LOAD_SETTLED_BAND = 0.05;
LoopRun run_load(const ProcessModel& model, const PidParams& pid, double set_point, double rest, double load,
                 double iae_limit = INFINITY, Accuracy accuracy = Accuracy::exact);

// The same loop watched over time, for pictures of it: a change of set point from
// `start` to `to` at time 0, a load of `load` percent put on from `load_at` s, and PV
// (averaged over one control period, as runs are judged) and the controller's output
// at each of `times` (s, increasing: the first step that ends at or after each). It runs
// until the last time whatever happens; the runs above compute as they always have.
struct LoopTrace {
    std::vector<double> pv;      // degC
    std::vector<double> output;  // percent
};
LoopTrace trace_loop(const ProcessModel& model, const PidParams& pid, const LoopStart& start, double to,
                     const std::vector<double>& times, double load = 0.0, double load_at = INFINITY,
                     Accuracy accuracy = Accuracy::exact);

// The step the simulation advances by for this model and settings, s.
double simulation_step(const ProcessModel& model, const PidParams& pid, Accuracy accuracy = Accuracy::exact);
// Whether a time-proportioned output's on/off ripple is worth simulating: its period more
// than a RIPPLE_SHARE-th of the apparent dead time (one second more) or of the whole lag.
// Where it is not, a run takes the output as continuous, half a period late.
inline constexpr double RIPPLE_SHARE = 20.0;
bool ripple_matters(const ProcessModel& model, const PidParams& pid);
// How long a run may go on, s: HORIZON_DEAD_TIMES apparent dead times and HORIZON_LAGS
// whole lags, or HORIZON_INTEGRALS integral times and the settled stretch where that is
// longer (a slow integral settles slowly, which is no instability), within MIN_HORIZON
// and MAX_HORIZON.
inline constexpr double HORIZON_INTEGRALS = 20.0;
inline constexpr double MAX_HORIZON = 200000.0;
double loop_horizon(const ProcessModel& model, const PidParams& pid);
// The apparent dead time: the dead time and every lag but the longest, s.
double apparent_dead_time(const ProcessModel& model);

}  // namespace tuner
