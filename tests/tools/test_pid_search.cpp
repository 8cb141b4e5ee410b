// The settings search of the reference service: the step it simulates against what a
// loop must do, the models it must hold on, and the search itself.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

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

// The models a design holds on: the identified one and each extreme the window could
// not rule out, with gain or dead time 30 % off either way (a short dead time at least
// half a second longer), and the identified one with gain and time constant off
// together; an extreme next to the identified model adds nothing.
TEST(DesignModels, CoverTheSpreadAndTheMargins) {
    const Fopdt identified{2.0, 100.0, 1.0};
    const Fopdt near{2.1, 105.0, 1.05}, far{4.0, 400.0, 1.0};
    const std::vector<Fopdt> models = tuner::design_models(identified, {near, far});
    ASSERT_EQ(models.size(), 4u + 5u + 2u + 1u);
    const auto has = [&](double gain, double time_constant, double dead_time) {
        for (const Fopdt& m : models)
            if (std::fabs(m.gain - gain) < 1e-9 && std::fabs(m.time_constant - time_constant) < 1e-9 &&
                std::fabs(m.dead_time - dead_time) < 1e-9)
                return true;
        return false;
    };
    EXPECT_TRUE(has(2.0, 100.0, 1.0));
    EXPECT_TRUE(has(2.6, 100.0, 1.0));
    EXPECT_TRUE(has(2.0, 100.0, 1.5));  // 30 % is only 0.3 s
    EXPECT_TRUE(has(2.0, 100.0, 0.7));
    EXPECT_TRUE(has(4.0, 400.0, 1.0));
    EXPECT_TRUE(has(5.2, 400.0, 1.0));
    EXPECT_TRUE(has(2.5, 125.0, 1.0));
    EXPECT_FALSE(has(2.1, 105.0, 1.05));
}

// A weak heater's routine step meets full output, where the integral stands and a
// short integral time does no harm; the same settings on a step of one degree, which
// never meets a limit, must not overshoot (without that check they did by 68 %).
TEST(RobustPid, SettingsMadeForAStepThatMeetsTheLimitsHoldOnASmallOne) {
    const Fopdt model{0.5, 195.0, 8.7};
    const SetPointStep routine{10.0, 40.0};
    const std::vector<Fopdt> models = tuner::design_models(model, {});
    const tuner::PidDesign design =
        tuner::robust_pid(model, models, {routine, std::nullopt}, {1000, 100, 0, 0});
    ASSERT_TRUE(design.robust);
    EXPECT_TRUE(design.nominal.limited);
    const tuner::ModelCheck check(model, models, {routine, std::nullopt}, 0);
    for (const Fopdt& m : check.models())
        for (const SetPointStep& change : {routine, SetPointStep{1.0, routine.output}})
            EXPECT_LE(tuner::step_on_model(m, design.pid, change, check.grid()).overshoot,
                      tuner::DESIGN_OVERSHOOT)
                << "gain " << m.gain << ", dead time " << m.dead_time << ", step " << change.size;
}

// Where the operator also heats the plant up from ambient, the heat-up is designed for
// too: its integral starts from zero, and an integral time much longer than the lag's
// leaves it crawling to the set point.
TEST(RobustPid, DesignsForTheHeatUpToo) {
    const Fopdt model{1.5, 90.0, 6.0};
    const SetPointStep routine{10.0, 50.0};
    const std::vector<Fopdt> models = tuner::design_models(model, {});
    const tuner::PidDesign step_only =
        tuner::robust_pid(model, models, {routine, std::nullopt}, {300, 100, 0, 1});
    const tuner::PidDesign with_heat_up =
        tuner::robust_pid(model, models, {routine, SetPointStep{75.0, 0.0}}, {300, 100, 0, 1});
    ASSERT_TRUE(step_only.robust);
    ASSERT_TRUE(with_heat_up.robust);
    const tuner::ModelCheck check(model, models, {routine, SetPointStep{75.0, 0.0}}, 1);
    EXPECT_TRUE(check.passes(with_heat_up.pid, tuner::DESIGN_OVERSHOOT));
    const tuner::StepGrid& heat = check.heat_grid();
    EXPECT_LE(tuner::step_on_model(model, with_heat_up.pid, {75.0, 0.0}, heat).iae,
              tuner::step_on_model(model, step_only.pid, {75.0, 0.0}, heat).iae * 1.0001);
}

}  // namespace
