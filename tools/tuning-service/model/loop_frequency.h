#pragma once

#include <cmath>

#include "process_model.h"

namespace tuner {

// Stability and margins of the loop of a process model and PID settings as the
// controller runs them, from the loop's exact frequency response: the process held
// between controller steps (its dead time and chain of lags discretised exactly,
// fractions of a step included), the integral summed and the derivative differenced on the
// measurement every step, as the controller does; a time-proportioned output adds
// half its control period to the dead time (its mean lags the computed output by
// about that). Output limits play no part: the margins are those of the loop within
// them.
//   stable            no closed-loop pole outside the unit circle: the Nyquist curve
//                     makes no net turn around -1 (counted at its crossings of the
//                     negative real axis beyond -1)
//   gain_margin       how many times the loop gain may grow before the curve first
//                     reaches -1; infinite when it never crosses the negative real axis
//   phase_margin      degrees the phase may fall at the lowest point where the loop
//                     gain is one before it is -180; 180 when it never is one
//   peak_sensitivity  Ms, the largest |1 / (1 + loop)|: how much the loop amplifies a
//                     disturbance at the worst frequency; 1 / Ms is the curve's
//                     nearest distance to -1. Infinite when unstable.
struct LoopMargins {
    bool stable = false;
    double gain_margin = INFINITY;
    double phase_margin = 180.0;
    double peak_sensitivity = INFINITY;
};
LoopMargins loop_margins(const ProcessModel& model, const PidParams& pid);

}  // namespace tuner
