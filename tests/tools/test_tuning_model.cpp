// The reference service's pure parts: reading records, the deviation statistics and
// the settings rule, each against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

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

// theta = dead time + 0.5 s; band = 1000 * gain * 2.5 theta / time constant; p2 = 20 theta;
// control period at most theta / 3.
INSTANTIATE_TEST_SUITE_P(
    Models, SettingsRule,
    ::testing::Values(
        RuleCase{"oven_like", {3.0, 300.0, 19.5, 1.0}, 2, {500, 400, 0, 2}},
        RuleCase{"period_too_long_for_the_dead_time", {3.0, 300.0, 19.5, 1.0}, 30, {500, 400, 0, 6}},
        RuleCase{"continuous_output_stays_continuous", {3.0, 300.0, 19.5, 1.0}, 0, {500, 400, 0, 0}},
        RuleCase{"unknown_period_gets_the_limit", {3.0, 300.0, 19.5, 1.0}, std::nullopt, {500, 400, 0, 6}},
        RuleCase{"short_dead_time_period_at_least_one", {1.2, 100.0, 0.0, 1.0}, std::nullopt, {15, 10, 0, 1}},
        RuleCase{"band_and_integral_clamped_high", {50.0, 10.0, 899.5, 1.0}, 2, {9999, 9999, 0, 2}},
        RuleCase{"band_clamped_low", {0.001, 50000.0, 0.0, 1.0}, 1, {1, 10, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
