#pragma once

#include <cmath>
#include <cstddef>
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

// The output between its records, where they are whole percents (as the tool keeps
// them): a slowly moving output is then a staircase, which hides where the output is
// within each step. Where it moves by one percent from one run of equal records to
// the next and on by one more in the same direction, it passed the half percent
// between two runs at their boundary (half a second before the run's first record),
// and within the run it is taken as the straight line between those crossings. Runs
// at the window's ends, runs where the output turns back, and runs next to a larger
// jump keep their value. Outputs that are not all whole numbers are returned as they are.
std::vector<double> unstepped_outputs(const std::vector<Sample>& samples);

// Deviations of PV from the set point, degC, rounded to 0.01: the largest positive
// (0 when none), the largest negative (0 when none) and the mean absolute one.
struct Deviations {
    double maxpd = 0.0;
    double maxnd = 0.0;
    double ad = 0.0;
};
Deviations deviations(const std::vector<Sample>& samples, double sv);

// How much the recorded output jumps from one record to the next on its own, percent
// rms: half the mean square change over one and over two records differ by what white
// noise adds (a step or a drift adds to the second about twice what it adds to the
// first, and a swing between 0 and 100 % as much as its period allows). Above
// MAX_OUTPUT_JITTER the output chatters (a derivative action, or a band far too
// narrow, amplifying measurement noise) and hides the moves that would tell the gain.
inline constexpr double MAX_OUTPUT_JITTER = 5.0;
double output_jitter(const std::vector<Sample>& samples);

// Whether output and temperature move enough for a model to be told apart from
// noise and from the output's rounding to whole percents (`enough`): the means over
// PV_SMOOTHING consecutive samples span at least MIN_MV_SPAN percent of output and
// MIN_PV_SPAN degC of PV (measurement noise alone spans half a degree and more in a
// settled loop, and an output whose mean moves by less than a couple of percents says
// more about its rounding than about the gain); or, for a loop that swings faster
// than those means can show, the means over SWING_SMOOTHING samples span
// MIN_SWING_MV_SPAN percent and MIN_SWING_SPAN degC. `output_still` where the
// temperature's means move that much and the output's do not: a set-point change too
// small for the heater's strength, which a larger one would mend.
inline constexpr double MIN_MV_SPAN = 2.0;
inline constexpr double MIN_PV_SPAN = 0.5;
inline constexpr std::size_t PV_SMOOTHING = 60;
inline constexpr double MIN_SWING_MV_SPAN = 20.0;
inline constexpr double MIN_SWING_SPAN = 1.0;
inline constexpr std::size_t SWING_SMOOTHING = 5;
enum class Excitation { enough, output_still, none };
Excitation excitation(const std::vector<Sample>& samples);

// The temperature the window starts from: the mean over its first PV_SMOOTHING samples
// (all of them in a shorter window; NaN in an empty one).
double starting_temperature(const std::vector<Sample>& samples);

// How far the loop in the window overshot the set point `sv` on its way there, as a
// share of the change: from the temperature it rested at over the first PV_SMOOTHING
// samples, past `sv` at its highest mean over SWING_SMOOTHING samples (noise only
// makes that more), where the window ends settled within RECORDED_SETTLED_BAND of the
// change (plus the PV's resolution). None where the change is smaller than
// MIN_RECORDED_CHANGE degC, never reaches `sv`, has not settled by the window's end,
// or met the output's limits on the way (a heat-up at full output says nothing of a
// change within them).
inline constexpr double PV_RESOLUTION = 0.1;  // degC, as the controller shows and records it
inline constexpr double MIN_RECORDED_CHANGE = 2.0;
inline constexpr double RECORDED_SETTLED_BAND = 0.02;
std::optional<double> recorded_overshoot(const std::vector<Sample>& samples, double sv);

// First order plus dead time, dPV/dt = (gain * MV(t - dead_time) - (PV - base)) / time_constant,
// and how well it explains the window it was fitted to.
struct Fopdt {
    double gain;                   // degC per percent
    double time_constant;          // s
    double dead_time;              // s
    double fit = 1.0;              // 1 - squared simulation error / squared deviation of PV from its mean
    double rms_error = 0.0;        // degC, of the simulation against the recorded PV
    double mv_noise = 0.0;         // share of the simulated PV's variation that is MV record noise, 0~1
    bool at_search_limit = false;  // time constant at the bottom or dead time at the top of the search
    double base = NAN;             // degC, where PV rests with no output (the ambient); NaN when unknown
};

// Controller parameters in register units: p1 proportional band (0.1 degC),
// p2 integral time (s), rt derivative time (s), ctl control period (s).
struct PidParams {
    int p1, p2, rt, ctl;
};

// PI settings by the SIMC rule, made for set-point changes that do not overshoot even
// when the process is not quite the model: the control period of every answer, and the
// last resort of the settings' choice (with a slower closed loop still). theta is the
// dead time plus half a second for the one-second records; Kc = time_constant / (gain
// (tau_c + theta)) and the integral time min(time_constant, INTEGRAL_TIME_CAP (tau_c +
// theta)), with tau_c = `tau_c_per_dead_time` theta. At TAU_C_PER_DEAD_TIME a
// set-point step overshoots by about 3 % with gain and dead time both 30 % above the
// model's, where SIMC's tight tau_c = theta overshoots by 15-35 % and 2 theta by up to
// 8 %. The integral time is the time constant, which cancels the process lag, except on
// strongly lag-dominant processes, where it stops at INTEGRAL_TIME_CAP (tau_c + theta):
// SIMC's cap of 4 (tau_c + theta) is set for load disturbances and overshoots a
// set-point step by 10-15 %; 24 keeps it near 2 % (3 % with the 30 % mismatch). No
// derivative: on a noisy measurement it makes the output chatter.
// The control period is kept as the controller has it (0, continuous output, stays 0)
// unless it exceeds a third of theta, where the on/off ripple would disturb the loop;
// an unknown period gets that limit. Clamped to p1 1~9999, p2 1~9999 (0 would switch the
// integral off), rt 0~9999, ctl 0~255.
inline constexpr double TAU_C_PER_DEAD_TIME = 2.5;
inline constexpr double INTEGRAL_TIME_CAP = 24.0;
PidParams simc_pid(const Fopdt& model, std::optional<int> current_ctl,
                   double tau_c_per_dead_time = TAU_C_PER_DEAD_TIME);

}  // namespace tuner
