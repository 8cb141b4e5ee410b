#pragma once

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
inline constexpr double PV_RESOLUTION = 0.1;  // degC, as the controller shows and records it
inline constexpr std::size_t SWING_SMOOTHING = 5;
// `min_mv_span` stands for MIN_MV_SPAN where the output is known better than its
// records (recomputed from PV by the controller's law, see controller_output).
enum class Excitation { enough, output_still, none };
Excitation excitation(const std::vector<Sample>& samples, double min_mv_span = MIN_MV_SPAN);

// The temperature the window starts from: the mean over its first PV_SMOOTHING samples
// (all of them in a shorter window; NaN in an empty one).
double starting_temperature(const std::vector<Sample>& samples);

}  // namespace tuner
