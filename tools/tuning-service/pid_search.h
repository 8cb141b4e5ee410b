#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "tuning_model.h"

namespace tuner {

// A set-point step of `size` degC from a loop at rest with the output at `output`
// percent.
struct SetPointStep {
    double size;
    double output;
};

// How a set-point step goes on a process model under PID settings, as the controller
// runs them: ISA form with the derivative on the measurement, the output clamped to
// 0~100 % with the integral standing while the output is held at a limit it would
// pass; from rest, for the grid's horizon. The output is taken as continuous: a
// time-proportioned one delivers its mean over each control period, and its ripple
// helps or hurts by where the dead time falls in the period, which no window tells.
struct StepGrid {
    double step;     // s
    double horizon;  // s
};
struct ModelStep {
    double iae = 0.0;        // degC * s per degree of step
    double overshoot = 0.0;  // share of the step, 0 when none
    bool limited = false;    // the output met 0 or 100 %
};
// Stops early once the IAE passes `iae_limit` or the overshoot `overshoot_limit`, and
// once PV has stayed within a hundredth of the step of the set point for three
// (time constant + dead time).
ModelStep step_on_model(const Fopdt& model, const PidParams& pid, const SetPointStep& change,
                        const StepGrid& grid, double iae_limit = INFINITY, double overshoot_limit = INFINITY);

// The time grid for a model: steps of an eighth of the shortest dead time the
// robustness check tries (0.1 s to the larger of 2 s and a twentieth of the time
// constant, at most MAX_GRID_STEPS of them where that allows), over the time a
// set-point step takes to settle under tight settings.
inline constexpr double MAX_GRID_STEPS = 8000;
StepGrid grid_for(const Fopdt& model);

// The models a design must hold on: those the window cannot tell from the identified
// one (the identified model and the extremes of its spread), each as it is and with
// its gain ROBUST_GAIN_FACTOR or its dead time ROBUST_DEAD_TIME_FACTOR off either way,
// the longer dead time at least DEAD_TIME_RESOLUTION longer (half the time between
// records). An extreme within SAME_MODEL of the identified model in all three figures
// adds nothing.
inline constexpr double ROBUST_GAIN_FACTOR = 0.3;
inline constexpr double ROBUST_DEAD_TIME_FACTOR = 0.3;
inline constexpr double DEAD_TIME_RESOLUTION = 0.5;
inline constexpr double SAME_MODEL = 0.1;
inline constexpr double SLOW_PART_FACTOR = 0.25;
std::vector<Fopdt> design_models(const Fopdt& model, const std::vector<Fopdt>& extremes);

// What settings are designed for: the set-point step from rest at the set point and,
// where the loop is judged on it, the heat-up from the ambient (a step from no output
// with the integral at zero).
struct DesignChanges {
    SetPointStep routine;
    std::optional<SetPointStep> heat_up;
};

// Whether settings overshoot `changes.routine` by at most a share `limit` on every
// model of `models` (and, where the step met the output's limits, a step of one
// degree), and the heat-up on every model that reaches the set point from the ambient
// (HEAT_UP_LAGS time constants longer than a step), each model's dead time lengthened
// by PWM_DESIGN_LAG of the control period `ctl`. A time-proportioned output's on/off ripple moves the
// overshoot of a loop as a dead time between half a period shorter and most of a period longer would, by
// where the dead time falls in the period: a quarter of it is as likely too much as
// too little (measured on random loops), and the safety gate simulates the ripple
// itself.
inline constexpr double PWM_DESIGN_LAG = 0.25;
inline constexpr double HEAT_UP_LAGS = 5.0;
class ModelCheck {
  public:
    ModelCheck(const Fopdt& identified, const std::vector<Fopdt>& models, const DesignChanges& changes,
               int ctl);
    bool passes(const PidParams& pid, double limit) const;
    const Fopdt& model() const { return model_; }  // the identified one, lengthened likewise
    const std::vector<Fopdt>& models() const { return models_; }
    const StepGrid& grid() const { return grid_; }
    const StepGrid& heat_grid() const { return heat_grid_; }

  private:
    DesignChanges changes_;
    Fopdt model_;
    std::vector<Fopdt> models_;
    StepGrid grid_, heat_grid_;
};

// The band and integral time with the least IAE per degree of `changes` on `model`
// (the step's and the heat-up's added: a long integral time slows the heat-up's end,
// whose integral starts from zero), among those that overshoot by at most
// DESIGN_OVERSHOOT on every model of `models`, for the step and, where it met the
// output's limits, for a step of one degree that may not (see ModelCheck). For each
// of a range of integral times (up to twice the slowest model's time constant) the
// tightest band that passes is found by widening and bisection; the best integral
// time is then refined by golden section. The control period and derivative time of
// `start` are kept; `start` itself is the answer when nothing passes (`robust` false). DESIGN_OVERSHOOT
// leaves a margin below the 5 % an operator accepts for what no model tells.
inline constexpr double DESIGN_OVERSHOOT = 0.04;
struct PidDesign {
    PidParams pid;
    ModelStep nominal;  // the step on the model itself
    double cost;        // what the search minimised
    bool robust;        // every model of the check within DESIGN_OVERSHOOT
};
PidDesign robust_pid(const Fopdt& model, const std::vector<Fopdt>& models, const DesignChanges& changes,
                     const PidParams& start);

}  // namespace tuner
