// The controller's output recomputed from PV by its own law, against the simulator's own
// output that the records round to whole percents; and the records standing wherever the
// law cannot be trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "identify/controller_output.h"
#include "identify/sampled_ripple.h"
#include "simulated_windows.h"

namespace {

using tuner::PidParams;
using tuning_test::SimulatedWindow;

// Half an hour of a heater settled at 100 degC under a wide band, the set value raised
// by 10 degC five minutes in: the output moves a few percents, a staircase of whole
// percents in the records.
// `seconds` of `heater` under `pid`, settled at `from`, the set value changed to `to` at
// `change_at`.
SimulatedWindow step_window(const sim::Heater& heater, double noise, const PidParams& pid, double from,
                            int seconds, int change_at, double to) {
    sim::Plant plant(heater, 3, noise);
    plant.tuning.p1 = pid.p1;
    plant.tuning.p2 = pid.p2;
    plant.tuning.rt = pid.rt;
    plant.tuning.ctl = pid.ctl;
    plant.settle_at(from);
    return tuning_test::record(plant, seconds, change_at, to);
}

SimulatedWindow wide_band_window(int ctl) {
    return step_window(sim::first_order(2.0, 300.0, 10.0), 0.05, PidParams{5000, 100, 0, ctl}, 100.0, 1800, 300,
                       110.0);
}

double worst_miss(const std::vector<double>& output, const std::vector<double>& truth) {
    double worst = 0.0;
    for (std::size_t k = 0; k < output.size(); ++k) worst = std::max(worst, std::fabs(output[k] - truth[k]));
    return worst;
}

class WideBand : public ::testing::TestWithParam<int> {};

TEST_P(WideBand, RecomputedOutputMatchesTheControllersOwn) {
    const int ctl = GetParam();
    const SimulatedWindow w = wide_band_window(ctl);
    ASSERT_EQ(w.true_output.size(), w.samples.size());
    ASSERT_GT(worst_miss(tuner::unstepped_outputs(w.samples), w.true_output), 0.3);  // what the records miss
    const tuner::ControllerOutput got =
        tuner::controller_output(w.samples, PidParams{5000, 100, 0, ctl}, 110.0);
    ASSERT_EQ(got.output.size(), w.samples.size());
    EXPECT_EQ(got.recomputed, w.samples.size());
    EXPECT_LE(worst_miss(got.output, w.true_output), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Periods, WideBand, ::testing::Values(0, 2),
                         [](const auto& info) { return "ctl_" + std::to_string(info.param); });

// A band of 1000 degC: lowering the set value by 7.8 degC kicks the output by 0.78 %,
// which the records show only where the integral, minutes later, carries it across a
// half percent. The records allow the change anywhere over those minutes, each time
// trading for a dead time as long: the outputs given must span them, the controller's
// own within their envelope (an output with the change earlier lies below it from then,
// one with the change later above it until then).
TEST(ControllerOutput, ChangeTheRecordsCannotPlaceGivesEveryTimeTheyAllow) {
    const SimulatedWindow w =
        step_window(sim::first_order(2.87, 916.0, 213.5), 0.0, PidParams{9999, 1694, 0, 0}, 175.5, 5805, 1668, 167.7);
    const tuner::ControllerOutput got =
        tuner::controller_output(w.samples, PidParams{9999, 1694, 0, 0}, 167.7);
    ASSERT_EQ(got.recomputed, w.samples.size());
    ASSERT_FALSE(got.alternatives.empty());
    double outside = 0.0;
    for (std::size_t k = 0; k < w.samples.size(); ++k) {
        double low = got.output[k], high = got.output[k];
        for (const std::vector<double>& other : got.alternatives) {
            low = std::min(low, other[k]);
            high = std::max(high, other[k]);
        }
        outside = std::max({outside, low - w.true_output[k], w.true_output[k] - high});
    }
    EXPECT_LE(outside, 0.1);
}

// A quick, strong lag under a one-second period: the records land on one point of each
// period's ripple and stand PV's off what the controller measured by about half a degree,
// which winds the recomputed integral away from the controller's own. The outputs of PV
// off by the ripple's bound either way hold it.
TEST(ControllerOutput, RippleTheRecordsSampleGivesTheOutputsOfItsBias) {
    const sim::Heater heater = sim::first_order(9.89, 88.8, 6.68);
    const PidParams settings{9999, 116, 0, 1};
    const SimulatedWindow w = step_window(heater, 0.3, settings, 233.5, 807, 65, 253.5);
    const tuner::ProcessModel truth = tuning_test::truth_of(heater);
    const double bias = tuner::sampled_ripple(truth, 1, (253.5 - truth.base) / truth.gain);
    const tuner::ControllerOutput plain = tuner::controller_output(w.samples, settings, 253.5);
    ASSERT_EQ(plain.recomputed, w.samples.size());
    EXPECT_GT(worst_miss(plain.output, w.true_output), 0.3);
    const tuner::ControllerOutput got = tuner::controller_output(w.samples, settings, 253.5, bias);
    ASSERT_FALSE(got.alternatives.empty());
    double best = worst_miss(got.output, w.true_output);
    for (const std::vector<double>& other : got.alternatives) best = std::min(best, worst_miss(other, w.true_output));
    EXPECT_LE(best, 0.15);
}

// Where the law is unknown, has a derivative (which differentiates noise the records do
// not hold), or is too steep for PV's tenths, or the records do not follow it, the
// records stand as unstepped_outputs draws them.
struct StandingCase {
    const char* name;
    std::optional<PidParams> settings;
};
std::ostream& operator<<(std::ostream& os, const StandingCase& c) { return os << c.name; }

class RecordsStand : public ::testing::TestWithParam<StandingCase> {};

TEST_P(RecordsStand, WhereTheLawCannotBeTrusted) {
    const SimulatedWindow w = wide_band_window(0);
    const tuner::ControllerOutput got = tuner::controller_output(w.samples, GetParam().settings, 110.0);
    EXPECT_EQ(got.recomputed, 0u);
    EXPECT_EQ(got.output, tuner::unstepped_outputs(w.samples));
    EXPECT_TRUE(got.alternatives.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RecordsStand,
    ::testing::Values(StandingCase{"unknown", std::nullopt},
                      StandingCase{"derivative", PidParams{5000, 100, 5, 0}},
                      // 11 %/degC: a tenth of a degree moves the output by more than its rounding.
                      StandingCase{"band_too_narrow", PidParams{90, 100, 0, 0}},
                      // Not the settings the controller ran: twice the gain, a tenth of the integral time.
                      StandingCase{"other_settings", PidParams{2500, 10, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControllerOutput, OfNoSamplesIsEmpty) {
    const tuner::ControllerOutput got = tuner::controller_output({}, PidParams{5000, 100, 0, 0}, 100.0);
    EXPECT_TRUE(got.output.empty());
    EXPECT_EQ(got.recomputed, 0u);
}

}  // namespace
