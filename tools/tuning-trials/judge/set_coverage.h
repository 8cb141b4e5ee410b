#pragma once

#include <cmath>
#include <vector>

#include "process_model.h"

namespace trials {

// Whether a set of models holds the true process: the truth's open-loop step response
// (its gain times a unit step through its dead time and lags), from the step until it
// has reached COVERAGE_REACH of its gain, against the envelope of the models' step
// responses (their pointwise least and greatest), every controller step of the way.
//   stray    the farthest the truth goes outside the envelope, as a share of its gain;
//            infinite for an empty set
//   covered  stray at most COVERAGE_TOLERANCE
inline constexpr double COVERAGE_REACH = 0.99;
inline constexpr double COVERAGE_TOLERANCE = 0.03;
struct Coverage {
    bool covered = false;
    double stray = INFINITY;
};
Coverage coverage(const std::vector<sim::Heater>& set, const sim::Heater& truth);

}  // namespace trials
