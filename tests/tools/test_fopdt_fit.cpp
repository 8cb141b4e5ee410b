// The model fit against windows the tool records from the simulated controller (PV in
// tenths of a degree, the output in whole percents, a time-proportioned heater), and
// the verdicts that decide whether a fitted model may carry a recommendation.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "fopdt_fit.h"
#include "process_model.h"
#include "recorded_window.h"

namespace {

using tuner::Fopdt;
using tuner::Sample;

std::vector<Sample> samples_of(const tuner::Map& data) { return tuner::usable_samples(data); }

// Two hours of a plant heating from ambient under its start.
std::vector<Sample> heat_up(const sim::Preset& p, double noise, double sv = 100.0) {
    sim::Plant plant(p, 3, noise);
    plant.sv = sv;
    return samples_of(sim::record_window(plant, 7200));
}

// Two hours of a plant settled at `from` under its start, the set point changed to `to`
// half an hour in.
std::vector<Sample> step(const sim::Preset& p, double noise, double from, double to) {
    sim::Plant plant(p, 3, noise);
    plant.settle_at(from);
    return samples_of(sim::record_window(plant, 7200, [&](int s) {
        if (s == 1800) plant.sv = to;
    }));
}

struct WindowCase {
    const char* name;
    sim::Preset process;
    bool heat_up;
    double noise;
    double lag_tolerance = 0.08;  // share of the time constant
};

std::ostream& operator<<(std::ostream& os, const WindowCase& c) { return os << c.name; }

class RecordedWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RecordedWindow, GivesTheProcessBack) {
    const WindowCase& c = GetParam();
    const auto window = c.heat_up ? heat_up(c.process, c.noise) : step(c.process, c.noise, 100.0, 110.0);
    const auto fit = tuner::fit_fopdt(window);
    ASSERT_TRUE(fit);
    const Fopdt& m = fit->best;
    EXPECT_NEAR(m.gain, c.process.heater.gain, 0.05 * c.process.heater.gain);
    EXPECT_NEAR(m.time_constant, c.process.heater.time_constant(), c.lag_tolerance * c.process.heater.time_constant());
    EXPECT_NEAR(m.dead_time, c.process.heater.dead_time, 1.0 + 0.1 * c.process.heater.dead_time);
    EXPECT_NEAR(m.base, sim::Plant::kAmbient, 5.0);
    EXPECT_EQ(tuner::judge_model(m), tuner::ModelVerdict::credible);
    // The spread holds the identified model.
    EXPECT_LE(fit->spread.gain.low, m.gain);
    EXPECT_GE(fit->spread.gain.high, m.gain);
    EXPECT_LE(fit->spread.dead_time.low, m.dead_time);
    EXPECT_GE(fit->spread.dead_time.high, m.dead_time);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RecordedWindow,
    ::testing::Values(
        WindowCase{"oven_heat_up", *sim::find_preset("oven"), true, 0.05},
        WindowCase{"hotplate_heat_up", *sim::find_preset("hotplate"), true, 0.05},
        WindowCase{"lag_dominant_step", {"lag", sim::first_order(2.0, 600.0, 12.0), 300, 500, 0, 2}, false, 0.3},
        // A lag shorter than the dead time is told less well from it.
        WindowCase{"dead_time_dominant_step", {"late", sim::first_order(1.5, 80.0, 120.0), 2500, 150, 0, 0}, false, 0.3, 0.2}),
    [](const auto& info) { return std::string(info.param.name); });

// A sluggish start heats with an output that stays put for a minute and more: a long
// dead time after an output the window had before it explains the start of the heat-up
// about as well as the true short one after the window's own first records, and the
// time-proportioned heater's ripple tips the balance. A window that begins at rest
// tells them apart (this one gave a dead time of 40 s before).
TEST(WindowThatBeginsAtRest, TellsTheShortDeadTime) {
    const sim::Preset process{"quick", sim::first_order(5.89, 55.45, 4.56), 9999, 150, 0, 2};
    sim::Plant plant(process, 3, 0.3);
    plant.sv = 136.5;
    const auto fit = tuner::fit_fopdt(samples_of(sim::record_window(plant, 340)));
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->best.dead_time, process.heater.dead_time, 2.0);
    EXPECT_NEAR(fit->best.time_constant, process.heater.time_constant(), 0.15 * process.heater.time_constant());
}

// A loop swinging between 0 and 100 % far faster than its process settles shows gain
// over time constant, not either alone; the ambient a heater rests at pins the gain
// (without that bound the fit gave a gain of 0.19 for 2.68).
TEST(SwingingLoop, HasItsGainPinnedByTheAmbient) {
    const sim::Preset process{"swinging", sim::first_order(2.68, 223.8, 10.9), 0, 0, 0, 5};
    sim::Plant plant(process, 3, 0.0);
    plant.tuning = sim::Tuning{40, 60, 0, 5};
    plant.settle_at(169.2);
    plant.sv = 171.2;
    plant.advance(1800.0);
    const auto fit = tuner::fit_fopdt(samples_of(sim::record_window(plant, 1348)));
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->best.gain, process.heater.gain, 0.25 * process.heater.gain);
    EXPECT_GE(fit->best.base, tuner::AMBIENT_LOW);
    EXPECT_LE(fit->best.base, tuner::AMBIENT_HIGH);
}

// An output that moves a few percent in whole-percent steps under a sluggish loop
// shows little: the fit's own place in the valley is no better than the truth's, so
// the spread must reach the true process (it once gave a gain of 0.13 for 0.67 and a
// spread that left the truth out, and the settings made the loop oscillate).
TEST(SluggishWindow, HasASpreadThatReachesTheProcess) {
    const sim::Preset process{"sluggish", sim::first_order(0.665, 168.0, 165.9), 9999, 146, 0, 0};
    sim::Plant plant(process, 3, 0.3);
    plant.settle_at(58.1);
    const auto fit = tuner::fit_fopdt(samples_of(sim::record_window(plant, 1848, [&](int s) {
        if (s == 381) plant.sv = 51.0;
    })));
    ASSERT_TRUE(fit);
    const tuner::ModelSpread& s = fit->spread;
    EXPECT_LE(s.gain.low, process.heater.gain * 1.3) << s.gain.low << "~" << s.gain.high;
    EXPECT_GE(s.gain.high, process.heater.gain * 0.7) << s.gain.low << "~" << s.gain.high;
    EXPECT_LE(s.time_constant.low, process.heater.time_constant() * 1.3);
    EXPECT_FALSE(s.extremes.empty());
}

TEST(Fit, NeedsSamplesAndAMovingTemperature) {
    EXPECT_FALSE(tuner::fit_fopdt(std::vector<Sample>(7, Sample{100.0, 50.0})));
    EXPECT_FALSE(tuner::fit_fopdt(std::vector<Sample>(600, Sample{100.0, 50.0})));
}

struct VerdictCase {
    const char* name;
    Fopdt model;
    tuner::ModelVerdict verdict;
};

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, DecidesWhetherTheModelCarriesARecommendation) {
    EXPECT_EQ(tuner::judge_model(GetParam().model), GetParam().verdict);
}

using V = tuner::ModelVerdict;
INSTANTIATE_TEST_SUITE_P(
    Models, Verdict,
    ::testing::Values(
        VerdictCase{"good", {2.0, 100.0, 5.0, 0.95, 0.2, 0.05, false}, V::credible},
        VerdictCase{"fit_at_the_bound", {2.0, 100.0, 5.0, tuner::MIN_FIT, 0.2, 0.0, false}, V::credible},
        VerdictCase{"fit_below", {2.0, 100.0, 5.0, 0.89, 0.2, 0.0, false}, V::poor_fit},
        VerdictCase{"negative_gain", {-2.0, 100.0, 5.0, 0.99, 0.2, 0.0, false}, V::poor_fit},
        VerdictCase{"at_search_limit", {2.0, 100.0, 5.0, 0.99, 0.2, 0.0, true}, V::poor_fit},
        VerdictCase{"output_noise", {2.0, 100.0, 5.0, 0.99, 0.2, 0.16, false}, V::noisy_output},
        VerdictCase{"output_noise_before_fit", {0.5, 100.0, 5.0, 0.5, 0.2, 0.5, false}, V::noisy_output}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
