#pragma once

#include <vector>

#include "trial_plant.h"

namespace trials {

// Plants on which an answer once went wrong, replayed beside every random draw, each
// with the id "regression:NAME". Their values are written out in full, so that no later
// change of the generators can move them:
//   first-order-SEED  first-order plants of the generator as it drew them then, where
//                     answers overshot the true plant by more than 5 % (kept settings
//                     among them) and spreads missed the true dead time
//   chain-creeping    K 4, lags 400/200/100/50 s, L 3 s, start 9999/600/0/2: the loop
//                     still creeping from 90 to 100 degC (two hours after that change)
//                     when the window begins, then a step to 110; a first-order fit saw
//                     no dead time at all
//   chain-four-equal  K 3, four lags of 100 s, L 5 s, start 9999/150/0/2, a step window
//                     100 -> 110 degC
//   chain-faint-output  K 9, lags 193/17/44 s, L 8 s, start 9999/136/0/2, a step window
//                     100 -> 110 degC in which the output moves from 8 to 9~10 %
const std::vector<TrialPlant>& regression_plants();

}  // namespace trials
