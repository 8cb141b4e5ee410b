#pragma once

#include <optional>
#include <vector>

#include "identify/controller_output.h"
#include "identify/model_set.h"
#include "model/process_model.h"
#include "window/window_samples.h"

namespace tuner {

// How far PV's records may stand off the mean the controller measures, degC, under a
// time-proportioned output of `control_period` seconds holding `output` percent on
// `model`: records taken once a second land on one point of each period (or of every
// few), and of the on/off ripple the harmonics at whole multiples of a hertz stand still
// in them. The sum of those harmonics' amplitudes through the model's lags (the first
// RIPPLE_HARMONICS that alias); zero for a continuous output.
inline constexpr int RIPPLE_HARMONICS = 4;
double sampled_ripple(const ProcessModel& model, int control_period, double output);

// The set of a window (identify) on the controller's output as controller_output gave it;
// where the nominal's ripple stands PV's records off by more than half their resolution
// (the controller integrated what its records do not show), the outputs the law gives
// on PV off by that much join as alternatives, and the set is found again.
std::optional<ModelSet> identify_sampled(const std::vector<Sample>& samples, const ControllerOutput& output,
                                         const std::optional<PidParams>& settings, double set_point,
                                         std::optional<int> control_period);

}  // namespace tuner
