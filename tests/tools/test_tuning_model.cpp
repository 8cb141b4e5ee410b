// The reference service's pure parts: reading records, the deviation statistics and
// the settings rule, each against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "tuning_model.h"

namespace {

using tuner::Map;

struct SampleCase {
    const char* name;
    Map record;
    std::optional<double> pv, mv;  // none: the record is skipped
};

class ReadSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(ReadSample, ReadsOrSkips) {
    const auto& c = GetParam();
    const auto got = tuner::read_sample(c.record);
    ASSERT_EQ(got.has_value(), c.pv.has_value()) << c.record.dump();
    if (!got) return;
    EXPECT_EQ(got->pv, *c.pv);
    EXPECT_EQ(got->mv, *c.mv);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ReadSample,
    ::testing::Values(
        SampleCase{"history_form", Map{{"PV", 25.3}, {"MV", "37%"}}, 25.3, 37.0},
        SampleCase{"texts", Map{{"PV", " 25.3 "}, {"MV", "37 %"}}, 25.3, 37.0},
        SampleCase{"plain_mv_number", Map{{"PV", 25}, {"MV", 37.5}}, 25.0, 37.5},
        SampleCase{"mv_without_percent", Map{{"PV", 25.0}, {"MV", "0"}}, 25.0, 0.0},
        SampleCase{"pv_not_a_number", Map{{"PV", "abc"}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"pv_null", Map{{"PV", nullptr}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"mv_missing", Map{{"PV", 25.0}}, std::nullopt, std::nullopt},
        SampleCase{"mv_only_percent", Map{{"PV", 25.0}, {"MV", "%"}}, std::nullopt, std::nullopt},
        SampleCase{"mv_infinite", Map{{"PV", 25.0}, {"MV", "1e400%"}}, std::nullopt, std::nullopt},
        SampleCase{"pv_nan_text", Map{{"PV", "nan"}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"pv_beyond_any_reading", Map{{"PV", 1e7}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"pv_a_list", Map{{"PV", Map::array({25.0})}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"not_an_object", Map::array({25.0, "37%"}), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Deviations, LargestEachWayAndMeanAbsolute) {
    using S = tuner::Sample;
    const auto d = tuner::deviations({S{100.3, 0}, S{99.5, 0}, S{100.0, 0}, S{101.2, 0}}, 100.0);
    EXPECT_EQ(d.maxpd, 1.2);
    EXPECT_EQ(d.maxnd, -0.5);
    EXPECT_EQ(d.ad, 0.5);  // (0.3 + 0.5 + 0 + 1.2) / 4
}

TEST(Deviations, NoneOnOneSideGivesZeroThere) {
    using S = tuner::Sample;
    const auto below = tuner::deviations({S{99.0, 0}, S{98.0, 0}}, 100.0);
    EXPECT_EQ(below.maxpd, 0.0);
    EXPECT_FALSE(std::signbit(below.maxpd));
    EXPECT_EQ(below.maxnd, -2.0);
    const auto above = tuner::deviations({S{100.04, 0}}, 100.0);
    EXPECT_EQ(above.maxnd, 0.0);
    EXPECT_EQ(above.maxpd, 0.04);
}

struct RuleCase {
    const char* name;
    tuner::Fopdt model;
    std::optional<int> current_ctl;
    tuner::PidParams expected;
};

class SettingsRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SettingsRule, GivesRegisterValues) {
    const auto& c = GetParam();
    const auto got = tuner::simc_pid(c.model, c.current_ctl);
    EXPECT_EQ(got.p1, c.expected.p1);
    EXPECT_EQ(got.p2, c.expected.p2);
    EXPECT_EQ(got.rt, c.expected.rt);
    EXPECT_EQ(got.ctl, c.expected.ctl);
}

// theta = dead time + 0.5 s; band = 1000 * gain * 3.5 theta / time constant;
// p2 = min(time constant, 84 theta); control period at most theta / 3.
INSTANTIATE_TEST_SUITE_P(
    Models, SettingsRule,
    ::testing::Values(
        RuleCase{"oven_like", {3.0, 300.0, 19.5}, 2, {700, 300, 0, 2}},
        RuleCase{"period_too_long_for_the_dead_time", {3.0, 300.0, 19.5}, 30, {700, 300, 0, 6}},
        RuleCase{"continuous_output_stays_continuous", {3.0, 300.0, 19.5}, 0, {700, 300, 0, 0}},
        RuleCase{"unknown_period_gets_the_limit", {3.0, 300.0, 19.5}, std::nullopt, {700, 300, 0, 6}},
        RuleCase{"integral_capped_when_lag_dominant", {5.0, 2000.0, 2.5}, 0, {26, 252, 0, 0}},
        RuleCase{"short_dead_time_period_at_least_one", {1.2, 100.0, 0.0}, std::nullopt, {21, 42, 0, 1}},
        RuleCase{"band_clamped_high", {50.0, 10.0, 899.5}, 2, {9999, 10, 0, 2}},
        RuleCase{"integral_clamped_high", {0.1, 50000.0, 899.5}, 2, {6, 9999, 0, 2}},
        RuleCase{"band_clamped_low", {0.001, 50000.0, 0.0}, 1, {1, 42, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Measurement noise spans a degree in a settled loop; only a lasting change of the
// mean temperature and of the mean output counts as excitation, or a swing faster than
// a minute's mean shows.
TEST(Excitation, NeedsTheMeanOutputAndTemperatureToMove) {
    using S = tuner::Sample;
    std::vector<S> settled, stepped, swinging;
    for (int k = 0; k < 600; ++k) {
        const double noise = (k % 3 - 1) * 0.5;
        const double jitter = (k % 2) * 3.0;  // three percent from record to record
        settled.push_back(S{100.0 + noise, 50.0 + jitter});
        stepped.push_back(S{(k < 300 ? 100.0 : 100.8) + noise, (k < 300 ? 50.0 : 53.0) + jitter});
        // Full output for four seconds, none for four: PV swings four degrees.
        const bool on = k % 8 < 4;
        swinging.push_back(S{100.0 + (on ? k % 4 : 4 - k % 4), on ? 100.0 : 0.0});
    }
    using tuner::Excitation;
    EXPECT_EQ(tuner::excitation(settled), Excitation::none);
    EXPECT_EQ(tuner::excitation(stepped), Excitation::enough);
    EXPECT_EQ(tuner::excitation(swinging), Excitation::enough);
    // The temperature moves, the output's mean only by its jitter: the rounding of the
    // output could account for the move.
    std::vector<S> output_still = stepped;
    for (std::size_t k = 0; k < output_still.size(); ++k) output_still[k].mv = 50.0 + (k % 2) * 3.0;
    EXPECT_EQ(tuner::excitation(output_still), Excitation::output_still);
    EXPECT_EQ(tuner::excitation({}), Excitation::none);
}

// The window's own change under the settings that run now: how far past the set point
// it went, where the window shows it from rest to settled.
TEST(RecordedOvershoot, IsReadWhereTheWindowShowsTheWholeChange) {
    using S = tuner::Sample;
    // From `from` for two minutes, straight to `peak` over a minute, then to `end`.
    const auto window = [](double from, double peak, double end) {
        std::vector<S> v;
        for (int k = 0; k < 600; ++k) {
            const double pv = k < 120   ? from
                              : k < 180 ? from + (peak - from) * (k - 120) / 60.0
                              : k < 300 ? peak + (end - peak) * (k - 180) / 120.0
                                        : end;
            v.push_back(S{pv, 50.0});
        }
        return v;
    };
    const auto near = [](std::optional<double> got, double expected) {
        return got && std::fabs(*got - expected) < 0.005;
    };
    EXPECT_TRUE(near(tuner::recorded_overshoot(window(100.0, 111.0, 110.0), 110.0), 0.1));
    EXPECT_TRUE(near(tuner::recorded_overshoot(window(100.0, 110.0, 110.0), 110.0), 0.0));
    EXPECT_TRUE(near(tuner::recorded_overshoot(window(110.0, 99.5, 100.0), 100.0), 0.05));
    EXPECT_FALSE(tuner::recorded_overshoot(window(100.0, 105.0, 105.0), 110.0));  // never gets there
    EXPECT_FALSE(tuner::recorded_overshoot(window(100.0, 112.0, 108.0), 110.0));  // not settled
    EXPECT_FALSE(tuner::recorded_overshoot(window(100.0, 101.0, 101.0), 101.0));  // too small to tell
    std::vector<S> at_full_output = window(100.0, 110.0, 110.0);
    for (int k = 120; k < 180; ++k) at_full_output[k].mv = 100.0;
    EXPECT_FALSE(tuner::recorded_overshoot(at_full_output, 110.0));
}

// White jitter from record to record is told from a step and from a fast swing.
TEST(OutputJitter, IsWhatJumpsFromRecordToRecordOnItsOwn) {
    using S = tuner::Sample;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jump(0.0, 100.0);
    std::vector<S> chatter, step, swing;
    for (int k = 0; k < 3600; ++k) {
        chatter.push_back(S{100.0, std::round(jump(rng))});
        step.push_back(S{100.0, k < 1800 ? 20.0 : 60.0});
        swing.push_back(S{100.0, k % 10 < 5 ? 100.0 : 0.0});
    }
    EXPECT_GT(tuner::output_jitter(chatter), 25.0);
    EXPECT_LT(tuner::output_jitter(step), 1.0);
    EXPECT_LT(tuner::output_jitter(swing), 1.0);
    EXPECT_GT(tuner::output_jitter(chatter), tuner::MAX_OUTPUT_JITTER);
}

// Whole-percent records of a slowly moving output are a staircase; the output passed
// the half percent between two steps at their boundary, and runs between such
// crossings are straight lines. Runs at the ends, turns and jumps keep their value.
struct UnsteppedCase {
    const char* name;
    std::vector<double> records;
    std::vector<double> expected;
};

class Unstepped : public ::testing::TestWithParam<UnsteppedCase> {};

TEST_P(Unstepped, DrawsTheOutputBetweenItsRecords) {
    const auto& c = GetParam();
    std::vector<tuner::Sample> samples;
    for (const double mv : c.records) samples.push_back({100.0, mv});
    const std::vector<double> got = tuner::unstepped_outputs(samples);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-12) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Records, Unstepped,
    ::testing::Values(
        // The run of 11 lies between the crossings of 10.5 (at 1.5) and 11.5 (at 3.5).
        UnsteppedCase{"rising", {10, 10, 11, 11, 12, 12}, {10, 10, 10.75, 11.25, 12, 12}},
        UnsteppedCase{"falling", {12, 11, 11, 11, 10}, {12, 11.5 - 1.0 / 6.0, 11.0, 10.5 + 1.0 / 6.0, 10}},
        UnsteppedCase{"turning_back", {10, 11, 11, 10}, {10, 11, 11, 10}},
        UnsteppedCase{"next_to_a_jump", {10, 11, 11, 15}, {10, 11, 11, 15}},
        UnsteppedCase{"not_whole_percents", {10, 10.5, 11, 11.5}, {10, 10.5, 11, 11.5}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
