// The controller's loop run in time on a model: set-value steps and heat-ups against
// what the loop's arithmetic says they must do, the load's recovery, and which runs an
// operating point allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "model/loop_events.h"
#include "model/loop_simulation.h"

namespace {

using tuner::PidParams;
using tuner::ProcessModel;

// A loop at rest stays there; with the integral time at the lag the loop is an
// integrator with a dead time, lambda = T / (Kc K), and the IAE of a unit step is lambda
// when the error never changes sign (lambda of three dead times and more).
TEST(RunLoop, CancellingPiHasTheLoopsTimeConstantForIae) {
    const ProcessModel m = tuner::first_order(2.0, 100.0, 10.0, 25.0);
    const PidParams pi{600, 100, 0, 0};  // Kc 1.667 %/degC: lambda = 30 s
    const tuner::LoopRun still = tuner::run_loop(m, pi, {65.0, 20.0, false}, 65.0);
    EXPECT_EQ(still.iae, 0.0);
    EXPECT_EQ(still.overshoot, 0.0);
    const tuner::LoopRun step = tuner::run_loop(m, pi, {65.0, 20.0, false}, 66.0);
    EXPECT_NEAR(step.iae, 30.0, 0.5);
    EXPECT_EQ(step.overshoot, 0.0);
    EXPECT_TRUE(step.settled);
    EXPECT_FALSE(step.limited);
    // Downwards the same.
    const tuner::LoopRun down = tuner::run_loop(m, pi, {65.0, 20.0, false}, 64.0);
    EXPECT_NEAR(down.iae, 30.0, 0.5);
    EXPECT_EQ(down.overshoot, 0.0);
}

// A time-proportioned heater delivers the output's share of each period: the loop
// still settles where it should, at about the speed of a continuous one (the ripple
// helps or hurts by where the dead time falls in the period).
TEST(RunLoop, TimeProportionedOutputDeliversItsMean) {
    const ProcessModel m = tuner::first_order(2.0, 300.0, 10.0, 25.0);
    const PidParams continuous{900, 300, 0, 0}, proportioned{900, 300, 0, 5};
    ASSERT_TRUE(tuner::ripple_matters(m, proportioned));
    const tuner::LoopRun a = tuner::run_loop(m, continuous, {85.0, 30.0, false}, 90.0);
    const tuner::LoopRun b = tuner::run_loop(m, proportioned, {85.0, 30.0, false}, 90.0);
    EXPECT_TRUE(b.settled);
    EXPECT_NEAR(b.iae, a.iae, 0.25 * a.iae);
}

// At rest under a time-proportioned output the first lag ripples about its mean (a
// chain that a 5 s period on a 79 s heater swings by about +-4 degC): a run from rest
// starts in that ripple, so that a loop left at its set point stays there and a step
// from it is judged on the loop, not on the lag settling into its ripple.
TEST(RunLoop, AtRestUnderATimeProportionedOutputStartsInItsRipple) {
    ProcessModel m;
    m.gain = 5.16, m.lags = {78.78, 8.674, 25.02}, m.dead_time = 37.45, m.base = 25.0;
    const double rest = (286.4 - 25.0) / m.gain;
    for (const int ctl : {5, 10}) {
        const PidParams pid{5378, 121, 0, ctl};
        ASSERT_TRUE(tuner::ripple_matters(m, pid));
        const tuner::LoopRun still = tuner::run_loop(m, pid, {286.4, rest, false}, 286.4);
        EXPECT_LT(still.iae / tuner::loop_horizon(m, pid), 0.005) << "control period " << ctl;
    }
}

// From ambient the output meets its limit at once; the integral stands while it does,
// so no wind-up pushes the heat-up past the set point.
TEST(RunLoop, HeatUpFromAmbientMeetsTheLimitWithoutWindUp) {
    const ProcessModel m = tuner::first_order(3.0, 300.0, 20.0, 25.0);
    const tuner::LoopRun heat = tuner::run_loop(m, {700, 300, 0, 0}, {25.0, 0.0, true}, 100.0);
    EXPECT_TRUE(heat.limited);
    EXPECT_TRUE(heat.settled);
    EXPECT_LT(heat.overshoot, 0.03);
}

// A run that passes its overshoot limit stops there, unsettled.
TEST(RunLoop, StopsOnceTheOvershootPassesItsLimit) {
    const ProcessModel m = tuner::first_order(3.0, 300.0, 20.0, 25.0);
    const PidParams tight{300, 100, 0, 0};
    const tuner::LoopRun whole = tuner::run_loop(m, tight, {100.0, 25.0, false}, 101.0);
    ASSERT_GT(whole.overshoot, 0.2);
    const tuner::LoopRun cut = tuner::run_loop(m, tight, {100.0, 25.0, false}, 101.0, 0.1);
    EXPECT_GT(cut.overshoot, 0.1);
    EXPECT_LT(cut.overshoot, whole.overshoot);
    EXPECT_FALSE(cut.settled);
    EXPECT_LT(cut.iae, whole.iae);
}

// A load of D percent leaves a proportional loop K D / (1 + Kc K) short for good; the
// integral brings it back.
TEST(RunLoad, RecoversWithIntegralActionAndNotWithout) {
    const ProcessModel m = tuner::first_order(2.0, 100.0, 10.0, 25.0);
    const double load = 10.0;
    const tuner::LoopRun pi = tuner::run_load(m, {600, 100, 0, 0}, 65.0, 20.0, load);
    EXPECT_TRUE(pi.settled);
    EXPECT_GT(pi.overshoot, 0.5);            // the dip, degC
    EXPECT_LT(pi.overshoot, m.gain * load);  // less than the uncontrolled fall
    const tuner::LoopRun p = tuner::run_load(m, {600, 0, 0, 0}, 65.0, 20.0, load);
    EXPECT_FALSE(p.settled);
    const double offset = m.gain * load / (1.0 + (1000.0 / 600.0) * m.gain);
    EXPECT_GT(p.overshoot, 0.95 * offset);
    EXPECT_GT(p.iae, pi.iae);
    // An IAE limit ends the run early.
    const tuner::LoopRun cut = tuner::run_load(m, {600, 0, 0, 0}, 65.0, 20.0, load, 50.0);
    EXPECT_GT(cut.iae, 50.0);
    EXPECT_LT(cut.iae, p.iae);
}

// A trace is the judged run watched over time: at every step's end it holds what the run
// saw, so the peak over the trace is the run's overshoot; from rest it stays put; a load
// put on once the step has settled dips as far as the load run from rest there.
TEST(TraceLoop, ShowsWhatTheJudgedRunsSee) {
    const ProcessModel m = tuner::first_order(3.0, 300.0, 20.0, 25.0);
    const PidParams tight{300, 100, 0, 0};
    const tuner::LoopStart start{100.0, 25.0, false};
    const double h = tuner::simulation_step(m, tight);
    std::vector<double> times;
    for (int k = 0; k * h <= 6000.0; ++k) times.push_back(k * h);
    const double load_at = 3000.0;
    const tuner::LoopTrace trace = tuner::trace_loop(m, tight, start, 101.0, times, 10.0, load_at);
    ASSERT_EQ(trace.pv.size(), times.size());
    ASSERT_EQ(trace.output.size(), times.size());
    EXPECT_EQ(trace.pv[0], 100.0);
    EXPECT_EQ(trace.output[0], 25.0);

    double peak = -INFINITY, dip = INFINITY;
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (times[k] < load_at)
            peak = std::max(peak, trace.pv[k]);
        else
            dip = std::min(dip, trace.pv[k]);
    }
    const tuner::LoopRun step = tuner::run_loop(m, tight, start, 101.0);
    EXPECT_NEAR(peak - 101.0, step.overshoot, 1e-9);
    const std::size_t before_load = static_cast<std::size_t>(load_at / h) - 1;
    EXPECT_NEAR(trace.pv[before_load], 101.0, 0.01) << "settled before the load";
    EXPECT_NEAR(trace.output[before_load], (101.0 - 25.0) / 3.0, 0.01);
    const tuner::LoopRun load = tuner::run_load(m, tight, 101.0, (101.0 - 25.0) / 3.0, 10.0);
    EXPECT_NEAR(101.0 - dip, load.overshoot, 0.01 * load.overshoot);
    EXPECT_NEAR(trace.pv.back(), 101.0, 0.01) << "back after the load";

    const tuner::LoopTrace still = tuner::trace_loop(m, tight, start, 100.0, times);
    for (const double pv : still.pv) ASSERT_NEAR(pv, 100.0, 1e-9);
}

// Times between the steps take the first step that ends at or after them; a heat-up
// starts from the ambient with no output.
TEST(TraceLoop, TakesEachTimeAtTheNextStep) {
    const ProcessModel m = tuner::first_order(3.0, 300.0, 20.0, 25.0);
    const PidParams pid{700, 300, 0, 0};
    const double h = tuner::simulation_step(m, pid);
    ASSERT_GT(h, 0.15);
    const std::vector<double> fine{0.0, h / 3.0, h, 2.5 * h, 3.0 * h};
    const std::vector<double> steps{0.0, h, 2.0 * h, 3.0 * h};
    const auto a = tuner::trace_loop(m, pid, {25.0, 0.0, true}, 100.0, fine);
    const auto b = tuner::trace_loop(m, pid, {25.0, 0.0, true}, 100.0, steps);
    EXPECT_EQ(a.pv[0], 25.0);
    EXPECT_EQ(a.output[0], 0.0);
    EXPECT_EQ(a.output[1], b.output[1]);
    EXPECT_EQ(a.output[2], b.output[1]);
    EXPECT_EQ(a.output[3], b.output[3]);
    EXPECT_EQ(a.pv[4], b.pv[3]);
    EXPECT_EQ(b.output[1], 100.0) << "full output from the ambient";
}

// Which runs an operating point allows: the step always; the small step where the step
// met the output's limits; the heat-up where the set point is reachable from the
// ambient with at least a degree to climb; the load where the output can carry it.
struct EventsCase {
    const char* name;
    ProcessModel model;
    tuner::OperatingPoint at;
    bool small_step, heat_up, load;
    double heat_up_span;
};
std::ostream& operator<<(std::ostream& os, const EventsCase& c) { return os << c.name; }

class RunEvents : public ::testing::TestWithParam<EventsCase> {};

TEST_P(RunEvents, RunWhatTheOutputAllows) {
    const EventsCase& c = GetParam();
    const tuner::LoopEvents e = tuner::run_events(c.model, {800, 300, 0, 0}, c.at);
    EXPECT_EQ(e.small_step.has_value(), c.small_step);
    EXPECT_EQ(e.heat_up.has_value(), c.heat_up);
    EXPECT_EQ(e.load.has_value(), c.load);
    EXPECT_NEAR(e.heat_up_span, c.heat_up_span, 1e-9);
    EXPECT_GT(e.step.iae, 0.0);
    if (e.small_step) {
        EXPECT_TRUE(e.step.limited);
        EXPECT_LT(e.small_step->iae, e.step.iae);
    }
}

ProcessModel oven(double base = 25.0) { return tuner::first_order(3.0, 300.0, 20.0, base); }

INSTANTIATE_TEST_SUITE_P(
    Points, RunEvents,
    ::testing::Values(
        // Rests at 25 %: every run.
        EventsCase{"all_runs", oven(), {100.0, 10.0, 0.0}, false, true, true, 75.0},
        // Rests at 95 %: a load of 10 % more than there is.
        EventsCase{"no_room_for_the_load", oven(), {310.0, 1.0, 0.0}, false, true, false, 285.0},
        // Rests at 93 %: the step of 30 degC meets full output, one degree does not.
        EventsCase{"step_meets_the_limit", oven(), {304.0, 30.0, 0.0}, true, true, false, 279.0},
        // Half a degree above the ambient: nothing to heat up.
        EventsCase{"set_point_at_the_ambient", oven(), {25.5, 10.0, 0.0}, false, false, true, 0.0},
        // No ambient known: the operating point's output holds the set point, and the
        // ambient follows from it (100 - 3 x 40).
        EventsCase{"ambient_unknown", oven(NAN), {100.0, 10.0, 40.0}, false, true, true, 120.0},
        // An ambient that would need more than full output: the same.
        EventsCase{"set_point_beyond_full_output", oven(), {400.0, 10.0, 60.0}, false, true, true, 180.0},
        // Held by no output at all: no heat-up and nowhere to take a step from below.
        EventsCase{"held_without_output", oven(NAN), {100.0, 10.0, 0.0}, false, false, true, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
