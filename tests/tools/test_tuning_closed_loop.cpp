// The reference service's recommendation tried on named processes, each from the
// window an operator picked on it, and judged on the true process: a set-point step
// from a settled loop, a heat-up from ambient and a load at rest. Whatever it answers
// must keep the loop stable, overshoot by at most 5 %, give new settings a peak
// sensitivity of at most 2, and do no worse than the settings that run now where those
// meet the same demand; how it compares with the controller's own relay auto-tune and
// with the best PI that meets that demand is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "base/json_text.h"
#include "process_model.h"
#include "serve/tuning_answer.h"
#include "trial.h"
#include "trial_window.h"

namespace {

using trials::TrialPlant;
using trials::WindowKind;

constexpr int WINDOW_SECONDS = 7200;
constexpr int STEP_AT = 1800;
constexpr double HEAT_UP_NOISE = 0.05;  // the controller's own measurement
constexpr double ROUTINE_NOISE = 0.3;

// A heat-up from ambient to 100 degC under the start, or a routine window: the loop
// settled at 100 degC, the set point raised to 110 degC half an hour in. Judged on a
// step to 120 degC.
TrialPlant named(double gain, double time_constant, double dead_time, const sim::Tuning& start,
                 WindowKind window) {
    TrialPlant t{};
    t.id = "named";
    t.family = trials::Family::first_order;
    t.process = sim::first_order(gain, time_constant, dead_time);
    t.start = start;
    t.window = window;
    t.window_seconds = WINDOW_SECONDS;
    t.step_at = STEP_AT;
    t.noise = window == WindowKind::heat_up ? HEAT_UP_NOISE : ROUTINE_NOISE;
    t.sv_before = 100.0;
    t.sv = window == WindowKind::heat_up ? 100.0 : 110.0;
    t.sv_step = 120.0;
    return t;
}

struct NamedCase {
    const char* name;
    TrialPlant plant;
};

std::ostream& operator<<(std::ostream& os, const NamedCase& c) { return os << c.name; }

// The presets from the heat-up an operator records first, and processes in none of
// them from routine windows: a balanced one tuned far too tight, a dead-time dominant
// one far too loose, a fast strong heater with too short an integral time, and one
// whose noise blurs a short dead time.
const NamedCase PLANTS[] = {
    {"oven", named(3.0, 300, 20, sim::Tuning{30, 60, 0, 2}, WindowKind::heat_up)},
    {"furnace", named(8.0, 1200, 60, sim::Tuning{50, 200, 30, 10}, WindowKind::heat_up)},
    {"hotplate", named(1.5, 90, 6, sim::Tuning{300, 900, 0, 1}, WindowKind::heat_up)},
    {"tight", named(4.0, 150, 30, sim::Tuning{30, 300, 0, 2}, WindowKind::step)},
    {"late", named(2.82, 159, 212, sim::Tuning{9999, 325, 0, 2}, WindowKind::step)},
    // A strong heater: ten degrees take 1.1 % more output, about what the records'
    // rounding to whole percents blurs; the controller's law recomputes the output finer.
    {"strong", named(8.74, 139, 4, sim::Tuning{7927, 47, 0, 0}, WindowKind::step)},
    {"blurred", named(2.14, 356, 13, sim::Tuning{300, 356, 0, 2}, WindowKind::step)},
};

class ClosedLoop : public ::testing::TestWithParam<NamedCase> {};

TEST_P(ClosedLoop, AnswerIsSafeAndNoWorseThanTheStart) {
    trials::TrialResult r = trials::run_trial(GetParam().plant);
    // An operator told that the output chatters switches the derivative off and
    // records the window again.
    if (r.plant.start.rt > 0 && r.refusal.find("rt 设为 0") != std::string::npos) {
        TrialPlant again = r.plant;
        again.start.rt = 0;
        r = trials::run_trial(again);
    }
    const std::string report = trials::report(r);
    std::printf("%s", report.c_str());
    ASSERT_TRUE(r.refusal.empty()) << report;
    EXPECT_FALSE(trials::unstable(r)) << report;
    EXPECT_FALSE(trials::overshoots(r)) << report;
    EXPECT_FALSE(trials::too_sensitive(r)) << report;
    EXPECT_FALSE(trials::worse_than_start(r)) << report;
}

INSTANTIATE_TEST_SUITE_P(Plants, ClosedLoop, ::testing::ValuesIn(PLANTS),
                         [](const auto& info) { return std::string(info.param.name); });

std::string error_of(const TrialPlant& plant) {
    const auto reply = tuner::answer_tuning_request(tuner::write_json(trials::window_request(plant)));
    EXPECT_EQ(reply.status, 200);
    return reply.body.contains("error") ? reply.body["error"].get<std::string>() : std::string();
}

TEST(RoutineWindow, WithoutAStepGetsTheNoChangeError) {
    // A settled loop with a noisy measurement: PV spans a degree and MV a few percent
    // on noise alone, which is no excitation.
    TrialPlant settled = named(1.5, 90, 6, sim::Tuning{300, 900, 0, 1}, WindowKind::step);
    settled.noise = 0.5;
    settled.sv = settled.sv_before;
    EXPECT_NE(error_of(settled).find("几乎没有变化"), std::string::npos);
}

TEST(RoutineWindow, WhereTheModelsStayTooFarApartGetsTheStepAdvice) {
    // A furnace of four lags of ten minutes, heated from ambient by 27 degC under a band
    // of 400 degC: for two hours the output only creeps, which leaves gain and dead time
    // open over a factor of several, and no settings hold all of that.
    TrialPlant creeping{};
    creeping.id = "creeping";
    creeping.family = trials::Family::chain;
    creeping.process = {0.572, {584.6, 584.6, 584.6, 584.6}, 26.77};
    creeping.start = sim::Tuning{3976, 909, 0, 1};
    creeping.window = WindowKind::heat_up;
    creeping.window_seconds = WINDOW_SECONDS;
    creeping.noise = ROUTINE_NOISE;
    creeping.sv = 52.1;
    creeping.sv_step = 57.6;
    EXPECT_NE(error_of(creeping).find("更大的设定值改变"), std::string::npos);
}

TEST(RoutineWindow, WhereTheRippleWindsTheRecomputedOutputGetsTheStepAdvice) {
    // The strong heater under a two-second period: its ripple, which the records sample
    // at one point of each period, biases the recorded PV by hundredths of a degree,
    // and an integral of 47 s winds that into a percent of output over the window, more
    // than the records' rounding; the records stand, and they move by 1.5 %.
    const TrialPlant pulsed = named(8.74, 139, 4, sim::Tuning{7927, 47, 0, 2}, WindowKind::step);
    EXPECT_NE(error_of(pulsed).find("更大的设定值改变"), std::string::npos);
}

TEST(RoutineWindow, WithAChatteringOutputGetsTheDerivativeAdvice) {
    // A derivative time of 30 s on a noisy measurement: the output jumps between 0
    // and 100 % from one record to the next.
    const TrialPlant furnace = named(8.0, 1200, 60, sim::Tuning{50, 200, 30, 10}, WindowKind::step);
    EXPECT_NE(error_of(furnace).find("rt 设为 0"), std::string::npos);
}

}  // namespace
