#pragma once

// Windows the tool would record from the simulated controller (PV in tenths of a degree,
// the output in whole percents, one record a second), with the simulator's own output
// beside them, and the step responses that a window's truth and its models are compared by.
#include <vector>

#include "model/process_model.h"
#include "process_model.h"
#include "window/window_samples.h"

namespace tuning_test {

struct SimulatedWindow {
    std::vector<tuner::Sample> samples;
    std::vector<double> true_output;  // percent, the controller's output unrounded at each record
};

// `seconds` of `plant` recorded, the set value changed to `to` at second `change_at` (none
// where negative).
SimulatedWindow record(sim::Plant& plant, int seconds, int change_at = -1, double to = 0.0);

// The simulated heater as the service models it, its ambient included.
tuner::ProcessModel truth_of(const sim::Heater& heater);

// The unit-output step response of `model` (its gain included, no ambient) at each time, s.
std::vector<double> step_response(const tuner::ProcessModel& model, const std::vector<double>& times);

}  // namespace tuning_test
