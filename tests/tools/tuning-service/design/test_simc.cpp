// SIMC's settings in register units, worked out by hand: theta = apparent dead time +
// 0.5 s; Kc = lag / (K (tau_c + theta)) with tau_c = 2.5 theta, so the band is
// 1000 K 3.5 theta / lag; p2 = min(lag, 24 x 3.5 theta); the control period at most
// theta / 3 (at least 1), a continuous output kept continuous.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "design/simc.h"

namespace {

using tuner::PidParams;
using tuner::ProcessModel;

struct RuleCase {
    const char* name;
    ProcessModel model;
    std::optional<int> current_ctl;
    double tau_c_per_dead_time;
    PidParams expected;
};
std::ostream& operator<<(std::ostream& os, const RuleCase& c) { return os << c.name; }

class SettingsRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SettingsRule, GivesRegisterValues) {
    const RuleCase& c = GetParam();
    const PidParams got = tuner::simc_pid(c.model, c.current_ctl, c.tau_c_per_dead_time);
    EXPECT_EQ(got.p1, c.expected.p1);
    EXPECT_EQ(got.p2, c.expected.p2);
    EXPECT_EQ(got.rt, c.expected.rt);
    EXPECT_EQ(got.ctl, c.expected.ctl);
}

ProcessModel fopdt(double gain, double lag, double dead_time) {
    return tuner::first_order(gain, lag, dead_time);
}

constexpr double SIMC = tuner::TAU_C_PER_DEAD_TIME;

INSTANTIATE_TEST_SUITE_P(
    Models, SettingsRule,
    ::testing::Values(
        RuleCase{"oven_like", fopdt(3.0, 300.0, 19.5), 2, SIMC, {700, 300, 0, 2}},
        RuleCase{"period_too_long_for_the_dead_time", fopdt(3.0, 300.0, 19.5), 30, SIMC, {700, 300, 0, 6}},
        RuleCase{"continuous_output_stays_continuous", fopdt(3.0, 300.0, 19.5), 0, SIMC, {700, 300, 0, 0}},
        RuleCase{
            "unknown_period_gets_the_limit", fopdt(3.0, 300.0, 19.5), std::nullopt, SIMC, {700, 300, 0, 6}},
        RuleCase{"period_out_of_range_is_unknown", fopdt(3.0, 300.0, 19.5), 256, SIMC, {700, 300, 0, 6}},
        RuleCase{"negative_period_is_unknown", fopdt(3.0, 300.0, 19.5), -1, SIMC, {700, 300, 0, 6}},
        // A slower closed loop: tau_c = 8 theta, the band 1000 K 9 theta / lag.
        RuleCase{"slow_closed_loop", fopdt(3.0, 300.0, 19.5), 2, 8.0, {1800, 300, 0, 2}},
        RuleCase{"integral_capped_when_lag_dominant", fopdt(5.0, 2000.0, 2.5), 0, SIMC, {26, 252, 0, 0}},
        RuleCase{"short_dead_time_period_at_least_one",
                 fopdt(1.2, 100.0, 0.0),
                 std::nullopt,
                 SIMC,
                 {21, 42, 0, 1}},
        RuleCase{"band_clamped_high", fopdt(50.0, 10.0, 899.5), 2, SIMC, {9999, 10, 0, 2}},
        RuleCase{"integral_clamped_high", fopdt(0.1, 50000.0, 899.5), 2, SIMC, {6, 9999, 0, 2}},
        RuleCase{"band_clamped_low", fopdt(0.001, 50000.0, 0.0), 1, SIMC, {1, 42, 0, 1}},
        // A chain as its longest lag behind the dead time and the other lags: theta =
        // 9.5 + 50 + 20 + 0.5 = 80, the band 1000 x 2 x 3.5 x 80 / 200, the period 26.
        RuleCase{"chain_of_lags",
                 ProcessModel{2.0, {50.0, 200.0, 20.0}, 9.5},
                 std::nullopt,
                 SIMC,
                 {2800, 200, 0, 26}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
