#pragma once

#include <cstddef>
#include <vector>

#include "base/map.h"

namespace tuner {

// One history record per second from the simulated oven (process model), as the
// poll cycle would have written them: PV and SV with one decimal, MV as "45%", the
// time text, serial and PID. The set point steps every few hours and the badly
// tuned start (which oscillates) is replaced by a calm tuning after a third of the
// run, so the curves show both. The same seed gives the same records.
std::vector<Map> synthetic_history(std::size_t seconds, unsigned seed = 1);

}  // namespace tuner
