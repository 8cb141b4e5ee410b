#pragma once

#include <cmath>

#include "process_model.h"

namespace trials {

// Stability and peak sensitivity of PID settings on a process, from the loop's frequency
// response as sim::Plant runs it (see TrueLoop: the chain's product of first-order terms
// and its delay, the controller's discrete form with the hold, a time-proportioned
// output's period counted as half a period more dead time). Output limits play no part:
// these are the figures of the loop within them.
//   stable            no closed-loop pole outside the unit circle. By Nyquist: over
//                     0 < theta < pi the curve crosses the negative real axis beyond -1
//                     as often one way as the other, and it does not end beyond -1 at
//                     theta = pi (where it meets its mirror image)
//   peak_sensitivity  Ms, the largest |1 / (1 + L)|: how much the loop amplifies a
//                     disturbance at the worst frequency; infinite when unstable
struct TrueMargins {
    bool stable = false;
    double peak_sensitivity = INFINITY;
};
TrueMargins true_margins(const sim::Heater& process, const sim::Tuning& tuning);

}  // namespace trials
