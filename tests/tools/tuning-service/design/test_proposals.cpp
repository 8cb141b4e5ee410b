// The proposals put to the gate: their families, the control period they share, the
// current settings mended, and a derivative only where it pays and the noise allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "design/proposals.h"
#include "design/robust_pid.h"
#include "design/simc.h"
#include "tools/tuning-service/model_sets.h"

namespace {

using tuner::Family;
using tuner::PidParams;
using tuner::ProcessModel;
using tuner::Proposal;
using tuning_test::set_around;

tuner::OperatingPoint at_100(const ProcessModel& m) { return {100.0, 10.0, (100.0 - m.base) / m.gain}; }

// Pointers into `all`, which must outlive them.
std::vector<const Proposal*> of_family(const std::vector<Proposal>& all, Family family) {
    std::vector<const Proposal*> out;
    for (const Proposal& p : all)
        if (p.family == family) out.push_back(&p);
    return out;
}

// The oven under settings that run now with a period of 30 s: SIMC allows 6 s.
TEST(Propose, GivesEachFamilyAtSimcsControlPeriod) {
    const ProcessModel oven = tuner::first_order(3.0, 300.0, 20.0, 25.0);
    const PidParams current{2400, 300, 0, 30};
    const std::vector<Proposal> all = tuner::propose(set_around(oven), at_100(oven), current, 30, 0.0);
    const int ctl = tuner::simc_pid(oven, 30).ctl;
    ASSERT_EQ(ctl, 6);
    for (const Proposal& p : all) {
        EXPECT_EQ(p.pid.ctl, ctl) << p.name;
        EXPECT_FALSE(p.name.empty());
        EXPECT_TRUE(std::isfinite(p.cost)) << p.name;
        EXPECT_GT(p.cost, 0.0) << p.name;
    }
    const auto designed = of_family(all, Family::designed);
    ASSERT_EQ(designed.size(), 1 + std::size(tuner::CAUTIOUS_BANDS));
    EXPECT_EQ(all.front().family, Family::designed);
    for (std::size_t i = 1; i < designed.size(); ++i) {
        EXPECT_EQ(designed[i]->pid.p2, designed[0]->pid.p2);
        EXPECT_EQ(designed[i]->pid.p1,
                  static_cast<int>(std::round(designed[0]->pid.p1 * tuner::CAUTIOUS_BANDS[i - 1])));
        // A wider band is slower: each costs more than the designed one.
        EXPECT_GT(designed[i]->cost, designed[0]->cost);
    }
    // SIMC slowed, and the slowest PI the registers hold.
    const auto slow = of_family(all, Family::slow);
    ASSERT_EQ(slow.size(), std::size(tuner::SLOW_TAU_C) + 1);
    EXPECT_EQ(slow[0]->pid, tuner::simc_pid(oven, 30, tuner::SLOW_TAU_C[0]));
    EXPECT_EQ(slow.back()->pid, (PidParams{tuner::SLOWEST_REGISTER, tuner::SLOWEST_REGISTER, 0, ctl}));
    const auto mended = of_family(all, Family::mended);
    ASSERT_EQ(mended.size(), std::size(tuner::CAUTIOUS_BANDS));
    for (std::size_t i = 0; i < mended.size(); ++i) {
        EXPECT_EQ(mended[i]->pid.p1, static_cast<int>(std::round(current.p1 * tuner::CAUTIOUS_BANDS[i])));
        EXPECT_EQ(mended[i]->pid.p2, current.p2);
        EXPECT_EQ(mended[i]->pid.rt, current.rt);
    }
}

// Without settings that run now nothing is mended; settings without an integral are
// mended with the shortest one (none would leave a load's offset for good), which here
// makes every one of them ring; of settings a little too tight for the oven, the wider
// bands that the design's check passes with its margin are proposed, and only those.
TEST(Propose, MendsOnlySettingsThatRunNowWhereTheDesignsCheckPasses) {
    const ProcessModel oven = tuner::first_order(3.0, 300.0, 20.0, 25.0);
    const auto set = set_around(oven);
    EXPECT_TRUE(of_family(tuner::propose(set, at_100(oven), std::nullopt, 2, 0.0), Family::mended).empty());
    const std::vector<Proposal> without_integral =
        tuner::propose(set, at_100(oven), PidParams{800, 0, 0, 2}, 2, 0.0);
    for (const Proposal* p : of_family(without_integral, Family::mended)) EXPECT_EQ(p->pid.p2, 1);
    const PidParams tight{250, 300, 0, 2};
    const std::vector<Proposal> all = tuner::propose(set, at_100(oven), tight, 2, 0.0);
    const auto mended = of_family(all, Family::mended);
    ASSERT_FALSE(mended.empty());
    EXPECT_LT(mended.size(), std::size(tuner::CAUTIOUS_BANDS));
    const tuner::DesignCheck check(set, at_100(oven), tuner::simc_pid(oven, 2).ctl);
    for (const Proposal* p : mended) EXPECT_TRUE(check.passes(p->pid, tuner::DESIGN_OVERSHOOT)) << p->pid.p1;
}

// Derivative action pays on a balanced process with a quiet measurement; measurement
// noise makes it chatter, a time-proportioned output's ripple too, and a process with
// almost no dead time has nothing for it to gain.
struct DerivativeCase {
    const char* name;
    ProcessModel model;
    int ctl;
    double noise;  // degC rms
    bool derivative;
};
std::ostream& operator<<(std::ostream& os, const DerivativeCase& c) { return os << c.name; }

class Derivative : public ::testing::TestWithParam<DerivativeCase> {};

TEST_P(Derivative, IsProposedOnlyWhereItPays) {
    const DerivativeCase& c = GetParam();
    const std::vector<Proposal> all =
        tuner::propose(set_around(c.model), at_100(c.model), std::nullopt, c.ctl, c.noise);
    ASSERT_FALSE(all.empty());
    const Proposal& designed = all.front();
    ASSERT_EQ(designed.family, Family::designed);
    EXPECT_EQ(designed.pid.rt > 0, c.derivative)
        << designed.name << ": " << designed.pid.p1 << "/" << designed.pid.p2 << "/" << designed.pid.rt;
    EXPECT_EQ(designed.name.find("PID") != std::string::npos, c.derivative) << designed.name;
    for (const Proposal& p : all) {
        if (p.family != Family::designed) {
            EXPECT_EQ(p.pid.rt, 0) << p.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, Derivative,
    ::testing::Values(
        DerivativeCase{"balanced_quiet", tuner::first_order(2.0, 100.0, 60.0, 25.0), 0, 0.0, true},
        DerivativeCase{"balanced_noisy", tuner::first_order(2.0, 100.0, 60.0, 25.0), 0, 0.3, false},
        // A strong heater's ripple under a ten-second period.
        DerivativeCase{"balanced_ripple", tuner::first_order(8.0, 200.0, 10.0, 25.0), 10, 0.0, false},
        DerivativeCase{"no_dead_time", tuner::first_order(2.0, 200.0, 1.0, 25.0), 0, 0.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
