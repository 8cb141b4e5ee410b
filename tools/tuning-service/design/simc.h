#pragma once

#include <optional>

#include "model/process_model.h"

namespace tuner {

// PI settings by the SIMC rule, made for set-point changes that do not overshoot even
// when the process is not quite the model: the control period of every answer, and the
// last resort of the design (with a slower closed loop still). A chain is taken as its
// longest lag behind its apparent dead time (the dead time and the other lags: the half
// of them SIMC's half rule would move is moved whole, for margin); theta adds half a
// second for the one-second records. Kc = lag / (gain (tau_c + theta)), the integral time
// min(lag, INTEGRAL_TIME_CAP (tau_c + theta)), tau_c = `tau_c_per_dead_time` theta. No
// derivative: on a noisy measurement it makes the output chatter.
// The control period is kept as the controller has it (0, continuous output, stays 0)
// unless it exceeds a third of theta, where the on/off ripple would disturb the loop; an
// unknown period gets that limit. Clamped to p1 1~9999, p2 1~9999 (0 would switch the
// integral off), rt 0~9999, ctl 0~255.
inline constexpr double TAU_C_PER_DEAD_TIME = 2.5;
inline constexpr double INTEGRAL_TIME_CAP = 24.0;
PidParams simc_pid(const ProcessModel& model, std::optional<int> current_ctl,
                   double tau_c_per_dead_time = TAU_C_PER_DEAD_TIME);

}  // namespace tuner
