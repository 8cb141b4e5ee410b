// The model fit against windows made by a fine simulation of known processes, and the
// verdicts that decide whether a fitted model may carry a recommendation.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <ostream>
#include <random>
#include <vector>

#include "fopdt_fit.h"

namespace {

using tuner::Fopdt;
using tuner::Sample;

struct Process {
    double gain, time_constant, dead_time;  // degC per %, s, s
};

std::ostream& operator<<(std::ostream& os, const Process& p) {
    return os << "K " << p.gain << ", T " << p.time_constant << " s, L " << p.dead_time << " s";
}

// Output levels between `low` and `high` percent, held for one to five minutes each,
// one a second.
std::vector<double> random_levels(int seconds, double low = 10.0, double high = 90.0) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> level(low, high), hold(60.0, 300.0);
    std::vector<double> outputs;
    while (static_cast<int>(outputs.size()) < seconds)
        outputs.insert(outputs.end(), static_cast<std::size_t>(hold(rng)), level(rng));
    outputs.resize(static_cast<std::size_t>(seconds));
    return outputs;
}

// One record a second of a process driven open loop by `outputs`, simulated in steps
// of 10 ms; each record holds PV at its time and the output held for the second after
// it, and the process starts settled at the first output. `pv_noise` and `mv_noise`
// are the half widths of uniform noise added to the records.
std::vector<Sample> open_loop_window(const Process& p, const std::vector<double>& outputs,
                                     double pv_noise = 0.0, double mv_noise = 0.0) {
    constexpr int SUBSTEPS = 100;
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double dt = 1.0 / SUBSTEPS;
    std::deque<double> line(static_cast<std::size_t>(std::lround(p.dead_time / dt)), outputs[0]);
    double pv = 25.0 + p.gain * outputs[0];
    std::vector<Sample> out;
    for (const double mv : outputs) {
        out.push_back({pv + pv_noise * unit(rng), mv + mv_noise * unit(rng)});
        for (int i = 0; i < SUBSTEPS; ++i) {
            line.push_back(mv);
            pv += dt * (p.gain * line.front() - (pv - 25.0)) / p.time_constant;
            line.pop_front();
        }
    }
    return out;
}

class ExactWindow : public ::testing::TestWithParam<Process> {};

TEST_P(ExactWindow, GivesTheProcessBack) {
    const Process& p = GetParam();
    const auto fit = tuner::fit_fopdt(open_loop_window(p, random_levels(3600)));
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->best.gain, p.gain, 0.01 * p.gain);
    EXPECT_NEAR(fit->best.time_constant, p.time_constant, 0.01 * p.time_constant);
    EXPECT_NEAR(fit->best.dead_time, p.dead_time, 0.15);
    EXPECT_GT(fit->best.fit, 0.9999);
    EXPECT_LT(fit->best.mv_noise, 0.001);
    EXPECT_EQ(tuner::judge_model(fit->best), tuner::ModelVerdict::credible);
}

INSTANTIATE_TEST_SUITE_P(Processes, ExactWindow,
                         ::testing::Values(Process{2.0, 150.0, 7.3}, Process{0.5, 60.0, 0.0},
                                           Process{8.0, 1200.0, 60.0}, Process{10.0, 2000.0, 3.6}));

TEST(NoisyWindow, CautiousModelHasTheLongestDeadTimeThatFitsAboutAsWell) {
    // An output that only ramps, as a sluggish controller's does, and a noisy
    // measurement: a few seconds more dead time fit nearly as well.
    std::vector<double> ramps;
    for (int s = 0; s < 3600; ++s) ramps.push_back(60.0 + 5.0 * std::fabs(std::fmod(s / 600.0, 2.0) - 1.0));
    const auto fit = tuner::fit_fopdt(open_loop_window({1.2, 60.0, 3.0}, ramps, 0.5));
    ASSERT_TRUE(fit);
    EXPECT_EQ(tuner::judge_model(fit->best), tuner::ModelVerdict::credible);
    EXPECT_GT(fit->cautious.dead_time, fit->best.dead_time + 1.0);
    const double best_error = 1.0 - fit->best.fit, cautious_error = 1.0 - fit->cautious.fit;
    EXPECT_LE(cautious_error, (1.0 + tuner::CAUTIOUS_TOLERANCE) * best_error * (1.0 + 1e-9));
    EXPECT_GE(cautious_error, best_error);
}

TEST(NoisyWindow, OutputThatJumpsBetweenRecordsIsToldApartFromOneThatMoves) {
    // A furnace held near 100 degC needs about 9 % of output and moves it by a percent
    // or two. Two percent of jitter on the records is what a controller's reaction to
    // measurement noise leaves; fifty is a derivative action amplifying it, and hides
    // those small moves.
    const Process p{8.0, 1200.0, 60.0};
    const auto jitter = tuner::fit_fopdt(open_loop_window(p, random_levels(7200, 8.0, 11.0), 0.3, 2.0));
    ASSERT_TRUE(jitter);
    EXPECT_EQ(tuner::judge_model(jitter->best), tuner::ModelVerdict::credible) << jitter->best.mv_noise;
    const auto chatter = tuner::fit_fopdt(open_loop_window(p, random_levels(7200, 8.0, 11.0), 0.3, 50.0));
    ASSERT_TRUE(chatter);
    EXPECT_EQ(tuner::judge_model(chatter->best), tuner::ModelVerdict::noisy_output) << chatter->best.mv_noise;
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
