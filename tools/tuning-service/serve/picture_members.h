#pragma once

#include "base/map.h"
#include "predict/prediction.h"
#include "predict/window_picture.h"

namespace tuner {

// The answer's pictures as its members, each curve a list of numbers at the times of its
// `t`: temperatures to a hundredth of a degree, outputs to a tenth of a percent, the
// prediction's times to a tenth of a second.
//   window_fit  {t (whole seconds), pv, model, low, high}
//   prediction  {step (degC), load (percent), change_at, load_at (s), t, sv,
//                current (where the settings that run now are known in full and other
//                than the answer), recommended:
//                  {pv, low, high, mv, overshoot (share of the step),
//                   settling_time (s from the change, null where it has not settled when
//                   the load goes on)}}
Map window_fit_member(const WindowPicture& picture);
Map prediction_member(const Prediction& prediction);

}  // namespace tuner
