#pragma once

#include <optional>

#include "loop_simulation.h"
#include "process_model.h"

namespace tuner {

// Where the loop runs, and the changes settings are judged on there: a set-value step
// up by `step` from rest at `set_point`, a heat-up from the model's ambient to it, and a
// load of LOAD_SHARE percent of output (a door opened, a cold batch put in) put on the
// loop at rest at `set_point`. A model rests there with the output its gain and ambient
// give it, or, where they cannot tell (no ambient, or an output outside 0~100 %),
// `rest_output`, its ambient following from that.
inline constexpr double LOAD_SHARE = 10.0;
inline constexpr double SMALL_STEP = 1.0;  // degC: the step that the limits cannot hide
// The overshoot a change of `span` degC may have for a share `share` allowed: an
// overshoot within SHOWN_PV degC, less than PV is shown with, counts as none (on a small
// step a time-proportioned output's ripple alone makes more than 5 % of it).
inline constexpr double SHOWN_PV = 0.1;
double allowed_overshoot(double span, double share);
struct OperatingPoint {
    double set_point;    // degC
    double step;         // degC
    double rest_output;  // percent
};

// A model at the operating point: its ambient and the output that holds the set point.
struct RestingModel {
    ProcessModel model;  // its `base` the ambient it rests at
    double rest_output;  // percent
};
RestingModel at_rest(const ProcessModel& model, const OperatingPoint& at);

// The runs of one setting on one model (`overshoot_limit`, a share, ends a set-value
// run early once passed): the step, a step of SMALL_STEP where the step met the output's
// limits (which may hide its overshoot), the heat-up where the model can reach the set
// point from its ambient with at least SMALL_STEP to climb, and the load where the
// output can carry it.
struct LoopEvents {
    LoopRun step;
    std::optional<LoopRun> small_step;
    std::optional<LoopRun> heat_up;
    std::optional<LoopRun> load;
    double heat_up_span = 0.0;  // degC the heat-up climbs
};
LoopEvents run_events(const ProcessModel& model, const PidParams& pid, const OperatingPoint& at,
                      double overshoot_limit = INFINITY, Accuracy accuracy = Accuracy::exact);

}  // namespace tuner
