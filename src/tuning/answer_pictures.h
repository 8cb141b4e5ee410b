#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/map.h"

namespace tuner {

// What a tuning service may send beside its recommendation for the operator to see
// before anything is written: the chosen window as its model explains it, and the
// predicted response of the settings that run now and of the recommended ones to a
// set-value change and a load. Both are optional members of the answer, and a service
// that sends neither is answered as before.
//   window_fit  {t, pv, model, low, high}: s from the window's start, the recorded PV,
//               the model's PV and the lowest and highest PV of the models it could
//               not tell apart
//   prediction  {step (degC), load (percent of output), change_at, load_at (s), t, sv,
//                recommended, current (optional)}, each settings' response
//               {pv, low, high, mv, overshoot (share of the step), settling_time (s
//               from the change, or null where it has not settled)}
// Each curve is a list of JSON numbers, one at each time of its member's `t`.
inline constexpr std::size_t MAX_PICTURE_POINTS = 600;
// The curves a full answer carries: five of the window, the prediction's times and set
// value, and four for each of the two settings.
inline constexpr std::size_t MAX_PICTURE_CURVES = 5 + 2 + 2 * 4;

struct WindowFitPicture {
    std::vector<double> t, pv, model, low, high;
};
struct SettingsPicture {
    std::vector<double> pv, low, high, mv;
    double overshoot = 0.0;
    std::optional<double> settling_time;
};
struct PredictionPicture {
    double step = 0.0, load = 0.0, change_at = 0.0, load_at = 0.0;
    std::vector<double> t, sv;
    std::optional<SettingsPicture> current;
    SettingsPicture recommended;
};
struct AnswerPictures {
    WindowFitPicture window;
    PredictionPicture prediction;
};

// Both pictures of `answer` (a recommendation map or the service's answer), or none
// where either is absent or anything in them is amiss: a member missing or of another
// type; a curve that is not a list of finite JSON numbers (texts and true/false are
// not numbers here) as long as its `t`, which holds 2 to MAX_PICTURE_POINTS strictly
// increasing times; a `low` above or a `high` below the curve it bands (the model, a
// settings' PV) anywhere; a change or load time outside the prediction's times or the
// load before the change; an overshoot or a settling time that is negative. Other
// members are ignored.
std::optional<AnswerPictures> read_answer_pictures(const Map& answer);

}  // namespace tuner
