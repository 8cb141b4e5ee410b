#pragma once

#include <map>
#include <tuple>

#include "judged_loop.h"

namespace trials {

// What settings must do on the true process to count as good enough: the demand an
// answer is held to, that a start may already keep, and that the best PI meets.
// The trials carry their own limits, the same in number as the tuning service's.
inline constexpr double MAX_PEAK_SENSITIVITY = 2.0;
inline constexpr double OFF_MAX_PEAK_SENSITIVITY = 4.0;
inline constexpr double ROBUST_FACTOR = 0.3;
inline constexpr double SMALL_STEP = 1.0;     // degC
inline constexpr double PV_RESOLUTION = 0.1;  // degC, as the controller shows PV

// On the process itself: stable with a peak sensitivity of at most MAX_PEAK_SENSITIVITY
// (see true_margins), and acceptable (see acceptable) on `step` and on the heat-up from
// ambient to `step.from`.
bool meets_plant_demand(const sim::Heater& process, const sim::Tuning& tuning, const Change& step);

// Robust: what the tuning service's gate demands of settings on a first-order model,
// asked of the true process:
//   - stable with a peak sensitivity of at most MAX_PEAK_SENSITIVITY, and still stable
//     (within OFF_MAX_PEAK_SENSITIVITY) with gain and dead time ROBUST_FACTOR off each
//     way and both together;
//   - acceptable on `step`, on a step of SMALL_STEP where that one met the output's
//     limits (no overshoot below PV_RESOLUTION counts there), and on the heat-up from
//     ambient to `step.from`, on the process and with its gain or its dead time
//     ROBUST_FACTOR off either way.
// A time-proportioned output's ripple helps or hurts by where the dead time falls in the
// control period; the off processes are checked with a continuous output as well, so
// that no setting wins by that luck alone.
bool meets_robust_demand(const sim::Heater& process, const sim::Tuning& tuning, const Change& step);

// One of the two for one process and step, with its verdicts remembered by the settings'
// registers: a search asks about the same settings again and again.
class Demand {
  public:
    using Test = bool (*)(const sim::Heater&, const sim::Tuning&, const Change&);
    Demand(const sim::Heater& process, const Change& step, Test test)
        : process_(process), step_(step), test_(test) {}
    bool operator()(const sim::Tuning& tuning);

  private:
    sim::Heater process_;
    Change step_;
    Test test_;
    std::map<std::tuple<int, int, int, int>, bool> known_;
};

}  // namespace trials
