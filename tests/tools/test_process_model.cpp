// The simulated process and its controller on their own, without the register map.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "process_model.h"
#include "relay_tune.h"

namespace {

// A settled loop needs (SV - 25) / K percent of heat. With a control period the heater
// is fully on for the first MV % of each period, so a steady output must deliver just
// that share, not the share rounded up to whole steps of the simulation (a tenth of
// the period at one second), or the output settles where no real controller's would.
// The process is slow enough that the output hardly moves within a period.
TEST(Plant, SettledOutputIsTheHeatTheProcessNeedsAtAnyControlPeriod) {
    const sim::Heater slow = sim::first_order(1.5, 5000.0, 0.0);
    const double needed = (110.0 - sim::Plant::kAmbient) / slow.gain;
    for (const int ctl : {0, 1, 2, 10}) {
        sim::Plant plant(slow, 1, 0.0);
        plant.tuning = sim::Tuning{300, 5000, 0, ctl};
        plant.sv = 110.0;
        plant.advance(4 * 3600);
        double sum = 0.0;
        constexpr int STEPS = 6000;  // ten minutes, whole control periods
        for (int i = 0; i < STEPS; ++i) {
            plant.step();
            sum += plant.mv();
        }
        EXPECT_NEAR(sum / STEPS, needed, 0.3) << "control period " << ctl << " s";
    }
}

// A time-proportioned output is on for the share of each period that the output held
// when the period began: a set point raised within a period changes the heat from the
// next period on. (Were the on stretch ended wherever the output, moving within the
// period, crossed the time gone, the heat would follow every wiggle of a proportional
// action on the ripple it makes itself, and the loop's overshoot would jump by points
// with a fraction of a second of dead time.)
TEST(Plant, TimeProportionedOutputHoldsEachPeriodsShare) {
    const sim::Heater slow = sim::first_order(1.0, 1000.0, 0.0);
    // The temperature's rise after `steps` tenths of a second, the set point raised a
    // tenth into the first period of 10 s (or never).
    const auto rise_after = [&](int steps, bool raised) {
        sim::Plant plant(slow, 1, 0.0);
        plant.tuning = sim::Tuning{500, 0, 0, 10};  // 2 %/degC, no integral
        plant.settle_at(50.0);
        const double before = plant.true_pv();
        for (int i = 0; i < steps; ++i) {
            if (raised && i == 1) plant.sv = 60.0;
            plant.step();
        }
        return plant.true_pv() - before;
    };
    EXPECT_NEAR(rise_after(100, true), rise_after(100, false), 1e-9);
    EXPECT_GT(rise_after(200, true), rise_after(200, false) + 0.01);
}

// An on/off output ripples the first lag about its mean (here by about +-1.6 degC). A
// loop put at rest must start in that ripple, not at its mean: started at the mean, the
// lag settles into the ripple for as long as its own time, and the temperature drifts
// by tenths of a degree for minutes, which a set-point step taken then reads as less
// overshoot than the loop has.
TEST(Plant, SettledLoopUnderATimeProportionedOutputStaysAtItsSetPoint) {
    const sim::Heater chain{5.16, {78.78, 8.674, 25.02}, 37.45};
    for (const int ctl : {2, 5}) {
        sim::Plant plant(chain, 1, 0.0);
        plant.tuning = sim::Tuning{5378, 121, 0, ctl};
        plant.settle_at(286.4);
        double worst = 0.0;
        for (int period = 0; period < 600 / ctl; ++period) {
            double sum = 0.0;
            for (int i = 0; i < ctl * 10; ++i) {
                plant.step();
                sum += plant.true_pv();
            }
            worst = std::max(worst, std::fabs(sum / (ctl * 10) - 286.4));
        }
        EXPECT_LT(worst, 0.02) << "control period " << ctl << " s";
    }
}

// A chain of lags answers a step of its heat as the sum of its exponentials: for two
// lags tau1 != tau2, K (1 - (tau1 e^(-t/tau1) - tau2 e^(-t/tau2)) / (tau1 - tau2)) after
// the dead time; for n equal lags tau, K (1 - e^(-t/tau) sum_(k<n) (t/tau)^k / k!).
// A load enters with the heat: at rest it shifts PV by -K D.
TEST(Process, ChainOfLagsAnswersAStepAsTheTheorySays) {
    const auto two = [](double t) {
        return 4.0 * (1.0 - (400.0 * std::exp(-t / 400.0) - 50.0 * std::exp(-t / 50.0)) / 350.0);
    };
    const auto equal = [](double t) {
        double sum = 0.0, term = 1.0;
        for (int k = 0; k < 3; ++k) {
            sum += term;
            term *= t / 100.0 / (k + 1);
        }
        return 3.0 * (1.0 - std::exp(-t / 100.0) * sum);
    };
    const std::pair<sim::Heater, double (*)(double)> cases[] = {
        {{4.0, {400.0, 50.0}, 3.0}, +two},
        {{3.0, {100.0, 100.0, 100.0}, 5.0}, +equal},
    };
    for (const auto& [heater, response] : cases) {
        sim::Process process(heater);
        for (int k = 1; k <= 12000; ++k) {
            const double pv = process.step(1.0) - sim::Process::kAmbient;
            const double t = k * sim::Process::kStep - heater.dead_time;
            if (k % 500 == 0) {
                EXPECT_NEAR(pv, t > 0.0 ? response(t) : 0.0, 2e-4 * heater.gain) << "t " << t;
            }
        }
    }
    sim::Process loaded({2.0, {60.0, 20.0}, 1.0});
    loaded.load = 10.0;
    loaded.rest_at(75.0, 35.0);
    for (int k = 0; k < 6000; ++k) loaded.step(35.0);
    EXPECT_NEAR(loaded.pv(), sim::Process::kAmbient + 2.0 * (35.0 - 10.0), 1e-6);
}

// An on-off relay around a first-order process with dead time swings with a known
// amplitude and period: held at half output, with relay amplitude d = 50 %,
// a = K d (1 - e^(-L/T)) and Pu = 2 T ln(2 e^(L/T) - 1) (the relay switches on the
// simulation's steps, which adds a little to the dead time of a fast process). The
// rules turn them into the controller's units.
TEST(Relay, MeasuresTheOscillationTheTheoryPredicts) {
    constexpr double PI = 3.14159265358979323846;
    for (const auto& [time_constant, dead_time] : {std::pair{100.0, 20.0}, {60.0, 60.0}, {500.0, 5.0}}) {
        const sim::Heater p = sim::first_order(2.0, time_constant, dead_time);
        const double set_point = sim::Plant::kAmbient + p.gain * 50.0;
        const auto test = sim::relay_test(p, set_point);
        ASSERT_TRUE(test) << "T " << time_constant << " L " << dead_time;
        const double amplitude = p.gain * 50.0 * (1.0 - std::exp(-dead_time / time_constant));
        const double period = 2.0 * time_constant * std::log(2.0 * std::exp(dead_time / time_constant) - 1.0);
        EXPECT_NEAR(test->amplitude, amplitude, 0.02 * amplitude)
            << "T " << time_constant << " L " << dead_time;
        EXPECT_NEAR(test->period, period, 0.02 * period) << "T " << time_constant << " L " << dead_time;

        const double ku = 200.0 / (PI * test->amplitude);
        EXPECT_NEAR(sim::ultimate_gain(*test), ku, 1e-9);
        const sim::Tuning zn = sim::ziegler_nichols_pi(*test, 2);
        EXPECT_EQ(zn.p1, std::lround(1000.0 / (0.45 * ku)));
        EXPECT_EQ(zn.p2, std::lround(test->period / 1.2));
        EXPECT_EQ(zn.ctl, 2);
        const sim::Tuning tl = sim::tyreus_luyben_pi(*test, 0);
        EXPECT_EQ(tl.p1, std::lround(3200.0 / ku));
        EXPECT_EQ(tl.p2, std::lround(2.2 * test->period));
        EXPECT_EQ(tl.rt, 0);
    }
}

}  // namespace
