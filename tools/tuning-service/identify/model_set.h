#pragma once

#include <optional>
#include <vector>

#include "identify/controller_output.h"
#include "model/process_model.h"
#include "window/window_samples.h"

namespace tuner {

// The models a window cannot tell apart: of more than one shape (one lag, two lags and
// a geometric chain of four, each behind a dead time), every one that explains the
// window within its noise. The fit runs on the controller's output recomputed where its
// records allow (controller_output) and, under a time-proportioned output, on PV and
// output averaged over the control period (the on/off ripple is no part of what
// settings change).
// A model explains the window within its noise where its squared error stays within
// `tolerance` of the best one's: SET_CHI_SQUARE over the effective number of independent
// samples (the samples over the integrated autocorrelation time of the best model's
// residuals: noise, rounding and what a model cannot explain make them anything but
// independent), within MIN_TOLERANCE~MAX_TOLERANCE, and MODEL_ERROR_FLOOR more at every
// sample. The region within that bound is walked from each shape's best fit, and
// profiled along the ambient (which a window near the room's temperature, or a heat-up
// whose output only creeps, trades for gain); the set holds the nominal and, of every
// model found, those at the extremes: the least and largest step response at several
// times, gain, apparent dead time and gain per lag, and the lowest frequency at which the
// process lags by 112.5, 135, 157.5 and 180 degrees and the most gain there (a chain's step can lie
// within the envelope of models that all lag it less where the loop crosses over).
// What the squared error cannot tell, the set takes in by margins, calibrated on random
// plants against the share of answered windows whose truth's step response lies within
// the set's envelope: every model found is taken with its gain SET_GAIN_MARGIN off and
// its times (lags and dead time) SET_TIME_MARGIN off, either way. The output's rounding
// to whole percents and a chain of lags that no shape here matches exactly move the
// truth off the best fit in ways its residuals do not show.
// A dead time of less than the records' second is not told from none: each model is also
// taken with its dead time RECORD_DEAD_TIME longer, which a loop tuned tight on a dead
// time of nearly none would otherwise not be checked on.
inline constexpr double SET_GAIN_MARGIN = 0.08;
inline constexpr double SET_TIME_MARGIN = 0.12;
inline constexpr double RECORD_DEAD_TIME = 0.5;
inline constexpr double SET_CHI_SQUARE = 4.0;
inline constexpr double MIN_TOLERANCE = 0.0;
inline constexpr double MAX_TOLERANCE = 0.3;
// Where the best model leaves more than the measurement's noise unexplained (a shape
// that misses the process, an output the records misrepresent), the tolerance is at least
// that share of its error, up to MAX_UNEXPLAINED_TOLERANCE.
inline constexpr double MAX_UNEXPLAINED_TOLERANCE = 1.0;
// degC: what the shapes here cannot explain of a clean window (a time-proportioned
// output's pulses, the records' rounding), which no tolerance relative to a small error
// takes in: the bound on the squared error is raised by its square at every sample.
inline constexpr double MODEL_ERROR_FLOOR = 0.03;
struct ModelSet {
    ProcessModel nominal;               // the best explanation of all
    ProcessModel one_lag;               // the best of a single lag: the quickest shape at high frequencies
    std::vector<ProcessModel> members;  // the set, the nominal first
    double fit = 0.0;                   // 1 - squared error / squared deviation of PV, of the nominal
    double rms_error = 0.0;             // degC, of the nominal's simulation against the recorded PV
    double mv_noise = 0.0;              // share of the nominal's simulated PV that is output record noise
    bool at_search_limit = false;       // the nominal at an end of the search
    double tolerance = 0.0;
    double effective_samples = 0.0;
};
// `output` the controller's output (controller_output): where it has alternatives, the
// one that a model of one lag explains best; `control_period` the time-proportioned
// output's period where known. None with fewer than 8 samples or a PV that never changes.
std::optional<ModelSet> identify(const std::vector<Sample>& samples, const ControllerOutput& output,
                                 std::optional<int> control_period);

// What an identified set is good for. A recommendation needs a credible one:
//   noisy_output  the recorded output jumps so much from one second to the next (a
//                 derivative action on a noisy measurement) that more than MAX_MV_NOISE
//                 of the simulated response's variation is that noise: the gain cannot
//                 be told, and the fitted one comes out far too small
//   poor_fit      gain not positive, the nominal at an end of the search, or a fit below
//                 MIN_FIT
inline constexpr double MIN_FIT = 0.9;
inline constexpr double MAX_MV_NOISE = 0.15;
enum class ModelVerdict { credible, noisy_output, poor_fit };
ModelVerdict judge_set(const ModelSet& set);

}  // namespace tuner
