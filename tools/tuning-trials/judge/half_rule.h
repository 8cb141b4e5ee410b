#pragma once

#include "process_model.h"

namespace trials {

// A chain of lags as one lag and a dead time, by Skogestad's half rule: with the lags
// sorted longest first, the second lag's half goes to the first and the other half, with
// every shorter lag, to the dead time. One lag stays as it is.
sim::Heater half_rule(const sim::Heater& chain);

}  // namespace trials
