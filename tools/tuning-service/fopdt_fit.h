#pragma once

#include <optional>
#include <vector>

#include "tuning_model.h"

namespace tuner {

// The first-order-plus-dead-time model that best explains a window of samples taken one
// second apart, found by simulating the model from the recorded output over the whole
// window and minimising the squared difference to the recorded PV. Gain, offset, the
// state at the window's start and the output before it follow by linear least squares
// for each time constant and dead time; those two come from a coarse grid refined by
// pattern search (time constant 1~50,000 s, dead time 0~900 s in tenths of a second and
// at most a quarter of the window). Measurement noise and the 0.1 degC rounding of PV
// average out over the window, and a loop that is merely settled before and after a
// set-point change still tells gain and time constant apart.
//
// A window in which the output moves slowly says little about a short dead time: longer
// ones, with a shorter time constant, fit it nearly as well. `cautious` is the model
// with the longest dead time whose squared error is within CAUTIOUS_TOLERANCE of the
// best one's, each with its own gain and time constant; settings made for it do not
// rest on a dead time that the window cannot tell from a longer one.
// None when there are fewer than 8 samples or PV never changes. Cost linear in the
// number of samples: about 1,000 simulations of the window.
inline constexpr double CAUTIOUS_TOLERANCE = 0.01;
struct FopdtFit {
    Fopdt best;
    Fopdt cautious;
};
std::optional<FopdtFit> fit_fopdt(const std::vector<Sample>& samples);

// What a fitted model is good for. A recommendation needs a credible one:
//   noisy_output  the recorded output jumps so much from one second to the next (a
//                 derivative action on a noisy measurement) that more than MAX_MV_NOISE
//                 of the simulated response's variation is that noise: the gain cannot
//                 be told, and the fitted one comes out far too small
//   poor_fit      gain not positive, a time constant at the bottom or a dead time at
//                 the top of the search, or a fit below MIN_FIT
inline constexpr double MIN_FIT = 0.9;
inline constexpr double MAX_MV_NOISE = 0.15;
enum class ModelVerdict { credible, noisy_output, poor_fit };
ModelVerdict judge_model(const Fopdt& model);

}  // namespace tuner
