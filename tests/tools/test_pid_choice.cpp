// The choice among settings: what the gate passes, what runs now, and what the
// answer's model.choice says of it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "pid_choice.h"

namespace {

using tuner::Fopdt;
using tuner::PidParams;

Fopdt oven() {
    Fopdt m{3.0, 300.0, 20.0};
    m.base = 25.0;
    return m;
}

tuner::OperatingPoint at_100(const Fopdt& m) { return {100.0, (100.0 - m.base) / m.gain, 10.0, m.base}; }

struct CurrentCase {
    const char* name;
    std::optional<PidParams> current;
    bool keeps_current;
    bool passes_gate;  // what is answered
    const char* why;   // a part of model.choice
};

std::ostream& operator<<(std::ostream& os, const CurrentCase& c) { return os << c.name; }

class WhatRunsNow : public ::testing::TestWithParam<CurrentCase> {};

TEST_P(WhatRunsNow, StandsOnlyWhereItIsSafeAndNoWorse) {
    const CurrentCase& c = GetParam();
    const Fopdt m = oven();
    const tuner::PidChoice choice = tuner::choose_pid(m, {}, at_100(m), c.current, 2, 0.0);
    ASSERT_TRUE(choice.pid) << choice.why;
    EXPECT_EQ(choice.current, c.keeps_current) << choice.why;
    if (c.keeps_current) {
        EXPECT_EQ(choice.pid->p1, c.current->p1);
        EXPECT_EQ(choice.pid->p2, c.current->p2);
    }
    EXPECT_EQ(choice.gate.passed, c.passes_gate);
    EXPECT_NE(choice.why.find(c.why), std::string::npos) << choice.why;
}

INSTANTIATE_TEST_SUITE_P(
    Currents, WhatRunsNow,
    ::testing::Values(
        // The oven's start oscillates: anything safe is better.
        CurrentCase{"unstable", PidParams{30, 60, 0, 2}, false, true, "当前参数未通过安全检查"},
        // Safe but slow: the band four times as wide as the design's.
        CurrentCase{"sluggish", PidParams{2400, 300, 0, 2}, false, true, "偏差积分比当前参数减少"},
        // What the service itself would answer stands.
        CurrentCase{"already_good", PidParams{555, 297, 0, 2}, true, true, "当前参数已经很好"},
        // Faster than the design on the model, short only of the margin for a gain 30 %
        // higher: nothing safer is clearly better, and nothing is written.
        CurrentCase{"fast_without_margin", PidParams{450, 300, 0, 2}, true, false, "需要更大的裕度"},
        // Overshooting on the model itself: replaced.
        CurrentCase{"overshooting", PidParams{350, 300, 0, 2}, false, true, "当前参数未通过安全检查"},
        CurrentCase{"unknown", std::nullopt, false, true, "通过安全检查"}),
    [](const auto& info) { return std::string(info.param.name); });

// A process no PI can hold within the gate's margins and a current setting that fails
// too: no answer, and the reasons.
TEST(Choice, RefusesWhereNothingPasses) {
    Fopdt m{50.0, 10.0, 899.5};
    m.base = 25.0;
    const tuner::OperatingPoint at{100.0, 1.5, 10.0, 25.0};
    const tuner::PidChoice choice = tuner::choose_pid(m, {}, at, PidParams{100, 10, 0, 0}, 0, 0.0);
    EXPECT_FALSE(choice.pid);
    EXPECT_NE(choice.why.find("当前参数也未通过安全检查"), std::string::npos) << choice.why;
}

// Derivative action pays on a balanced process with a quiet measurement; measurement
// noise makes it chatter, a time-proportioned output's ripple too, and a process with
// almost no dead time has nothing for it to gain.
struct DerivativeCase {
    const char* name;
    Fopdt model;
    int ctl;
    double noise;  // degC rms
    bool derivative;
    const char* why;
};

std::ostream& operator<<(std::ostream& os, const DerivativeCase& c) { return os << c.name; }

class Derivative : public ::testing::TestWithParam<DerivativeCase> {};

TEST_P(Derivative, IsTakenOnlyWhereItPays) {
    const DerivativeCase& c = GetParam();
    Fopdt m = c.model;
    m.base = 25.0;
    const tuner::PidChoice choice = tuner::choose_pid(m, {}, at_100(m), std::nullopt, c.ctl, c.noise);
    ASSERT_TRUE(choice.pid) << choice.why;
    EXPECT_EQ(choice.pid->rt > 0, c.derivative) << choice.why;
    EXPECT_NE(choice.why.find(c.why), std::string::npos) << choice.why;
}

INSTANTIATE_TEST_SUITE_P(
    Models, Derivative,
    ::testing::Values(DerivativeCase{"balanced_quiet", {2.0, 200.0, 40.0}, 0, 0.0, true, "鲁棒搜索的 PID"},
                      DerivativeCase{"balanced_noisy", {2.0, 200.0, 40.0}, 0, 0.3, false, "测量噪声"},
                      // A strong heater's ripple under a ten-second period.
                      DerivativeCase{"balanced_ripple", {8.0, 200.0, 10.0}, 10, 0.0, false, "时间比例输出"},
                      DerivativeCase{"no_dead_time", {2.0, 200.0, 1.0}, 0, 0.0, false, "纯滞后很短"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
