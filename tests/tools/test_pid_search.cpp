// The settings search of the reference service: the step it simulates against what a
// loop must do, the step it reads from a window, and its choice between PI and PID.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pid_choice.h"
#include "pid_search.h"

namespace {

using tuner::Fopdt;
using tuner::PidParams;
using tuner::SetPointStep;

// With the integral time equal to the time constant the loop is an integrator with a
// dead time, 1 / (lambda s) with lambda = T / (Kc K): the error's integral over a unit
// step is lambda, and with lambda = 3 dead times the error never changes sign, so the
// IAE is lambda too. Here lambda = 100 / (1.667 * 2) = 30 s.
TEST(StepOnModel, IaeOfACancellingPiIsTheLoopsTimeConstant) {
    const Fopdt model{2.0, 100.0, 10.0};
    const PidParams pi{600, 100, 0, 0};
    const tuner::StepGrid grid = tuner::grid_for(model);
    for (const SetPointStep& change :
         {SetPointStep{1.0, 50.0}, SetPointStep{-10.0, 50.0}, SetPointStep{5.0, 20.0}}) {
        const tuner::ModelStep step = tuner::step_on_model(model, pi, change, grid);
        EXPECT_NEAR(step.iae, 30.0, 0.6) << change.size;
        EXPECT_EQ(step.overshoot, 0.0) << change.size;
        EXPECT_FALSE(step.limited) << change.size;
    }
}

// A big step drives the output to full: the step is slower than the linear loop would
// make it, and the integral does not wind up into an overshoot.
TEST(StepOnModel, OutputHeldAtItsLimitSlowsTheStepWithoutWindUp) {
    const Fopdt model{2.0, 100.0, 10.0};
    const PidParams pi{600, 100, 0, 0};
    const tuner::StepGrid grid = tuner::grid_for(model);
    const tuner::ModelStep linear = tuner::step_on_model(model, pi, {1.0, 50.0}, grid);
    const tuner::ModelStep limited = tuner::step_on_model(model, pi, {40.0, 50.0}, grid);
    EXPECT_FALSE(linear.limited);
    EXPECT_TRUE(limited.limited);
    EXPECT_GT(limited.iae, 1.5 * linear.iae);
    EXPECT_LT(limited.overshoot, 0.05);
}

// A weak heater's routine step meets full output, where the integral stands and a
// short integral time does no harm; the same settings on a step of one degree, which
// never meets a limit, must not overshoot (without that check they did by 68 %).
TEST(RobustPid, SettingsMadeForAStepThatMeetsTheLimitsHoldOnASmallOne) {
    const Fopdt model{0.5, 195.0, 8.7};
    const SetPointStep routine{10.0, 40.0};
    const tuner::PidDesign design = tuner::robust_pid(model, routine, {1000, 100, 0, 0});
    ASSERT_TRUE(design.robust);
    EXPECT_TRUE(design.nominal.limited);
    const tuner::StepGrid grid = tuner::grid_for(model);
    for (const double gain : {0.7, 1.0, 1.3}) {
        for (const double dead : {0.7, 1.0, 1.3}) {
            Fopdt off = model;
            off.gain *= gain;
            off.dead_time *= dead;
            for (const SetPointStep& change : {routine, SetPointStep{1.0, routine.output}})
                EXPECT_LE(tuner::step_on_model(off, design.pid, change, grid).overshoot,
                          tuner::DESIGN_OVERSHOOT)
                    << "gain x" << gain << ", dead time x" << dead << ", step " << change.size;
        }
    }
}

struct WindowCase {
    const char* name;
    std::vector<tuner::Sample> samples;
    double sv;
    SetPointStep expected;
};

class RoutineStep : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RoutineStep, FromTheWindowsStartToTheSetPoint) {
    const auto& c = GetParam();
    const SetPointStep got = tuner::routine_step(c.samples, c.sv);
    EXPECT_DOUBLE_EQ(got.size, c.expected.size);
    EXPECT_DOUBLE_EQ(got.output, c.expected.output);
}

std::vector<tuner::Sample> settled(double pv, double mv, std::size_t n = 120) {
    return std::vector<tuner::Sample>(n, tuner::Sample{pv, mv});
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RoutineStep,
    ::testing::Values(WindowCase{"step_up", settled(100.0, 25.0), 110.0, {10.0, 25.0}},
                      WindowCase{"step_down", settled(100.0, 25.0), 95.0, {-5.0, 25.0}},
                      WindowCase{"no_step_is_a_small_one_up", settled(100.0, 25.0), 100.2, {0.5, 25.0}},
                      WindowCase{"output_beyond_its_range", settled(100.0, 130.0), 110.0, {10.0, 100.0}},
                      WindowCase{"few_samples", settled(90.0, 10.0, 3), 100.0, {10.0, 10.0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Derivative action pays on a balanced process with a quiet measurement; the
// measurement noise of a routine window (with PV in tenths of a degree) makes it
// chatter, and a process with almost no dead time has nothing for it to gain. Where
// no setting passes, SIMC's stand, and the answer says so.
struct ChoiceCase {
    const char* name;
    Fopdt model;
    double noise;  // degC rms
    bool derivative;
    const char* why;  // a part of the explanation
};

class ChoosePid : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoosePid, TakesTheDerivativeOnlyWhereItPaysAndSaysWhy) {
    const auto& c = GetParam();
    const tuner::PidChoice choice = tuner::choose_pid(c.model, {10.0, 30.0}, {500, 200, 0, 2}, c.noise);
    EXPECT_EQ(choice.pid.rt > 0, c.derivative) << choice.why;
    EXPECT_NE(choice.why.find(c.why), std::string::npos) << choice.why;
    EXPECT_EQ(choice.pid.ctl, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ChoosePid,
    ::testing::Values(ChoiceCase{"balanced_quiet", {2.0, 200.0, 40.0}, 0.0, true, "PID：微分时间"},
                      ChoiceCase{"balanced_noisy", {2.0, 200.0, 40.0}, 0.3, false, "输出大幅跳动"},
                      ChoiceCase{"balanced_rounded_only", {2.0, 200.0, 40.0}, 0.03, false, "不足 20%"},
                      ChoiceCase{"no_dead_time", {2.0, 200.0, 1.0}, 0.0, false, "纯滞后很短"},
                      // Even the widest band, 999.9 degC, is too tight for this one.
                      ChoiceCase{"nothing_passes", {50.0, 10.0, 899.5}, 0.0, false, "SIMC"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
