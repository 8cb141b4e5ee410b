#pragma once

#include "base/map.h"
#include "trial_plant.h"

namespace trials {

// The request document the tool would post for the plant's window: its records as the
// tool keeps them (PV in tenths of a degree, MV in whole percent), the set point it
// ends at, and the settings in use.
tuner::Map window_request(const TrialPlant& plant);

}  // namespace trials
