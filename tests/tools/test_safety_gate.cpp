// The controller's loop run in time on a model, and the safety gate every answer
// passes: settings made by hand, not by the search, each for one of its checks.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "loop_simulation.h"
#include "safety_gate.h"

namespace {

using tuner::Fopdt;
using tuner::PidParams;

Fopdt model(double gain, double time_constant, double dead_time) {
    Fopdt m{gain, time_constant, dead_time};
    m.base = 25.0;
    return m;
}

// A loop at rest stays there; with the integral time at the time constant the loop is
// an integrator with a dead time, lambda = T / (Kc K), and the IAE of a unit step is
// lambda when the error never changes sign (lambda of three dead times and more).
TEST(RunLoop, CancellingPiHasTheLoopsTimeConstantForIae) {
    const Fopdt m = model(2.0, 100.0, 10.0);
    const PidParams pi{600, 100, 0, 0};  // Kc 1.667 %/degC: lambda = 30 s
    const tuner::LoopRun still = tuner::run_loop(m, pi, {65.0, 20.0, false}, 65.0);
    EXPECT_EQ(still.iae, 0.0);
    EXPECT_EQ(still.overshoot, 0.0);
    const tuner::LoopRun step = tuner::run_loop(m, pi, {65.0, 20.0, false}, 66.0);
    EXPECT_NEAR(step.iae, 30.0, 0.5);
    EXPECT_EQ(step.overshoot, 0.0);
    EXPECT_TRUE(step.settled);
    EXPECT_FALSE(step.limited);
}

// A time-proportioned heater delivers the output's share of each period: the loop
// still settles where it should, at about the speed of a continuous one (the ripple
// helps or hurts by where the dead time falls in the period).
TEST(RunLoop, TimeProportionedOutputDeliversItsMean) {
    const Fopdt m = model(2.0, 300.0, 10.0);
    const PidParams continuous{900, 300, 0, 0}, proportioned{900, 300, 0, 5};
    const tuner::LoopRun a = tuner::run_loop(m, continuous, {85.0, 30.0, false}, 90.0);
    const tuner::LoopRun b = tuner::run_loop(m, proportioned, {85.0, 30.0, false}, 90.0);
    EXPECT_TRUE(b.settled);
    EXPECT_NEAR(b.iae, a.iae, 0.25 * a.iae);
}

// From ambient the output meets its limit at once; the integral stands while it does,
// so no wind-up pushes the heat-up past the set point.
TEST(RunLoop, HeatUpFromAmbientMeetsTheLimitWithoutWindUp) {
    const Fopdt m = model(3.0, 300.0, 20.0);
    const tuner::LoopRun heat = tuner::run_loop(m, {700, 300, 0, 0}, {25.0, 0.0, true}, 100.0);
    EXPECT_TRUE(heat.limited);
    EXPECT_TRUE(heat.settled);
    EXPECT_LT(heat.overshoot, 0.03);
}

struct GateCase {
    const char* name;
    Fopdt model;
    PidParams pid;
    bool passes;
    const char* failure;  // part of the failure text
};

std::ostream& operator<<(std::ostream& os, const GateCase& c) { return os << c.name; }

class Gate : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gate, PassesSafeSettingsAndSaysWhatFailed) {
    const GateCase& c = GetParam();
    const double sv = 100.0;
    const tuner::OperatingPoint at{sv, (sv - c.model.base) / c.model.gain, 10.0, c.model.base};
    const tuner::GateResult r = tuner::check_settings(c.model, c.pid, at);
    EXPECT_EQ(r.passed, c.passes) << r.failure;
    if (c.passes) {
        EXPECT_TRUE(r.failure.empty());
        EXPECT_LE(r.margins.peak_sensitivity, tuner::GATE_MAX_PEAK_SENSITIVITY);
        EXPECT_LE(r.overshoot, tuner::GATE_MAX_OVERSHOOT);
        EXPECT_TRUE(r.heat_up);
    } else {
        EXPECT_NE(r.failure.find(c.failure), std::string::npos) << r.failure;
    }
}

// The oven (K 3, T 300 s, L 20 s): the lambda rule with a closed-loop time constant of
// three dead times (band 800, integral time 300 s) holds on all of the gate's models.
INSTANTIATE_TEST_SUITE_P(
    Settings, Gate,
    ::testing::Values(
        GateCase{"robust_lambda", model(3.0, 300.0, 20.0), {800, 300, 0, 0}, true, ""},
        GateCase{"robust_lambda_time_proportioned", model(3.0, 300.0, 20.0), {800, 300, 0, 2}, true, ""},
        // The oven's own start: a band of 3 degC.
        GateCase{"unstable", model(3.0, 300.0, 20.0), {30, 60, 0, 2}, false, "闭环不稳定"},
        // Twice the lambda gain: stable on the model, but a 30 % longer dead time
        // overshoots.
        GateCase{"little_margin", model(3.0, 300.0, 20.0), {330, 300, 0, 0}, false, ""},
        // An integral time of a fifth of the lag winds the set-point step past itself.
        GateCase{"short_integral", model(3.0, 300.0, 20.0), {800, 60, 0, 0}, false, "超调"},
        // A near-resonance of the heater's one-second period with a dead time of about
        // one and a half periods: with the dead time as identified, or 30 % off, the
        // step is fine; a few tenths of a second away it overshoots (a process that
        // was identified 0.15 s off did, by 8 %).
        GateCase{"ripple_resonance", model(9.2, 36.8, 1.6), {2000, 34, 0, 1}, false, "纯滞后相差"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
