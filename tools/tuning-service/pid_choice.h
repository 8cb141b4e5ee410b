#pragma once

#include <string>

#include "pid_search.h"

namespace tuner {

// The settings the service recommends for `model`: the robust PI of robust_pid from
// `start` (whose control period is kept), or a PID where the derivative action beats
// that PI clearly. The controller differentiates the measurement every
// CONTROLLER_STEP seconds, so measurement noise of `noise` degC rms makes a
// derivative time rt move the output by about Kc rt sqrt(2) noise / CONTROLLER_STEP
// percent rms; derivative times whose jitter exceeds MAX_DERIVATIVE_JITTER percent are
// not tried. Of those that are (rt_max, half and a quarter of it, at most half the
// dead time: longer ones only add noise), the best must cut the search's IAE by
// MIN_DERIVATIVE_GAIN, or the PI stands. Where no setting passes the search's check,
// `start` (SIMC's settings) is the answer. `why` tells in a sentence what was chosen
// and why, for the answer's model member.
inline constexpr double CONTROLLER_STEP = 0.1;
inline constexpr double MAX_DERIVATIVE_JITTER = 2.0;
inline constexpr double MIN_DERIVATIVE_GAIN = 0.2;
struct PidChoice {
    PidParams pid;
    std::string why;
};
PidChoice choose_pid(const Fopdt& model, const SetPointStep& routine, const PidParams& start, double noise);

}  // namespace tuner
