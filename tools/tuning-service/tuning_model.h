#pragma once

#include <optional>
#include <vector>

#include "base/map.h"

namespace tuner {

// One usable history record: PV in degC, MV (controller output) in percent.
struct Sample {
    double pv;
    double mv;
};

// A reading as a record holds it: a number or a text _num reads, finite and within
// +-MAX_READING (no controller reports anything beyond, and the sums stay finite).
inline constexpr double MAX_READING = 1e6;
std::optional<double> read_reading(const Map& value);

// The record's PV (a reading) and MV (a percent text such as "37%", or a plain
// reading); none when either cannot be read.
std::optional<Sample> read_sample(const Map& record);
// The readable records of `data` (a list of records) in order; the rest skipped.
std::vector<Sample> usable_samples(const Map& data);

// Deviations of PV from the set point, degC, rounded to 0.01: the largest positive
// (0 when none), the largest negative (0 when none) and the mean absolute one.
struct Deviations {
    double maxpd = 0.0;
    double maxnd = 0.0;
    double ad = 0.0;
};
Deviations deviations(const std::vector<Sample>& samples, double sv);

// True when output and temperature move enough for a model to be told apart from
// noise: at least MIN_MV_SPAN percent of output and MIN_PV_SPAN degC of PV.
inline constexpr double MIN_MV_SPAN = 2.0;
inline constexpr double MIN_PV_SPAN = 0.5;
bool has_excitation(const std::vector<Sample>& samples);

// First order plus dead time, dPV/dt = (gain * MV(t - dead_time) - (PV - base)) / time_constant.
struct Fopdt {
    double gain;           // degC per percent
    double time_constant;  // s
    double dead_time;      // s, whole seconds
    double fit;            // 1 - (prediction error / error of assuming PV stays put), up to 1
};

// Fits the model to samples taken one second apart by multi-step prediction: the
// window is cut into short stretches, each predicted from its first PV and the
// recorded output over a horizon of about four dead times. Unlike a one-step-ahead
// fit this is not thrown off by measurement noise and the 0.1 degC resolution of the
// records; unlike one simulation over the whole window it does not let an output
// record that misstates what the heater got (a time-proportioned or chattering
// output sampled once a second) pile up into a wrong model. What such records still
// blur is the split of the initial slope gain / time_constant into its two parts;
// the slope and the dead time come out well. The output before the window is
// unknown and fitted as a constant. None when no credible model exists: gain not
// positive, a time constant at the bottom or a dead time at the top of the search,
// or a fit below MIN_FIT. Needs at least a few samples; cost linear in their number.
inline constexpr double MIN_FIT = 0.8;
std::optional<Fopdt> identify_fopdt(const std::vector<Sample>& samples);

// Controller parameters in register units: p1 proportional band (0.1 degC),
// p2 integral time (s), rt derivative time (s), ctl control period (s).
struct PidParams {
    int p1, p2, rt, ctl;
};

// PI settings by the SIMC rule, in the form that suits heaters tuned from such
// records. The dead time gets half a second for the one-second sampling. The gain
// uses only the initial slope (gain / time constant) and the dead time, which the
// fit finds well: Kc = time_constant / (gain (tau_c + theta)) with tau_c = 1.5 theta.
// The integral time is 8 (tau_c + theta), twice SIMC's bound for lag-dominant
// processes and independent of the time constant, which the records tell badly:
// SIMC's own min(T, 4 (tau_c + theta)) overshoots a set-point step by 10-20 % here,
// and a larger tau_c such as 3 theta gives up much of the speed for no margin that
// these processes need. No
// derivative: on a noisy measurement it makes the output chatter. The control
// period is kept as the controller has it (0, continuous output, stays 0) unless it
// exceeds a third of the dead time, where the on/off ripple would disturb the loop;
// an unknown period gets that limit. Clamped to p1 1~9999, p2 1~9999 (0 would
// switch the integral off), rt 0~9999, ctl 0~255.
PidParams simc_pid(const Fopdt& model, std::optional<int> current_ctl);

}  // namespace tuner
