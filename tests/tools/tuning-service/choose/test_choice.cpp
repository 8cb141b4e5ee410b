// Never worse: the choice between the settings that run now and the proposals, on the
// designed proposals for the oven and on proposals made by hand for each rule.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "choose/choice.h"
#include "tools/tuning-service/model_sets.h"

namespace {

using tuner::Choice;
using tuner::Family;
using tuner::Outcome;
using tuner::PidParams;
using tuner::ProcessModel;
using tuner::Proposal;

// The oven and the members a window of it could not rule out.
std::vector<ProcessModel> oven_set() {
    return tuning_test::set_around(tuner::first_order(3.0, 300.0, 20.0, 25.0));
}
const tuner::OperatingPoint OVEN_AT{100.0, 10.0, 25.0};

Choice choose_for(const std::optional<PidParams>& current) {
    const std::vector<ProcessModel> set = oven_set();
    return tuner::choose(set, OVEN_AT, current, tuner::propose(set, OVEN_AT, current, 2, 0.0));
}

// What the service would answer for the oven with nothing running.
PidParams designed_answer() {
    const Choice c = choose_for(std::nullopt);
    EXPECT_TRUE(c.pid);
    return c.pid.value_or(PidParams{});
}

struct OutcomeCase {
    const char* name;
    std::optional<PidParams> current;  // none: use the designed answer itself
    bool known;                        // whether settings run now
    Outcome outcome;
    const char* why;  // part of not_better, where kept
};
std::ostream& operator<<(std::ostream& os, const OutcomeCase& c) { return os << c.name; }

class Outcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcomes, FollowTheNeverWorseRule) {
    const OutcomeCase& c = GetParam();
    const std::optional<PidParams> current = c.known ? c.current.value_or(designed_answer()) : c.current;
    const Choice choice = choose_for(current);
    EXPECT_EQ(choice.outcome, c.outcome);
    ASSERT_TRUE(choice.pid);
    EXPECT_TRUE(choice.gate.passed) << choice.gate.failure;
    EXPECT_EQ(choice.current_gate.has_value(), c.known);
    switch (c.outcome) {
        case Outcome::kept:
            EXPECT_EQ(*choice.pid, *current);
            EXPECT_NE(choice.not_better.find(c.why), std::string::npos) << choice.not_better;
            break;
        case Outcome::replaced:
            ASSERT_TRUE(choice.candidate);
            EXPECT_EQ(*choice.pid, choice.candidate->pid);
            EXPECT_GE(choice.improvement, tuner::MIN_IMPROVEMENT);
            EXPECT_TRUE(choice.current_gate->passed);
            break;
        case Outcome::made_safe:
            ASSERT_TRUE(choice.candidate);
            EXPECT_EQ(*choice.pid, choice.candidate->pid);
            EXPECT_FALSE(choice.current_gate->passed);
            EXPECT_FALSE(choice.current_gate->failure.empty());
            break;
        case Outcome::proposed:
            ASSERT_TRUE(choice.candidate);
            EXPECT_EQ(*choice.pid, choice.candidate->pid);
            break;
        case Outcome::too_wide:
        case Outcome::nothing_passes:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Currents, Outcomes,
    ::testing::Values(
        // The oven's start oscillates: anything safe is better.
        OutcomeCase{"unstable_made_safe", PidParams{30, 60, 0, 2}, true, Outcome::made_safe, ""},
        // Safe but slow: the band three times as wide as the design's.
        OutcomeCase{"slow_but_safe_replaced", PidParams{2400, 300, 0, 2}, true, Outcome::replaced, ""},
        // What the service itself would answer stands: nothing cuts its cost by a tenth.
        OutcomeCase{"already_the_best_kept", std::nullopt, true, Outcome::kept, "不足"},
        OutcomeCase{"none_known_proposed", std::nullopt, false, Outcome::proposed, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A process no PI can hold within the gate's margins, and settings that run now that
// fail too: no answer, and the gate's verdict on what runs now.
TEST(Choose, GivesNoSettingsWhereNothingPasses) {
    const std::vector<ProcessModel> set{tuner::first_order(50.0, 10.0, 899.5, 25.0)};
    const tuner::OperatingPoint at{100.0, 10.0, 1.5};
    const PidParams current{100, 10, 0, 0};
    const Choice choice = tuner::choose(set, at, current, tuner::propose(set, at, current, 0, 0.0));
    EXPECT_EQ(choice.outcome, Outcome::nothing_passes);
    EXPECT_FALSE(choice.pid);
    EXPECT_FALSE(choice.candidate);
    ASSERT_TRUE(choice.current_gate);
    EXPECT_FALSE(choice.current_gate->passed);
}

// Settings fine on the oven fail only on a member with three times its gain and dead time,
// and what holds that member as well is several times slower on the oven: too weak a
// window for any useful answer, where a member half again as far off still gets its safer settings.
TEST(Choose, GivesNoSettingsWhereOnlyTheSetsDoubtFailsWhatRunsAndTheSafeAreFarSlower) {
    const PidParams current{800, 300, 0, 0};
    const auto with_far_member = [&](double factor) {
        std::vector<ProcessModel> set = oven_set();
        ProcessModel far = set.front();
        far.gain *= factor;
        far.dead_time *= factor;
        set.push_back(far);
        return tuner::choose(set, OVEN_AT, current, tuner::propose(set, OVEN_AT, current, 0, 0.0));
    };
    const Choice far = with_far_member(3.0);
    EXPECT_EQ(far.outcome, Outcome::too_wide);
    EXPECT_FALSE(far.pid);
    ASSERT_TRUE(far.candidate);
    EXPECT_LT(far.improvement, 1.0 - tuner::USEFUL_SLOWDOWN);
    ASSERT_TRUE(far.current_gate);
    EXPECT_FALSE(far.current_gate->passed);
    const Choice near = with_far_member(1.5);
    EXPECT_EQ(near.outcome, Outcome::made_safe);
    EXPECT_TRUE(near.pid);
}

// A strong heater behind a dead time longer than its lag. At 8 degC/% only the widest band
// leaves the margins, and its integral time is shortened to the shortest that passes; at
// 9.8 degC/% not even the slowest PI the registers hold does, which the choice says.
TEST(Choose, AtTheWidestBandShortensTheIntegralOrSaysTheBandIsTooNarrow) {
    const auto choose_for_gain = [](double gain) {
        const ProcessModel m = tuner::first_order(gain, 118.8, 140.0, 25.0);
        const tuner::OperatingPoint at{315.2, 20.0, (315.2 - 25.0) / gain};
        const auto set = tuning_test::set_around(m);
        return tuner::choose(set, at, std::nullopt, tuner::propose(set, at, std::nullopt, 0, 0.0));
    };
    const Choice strong = choose_for_gain(8.0);
    EXPECT_EQ(strong.outcome, Outcome::proposed);
    ASSERT_TRUE(strong.pid);
    EXPECT_EQ(strong.pid->p1, tuner::SLOWEST_REGISTER);
    EXPECT_LT(strong.pid->p2, tuner::SLOWEST_REGISTER / 10);
    EXPECT_TRUE(strong.gate.passed);
    const Choice stronger = choose_for_gain(9.8);
    EXPECT_EQ(stronger.outcome, Outcome::nothing_passes);
    EXPECT_TRUE(stronger.beyond_the_band);
}

Proposal by_hand(PidParams pid, Family family, double cost) { return {pid, family, "by hand", cost}; }

// The rules one at a time, on proposals made by hand (their costs as given).
TEST(Choose, TakesTheCheapestProposalThatPasses) {
    const Choice c = tuner::choose(
        oven_set(), OVEN_AT, std::nullopt,
        {by_hand({30, 60, 0, 0}, Family::designed, 1.0), by_hand({1600, 300, 0, 0}, Family::slow, 300.0),
         by_hand({800, 300, 0, 0}, Family::designed, 200.0)});
    EXPECT_EQ(c.outcome, Outcome::proposed);
    EXPECT_EQ(c.pid, (PidParams{800, 300, 0, 0}));
    ASSERT_TRUE(c.candidate);
    EXPECT_EQ(c.candidate->cost, 200.0);
}

TEST(Choose, MendsOnlySettingsThatFail) {
    const Proposal mended = by_hand({800, 300, 0, 2}, Family::mended, 0.001);
    // What runs now passes: the mended proposal is no candidate, and nothing else is.
    const Choice passing = tuner::choose(oven_set(), OVEN_AT, PidParams{900, 300, 0, 2}, {mended});
    EXPECT_EQ(passing.outcome, Outcome::kept);
    EXPECT_FALSE(passing.candidate);
    EXPECT_TRUE(passing.not_better.empty());
    EXPECT_EQ(passing.pid, (PidParams{900, 300, 0, 2}));
    // What runs now fails: the mended proposal makes it safe.
    const Choice failing = tuner::choose(oven_set(), OVEN_AT, PidParams{30, 60, 0, 2}, {mended});
    EXPECT_EQ(failing.outcome, Outcome::made_safe);
    EXPECT_EQ(failing.pid, mended.pid);
}

// A candidate that claims a far lower cost but is slower on a run than what runs now is
// no reason to change, whether twice as slow or a tenth: a change never trades one run
// for another.
TEST(Choose, KeepsWhatRunsNowWhereTheCandidateIsSlowerSomewhere) {
    const PidParams current{800, 300, 0, 0};
    for (const int band : {1600, 880}) {
        const Choice c =
            tuner::choose(oven_set(), OVEN_AT, current, {by_hand({band, 300, 0, 0}, Family::designed, 1.0)});
        EXPECT_EQ(c.outcome, Outcome::kept) << band;
        EXPECT_EQ(c.pid, current) << band;
        ASSERT_TRUE(c.candidate) << band;
        EXPECT_GE(c.improvement, tuner::MIN_IMPROVEMENT) << band;
        EXPECT_NE(c.not_better.find("比当前参数慢"), std::string::npos) << band << ": " << c.not_better;
    }
}

}  // namespace
