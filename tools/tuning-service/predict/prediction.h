#pragma once

#include <optional>
#include <vector>

#include "identify/model_set.h"
#include "model/loop_events.h"
#include "window/window_samples.h"

namespace tuner {

// What settings will do on the set, pictured over one stretch of time: at rest at first;
// then the set value changes as the window's own did, from where the window starts (its
// first PV_SMOOTHING samples) to its set value, or up by NO_CHANGE_STEP from its set value
// where the window starts within MIN_OWN_CHANGE of it (its swings and noise move that
// much); and a load of LOAD_SHARE percent of output goes on once the recommended
// settings have had PHASE_SHARE times the time they take on the nominal model to settle,
// and stays for as many times the time they take to come back from it (each at least the
// nominal's dead time and whole lag, at most its horizon). The rest before the change takes LEAD_SHARE
// of the change's time. Each model starts where it rests at the window's start,
// or from its ambient with no output where that start lies within SMALL_STEP of it (a
// heat-up).
// A response has settled once PV stays within SETTLED_SHARE of the change, and SHOWN_PV
// at least. The nominal's curves are exact, the set's band and the times the phases
// take in the screening steps of the service's searches. The curves are given at the points picture_points keeps of PREDICTION_GRID
// times a tenth of a second apart at least.
inline constexpr double MIN_OWN_CHANGE = 1.0;   // degC
inline constexpr double NO_CHANGE_STEP = 10.0;  // degC
inline constexpr double PHASE_SHARE = 1.5;
inline constexpr double LEAD_SHARE = 0.1;
inline constexpr std::size_t PREDICTION_GRID = 1200;

struct SettingsPrediction {
    std::vector<double> pv;         // degC, the nominal's
    std::vector<double> low, high;  // degC, the set's lowest and highest, the nominal's taken in
    std::vector<double> mv;         // percent, the controller's output on the nominal
    double overshoot = 0.0;         // share of the change, on the nominal
    // s from the change, on the nominal; none where it has not settled when the load goes on.
    std::optional<double> settling_time;
};
struct Prediction {
    double from = 0.0, to = 0.0;            // degC, the set value before and after the change
    double load = 0.0;                      // percent of output
    double change_at = 0.0, load_at = 0.0;  // s
    std::vector<double> t;                  // s from the picture's start
    std::vector<double> sv;                 // degC
    // The settings that run now, where known in full and other than the recommended ones.
    std::optional<SettingsPrediction> current;
    SettingsPrediction recommended;
};
// `at`: the set point, and the output that holds it where a model cannot tell (at_rest).
Prediction predict(const ModelSet& set, const std::vector<Sample>& samples, const OperatingPoint& at,
                   const std::optional<PidParams>& current, const PidParams& recommended);

}  // namespace tuner
