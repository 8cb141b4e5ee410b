// The PV a model gives over the window it explains, from windows recorded from the
// simulated controller: the truth follows the records to within their rounding, a gain a
// third off does not, the output that explains the window is the one taken, and the set's
// nominal explains its window about as closely as the fit found it to.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "identify/controller_output.h"
#include "identify/model_set.h"
#include "identify/window_response.h"
#include "simulated_windows.h"

namespace {

using tuner::ProcessModel;

double rms_miss(const std::vector<tuner::Sample>& samples, const std::vector<double>& pv) {
    double sum = 0.0;
    for (std::size_t k = 0; k < samples.size(); ++k) sum += (samples[k].pv - pv[k]) * (samples[k].pv - pv[k]);
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Two lags and a dead time, at rest at 100 degC and stepped to 110, without noise: the
// records hold PV to a tenth of a degree.
struct Recorded {
    sim::Heater heater{2.0, {200.0, 40.0}, 10.0};
    tuning_test::SimulatedWindow window;
    Recorded() {
        sim::Plant plant(heater, 1, 0.0);
        plant.tuning.p1 = 1500, plant.tuning.p2 = 250, plant.tuning.rt = 0, plant.tuning.ctl = 0;
        plant.settle_at(100.0);
        window = tuning_test::record(plant, 2400, 480, 110.0);
    }
};

TEST(WindowResponses, FollowTheRecordsWhereTheModelIsTheTruth) {
    const Recorded r;
    const ProcessModel truth = tuning_test::truth_of(r.heater);
    ProcessModel strong = truth;
    strong.gain *= 1.3;
    const tuner::ControllerOutput output{r.window.true_output, 0, {}};
    const auto curves = tuner::window_responses(r.window.samples, output, {truth, strong});
    ASSERT_EQ(curves.size(), 2u);
    ASSERT_EQ(curves[0].size(), r.window.samples.size());
    EXPECT_LT(rms_miss(r.window.samples, curves[0]), 0.05) << "the records' rounding";
    EXPECT_GT(rms_miss(r.window.samples, curves[1]), 0.3);

    // Driven by an output that does not explain the window, the first of those given, the
    // one that does is taken, for every model alike.
    std::vector<double> late(r.window.true_output.size(), r.window.true_output.front());
    for (std::size_t k = 200; k < late.size(); ++k) late[k] = r.window.true_output[k - 200];
    const tuner::ControllerOutput choices{late, 0, {r.window.true_output}};
    const auto chosen = tuner::window_responses(r.window.samples, choices, {truth, strong});
    ASSERT_EQ(chosen.size(), 2u);
    for (std::size_t k = 0; k < curves[0].size(); ++k) {
        ASSERT_NEAR(chosen[0][k], curves[0][k], 1e-9);
        ASSERT_NEAR(chosen[1][k], curves[1][k], 1e-9);
    }
}

TEST(WindowResponses, GiveTheNominalAsCloseAsTheFit) {
    const Recorded r;
    const auto output = tuner::controller_output(r.window.samples, tuner::PidParams{1500, 250, 0, 0}, 110.0);
    const auto set = tuner::identify(r.window.samples, output, 0);
    ASSERT_TRUE(set);
    const auto curves = tuner::window_responses(r.window.samples, output, set->members);
    ASSERT_EQ(curves.size(), set->members.size());
    // In blocks of two samples (RESPONSE_BLOCKS), drawn straight between their middles.
    EXPECT_LE(rms_miss(r.window.samples, curves[0]), set->rms_error * 1.05);
    for (const auto& curve : curves) EXPECT_LT(rms_miss(r.window.samples, curve), 1.0);
}

TEST(WindowResponses, NoneForTooFewSamplesOrNoModel) {
    const Recorded r;
    const tuner::ControllerOutput output{r.window.true_output, 0, {}};
    EXPECT_TRUE(tuner::window_responses(r.window.samples, output, {}).empty());
    const std::vector<tuner::Sample> few(r.window.samples.begin(), r.window.samples.begin() + 7);
    const tuner::ControllerOutput short_output{{output.output.begin(), output.output.begin() + 7}, 0, {}};
    EXPECT_TRUE(tuner::window_responses(few, short_output, {tuning_test::truth_of(r.heater)}).empty());
}

}  // namespace
