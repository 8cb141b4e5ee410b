// The safety gate every answer passes: settings made by hand, not by a design, each for
// one of its checks, on a set of models whose members it must judge as it judges the
// nominal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gate/safety_gate.h"

namespace {

using tuner::OperatingPoint;
using tuner::PidParams;
using tuner::ProcessModel;

// The oven (K 3, T 300 s, L 20 s) and a member the window could not rule out with half
// as much dead time again.
ProcessModel oven() { return tuner::first_order(3.0, 300.0, 20.0, 25.0); }
std::vector<ProcessModel> oven_set() {
    ProcessModel late = oven();
    late.dead_time = 30.0;
    return {oven(), late};
}
const OperatingPoint OVEN_AT{100.0, 10.0, 25.0};

constexpr const char* NOMINAL = "在辨识出的过程模型上";
constexpr const char* MEMBER = "在所选时间段无法排除的过程模型上";

struct GateCase {
    const char* name;
    std::vector<ProcessModel> set;
    OperatingPoint at;
    PidParams pid;
    const char* where;  // which model the failure names; null where the settings pass
    const char* what;   // part of the failure text
};
std::ostream& operator<<(std::ostream& os, const GateCase& c) { return os << c.name; }

class Gate : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gate, PassesSafeSettingsAndSaysWhatFailedWhere) {
    const GateCase& c = GetParam();
    const tuner::GateResult r = tuner::check_settings(c.set, c.pid, c.at);
    EXPECT_EQ(r.passed, c.where == nullptr) << r.failure;
    if (!c.where) {
        EXPECT_TRUE(r.failure.empty());
        EXPECT_TRUE(r.margins.stable);
        EXPECT_LE(r.peak_sensitivity, tuner::GATE_MAX_PEAK_SENSITIVITY);
        EXPECT_GE(r.peak_sensitivity, r.margins.peak_sensitivity);  // the largest over the set
        EXPECT_LE(r.overshoot, tuner::GATE_MAX_OVERSHOOT);
        EXPECT_GT(r.margins.gain_margin, 2.0);
        EXPECT_GT(r.margins.phase_margin, 29.0);
        return;
    }
    EXPECT_EQ(r.failure.rfind(c.where, 0), 0u) << r.failure;
    EXPECT_NE(r.failure.find(c.what), std::string::npos) << r.failure;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Gate,
    ::testing::Values(
        // The lambda rule with a closed-loop time constant of three dead times holds on
        // both, continuous or time-proportioned.
        GateCase{"robust_lambda", oven_set(), OVEN_AT, {800, 300, 0, 0}, nullptr, ""},
        GateCase{"robust_lambda_time_proportioned", oven_set(), OVEN_AT, {800, 300, 0, 2}, nullptr, ""},
        // The oven's own start: a band of 3 degC.
        GateCase{"unstable", oven_set(), OVEN_AT, {30, 60, 0, 2}, NOMINAL, "闭环不稳定"},
        // Fine on the nominal (4 % over), 10 % over where the dead time is longer.
        GateCase{"overshoots_on_a_member", oven_set(), OVEN_AT, {500, 300, 0, 0}, MEMBER, "设定值阶跃超调"},
        // An integral time of half the lag winds the step past itself on the nominal.
        GateCase{"short_integral", oven_set(), OVEN_AT, {800, 150, 0, 0}, NOMINAL, "设定值阶跃超调"},
        // Stable on both, too little margin on the longer dead time.
        GateCase{"little_margin_on_a_member", oven_set(), OVEN_AT, {350, 300, 0, 0}, MEMBER, "稳定裕度不足"},
        // No integral: a load leaves the temperature short for good.
        GateCase{
            "load_not_recovered", oven_set(), OVEN_AT, {800, 0, 0, 0}, NOMINAL, "负载变化后温度未能恢复"},
        // The routine step meets full output, which hides the overshoot a step of one
        // degree shows.
        GateCase{"small_step_overshoots",
                 {tuner::first_order(1.5, 90.0, 6.0, 25.0)},
                 {100.0, 10.0, 50.0},
                 {200, 60, 0, 0},
                 NOMINAL,
                 "小幅设定值阶跃超调"}),
    [](const auto& info) { return std::string(info.param.name); });

// A near-resonance of the heater's one-second period with a dead time of about one and
// a half periods: with the dead time as identified the step is fine; a few tenths of a
// second away it overshoots (a process that was identified 0.15 s off did, by 8 %). The
// same settings on a continuous output pass.
TEST(Gate, TriesTheDeadTimesAroundTheNominalForTheOutputsRipple) {
    const ProcessModel m = tuner::first_order(9.2, 36.8, 1.6, 25.0);
    const OperatingPoint at{100.0, 10.0, 75.0 / 9.2};
    const tuner::GateResult rippled = tuner::check_settings({m}, {2000, 34, 0, 1}, at);
    EXPECT_FALSE(rippled.passed);
    EXPECT_EQ(rippled.failure.rfind("纯滞后相差", 0), 0u) << rippled.failure;
    EXPECT_TRUE(tuner::check_settings({m}, {2000, 34, 0, 0}, at).passed);
}

// Every model of the set counts: settings that pass on the nominal alone fail once a
// member they cannot hold joins it, and a member that holds adds nothing.
TEST(Gate, JudgesEveryMemberAsTheNominal) {
    const PidParams pid{500, 300, 0, 0};
    EXPECT_TRUE(tuner::check_settings({oven()}, pid, OVEN_AT).passed);
    EXPECT_FALSE(tuner::check_settings(oven_set(), pid, OVEN_AT).passed);
    ProcessModel weaker = oven();
    weaker.gain = 2.0;
    const tuner::GateResult both = tuner::check_settings({oven(), weaker}, pid, OVEN_AT);
    EXPECT_TRUE(both.passed) << both.failure;
    EXPECT_EQ(both.margins.peak_sensitivity,
              tuner::check_settings({oven()}, pid, OVEN_AT).margins.peak_sensitivity);
}

}  // namespace
