// The trials' own judge of a true plant, and the pieces a run of the trials stands on:
// the loop's frequency response and margins against values worked out by hand, the
// coverage of a plant by a small set of models, the answer's model set as read, and
// plants replayed from their ids.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "answer_model_set.h"
#include "base/json_text.h"
#include "plant_draws.h"
#include "plant_ids.h"
#include "regression_plants.h"
#include "seed_base.h"
#include "set_coverage.h"
#include "trial_window.h"
#include "true_loop_margins.h"
#include "true_loop_response.h"

namespace {

// K 2, lags 100 and 50 s, L 3 s under P alone with Kc 1 (P1 1000), at omega 0.01 rad/s:
// K e^(-0.03 j) / ((1 + j) (1 + 0.5 j)) = 0.36383 - 1.21146 j, and with the hold's factor
// (1 - e^(-j omega h)) / (j omega h) 0.36322 - 1.21164 j. The phase is followed past
// -pi without a jump: four lags of 100 s turn it by 4 atan(omega tau).
TEST(TrueLoop, AnswersAsTheChainsProductOfLagsAndDelayWithTheHold) {
    const sim::Heater chain{2.0, {100.0, 50.0}, 3.0};
    const std::complex<double> at =
        trials::TrueLoop(chain, sim::Tuning{1000, 0, 0, 0}).at(0.01 * 0.1).value();
    EXPECT_NEAR(at.real(), 0.36322, 2e-5);
    EXPECT_NEAR(at.imag(), -1.21164, 2e-5);

    const trials::TrueLoop four({1.0, {100.0, 100.0, 100.0, 100.0}, 0.0}, sim::Tuning{1000, 0, 0, 0});
    const double omega = 0.02, h = 0.1;
    EXPECT_NEAR(four.at(omega * h).phase, -4.0 * std::atan(omega * 100.0) - omega * h / 2.0, 1e-4);
    // A time-proportioned output of 10 s adds 5 s of dead time.
    const trials::TrueLoop ripple({1.0, {100.0}, 0.0}, sim::Tuning{1000, 0, 0, 10});
    const trials::TrueLoop late({1.0, {100.0}, 5.0}, sim::Tuning{1000, 0, 0, 0});
    EXPECT_DOUBLE_EQ(ripple.at(omega * h).phase, late.at(omega * h).phase);
}

// Stability at the gains where the Nyquist curve passes -1, worked out by hand:
//   K 1, lag 100 s, L 10 s (and the hold's half step) under P: omega_u 0.1624 rad/s,
//   Ku = sqrt(1 + (100 omega_u)^2) = 16.27 %/degC;
//   four equal lags of 100 s, no dead time, under P: -pi at omega tau = 1, Ku = 4;
//   K 1, lag 10 s under PD, no integral: z^2 + (Kc b (1 + D) - a) z - Kc b D with
//   a = e^(-0.01), b = 1 - a, D = Td / h; Kc 10 and Td 1 s put a root at -1.05, where
//   the derivative's gain meets -1 at theta = pi; Kc 5 keeps both roots inside (0.96,
//   -0.52).
TEST(TrueMargins, StableUpToTheGainsWorkedOutByHand) {
    struct Case {
        const char* what;
        sim::Heater process;
        sim::Tuning tuning;
        bool stable;
    };
    const Case cases[] = {
        {"first order at 0.97 Ku", {1.0, {100.0}, 10.0}, sim::Tuning{63, 0, 0, 0}, true},
        {"first order at 1.04 Ku", {1.0, {100.0}, 10.0}, sim::Tuning{59, 0, 0, 0}, false},
        {"four lags at 0.97 Ku", {1.0, {100.0, 100.0, 100.0, 100.0}, 0.0}, sim::Tuning{258, 0, 0, 0}, true},
        {"four lags at 1.03 Ku", {1.0, {100.0, 100.0, 100.0, 100.0}, 0.0}, sim::Tuning{243, 0, 0, 0}, false},
        {"derivative meeting -1 at pi", {1.0, {10.0}, 0.0}, sim::Tuning{100, 0, 1, 0}, false},
        {"the same gain without it", {1.0, {10.0}, 0.0}, sim::Tuning{100, 0, 0, 0}, true},
        {"half the gain with it", {1.0, {10.0}, 0.0}, sim::Tuning{200, 0, 1, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trials::true_margins(c.process, c.tuning).stable, c.stable) << c.what;
}

// Four equal lags of 100 s under P with Kc 2: the largest |1 / (1 + L)| on a fine grid of
// the product form with the hold's factor is 2.401. Unstable settings have no finite Ms.
TEST(TrueMargins, PeakSensitivityAsTheCurveComesNearestToMinusOne) {
    const sim::Heater four{1.0, {100.0, 100.0, 100.0, 100.0}, 0.0};
    EXPECT_NEAR(trials::true_margins(four, sim::Tuning{500, 0, 0, 0}).peak_sensitivity, 2.401, 0.005);
    EXPECT_TRUE(std::isinf(trials::true_margins(four, sim::Tuning{200, 0, 0, 0}).peak_sensitivity));
    // Integral action: more phase lag, a higher peak.
    EXPECT_GT(trials::true_margins(four, sim::Tuning{500, 400, 0, 0}).peak_sensitivity, 2.401);
}

// The truth's own response lies on the envelope; a set 5 % strong on the gain misses it
// by 5 % of the gain where the truth nears its end (0.05 x 0.99), beyond the 3 %
// allowed, and 2 % does not; two models on either side hold it; no model holds nothing.
TEST(SetCoverage, TheTruthWithinTheEnvelopeOfTheSetsStepResponses) {
    const sim::Heater truth{2.0, {100.0, 50.0}, 5.0};
    const auto scaled = [&](double factor) {
        return sim::Heater{truth.gain * factor, truth.lags, truth.dead_time};
    };
    EXPECT_TRUE(trials::coverage({truth}, truth).covered);
    EXPECT_NEAR(trials::coverage({truth}, truth).stray, 0.0, 1e-12);
    const trials::Coverage strong = trials::coverage({scaled(1.05)}, truth);
    EXPECT_FALSE(strong.covered);
    EXPECT_NEAR(strong.stray, 0.05 * trials::COVERAGE_REACH, 1e-3);
    EXPECT_TRUE(trials::coverage({scaled(1.02)}, truth).covered);
    EXPECT_TRUE(trials::coverage({scaled(1.05), scaled(0.95)}, truth).covered);
    // One lag of the chain's sum rises too early and ends too late, 13 % of the gain out;
    // a quicker lag and a later one bracket the chain.
    EXPECT_NEAR(trials::coverage({sim::first_order(2.0, 150.0, 5.0)}, truth).stray, 0.129, 0.002);
    EXPECT_TRUE(
        trials::coverage({sim::first_order(2.0, 100.0, 0.0), sim::first_order(2.0, 130.0, 40.0)}, truth)
            .covered);
    EXPECT_FALSE(trials::coverage({}, truth).covered);
}

TEST(AnswerModelSet, ReadsTheSetOrFallsBackToTheSingleModel) {
    const tuner::Map with_set = tuner::Map::parse(R"({"gain": 3, "time_constant": 300, "dead_time": 20,
        "set": [{"shape": "P1D", "gain": 3.1, "lags": [290], "dead_time": 18},
                {"shape": "P2D", "gain": 2.9, "lags": [250, 40], "dead_time": 0}]})");
    const trials::AnswerModels set = trials::answer_model_set(with_set);
    ASSERT_EQ(set.models.size(), 2u);
    EXPECT_TRUE(set.from_set);
    EXPECT_EQ(set.models[1].lags, (std::vector<double>{250.0, 40.0}));
    EXPECT_DOUBLE_EQ(set.models[1].dead_time, 0.0);

    const trials::AnswerModels single =
        trials::answer_model_set(tuner::Map::parse(R"({"gain": 3, "time_constant": 300, "dead_time": 20})"));
    ASSERT_EQ(single.models.size(), 1u);
    EXPECT_FALSE(single.from_set);
    EXPECT_EQ(single.models[0].lags, std::vector<double>{300.0});

    // A model that is no model makes the whole set unreadable: not covered, never half a set.
    for (const char* bad :
         {R"({"set": [{"gain": 3, "lags": [-5], "dead_time": 1}]})",
          R"({"set": [{"gain": 3, "lags": [], "dead_time": 1}]})",
          R"({"set": [{"lags": [5], "dead_time": 1}]})", R"({"set": {"gain": 3}})",
          R"({"gain": 3, "time_constant": 300})", R"({"gain": 0, "time_constant": 300, "dead_time": 1})"})
        EXPECT_TRUE(trials::answer_model_set(tuner::Map::parse(bad)).models.empty()) << bad;
}

// A run prints its seed base; each plant's id replays it alone, window and all.
TEST(PlantIds, ReplayThePlantTheyName) {
    const auto ids = trials::drawn_ids(123456u, 2, trials::Family::chain);
    EXPECT_EQ(ids, (std::vector<std::string>{"chain:123456", "chain:123457"}));
    EXPECT_EQ(trials::drawn_ids(7u, 1, std::nullopt), (std::vector<std::string>{"first-order:7", "chain:7"}));
    for (const std::string id : {"chain:123456", "first-order:42", "regression:chain-creeping"}) {
        const auto once = trials::plant_by_id(id), again = trials::plant_by_id(id);
        ASSERT_TRUE(once && again) << id;
        EXPECT_EQ(once->id, id);
        EXPECT_EQ(tuner::write_json(trials::window_request(*once)),
                  tuner::write_json(trials::window_request(*again)))
            << id;
    }
    for (const char* bad : {"chain:", "chain:12x", "chain:-1", "other:1", "12", "regression:nothing"})
        EXPECT_FALSE(trials::plant_by_id(bad)) << bad;
    EXPECT_NE(trials::fresh_seed_base(), trials::fresh_seed_base());  // one in four billion to fail
}

// The first-order family still draws what it drew before the chains came: a seed whose
// window kind stayed names the very plant that the regression list wrote out.
TEST(PlantDraws, FirstOrderSeedsKeepTheirPlants) {
    const trials::TrialPlant drawn = trials::first_order_plant(5468);
    const trials::TrialPlant kept = *trials::plant_by_id("regression:first-order-5468");
    EXPECT_EQ(drawn.process.gain, kept.process.gain);
    EXPECT_EQ(drawn.process.lags, kept.process.lags);
    EXPECT_EQ(drawn.process.dead_time, kept.process.dead_time);
    EXPECT_EQ(tuner::write_json(trials::window_request(drawn)),
              tuner::write_json(trials::window_request(kept)));
}

// Chains in the benchmark's ranges, and faint windows on strong heaters that move the
// output by 1~3 % for their change.
TEST(PlantDraws, ChainsWithinTheirRanges) {
    for (unsigned seed = 1; seed <= 100; ++seed) {
        const trials::TrialPlant t = trials::chain_plant(seed);
        const sim::Heater& p = t.process;
        EXPECT_GE(p.lags.size(), 2u) << t.id;
        EXPECT_LE(p.lags.size(), 4u) << t.id;
        EXPECT_GE(p.time_constant(), 60.0 - 1e-9) << t.id;
        EXPECT_LE(p.time_constant(), 3000.0 + 1e-9) << t.id;
        EXPECT_GE(p.dead_time, 0.005 * p.time_constant() - 1e-9) << t.id;
        EXPECT_LE(p.dead_time, 0.4 * p.time_constant() + 1e-9) << t.id;
        EXPECT_GE(p.gain, 0.5) << t.id;
        EXPECT_LE(p.gain, 10.0) << t.id;
        if (t.window == trials::WindowKind::faint_output) {
            const double output_moves = std::fabs(t.sv - t.sv_before) / p.gain;
            EXPECT_GE(p.gain, 3.0) << t.id;
            EXPECT_LE(output_moves, 3.05) << t.id;
            EXPECT_GE(output_moves, 0.4) << t.id;  // less where the output's limits cut the change
        }
        if (t.window == trials::WindowKind::moving_start) {
            EXPECT_GT(t.moving_for, 0) << t.id;
            EXPECT_NE(t.sv_early, t.sv_before) << t.id;
        }
    }
}

}  // namespace
