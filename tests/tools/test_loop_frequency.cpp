// The loop's exact frequency response: the ultimate gain of textbook loops, the
// derivative's limit at the controller's step, and agreement with the loop run in time
// on random loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "loop_frequency.h"
#include "loop_simulation.h"

namespace {

using tuner::Fopdt;
using tuner::PidParams;

// The continuous loop Kc K exp(-L s) / (T s + 1) reaches -180 degrees where
// atan(w T) + w L = pi; the ultimate gain is sqrt(1 + (w T)^2) / K there. The
// controller's step holds the output for 0.1 s, about 0.05 s more dead time.
double ultimate_gain(const Fopdt& m) {
    const double pi = 3.14159265358979323846, L = m.dead_time + tuner::CONTROLLER_STEP / 2.0;
    double lo = 0.0, hi = pi / L;
    for (int i = 0; i < 200; ++i) {
        const double w = (lo + hi) / 2.0;
        (std::atan(w * m.time_constant) + w * L < pi ? lo : hi) = w;
    }
    return std::sqrt(1.0 + lo * m.time_constant * lo * m.time_constant) / m.gain;
}

TEST(LoopMargins, ProportionalLoopTurnsUnstableAtTheUltimateGain) {
    for (const Fopdt& m : {Fopdt{1.0, 100.0, 10.0}, Fopdt{3.0, 300.0, 20.0}, Fopdt{0.5, 40.0, 60.0},
                           Fopdt{8.0, 1200.0, 60.0}}) {
        const double ku = ultimate_gain(m);
        const int band_at_ku = static_cast<int>(std::round(1000.0 / ku));
        const tuner::LoopMargins below =
            tuner::loop_margins(m, {static_cast<int>(band_at_ku * 1.05), 0, 0, 0});
        const tuner::LoopMargins above =
            tuner::loop_margins(m, {static_cast<int>(band_at_ku * 0.95), 0, 0, 0});
        EXPECT_TRUE(below.stable) << m.time_constant;
        EXPECT_FALSE(above.stable) << m.time_constant;
        // The gain margin of a loop at half the ultimate gain is two.
        const tuner::LoopMargins half = tuner::loop_margins(m, {band_at_ku * 2, 0, 0, 0});
        EXPECT_NEAR(half.gain_margin, 2.0, 0.05) << m.time_constant;
        EXPECT_GT(half.phase_margin, 0.0);
        EXPECT_GT(half.peak_sensitivity, 1.0);
    }
}

// The controller differentiates over one step: at the highest frequency its derivative
// multiplies by 2 rt / 0.1 s, and the loop is unstable where that lifts the loop gain
// there above one (Kc K rt / T > 1 for a lag much slower than the step).
TEST(LoopMargins, DerivativeBeyondWhatTheStepAllowsIsUnstable) {
    const Fopdt m{1.0, 100.0, 10.0};
    EXPECT_TRUE(tuner::loop_margins(m, {100, 100, 5, 0}).stable);    // Kc K rt / T = 0.5
    EXPECT_FALSE(tuner::loop_margins(m, {100, 100, 20, 0}).stable);  // 2
}

// A time-proportioned output adds about half its period to the dead time.
TEST(LoopMargins, ControlPeriodCostsPhase) {
    const Fopdt m{2.0, 200.0, 10.0};
    const tuner::LoopMargins continuous = tuner::loop_margins(m, {400, 200, 0, 0});
    const tuner::LoopMargins period = tuner::loop_margins(m, {400, 200, 0, 10});
    EXPECT_LT(period.phase_margin, continuous.phase_margin);
    EXPECT_GT(period.peak_sensitivity, continuous.peak_sensitivity);
}

// Random loops: the verdict from the frequency response agrees with the loop run in
// time on a step far too small to meet the output's limits: an unstable loop swings
// until the limits hold it, a stable one never gets there. Loops near the border are
// left out: there either answer is right within rounding.
TEST(LoopMargins, AgreeWithTheLoopRunInTime) {
    std::mt19937 seeds(20261217);
    int checked = 0;
    for (int i = 0; i < 60; ++i) {
        const unsigned seed = static_cast<unsigned>(seeds());
        std::mt19937 rng(seed);
        const auto log_uniform = [&](double lo, double hi) {
            return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng));
        };
        Fopdt m{log_uniform(0.5, 10.0), log_uniform(30.0, 2000.0), 0.0};
        m.dead_time = m.time_constant * log_uniform(0.01, 1.5);
        m.base = 25.0;
        const double loop_gain = log_uniform(0.1, 3.0) * (m.time_constant / m.dead_time + 1.0);
        const PidParams pid{
            static_cast<int>(std::clamp(std::round(1000.0 * m.gain / loop_gain), 1.0, 9999.0)),
            static_cast<int>(std::clamp(std::round(m.time_constant * log_uniform(0.2, 3.0)), 1.0, 9999.0)), 0,
            0};
        const tuner::LoopMargins margins = tuner::loop_margins(m, pid);
        if ((margins.gain_margin > 0.85 && margins.gain_margin < 1.15) || margins.peak_sensitivity > 8.0)
            continue;
        const double rest = 50.0, sv = 25.0 + m.gain * rest;
        const tuner::LoopRun run = tuner::run_loop(m, pid, {sv, rest, false}, sv + 0.01 * m.gain);
        EXPECT_EQ(margins.stable, !run.limited)
            << "seed " << seed << ": K " << m.gain << " T " << m.time_constant << " L " << m.dead_time << ", "
            << pid.p1 << "/" << pid.p2 << ", gain margin " << margins.gain_margin;
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

}  // namespace
