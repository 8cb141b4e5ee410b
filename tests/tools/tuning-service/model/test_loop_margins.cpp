// The loop's exact frequency response: the ultimate gain of textbook loops, the
// derivative's limit at the controller's step, the control period's cost, and agreement
// with the loop run in time on random loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "model/loop_frequency.h"
#include "model/loop_simulation.h"
#include "tools/tuning-service/random_cases.h"

namespace {

using tuner::PidParams;
using tuner::ProcessModel;

constexpr double PI = 3.14159265358979323846;

// The continuous loop Kc K exp(-L s) / prod (tau_i s + 1) reaches -180 degrees where
// sum atan(w tau_i) + w L = pi, and the ultimate gain is prod sqrt(1 + (w tau_i)^2) / K
// there. The controller holds its output for a step, about half a step more dead time.
double ultimate_gain(const ProcessModel& m) {
    const double dead = m.dead_time + tuner::CONTROLLER_STEP / 2.0;
    const auto phase = [&](double w) {
        double sum = w * dead;
        for (const double lag : m.lags) sum += std::atan(w * lag);
        return sum;
    };
    double lo = 0.0, hi = PI / dead;
    for (int i = 0; i < 200; ++i) {
        const double w = (lo + hi) / 2.0;
        (phase(w) < PI ? lo : hi) = w;
    }
    double ku = 1.0 / m.gain;
    for (const double lag : m.lags) ku *= std::sqrt(1.0 + lo * lag * lo * lag);
    return ku;
}

PidParams proportional(double band) { return {static_cast<int>(std::lround(band)), 0, 0, 0}; }

struct UltimateCase {
    const char* name;
    ProcessModel model;
};
std::ostream& operator<<(std::ostream& os, const UltimateCase& c) { return os << c.name; }

class ProportionalLoop : public ::testing::TestWithParam<UltimateCase> {};

TEST_P(ProportionalLoop, TurnsUnstableAtTheUltimateGain) {
    const ProcessModel& m = GetParam().model;
    const double band_at_ku = 1000.0 / ultimate_gain(m);
    EXPECT_TRUE(tuner::loop_margins(m, proportional(band_at_ku * 1.05)).stable);
    EXPECT_FALSE(tuner::loop_margins(m, proportional(band_at_ku * 0.95)).stable);
    // At half the ultimate gain the loop may grow twofold; at a band of b, Ku b / 1000.
    const PidParams half = proportional(band_at_ku * 2.0);
    const tuner::LoopMargins margins = tuner::loop_margins(m, half);
    EXPECT_TRUE(margins.stable);
    EXPECT_NEAR(margins.gain_margin, ultimate_gain(m) * half.p1 / 1000.0, 0.02 * margins.gain_margin);
    EXPECT_GT(margins.phase_margin, 0.0);
    // The curve crosses the negative real axis at -1 / gain margin: no nearer to -1 than that.
    EXPECT_GE(margins.peak_sensitivity, 1.0 / (1.0 - 1.0 / margins.gain_margin) - 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ProportionalLoop,
    ::testing::Values(UltimateCase{"first_order", tuner::first_order(1.0, 100.0, 10.0)},
                      UltimateCase{"first_order_oven", tuner::first_order(3.0, 300.0, 20.0)},
                      UltimateCase{"dead_time_dominant", tuner::first_order(0.5, 40.0, 60.0)},
                      UltimateCase{"first_order_furnace", tuner::first_order(8.0, 1200.0, 60.0)},
                      UltimateCase{"two_lags", ProcessModel{2.0, {300.0, 20.0}, 15.0}},
                      UltimateCase{"three_lags", ProcessModel{1.0, {100.0, 30.0, 10.0}, 2.0}},
                      // sum atan = pi at w tau = 1: Ku = 4 / K but for the hold's half step.
                      UltimateCase{"four_equal_lags_no_dead_time",
                                   ProcessModel{0.8, {60.0, 60.0, 60.0, 60.0}, 0.0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The controller differentiates over one step: at the highest frequency its derivative
// multiplies by 2 rt / 0.1 s, and the loop is unstable where that lifts the loop gain
// there above one (Kc K rt / T > 1 for a lag much slower than the step).
TEST(LoopMargins, DerivativeBeyondWhatTheStepAllowsIsUnstable) {
    const ProcessModel m = tuner::first_order(1.0, 100.0, 10.0);
    EXPECT_TRUE(tuner::loop_margins(m, {100, 100, 5, 0}).stable);    // Kc K rt / T = 0.5
    EXPECT_FALSE(tuner::loop_margins(m, {100, 100, 20, 0}).stable);  // 2
}

// A time-proportioned output's mean lags the computed output by half its period.
TEST(LoopMargins, ControlPeriodCostsPhase) {
    const ProcessModel m = tuner::first_order(2.0, 200.0, 10.0);
    const tuner::LoopMargins continuous = tuner::loop_margins(m, {400, 200, 0, 0});
    const tuner::LoopMargins period = tuner::loop_margins(m, {400, 200, 0, 10});
    EXPECT_LT(period.phase_margin, continuous.phase_margin - 1.0);
    EXPECT_GT(period.peak_sensitivity, continuous.peak_sensitivity);
    ProcessModel later = m;
    later.dead_time += 5.0;
    const tuner::LoopMargins same = tuner::loop_margins(later, {400, 200, 0, 0});
    EXPECT_NEAR(period.phase_margin, same.phase_margin, 1e-6);
    EXPECT_NEAR(period.peak_sensitivity, same.peak_sensitivity, 1e-6);
}

// A loop whose curve never reaches the negative real axis (a P-loop on one lag and no
// dead time but the hold's) has a gain margin far beyond any setting.
TEST(LoopMargins, LagAloneLeavesAWideGainMargin) {
    const tuner::LoopMargins m = tuner::loop_margins(tuner::first_order(1.0, 100.0, 0.0), {100, 0, 0, 0});
    EXPECT_TRUE(m.stable);
    EXPECT_GT(m.gain_margin, 100.0);
    EXPECT_GT(m.phase_margin, 90.0);
    EXPECT_LT(m.peak_sensitivity, 1.1);
}

constexpr unsigned COUNT = 300;

// A random chain of one to four lags behind a dead time, under a PI of a random loop gain.
struct RandomLoop {
    ProcessModel model;
    PidParams pid;
};

RandomLoop random_loop(unsigned seed) {
    std::mt19937 rng(seed);
    RandomLoop out;
    ProcessModel& m = out.model;
    m.gain = tuning_test::log_uniform(rng, 0.5, 10.0);
    const double longest = tuning_test::log_uniform(rng, 30.0, 2000.0);
    m.lags = {longest};
    const int more = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < more; ++i) m.lags.push_back(longest * tuning_test::log_uniform(rng, 0.01, 0.5));
    m.dead_time = longest * tuning_test::log_uniform(rng, 0.005, 1.0);
    m.base = 25.0;
    const double dead = tuner::apparent_dead_time(m);
    const double loop_gain = tuning_test::log_uniform(rng, 0.1, 3.0) * (longest / dead + 1.0);
    out.pid = {static_cast<int>(std::clamp(std::round(1000.0 * m.gain / loop_gain), 1.0, 9999.0)),
               static_cast<int>(
                   std::clamp(std::round(longest * tuning_test::log_uniform(rng, 0.2, 3.0)), 1.0, 9999.0)),
               0, 0};
    return out;
}

// The verdict from the frequency response agrees with the loop run in time on a step far
// too small to meet the output's limits: an unstable loop swings until the limits hold
// it, or at least past the target by more than the whole step, within the run's horizon;
// a stable one with a fair peak sensitivity does neither. Loops near the border are left
// out: there either answer is right within rounding, and growth too slow to see.
TEST(LoopMargins, AgreeWithTheLoopRunInTime) {
    const unsigned base = tuning_test::seed_base("LoopMargins.AgreeWithTheLoopRunInTime");
    int checked = 0, unstable = 0;
    for (unsigned i = 0; i < COUNT; ++i) {
        const RandomLoop loop = random_loop(base + i);
        const ProcessModel& m = loop.model;
        const tuner::LoopMargins margins = tuner::loop_margins(m, loop.pid);
        PidParams weaker = loop.pid;
        weaker.p1 = static_cast<int>(std::lround(weaker.p1 * 1.15));
        const bool near_border = margins.stable ? margins.gain_margin < 1.15 || margins.peak_sensitivity > 5.0
                                                : tuner::loop_margins(m, weaker).stable;
        if (near_border) continue;
        const double rest = 50.0, sv = 25.0 + m.gain * rest;
        const tuner::LoopRun run = tuner::run_loop(m, loop.pid, {sv, rest, false}, sv + 0.01 * m.gain);
        const bool diverges = run.limited || run.overshoot > 1.0;
        std::string lags;
        for (const double lag : m.lags) lags += std::to_string(lag) + " ";
        EXPECT_EQ(margins.stable, !diverges)
            << "seed " << base + i << ": K " << m.gain << " lags " << lags << "L " << m.dead_time << ", "
            << loop.pid.p1 << "/" << loop.pid.p2 << ", gain margin " << margins.gain_margin << ", Ms "
            << margins.peak_sensitivity << "; overshoot in time " << run.overshoot;
        ++checked;
        unstable += margins.stable ? 0 : 1;
    }
    EXPECT_GT(checked, COUNT / 2);
    std::printf("%d loops checked, %d of them unstable\n", checked, unstable);
}

}  // namespace
