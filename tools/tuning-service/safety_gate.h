#pragma once

#include <optional>
#include <string>

#include "loop_frequency.h"
#include "loop_simulation.h"
#include "tuning_model.h"

namespace tuner {

// Where the loop runs, on the identified model: the set point, the output that holds
// it there, the set-point change settings are judged on (upwards), and the ambient
// the model rests at with no output (NaN where a heat-up from it cannot be judged).
struct OperatingPoint {
    double set_point;    // degC
    double rest_output;  // percent
    double step;         // degC
    double ambient;      // degC
};

// The check that every answer passes before it is given, whatever proposed it. It
// shares no code with the settings search: its margins come from the loop's exact
// frequency response (loop_margins) and its overshoots from the controller's own
// loop, time-proportioned output and limits included (run_loop). Settings pass when
//   - the loop on the identified model is stable with a peak sensitivity of at most
//     GATE_MAX_PEAK_SENSITIVITY (a gain margin above 2 and a phase margin above 29
//     degrees come with it);
//   - it stays stable, with a peak sensitivity of at most GATE_OFF_MAX_PEAK_SENSITIVITY,
//     with gain and dead time GATE_OFF off each way and both together (eight models);
//   - the set-point step, and where it meets the output's limits a step of
//     GATE_SMALL_STEP too, and the heat-up from the ambient to the set point each
//     overshoot by at most GATE_MAX_OVERSHOOT on the model and on the four models with
//     the gain or the dead time GATE_OFF off either way; with a time-proportioned
//     output whose period is at least GATE_RIPPLE_SHARE of the dead time, also with
//     every dead time within GATE_OFF of the identified one, or half the period or
//     GATE_DEAD_TIME_RESOLUTION where that is more, in steps of a GATE_RIPPLE_STEPS-th
//     of the period (the on/off ripple resonates with some dead times, which the three
//     above may straddle, and a dead time of a second or two is known to no better
//     than half a record); there the step's and the heat-up's
//     overshoot must stay within GATE_RIPPLE_OVERSHOOT, for near a resonance the least
//     difference between the model and the process moves it by a point or more. An
//     overshoot within GATE_PV_RESOLUTION degC, less than PV is shown with, counts as
//     none (on a small step, a time-proportioned output's ripple alone makes more than
//     5 % of it). A change that a model cannot reach within 100 % of output is not run
//     on it.
inline constexpr double GATE_OFF = 0.3;
inline constexpr double GATE_MAX_PEAK_SENSITIVITY = 2.0;
inline constexpr double GATE_OFF_MAX_PEAK_SENSITIVITY = 4.0;
inline constexpr double GATE_MAX_OVERSHOOT = 0.05;
inline constexpr double GATE_SMALL_STEP = 1.0;
inline constexpr double GATE_PV_RESOLUTION = PV_RESOLUTION;
inline constexpr double GATE_RIPPLE_SHARE = 0.5;
inline constexpr double GATE_RIPPLE_STEPS = 8.0;
inline constexpr double GATE_RIPPLE_OVERSHOOT = 0.04;
inline constexpr double GATE_DEAD_TIME_RESOLUTION = 0.5;
struct GateResult {
    bool passed = false;
    std::string failure;     // the first check that failed, as a phrase for model.choice
    LoopMargins margins;     // on the identified model
    double overshoot = 0.0;  // the largest seen, share of the change
    LoopRun step;            // the set-point step on the identified model
    std::optional<LoopRun> heat_up;
};
// `on_model` leaves out every model that is off (the margins), for judging settings
// that run now by how they run on the identified model alone.
enum class GateScope { with_margins, on_model };
GateResult check_settings(const Fopdt& model, const PidParams& pid, const OperatingPoint& at,
                          GateScope scope = GateScope::with_margins);

// The set-point step and the heat-up of the operating point on the identified model
// alone, for comparing settings: the heat-up only where it can be judged.
struct LoopPrediction {
    LoopRun step;
    std::optional<LoopRun> heat_up;
};
LoopPrediction predict(const Fopdt& model, const PidParams& pid, const OperatingPoint& at);

}  // namespace tuner
