// The set of models a window cannot tell apart, from windows recorded from the simulated
// controller: its nominal near the truth, its members' step responses around the truth's,
// a valley the window cannot see across kept whole, and the verdicts on a set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "identify/controller_output.h"
#include "identify/model_set.h"
#include "identify/window_fit.h"
#include "simulated_windows.h"
#include "tools/tuning-service/model_sets.h"
#include "tools/tuning-service/random_cases.h"

namespace {

using tuner::ModelSet;
using tuner::ProcessModel;
using tuning_test::describe;
using tuning_test::SimulatedWindow;

// The times the step responses are compared at: shares of the truth's dead time and
// whole lag, from its first rise to where it has settled.
std::vector<double> comparison_times(const ProcessModel& truth) {
    std::vector<double> out;
    for (const double share : {0.1, 0.2, 0.35, 0.5, 0.75, 1.0, 1.5, 2.5, 4.0})
        out.push_back(share * (truth.dead_time + truth.time_constant()));
    return out;
}

// How far the truth's step response lies outside the set's envelope, and the nominal's
// from the truth's, at the worst of the comparison times: shares of the truth's gain.
struct Coverage {
    double outside = 0.0;
    double nominal_miss = 0.0;
};

Coverage coverage(const ModelSet& set, const ProcessModel& truth) {
    const std::vector<double> times = comparison_times(truth);
    const std::vector<double> true_response = tuning_test::step_response(truth, times);
    std::vector<double> low = tuning_test::step_response(set.members.front(), times), high = low;
    for (const ProcessModel& m : set.members) {
        const std::vector<double> r = tuning_test::step_response(m, times);
        for (std::size_t j = 0; j < times.size(); ++j)
            low[j] = std::min(low[j], r[j]), high[j] = std::max(high[j], r[j]);
    }
    const std::vector<double> nominal = tuning_test::step_response(set.nominal, times);
    Coverage c;
    for (std::size_t j = 0; j < times.size(); ++j) {
        const double t = true_response[j];
        c.outside = std::max({c.outside, (low[j] - t) / truth.gain, (t - high[j]) / truth.gain});
        c.nominal_miss = std::max(c.nominal_miss, std::fabs(nominal[j] - t) / truth.gain);
    }
    return c;
}

std::optional<ModelSet> identify(const SimulatedWindow& w, const std::optional<tuner::PidParams>& settings,
                                 double set_point, std::optional<int> control_period) {
    return tuner::identify(w.samples, tuner::controller_output(w.samples, settings, set_point),
                           control_period);
}

// Random windows a run draws, and what they must meet. The set is calibrated to hold the
// truth on 95 % of windows, not on all: a run may miss on at most RANDOM_MISSES of its
// windows, each printed with the seed that replays it.
constexpr unsigned RANDOM_WINDOWS = 10;
constexpr unsigned RANDOM_MISSES = 2;
constexpr double RANDOM_NOMINAL_MISS = 0.1;
constexpr double RANDOM_OUTSIDE = 0.03;

// A window and the process it was recorded from.
struct WindowCase {
    const char* name;
    sim::Heater heater;
    sim::Tuning tuning;
    bool heat_up;  // from the ambient; else a set-value step from rest
    double from, to;
    int seconds;
};
std::ostream& operator<<(std::ostream& os, const WindowCase& c) { return os << c.name; }

SimulatedWindow window_of(const WindowCase& c, unsigned noise_seed = 3, double noise = 0.05) {
    sim::Plant plant(c.heater, noise_seed, noise);
    plant.tuning = c.tuning;
    if (c.heat_up) {
        plant.sv = c.to;
        return tuning_test::record(plant, c.seconds);
    }
    plant.settle_at(c.from);
    return tuning_test::record(plant, c.seconds, c.seconds / 5, c.to);
}

sim::Tuning tuning(int p1, int p2, int ctl) {
    sim::Tuning t;
    t.p1 = p1, t.p2 = p2, t.rt = 0, t.ctl = ctl;
    return t;
}

tuner::PidParams settings_of(const sim::Tuning& t) { return {t.p1, t.p2, t.rt, t.ctl}; }

// What a window's set must hold: a credible verdict, a nominal whose step response is
// near the truth's and whose gain and mean residence time are close, and members whose
// envelope holds the truth's response (within `outside` of its gain).
void expect_near_the_truth(const ModelSet& set, const ProcessModel& truth, const std::string& where,
                           double nominal_miss, double outside) {
    EXPECT_EQ(tuner::judge_set(set), tuner::ModelVerdict::credible) << where;
    EXPECT_NEAR(set.nominal.gain, truth.gain, 0.1 * truth.gain)
        << where << "; nominal " << describe(set.nominal);
    // The mean time the output takes through the process: dead time and every lag.
    const double residence = truth.dead_time + truth.time_constant();
    EXPECT_NEAR(set.nominal.dead_time + set.nominal.time_constant(), residence, 0.15 * residence)
        << where << "; nominal " << describe(set.nominal);
    ASSERT_FALSE(set.members.empty()) << where;
    EXPECT_EQ(set.members.front().gain, set.nominal.gain) << where;
    for (const ProcessModel& m : set.members) {
        EXPECT_GT(m.gain, 0.0) << where;
        EXPECT_GE(m.lags.size(), 1u) << where;
        EXPECT_LE(m.lags.size(), tuner::MAX_LAGS) << where;
        EXPECT_GE(m.dead_time, 0.0) << where;
    }
    const Coverage cover = coverage(set, truth);
    EXPECT_LE(cover.nominal_miss, nominal_miss) << where << "; nominal " << describe(set.nominal);
    EXPECT_LE(cover.outside, outside)
        << where << "; " << set.members.size() << " members, nominal " << describe(set.nominal);
    std::printf(
        "%s: nominal %s, %zu members, step response off the truth's by %.4f, truth outside the envelope "
        "by %.4f of its gain\n",
        where.c_str(), describe(set.nominal).c_str(), set.members.size(), cover.nominal_miss, cover.outside);
}

class CleanWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CleanWindow, GivesANominalNearTheTruthAndASetAroundIt) {
    const WindowCase& c = GetParam();
    const auto set = identify(window_of(c), settings_of(c.tuning), c.to, c.tuning.ctl);
    ASSERT_TRUE(set);
    expect_near_the_truth(*set, tuning_test::truth_of(c.heater), c.name, 0.05, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CleanWindow,
    ::testing::Values(WindowCase{"first_order_heat_up", sim::first_order(3.0, 300.0, 20.0),
                                 tuning(800, 300, 2), true, 25.0, 100.0, 1800},
                      WindowCase{"two_lags_step", sim::Heater{2.0, {200.0, 40.0}, 10.0}, tuning(1500, 250, 0),
                                 false, 100.0, 110.0, 2400},
                      WindowCase{"four_lag_chain_heat_up", sim::Heater{1.5, {150.0, 60.0, 25.0, 10.0}, 5.0},
                                 tuning(1200, 250, 0), true, 25.0, 90.0, 2400}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows the random generator found wanting, written out (rounded) as it drew them.
class RegressionWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RegressionWindow, GivesANominalNearTheTruthAndASetAroundIt) {
    const WindowCase& c = GetParam();
    const auto set = identify(window_of(c), settings_of(c.tuning), c.to, c.tuning.ctl);
    ASSERT_TRUE(set);
    expect_near_the_truth(*set, tuning_test::truth_of(c.heater), c.name, RANDOM_NOMINAL_MISS, RANDOM_OUTSIDE);
}

INSTANTIATE_TEST_SUITE_P(Windows, RegressionWindow,
                         ::testing::Values(
                             // Seed 1592910061 of the random windows. A slow heat-up that settles: the first
                             // record's output (17 %) taken as mostly there before the window, the rest of
                             // the rise as a larger gain from an ambient of 3 degC; the truth explains the
                             // window better than that nominal (squared error 11.77 against 11.85) but lies
                             // far outside the set.
                             WindowCase{"heat_up_read_as_a_cold_ambient",
                                        sim::Heater{0.86, {491.0, 236.0}, 15.0}, tuning(1950, 491, 0), true,
                                        25.0, 57.3, 8517}),
                         [](const auto& info) { return std::string(info.param.name); });

// Random plants of one to four lags, heated up or stepped under a PI of SIMC's kind a
// little slower, each window long enough for the loop to settle.
WindowCase random_window(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    WindowCase c{"random", {}, {}, uniform(rng) < 0.5, 0.0, 0.0, 0};
    sim::Heater& h = c.heater;
    h.gain = tuning_test::log_uniform(rng, 0.5, 5.0);
    const double longest = tuning_test::log_uniform(rng, 60.0, 1000.0);
    h.lags = {longest};
    const int more = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < more; ++i) h.lags.push_back(longest * tuning_test::log_uniform(rng, 0.05, 0.5));
    h.dead_time = longest * tuning_test::log_uniform(rng, 0.01, 0.5);
    const double theta = h.time_constant() - longest + h.dead_time + 0.5;
    const double kc = longest / (h.gain * 3.5 * theta) / tuning_test::log_uniform(rng, 1.0, 1.5);
    c.tuning =
        tuning(static_cast<int>(std::clamp(std::round(1000.0 / kc), 1.0, 9999.0)),
               static_cast<int>(std::clamp(std::round(longest), 1.0, 9999.0)),
               uniform(rng) < 0.5 ? 0 : static_cast<int>(std::clamp(std::floor(theta / 3.0), 1.0, 10.0)));
    if (c.heat_up) {
        c.from = sim::Plant::kAmbient;
        c.to = c.from + h.gain * (20.0 + 60.0 * uniform(rng));
    } else {
        c.from = sim::Plant::kAmbient + h.gain * (20.0 + 40.0 * uniform(rng));
        c.to = c.from + h.gain * (5.0 + 10.0 * uniform(rng));
    }
    // Its closed-loop time, lag / (Kc K), five times over, and the process's own.
    const double closed_loop = longest / (1000.0 / c.tuning.p1 * h.gain);
    c.seconds = static_cast<int>(
        std::clamp(4.0 * (h.dead_time + h.time_constant()) + 5.0 * closed_loop, 600.0, 4.0 * 3600.0));
    return c;
}

TEST(RandomWindows, GiveASetAroundTheTruth) {
    const unsigned base = tuning_test::seed_base("RandomWindows.GiveASetAroundTheTruth");
    unsigned misses = 0;
    for (unsigned i = 0; i < RANDOM_WINDOWS; ++i) {
        const WindowCase c = random_window(base + i);
        const ProcessModel truth = tuning_test::truth_of(c.heater);
        const auto set = identify(window_of(c, base + i), settings_of(c.tuning), c.to, c.tuning.ctl);
        const std::string where = "seed " + std::to_string(base + i) + " (" + describe(truth) + ", " +
                                  std::to_string(c.tuning.p1) + "/" + std::to_string(c.tuning.p2) + "/" +
                                  std::to_string(c.tuning.ctl) +
                                  (c.heat_up ? ", heat-up to " : ", step to ") + std::to_string(c.to) + ", " +
                                  std::to_string(c.seconds) + " s)";
        ASSERT_TRUE(set) << where;
        EXPECT_EQ(tuner::judge_set(*set), tuner::ModelVerdict::credible) << where;
        const Coverage cover = coverage(*set, truth);
        const bool missed = cover.outside > RANDOM_OUTSIDE;
        misses += missed;
        std::printf("%s%s: nominal %s, %zu members, truth outside the envelope by %.4f of its gain\n",
                    missed ? "MISSED " : "", where.c_str(), describe(set->nominal).c_str(),
                    set->members.size(), cover.outside);
    }
    EXPECT_LE(misses, RANDOM_MISSES) << "seed base " << base;
}

// A loop swinging under a tight band far faster than its process settles shows gain
// over lag, not either alone. Far above the ambient its bound pins the gain (without it
// the fit once gave 0.19 for 2.68); near the ambient it cannot, and the set must keep the
// valley of gains traded for ambients that the window cannot tell apart.
struct SwingCase {
    const char* name;
    int ctl;
    double set_point;
    double nominal_gain_share;  // how near the nominal's gain must be; 0: not asked
    double least_spread;        // the set's largest gain over its least, at least
};
std::ostream& operator<<(std::ostream& os, const SwingCase& c) { return os << c.name; }

class SwingingWindow : public ::testing::TestWithParam<SwingCase> {};

TEST_P(SwingingWindow, KeepsTheTruthsGainInTheSet) {
    const SwingCase& c = GetParam();
    const sim::Heater heater = sim::first_order(2.68, 223.8, 10.9);
    sim::Plant plant(heater, 3, 0.05);
    plant.tuning = tuning(40, 60, c.ctl);
    plant.settle_at(c.set_point - 2.0);
    plant.sv = c.set_point;
    plant.advance(1800.0);
    const auto set =
        identify(tuning_test::record(plant, 1348), settings_of(plant.tuning), c.set_point, c.ctl);
    ASSERT_TRUE(set);
    double low = INFINITY, high = 0.0;
    for (const ProcessModel& m : set->members) low = std::min(low, m.gain), high = std::max(high, m.gain);
    const std::string where = "nominal " + describe(set->nominal) + ", set gains " + std::to_string(low) +
                              "~" + std::to_string(high);
    EXPECT_LE(low, heater.gain) << where;
    EXPECT_GE(high, heater.gain) << where;
    EXPECT_GE(high / low, c.least_spread) << where;
    if (c.nominal_gain_share > 0.0) {
        EXPECT_NEAR(set->nominal.gain, heater.gain, c.nominal_gain_share * heater.gain) << where;
    }
    EXPECT_GE(set->nominal.base, tuner::AMBIENT_LOW) << where;
    EXPECT_LE(set->nominal.base, tuner::AMBIENT_HIGH) << where;
}

INSTANTIATE_TEST_SUITE_P(Windows, SwingingWindow,
                         ::testing::Values(SwingCase{"far_above_the_ambient", 5, 171.2, 0.25, 1.0},
                                           // Ten degrees above the ambient, a continuous output: the truth
                                           // explains the window within the set's tolerance (squared
                                           // error 5.4 against a bound of 6.3); the set held gains 0.45~1.02
                                           // only when this case was written.
                                           SwingCase{"near_the_ambient", 0, 35.0, 0.0, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Identify, NeedsEnoughSamplesAMovingTemperatureAndAnOutputForEach) {
    using tuner::Sample;
    const auto output = [](std::size_t n) {
        return tuner::ControllerOutput{std::vector<double>(n, 50.0), 0, {}};
    };
    EXPECT_FALSE(tuner::identify(std::vector<Sample>(7, Sample{100.0, 50.0}), output(7), 0));
    EXPECT_FALSE(tuner::identify(std::vector<Sample>(600, Sample{100.0, 50.0}), output(600), 0));
    std::vector<Sample> moving;
    for (int k = 0; k < 600; ++k) moving.push_back(Sample{100.0 + k / 100.0, 50.0});
    EXPECT_FALSE(tuner::identify(moving, output(599), 0));
}

// What a set is good for: a gain that a chattering output hides, a poor fit or a fit at
// the search's end carry no recommendation.
struct VerdictCase {
    const char* name;
    double gain, fit, mv_noise;
    bool at_search_limit;
    tuner::ModelVerdict verdict;
};
std::ostream& operator<<(std::ostream& os, const VerdictCase& c) { return os << c.name; }

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, DecidesWhetherTheSetCarriesARecommendation) {
    const VerdictCase& c = GetParam();
    ModelSet set;
    set.nominal = tuner::first_order(c.gain, 100.0, 5.0, 25.0);
    set.members = {set.nominal};
    set.fit = c.fit;
    set.mv_noise = c.mv_noise;
    set.at_search_limit = c.at_search_limit;
    EXPECT_EQ(tuner::judge_set(set), c.verdict);
}

using V = tuner::ModelVerdict;
INSTANTIATE_TEST_SUITE_P(
    Sets, Verdict,
    ::testing::Values(VerdictCase{"good", 2.0, 0.95, 0.05, false, V::credible},
                      VerdictCase{"fit_at_the_bound", 2.0, tuner::MIN_FIT, 0.0, false, V::credible},
                      VerdictCase{"fit_below", 2.0, 0.89, 0.0, false, V::poor_fit},
                      VerdictCase{"fit_not_a_number", 2.0, NAN, 0.0, false, V::poor_fit},
                      VerdictCase{"negative_gain", -2.0, 0.99, 0.0, false, V::poor_fit},
                      VerdictCase{"zero_gain", 0.0, 0.99, 0.0, false, V::poor_fit},
                      VerdictCase{"at_search_limit", 2.0, 0.99, 0.0, true, V::poor_fit},
                      VerdictCase{"output_noise_at_the_bound", 2.0, 0.99, tuner::MAX_MV_NOISE, false,
                                  V::credible},
                      VerdictCase{"output_noise", 2.0, 0.99, 0.16, false, V::noisy_output},
                      VerdictCase{"output_noise_before_fit", 0.5, 0.5, 0.5, true, V::noisy_output}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
