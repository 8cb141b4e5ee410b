#pragma once

#include <vector>

#include "base/map.h"
#include "process_model.h"

namespace trials {

// The models an answer says its window cannot tell apart, from its `model` member:
// `set`, an array of {"shape": "P1D" | "P2D" | ..., "gain": K, "lags": [tau1, ...],
// "dead_time": L} (degC/%, s); or, from an answer without one, the single first-order
// model of `gain`, `time_constant` and `dead_time`. No models where neither reads as
// models: a gain or a lag that is not a finite number above zero, a dead time that is
// not a finite number of at least zero, no lags.
struct AnswerModels {
    std::vector<sim::Heater> models;
    bool from_set = false;  // read from `set`
};
AnswerModels answer_model_set(const tuner::Map& model);

}  // namespace trials
