// The robust design over a set of models: what it finds passes its own check and the exact
// runs, costs less than a wider band, and is the tightest band they allow; a step that
// meets the output's limits does not hide the overshoot of a small one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "design/robust_pid.h"
#include "design/simc.h"
#include "model/loop_simulation.h"
#include "tools/tuning-service/model_sets.h"
#include "tools/tuning-service/random_cases.h"

namespace {

using tuner::DesignCheck;
using tuner::OperatingPoint;
using tuner::PidParams;
using tuner::ProcessModel;
using tuning_test::describe;
using tuning_test::set_around;

// Resting at 40 % of output, a step of 10 degC.
OperatingPoint point_for(const ProcessModel& m) { return {m.base + 40.0 * m.gain, 10.0, 40.0}; }

PidParams with_band(PidParams pid, double factor) {
    pid.p1 = static_cast<int>(std::clamp(std::round(pid.p1 * factor), 1.0, 9999.0));
    return pid;
}

// What the design must hold on a model's set, at a control period `ctl`.
void expect_a_robust_design(const ProcessModel& model, int ctl, const std::string& where) {
    const std::vector<ProcessModel> set = set_around(model);
    const DesignCheck check(set, point_for(model), ctl);
    const PidParams start = tuner::simc_pid(model, ctl);
    const tuner::PidDesign d = tuner::robust_pid(check, start);
    ASSERT_TRUE(d.robust) << where;
    EXPECT_EQ(d.pid.ctl, start.ctl) << where;
    EXPECT_EQ(d.pid.rt, start.rt) << where;
    EXPECT_GE(d.pid.p2, 1) << where;
    // The design's own checks; the gate runs every model of the set exactly.
    const auto passes = [&](const PidParams& pid) {
        return check.passes(pid, tuner::DESIGN_OVERSHOOT) &&
               check.passes_exactly(pid, tuner::DESIGN_OVERSHOOT, tuner::VERIFIED_MODELS);
    };
    EXPECT_TRUE(passes(d.pid)) << where;
    EXPECT_DOUBLE_EQ(d.cost, check.cost(d.pid)) << where;
    // Faster than a wider band, where the register holds one; the tightest band its
    // integral time passes with.
    if (with_band(d.pid, 1.5) != d.pid) {
        EXPECT_LT(d.cost, check.cost(with_band(d.pid, 1.5))) << where << ": " << d.pid.p1 << "/" << d.pid.p2;
    }
    // At the edge of what passes: a band 5 % tighter fails, or, where the exact runs slowed
    // the design (band and integral time alike, to within VERIFIED_TOLERANCE), a loop that
    // much faster does.
    if (d.pid.p1 > 20) {
        const bool band_at_edge = !passes(with_band(d.pid, 0.95));
        PidParams faster = with_band(d.pid, 1.0 / tuner::VERIFIED_TOLERANCE);
        faster.p2 = static_cast<int>(std::round(d.pid.p2 / tuner::VERIFIED_TOLERANCE));
        EXPECT_TRUE(band_at_edge || !passes(faster)) << where << ": " << d.pid.p1 << "/" << d.pid.p2;
    }
}

struct DesignCase {
    const char* name;
    ProcessModel model;
    int ctl;
};
std::ostream& operator<<(std::ostream& os, const DesignCase& c) { return os << c.name; }

class RobustPid : public ::testing::TestWithParam<DesignCase> {};

TEST_P(RobustPid, PassesItsCheckAndIsTheFastestThere) {
    expect_a_robust_design(GetParam().model, GetParam().ctl, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Models, RobustPid,
    ::testing::Values(DesignCase{"oven", tuner::first_order(3.0, 300.0, 20.0, 25.0), 0},
                      DesignCase{"oven_time_proportioned", tuner::first_order(3.0, 300.0, 20.0, 25.0), 5},
                      DesignCase{"dead_time_dominant", tuner::first_order(0.8, 60.0, 90.0, 25.0), 0},
                      DesignCase{"two_lags", ProcessModel{2.0, {200.0, 40.0}, 10.0, 25.0}, 2},
                      DesignCase{"four_lag_chain", ProcessModel{1.5, {150.0, 60.0, 25.0, 10.0}, 5.0, 25.0},
                                 0},
                      // Random seed 1465622354: a strong heater behind a long dead time, whose
                      // design takes the widest band the register holds.
                      DesignCase{"band_at_its_widest",
                                 ProcessModel{7.3550764913185418,
                                              {1049.3190986184081, 389.03179967050812, 174.01787093518502},
                                              877.66497327559739,
                                              25.0},
                                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Random chains of one to four lags, continuous or time-proportioned.
TEST(RobustPidOnRandomModels, PassesItsCheckAndIsTheFastestThere) {
    const unsigned base =
        tuning_test::seed_base("RobustPidOnRandomModels.PassesItsCheckAndIsTheFastestThere");
    for (unsigned i = 0; i < 20; ++i) {
        std::mt19937 rng(base + i);
        ProcessModel m;
        m.gain = tuning_test::log_uniform(rng, 0.3, 8.0);
        const double longest = tuning_test::log_uniform(rng, 30.0, 2000.0);
        m.lags = {longest};
        const int more = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int k = 0; k < more; ++k) m.lags.push_back(longest * tuning_test::log_uniform(rng, 0.05, 0.5));
        m.dead_time = longest * tuning_test::log_uniform(rng, 0.01, 1.0);
        m.base = 25.0;
        const int ctl = std::uniform_int_distribution<int>(0, 1)(rng) == 0 ? 0 : 2;
        expect_a_robust_design(m, ctl, "seed " + std::to_string(base + i) + ": " + describe(m));
    }
}

// A weak heater's routine step meets full output, where the integral stands and a short
// integral time does no harm; the same settings on a step of one degree, which never
// meets a limit, must not overshoot (without that check they did by 68 %).
TEST(RobustPid, SettingsMadeForAStepThatMeetsTheLimitsHoldOnASmallOne) {
    const ProcessModel model = tuner::first_order(0.5, 195.0, 8.7, 25.0);
    const OperatingPoint at{model.base + 0.5 * 40.0, 10.0, 40.0};
    const DesignCheck check(set_around(model), at, 0);
    const tuner::PidDesign d = tuner::robust_pid(check, tuner::simc_pid(model, 0));
    ASSERT_TRUE(d.robust);
    for (const ProcessModel& m : check.models()) {
        const tuner::RestingModel r = tuner::at_rest(m, at);
        const tuner::LoopStart settled{at.set_point, r.rest_output, false};
        const tuner::LoopRun step = tuner::run_loop(r.model, d.pid, settled, at.set_point + at.step);
        EXPECT_TRUE(step.limited) << describe(m);
        const tuner::LoopRun small =
            tuner::run_loop(r.model, d.pid, settled, at.set_point + tuner::SMALL_STEP);
        EXPECT_LE(small.overshoot, tuner::DESIGN_OVERSHOOT + 0.01)
            << describe(m) << ", " << d.pid.p1 << "/" << d.pid.p2;
    }
}

// A fast strong heater under a one-second period (as the generator drew first-order
// plant 777266): the ripple's phase against the dead time makes a step overshoot by
// points more than a continuous output would, which the design's own runs do not show;
// the design found is verified on the loop as the controller runs it and slowed there.
TEST(RobustPid, IsVerifiedOnTheTimeProportionedLoop) {
    const ProcessModel model = tuner::first_order(3.45, 50.1, 3.1, 25.0);
    const OperatingPoint at{147.5, 20.0, (147.5 - 25.0) / 3.45};
    const DesignCheck check(set_around(model), at, 1);
    const tuner::PidDesign d = tuner::robust_pid(check, tuner::simc_pid(model, 1));
    ASSERT_TRUE(d.robust);
    EXPECT_TRUE(check.passes_exactly(d.pid, tuner::DESIGN_OVERSHOOT)) << d.pid.p1 << "/" << d.pid.p2;
    // And no faster, band and integral time alike, than the exact runs allow.
    PidParams faster = with_band(d.pid, 1.0 / tuner::VERIFIED_TOLERANCE / 1.01);
    faster.p2 = static_cast<int>(std::round(d.pid.p2 / tuner::VERIFIED_TOLERANCE / 1.01));
    EXPECT_FALSE(check.passes(faster, tuner::DESIGN_OVERSHOOT) &&
                 check.passes_exactly(faster, tuner::DESIGN_OVERSHOOT))
        << faster.p1 << "/" << faster.p2;
}

// Nothing passes where the check asks for no overshoot at all of a loop that cannot help
// it: the start stands, not robust.
TEST(RobustPid, GivesTheStartBackWhereNothingPasses) {
    const ProcessModel model = tuner::first_order(50.0, 10.0, 899.5, 25.0);
    const DesignCheck check({model}, {100.0, 10.0, 1.5}, 0);
    const PidParams start{100, 10, 0, 0};
    const tuner::PidDesign d = tuner::robust_pid(check, start);
    EXPECT_FALSE(d.robust);
    EXPECT_EQ(d.pid, start);
}

// The check runs the output as continuous with a quarter of the control period added to
// every dead time, on the riskiest models of the set first and at most a few of them.
TEST(DesignCheck, LengthensTheDeadTimesForTheControlPeriod) {
    const ProcessModel m = tuner::first_order(2.0, 200.0, 10.0, 25.0);
    const DesignCheck check(set_around(m), point_for(m), 8);
    EXPECT_DOUBLE_EQ(check.nominal().dead_time, 10.0 + 8 * tuner::PWM_DESIGN_LAG);
    EXPECT_EQ(check.nominal().gain, m.gain);
    ASSERT_FALSE(check.models().empty());
    const ProcessModel& riskiest = check.models().front();
    EXPECT_DOUBLE_EQ(riskiest.gain, 1.1 * m.gain);
}

}  // namespace
