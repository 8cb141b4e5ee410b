// How far a time-proportioned output's ripple stands PV's records off what the controller
// measures: the bound against the simulated controller at rest, its records taken once a
// second, over dead times that put the records at every point of the ripple.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <ostream>

#include "identify/sampled_ripple.h"
#include "simulated_windows.h"

namespace {

struct RippleCase {
    const char* name;
    double gain, lag;
    int ctl;
};
std::ostream& operator<<(std::ostream& os, const RippleCase& c) { return os << c.name; }

class SampledRipple : public ::testing::TestWithParam<RippleCase> {};

// At rest the integral holds the mean of what the controller measures at the set point;
// the records' mean stands off it by where in the ripple they land, which the dead time
// moves through a whole period.
TEST_P(SampledRipple, BoundsTheRecordsOffsetAndIsReachedSomewhere) {
    const RippleCase& c = GetParam();
    constexpr double SET_POINT = 150.0;
    constexpr int SECONDS = 120;
    double bound = 0.0, largest = 0.0;
    for (int k = 0; k < 10; ++k) {
        const double dead_time = 5.0 + 0.1 * c.ctl * k;
        const sim::Heater heater = sim::first_order(c.gain, c.lag, dead_time);
        sim::Plant plant(heater, 3, 0.0);
        plant.tuning.p1 = 2000;
        plant.tuning.p2 = 300;
        plant.tuning.rt = 0;
        plant.tuning.ctl = c.ctl;
        plant.settle_at(SET_POINT);
        plant.advance(600.0);
        const tuning_test::SimulatedWindow w = tuning_test::record(plant, SECONDS);
        double mean = 0.0;
        for (const tuner::Sample& s : w.samples) mean += s.pv;
        mean /= SECONDS;
        const tuner::ProcessModel model = tuning_test::truth_of(heater);
        bound = tuner::sampled_ripple(model, c.ctl, (SET_POINT - model.base) / model.gain);
        const double offset = std::fabs(mean - SET_POINT);
        EXPECT_LE(offset, 1.1 * bound + tuner::PV_RESOLUTION / 2.0) << "dead time " << dead_time;
        largest = std::max(largest, offset);
    }
    EXPECT_GE(largest, 0.6 * bound - tuner::PV_RESOLUTION / 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    QuickAndSlowLags, SampledRipple,
    ::testing::Values(RippleCase{"strong quick lag, 1 s", 9.9, 90.0, 1}, RippleCase{"quick lag, 1 s", 3.0, 30.0, 1},
                      RippleCase{"strong quick lag, 2 s", 9.9, 90.0, 2},
                      RippleCase{"slow lag, 1 s", 2.0, 900.0, 1}),
    [](const ::testing::TestParamInfo<RippleCase>& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

TEST(SampledRipple, IsNoneForAContinuousOutput) {
    EXPECT_EQ(tuner::sampled_ripple(tuner::first_order(9.9, 90.0, 5.0, 25.0), 0, 50.0), 0.0);
}

}  // namespace
