#pragma once

#include <optional>
#include <string>
#include <vector>

#include "safety_gate.h"
#include "tuning_model.h"

namespace tuner {

// The settings the service answers for the identified `model` and the models its window
// cannot tell from it (`extremes`), at the operating point `at`, given the settings
// that run now (`current`, none when the request does not tell them all; `current_ctl`
// then the control period alone, where it tells that):
//   1. the robust PI of robust_pid over design_models (or a PID where the derivative
//      cuts that PI's IAE of the step by MIN_DERIVATIVE_GAIN and the noise lets it),
//      else the same with its band the first of CAUTIOUS_BANDS times wider that passes
//      check_settings (narrowed again by WIDENING_BISECTIONS bisections), else SIMC
//      with a closed loop SLOW_TAU_C dead times slow; where the settings that run now
//      fail check_settings, the same widening of them competes, and the one with the
//      lower IAE on the model is the proposal (every settings tried must first hold
//      on the models the window cannot tell apart);
//   2. the settings that run now stand where they pass check_settings too, or run well
//      on the identified model itself (stable within the gate's peak sensitivity, the
//      step and the heat-up settling within its overshoot limit), or are stable there
//      within that peak sensitivity and the window records them reaching the set point
//      within the overshoot limit, and miss only the gate's margins for a model that
//      is off, and the proposal does not cut the IAE
//      of the set-point step on the model by at least MIN_IMPROVEMENT, or makes the
//      heat-up's IAE more than HEAT_UP_TOLERANCE larger;
//   3. where no proposal passes, the settings that run now stand if they pass; else
//      there is no answer (`why` tells why).
// The control period of every proposal is SIMC's (the current one, at most a third of
// the dead time). The controller differentiates the measurement every CONTROLLER_STEP
// seconds, so measurement noise of `noise` degC rms makes a derivative time rt move the
// output by about Kc rt sqrt(2) noise / CONTROLLER_STEP percent rms, and the ripple of a
// time-proportioned output by up to Kc rt gain 100 / time constant; derivative times
// whose jitter exceeds MAX_DERIVATIVE_JITTER percent are not tried. `why` tells in a few
// sentences which settings were chosen and why the others were not, for model.choice.
inline constexpr double MAX_DERIVATIVE_JITTER = 2.0;
inline constexpr double MIN_DERIVATIVE_GAIN = 0.15;
inline constexpr double CAUTIOUS_BANDS[] = {1.15, 1.3, 1.5, 1.75, 2.2};
inline constexpr int WIDENING_BISECTIONS = 2;
inline constexpr double SLOW_TAU_C[] = {4.0, 8.0};
inline constexpr double MIN_IMPROVEMENT = 0.1;
inline constexpr double HEAT_UP_TOLERANCE = 0.01;
struct PidChoice {
    std::optional<PidParams> pid;  // none: nothing passes the gate
    bool current = false;          // the settings that run now
    std::string why;
    GateResult gate;  // of the answer
};
// `recorded_overshoot`: the window's own change under the settings that run now (see
// recorded_overshoot), none where it shows none.
PidChoice choose_pid(const Fopdt& model, const std::vector<Fopdt>& extremes, const OperatingPoint& at,
                     const std::optional<PidParams>& current, std::optional<int> current_ctl, double noise,
                     std::optional<double> recorded_overshoot = std::nullopt);

}  // namespace tuner
