#pragma once

#include <vector>

#include "identify/controller_output.h"
#include "identify/model_set.h"
#include "predict/picture_points.h"
#include "window/window_samples.h"

namespace tuner {

// The window as the set explains it: at each point kept (picture_points, at most
// MAX_PICTURE_POINTS), its time (s from the first usable record, a record a second),
// the recorded PV, the nominal model's (window_responses) and the lowest and highest of
// the set's. The lowest and highest take in the nominal. Empty where the set gives no
// responses.
struct WindowPicture {
    std::vector<double> t;      // s
    std::vector<double> pv;     // degC, recorded
    std::vector<double> model;  // degC, the nominal's
    std::vector<double> low, high;
};
WindowPicture window_picture(const std::vector<Sample>& samples, const ControllerOutput& output,
                             const ModelSet& set);

}  // namespace tuner
