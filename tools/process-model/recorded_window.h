#pragma once

#include <functional>

#include "base/map.h"
#include "process_model.h"

namespace sim {

// A window of history as the tool records it from the simulated controller, for the
// tuning service's tests and benchmark: one record a second with PV rounded to 0.1
// degC as a number, MV as a whole-percent text such as "37%" and the record time
// text, counted from 2024-05-01 00:00:00.

// Runs `plant` for `seconds` and records it once a second. `before_second(s)` is
// called before second s (0 ~ seconds - 1) is simulated, to change the set point or
// the parameters; none for a steady run.
tuner::Map record_window(Plant& plant, int seconds, const std::function<void(int)>& before_second = {});

// The request document the tool would post for `data`: the simulator's identity,
// `sv` as the document's SV and `pid` as its PID.
tuner::Map request_document(tuner::Map data, tuner::Map sv, const Tuning& pid);

}  // namespace sim
