// A request's records as samples, and what they show at a glance: each against values
// worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "window/window_samples.h"

namespace {

using tuner::Map;
using tuner::Sample;

struct SampleCase {
    const char* name;
    Map record;
    std::optional<double> pv, mv;  // none: the record is skipped
};
std::ostream& operator<<(std::ostream& os, const SampleCase& c) { return os << c.name; }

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
        SampleCase{"mv_percent_then_tab", Map{{"PV", 25.0}, {"MV", "12%\t"}}, 25.0, 12.0},
        SampleCase{"other_members_ignored", Map{{"time", "x"}, {"MV", "1%"}, {"PV", -3}}, -3.0, 1.0},
        SampleCase{"at_the_largest_reading", Map{{"PV", 1e6}, {"MV", "-1e6%"}}, 1e6, -1e6},
        SampleCase{"pv_not_a_number", Map{{"PV", "abc"}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"pv_null", Map{{"PV", nullptr}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"mv_missing", Map{{"PV", 25.0}}, std::nullopt, std::nullopt},
        SampleCase{"mv_only_percent", Map{{"PV", 25.0}, {"MV", "%"}}, std::nullopt, std::nullopt},
        SampleCase{"mv_two_percents", Map{{"PV", 25.0}, {"MV", "3%%"}}, std::nullopt, std::nullopt},
        SampleCase{"mv_infinite", Map{{"PV", 25.0}, {"MV", "1e400%"}}, std::nullopt, std::nullopt},
        SampleCase{"pv_nan_text", Map{{"PV", "nan"}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"pv_beyond_any_reading", Map{{"PV", 1e6 + 1}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"pv_a_list", Map{{"PV", Map::array({25.0})}, {"MV", "37%"}}, std::nullopt, std::nullopt},
        SampleCase{"not_an_object", Map::array({25.0, "37%"}), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsableSamples, KeepTheReadableRecordsInOrder) {
    const Map data = Map::array(
        {Map{{"PV", 1}, {"MV", "2%"}}, Map{{"PV", "x"}, {"MV", "2%"}}, 5, Map{{"PV", 3}, {"MV", "4%"}}});
    const std::vector<Sample> got = tuner::usable_samples(data);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].pv, 1.0);
    EXPECT_EQ(got[1].mv, 4.0);
    EXPECT_TRUE(tuner::usable_samples(Map{{"PV", 1}, {"MV", "2%"}}).empty());  // not a list
    EXPECT_TRUE(tuner::usable_samples(Map()).empty());
}

TEST(Deviations, LargestEachWayAndMeanAbsolute) {
    const auto d =
        tuner::deviations({Sample{100.3, 0}, Sample{99.5, 0}, Sample{100.0, 0}, Sample{101.2, 0}}, 100.0);
    EXPECT_EQ(d.maxpd, 1.2);
    EXPECT_EQ(d.maxnd, -0.5);
    EXPECT_EQ(d.ad, 0.5);  // (0.3 + 0.5 + 0 + 1.2) / 4
}

TEST(Deviations, NoneOnOneSideGivesZeroThere) {
    const auto below = tuner::deviations({Sample{99.0, 0}, Sample{98.0, 0}}, 100.0);
    EXPECT_EQ(below.maxpd, 0.0);
    EXPECT_FALSE(std::signbit(below.maxpd));
    EXPECT_EQ(below.maxnd, -2.0);
    const auto above = tuner::deviations({Sample{100.04, 0}}, 100.0);
    EXPECT_EQ(above.maxnd, 0.0);
    EXPECT_FALSE(std::signbit(above.maxnd));
    EXPECT_EQ(above.maxpd, 0.04);
    const auto none = tuner::deviations({}, 100.0);
    EXPECT_EQ(none.maxpd, 0.0);
    EXPECT_EQ(none.ad, 0.0);
}

// Measurement noise spans a degree in a settled loop; only a lasting change of the
// mean temperature and of the mean output counts as excitation, or a swing faster than
// a minute's mean shows.
TEST(Excitation, NeedsTheMeanOutputAndTemperatureToMove) {
    std::vector<Sample> settled, stepped, swinging;
    for (int k = 0; k < 600; ++k) {
        const double noise = (k % 3 - 1) * 0.5;
        const double jitter = (k % 2) * 3.0;  // three percent from record to record
        settled.push_back(Sample{100.0 + noise, 50.0 + jitter});
        stepped.push_back(Sample{(k < 300 ? 100.0 : 100.8) + noise, (k < 300 ? 50.0 : 53.0) + jitter});
        // Full output for four seconds, none for four: PV swings four degrees.
        const bool on = k % 8 < 4;
        swinging.push_back(Sample{100.0 + (on ? k % 4 : 4 - k % 4), on ? 100.0 : 0.0});
    }
    using tuner::Excitation;
    EXPECT_EQ(tuner::excitation(settled), Excitation::none);
    EXPECT_EQ(tuner::excitation(stepped), Excitation::enough);
    EXPECT_EQ(tuner::excitation(swinging), Excitation::enough);
    // The temperature moves, the output's mean only by its jitter: the rounding of the
    // output could account for the move.
    std::vector<Sample> output_still = stepped;
    for (std::size_t k = 0; k < output_still.size(); ++k) output_still[k].mv = 50.0 + (k % 2) * 3.0;
    EXPECT_EQ(tuner::excitation(output_still), Excitation::output_still);
    EXPECT_EQ(tuner::excitation({}), Excitation::none);
}

// An output known finer than its records (recomputed by the controller's law) tells the
// gain from a move of a fraction of a percent: the caller lowers the span it needs.
TEST(Excitation, TakesTheOutputSpanItIsGiven) {
    std::vector<Sample> small_move;
    for (int k = 0; k < 600; ++k)
        small_move.push_back(Sample{k < 300 ? 100.0 : 101.0, k < 300 ? 40.0 : 40.8});
    using tuner::Excitation;
    EXPECT_EQ(tuner::excitation(small_move), Excitation::output_still);
    EXPECT_EQ(tuner::excitation(small_move, 0.5), Excitation::enough);
    EXPECT_EQ(tuner::excitation(small_move, 0.9), Excitation::output_still);
    // The temperature must move all the same.
    for (Sample& s : small_move) s.pv = 100.0;
    EXPECT_EQ(tuner::excitation(small_move, 0.5), Excitation::none);
}

// White jitter from record to record is told from a step and from a fast swing.
TEST(OutputJitter, IsWhatJumpsFromRecordToRecordOnItsOwn) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jump(0.0, 100.0);
    std::vector<Sample> chatter, step, swing;
    for (int k = 0; k < 3600; ++k) {
        chatter.push_back(Sample{100.0, std::round(jump(rng))});
        step.push_back(Sample{100.0, k < 1800 ? 20.0 : 60.0});
        swing.push_back(Sample{100.0, k % 10 < 5 ? 100.0 : 0.0});
    }
    EXPECT_GT(tuner::output_jitter(chatter), 25.0);
    EXPECT_LT(tuner::output_jitter(step), 1.0);
    EXPECT_LT(tuner::output_jitter(swing), 1.0);
    EXPECT_GT(tuner::output_jitter(chatter), tuner::MAX_OUTPUT_JITTER);
    EXPECT_EQ(tuner::output_jitter({Sample{1, 0}, Sample{1, 100}}), 0.0);  // too few to tell
}

TEST(StartingTemperature, IsTheMeanOfTheFirstMinute) {
    std::vector<Sample> window;
    for (std::size_t k = 0; k < 2 * tuner::PV_SMOOTHING; ++k)
        window.push_back(Sample{k < tuner::PV_SMOOTHING ? 30.0 + (k % 2) : 90.0, 50.0});
    EXPECT_DOUBLE_EQ(tuner::starting_temperature(window), 30.5);
    EXPECT_DOUBLE_EQ(tuner::starting_temperature({Sample{20.0, 0}, Sample{21.0, 0}}), 20.5);
    EXPECT_TRUE(std::isnan(tuner::starting_temperature({})));
}

// Whole-percent records of a slowly moving output are a staircase; the output passed
// the half percent between two steps at their boundary, and runs between such
// crossings are straight lines. Runs at the ends, turns and jumps keep their value.
struct UnsteppedCase {
    const char* name;
    std::vector<double> records;
    std::vector<double> expected;
};
std::ostream& operator<<(std::ostream& os, const UnsteppedCase& c) { return os << c.name; }

class Unstepped : public ::testing::TestWithParam<UnsteppedCase> {};

TEST_P(Unstepped, DrawsTheOutputBetweenItsRecords) {
    const auto& c = GetParam();
    std::vector<Sample> samples;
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
        UnsteppedCase{"not_whole_percents", {10, 10.5, 11, 11.5}, {10, 10.5, 11, 11.5}},
        UnsteppedCase{"one_run", {7, 7, 7}, {7, 7, 7}}, UnsteppedCase{"empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
