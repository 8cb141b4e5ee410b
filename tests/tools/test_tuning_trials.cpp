// The reference service on random plants and windows (the tuning-trials tool runs
// hundreds; here a sample that fits the suite's time): no answer may make the loop on
// the true process unstable, overshoot past 5 % or do worse than the settings that run
// now. A failing plant prints its seed, which `tuning-trials --plant SEED` replays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "trial.h"
#include "trial_window.h"
#include "tuning_answer.h"

namespace {

// Seeds after the ones the tool's default run starts from, so that this sample is not
// the one the service was looked at most closely on.
constexpr unsigned FIRST_SEED = 1000;
constexpr unsigned DEFAULT_COUNT = 40;  // about two minutes in the sanitizer build

unsigned sample_size() {
    const char* text = std::getenv("PT_TRIALS_COUNT");
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : DEFAULT_COUNT;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

TEST(RandomPlants, AnswersAreSafeAndNoWorseThanTheStart) {
    const unsigned count = sample_size();
    std::vector<double> to_best, to_relay;
    unsigned refused = 0;
    for (unsigned seed = FIRST_SEED; seed < FIRST_SEED + count; ++seed) {
        const trials::TrialResult r = trials::run_trial(trials::random_plant(seed));
        const std::string report = trials::report(r);
        std::printf("%s", report.c_str());
        EXPECT_FALSE(trials::unstable(r)) << report;
        EXPECT_FALSE(trials::overshoots(r)) << report;
        EXPECT_FALSE(trials::worse_than_start(r)) << report;
        if (!r.refusal.empty()) ++refused;
        if (const auto ratio = trials::best_ratio(r)) to_best.push_back(*ratio);
        if (const auto ratio = trials::relay_ratio(r)) to_relay.push_back(*ratio);
    }
    std::printf(
        "%u plants from seed %u: %u refused; answer / robust best PI median %.2f, / relay median %.2f\n",
        count, FIRST_SEED, refused, median(to_best), median(to_relay));
    // Loose guards on the quality: the tool's run of 500 plants holds the figures.
    EXPECT_LE(refused, count / 4);
    EXPECT_LE(median(to_best), 1.5);
}

// Plants of the tool's run where the settings that run now stand, each for one of the
// reasons a safer proposal does not replace them: the answer is the start, and
// model.choice says why.
TEST(RandomPlants, SettingsThatRunNowStandWhereNothingIsClearlyBetter) {
    const std::pair<unsigned, const char*> cases[] = {
        {344, "升温比当前参数慢"},                    // passes the gate; the proposal heats up slower
        {156, "的过程模型上设定值阶跃比当前参数慢"},  // passes; the proposal is slower 30 % off
        {9, "需要更大的裕度"},                        // runs well on the model, short of the margins
        {128, "记录中设定值变化超调不超过"},          // the window records it settling within 5 %
    };
    for (const auto& [seed, why] : cases) {
        const trials::TrialPlant plant = trials::random_plant(seed);
        const auto reply = tuner::answer_tuning_request(tuner::write_json(trials::window_request(plant)));
        ASSERT_FALSE(reply.body.contains("error")) << "seed " << seed << ": " << reply.body.dump();
        EXPECT_EQ(reply.body["p1"], plant.start.p1) << "seed " << seed;
        EXPECT_EQ(reply.body["p2"], plant.start.p2) << "seed " << seed;
        EXPECT_EQ(reply.body["rt"], plant.start.rt) << "seed " << seed;
        EXPECT_NE(reply.body["model"]["choice"].get<std::string>().find(why), std::string::npos)
            << "seed " << seed << ": " << reply.body["model"]["choice"].get<std::string>();
    }
}

}  // namespace
