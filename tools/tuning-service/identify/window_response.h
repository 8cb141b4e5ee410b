#pragma once

#include <cstddef>
#include <vector>

#include "identify/controller_output.h"
#include "model/process_model.h"
#include "window/window_samples.h"

namespace tuner {

// The PV that each of `models` gives over the window, simulated as the fit simulates a
// model (WindowFit): the window's output through the model's gain, lags and dead time,
// and the rest (the ambient, the output before the window, the lags' states at its
// start) by least squares, so that each shows how it explains the records by its own
// dynamics. The output is the one of `output` (controller_output: the records, or what
// the controller's law recomputes, and its alternatives) that the first model explains
// best; all models are driven by that one. A window of more than RESPONSE_BLOCKS samples
// is taken in blocks of as many samples as keep them at least that many (the fit takes
// long windows in blocks too), each block standing for the middle of its samples and the
// curves drawn straight between. One curve a model, one value a sample; none for fewer
// than 8 samples (or blocks). Nothing that identify computes changes.
inline constexpr std::size_t RESPONSE_BLOCKS = 1200;
std::vector<std::vector<double>> window_responses(const std::vector<Sample>& samples,
                                                  const ControllerOutput& output,
                                                  const std::vector<ProcessModel>& models);

}  // namespace tuner
