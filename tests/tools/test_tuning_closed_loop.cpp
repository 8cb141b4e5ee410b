// The reference service's recommendation tried on simulated processes, from the kind
// of window an operator has: a loop settled under poor parameters, one set-point change
// of a few degrees, measurement noise, PV rounded to 0.1 degC and MV to whole percent.
// The settings that come back must cut the error of a set-point step without
// overshooting, on the process itself and on processes whose gain and dead time are
// 30 % off the identified ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <ostream>
#include <string>

#include "base/json_text.h"
#include "process_model.h"
#include "recorded_window.h"
#include "tuning_answer.h"

namespace {

using tuner::Map;

constexpr double SETTLE_SECONDS = 4 * 3600;  // the slowest start in the table settles well within
constexpr int WINDOW_SECONDS = 7200;
constexpr int STEP_AT = 1800;                // the set-point change, seconds into the window
constexpr double JUDGED_SECONDS = 2 * 3600;  // of the step response
constexpr unsigned WINDOW_SEED = 3;
constexpr unsigned STEP_SEED = 7;

// A process with its badly tuned start, and the routine step recorded on it.
struct PlantCase {
    sim::Preset plant;
    double sv_from, sv_to;  // degC
    double noise;           // measurement noise, +-degC
};

std::ostream& operator<<(std::ostream& os, const PlantCase& c) { return os << c.plant.name; }

// The presets, and processes in none of them spread over gains of 0.5~10 degC per %,
// time constants of 60~2,000 s and dead times of 3~90 s. A weak heater cannot reach
// 100 degC (0.5 degC per % holds 75 degC at full output) and steps lower down.
const PlantCase PLANTS[] = {
    {*sim::find_preset("oven"), 100, 110, 0.3},
    {*sim::find_preset("hotplate"), 100, 110, 0.3},
    {*sim::find_preset("furnace"), 100, 110, 0.3},
    {{"fast", 2.0, 120, 4, 500, 300, 0, 1}, 100, 110, 0.3},      // sluggish
    {{"quick", 1.2, 60, 3, 400, 600, 0, 1}, 100, 105, 0.5},      // sluggish, small step, most noise
    {{"weak", 0.5, 200, 8, 200, 800, 0, 2}, 45, 55, 0.2},        // sluggish
    {{"strong", 10.0, 600, 10, 100, 100, 0, 0}, 100, 110, 0.1},  // oscillates
    {{"lag", 5.0, 2000, 3, 300, 2000, 0, 0}, 100, 120, 0.3},     // sluggish, lag-dominant, large step
    {{"late", 4.0, 1000, 90, 200, 300, 0, 10}, 100, 115, 0.4},   // oscillates
    {{"dead", 1.0, 90, 60, 200, 60, 0, 5}, 80, 90, 0.2},         // oscillates, dead-time dominant
};

sim::Tuning start_of(const sim::Preset& p) {
    sim::Tuning t;
    t.p1 = p.p1;
    t.p2 = p.p2;
    t.rt = p.rt;
    t.ctl = p.ctl;
    return t;
}

// The request for a two-hour window: the loop settled at sv_from under `tuning`, then
// the set point changed to sv_to half an hour in (no change at all when `step` is false).
Map routine_request(const PlantCase& c, const sim::Tuning& tuning, bool step = true) {
    sim::Plant plant(c.plant, WINDOW_SEED, c.noise);
    plant.tuning = tuning;
    plant.sv = c.sv_from;
    plant.advance(SETTLE_SECONDS);
    Map data = sim::record_window(plant, WINDOW_SECONDS, [&](int s) {
        if (step && s == STEP_AT) plant.sv = c.sv_to;
    });
    return sim::request_document(std::move(data), plant.sv, tuning);
}

Map answer(const Map& request) {
    const auto reply = tuner::answer_tuning_request(tuner::write_json(request));
    EXPECT_EQ(reply.status, 200);
    return reply.body;
}

bool is_error_containing(const Map& reply, const std::string& part) {
    return reply.contains("error") && reply["error"].get<std::string>().find(part) != std::string::npos;
}

struct StepFigures {
    double iae;          // degC * s
    double overshoot;    // percent of the step
    double final_error;  // mean |SV - PV| over the last tenth, percent of the step
};

// A step from a loop settled at sv_from to sv_to on `process` under `tuning`. Judged
// on the true temperature averaged over one control period: the on/off ripple of a
// time-proportioned output is the same for any PID setting at that period, while the
// mean temperature is what the tuning decides.
StepFigures step_response(const sim::Preset& process, const sim::Tuning& tuning, const PlantCase& c) {
    sim::Plant plant(process, STEP_SEED, c.noise);
    plant.tuning = tuning;
    plant.sv = c.sv_from;
    plant.advance(SETTLE_SECONDS);
    plant.sv = c.sv_to;
    const auto period_steps = static_cast<std::size_t>(std::max(1, tuning.ctl * 10));
    const auto steps = static_cast<int>(JUDGED_SECONDS / sim::Plant::kStep);
    std::deque<double> period;
    double sum = 0.0, iae = 0.0, peak = -INFINITY, tail = 0.0;
    for (int i = 0; i < steps; ++i) {
        plant.step();
        period.push_back(plant.true_pv());
        sum += period.back();
        if (period.size() > period_steps) {
            sum -= period.front();
            period.pop_front();
        }
        const double error = std::fabs(c.sv_to - sum / static_cast<double>(period.size()));
        iae += error * sim::Plant::kStep;
        peak = std::max(peak, sum / static_cast<double>(period.size()));
        if (i >= steps - steps / 10) tail += error;
    }
    const double span = c.sv_to - c.sv_from;
    return {iae, std::max(0.0, peak - c.sv_to) / span * 100.0, tail / (steps / 10) / span * 100.0};
}

class ClosedLoop : public ::testing::TestWithParam<PlantCase> {};

TEST_P(ClosedLoop, RecommendationCutsTheStepErrorWithoutOvershootAndWithMargin) {
    const PlantCase& c = GetParam();
    const sim::Tuning start = start_of(c.plant);
    Map reply = answer(routine_request(c, start));
    // An operator told that the output jitters switches the derivative off and records again.
    const bool derivative_off = start.rt > 0 && is_error_containing(reply, "rt 设为 0");
    if (derivative_off) {
        sim::Tuning without = start;
        without.rt = 0;
        reply = answer(routine_request(c, without));
    }
    ASSERT_FALSE(reply.contains("error")) << reply.dump();

    sim::Tuning after = start;
    after.p1 = reply["p1"].get<int>();
    after.p2 = reply["p2"].get<int>();
    after.rt = reply["rt"].get<int>();
    after.ctl = reply["ctl"].get<int>();
    const StepFigures bad = step_response(c.plant, start, c);
    const StepFigures good = step_response(c.plant, after, c);

    // The identified process with gain and dead time 30 % off, both ways.
    const Map& model = reply["model"];
    const double gain = model["gain"].get<double>();
    const double time_constant = model["time_constant"].get<double>();
    const double dead_time = model["dead_time"].get<double>();
    std::string corners;
    for (const double gain_factor : {0.7, 1.3}) {
        for (const double dead_factor : {0.7, 1.3}) {
            const sim::Preset off{"off", gain * gain_factor, time_constant, dead_time * dead_factor, 0, 0, 0,
                                  0};
            const StepFigures f = step_response(off, after, c);
            char buf[64];
            std::snprintf(buf, sizeof buf, " K%.1f/L%.1f %.1f%%", gain_factor, dead_factor, f.overshoot);
            corners += buf;
            EXPECT_LE(f.overshoot, 5.0) << "gain x" << gain_factor << ", dead time x" << dead_factor;
            EXPECT_LE(f.final_error, 2.0) << "gain x" << gain_factor << ", dead time x" << dead_factor;
        }
    }

    std::printf(
        "%-8s K %.1f T %.0f L %.0f, %g->%g degC, noise %.1f; start %d/%d/%d/%d%s -> %d/%d/%d/%d\n"
        "         model %s, tuned for %s\n"
        "         IAE %.0f -> %.0f (%.2f), overshoot %.1f%% -> %.1f%%; off by 30 %%:%s\n",
        c.plant.name, c.plant.gain, c.plant.time_constant, c.plant.dead_time, c.sv_from, c.sv_to, c.noise,
        start.p1, start.p2, start.rt, start.ctl, derivative_off ? " (rt 0 after advice)" : "", after.p1,
        after.p2, after.rt, after.ctl, tuner::write_json(model).c_str(),
        tuner::write_json(reply["tuned_for"]).c_str(), bad.iae, good.iae, good.iae / bad.iae, bad.overshoot,
        good.overshoot, corners.c_str());

    EXPECT_LE(good.iae, 0.7 * bad.iae);
    EXPECT_LE(good.overshoot, 5.0);
    EXPECT_NEAR(gain, c.plant.gain, 0.15 * c.plant.gain);
    EXPECT_NEAR(time_constant, c.plant.time_constant, 0.25 * c.plant.time_constant);
    EXPECT_NEAR(dead_time, c.plant.dead_time, std::max(2.0, 0.1 * c.plant.dead_time));
}

INSTANTIATE_TEST_SUITE_P(Plants, ClosedLoop, ::testing::ValuesIn(PLANTS),
                         [](const auto& info) { return std::string(info.param.plant.name); });

TEST(RoutineWindow, WithoutAStepGetsTheNoChangeError) {
    // A settled loop with a noisy measurement: PV spans a degree and MV a few percent
    // on noise alone, which is no excitation.
    const PlantCase settled{*sim::find_preset("hotplate"), 100, 100, 0.5};
    const Map reply = answer(routine_request(settled, start_of(settled.plant), false));
    EXPECT_TRUE(is_error_containing(reply, "几乎没有变化")) << reply.dump();
}

TEST(RoutineWindow, WithAChatteringOutputGetsTheDerivativeAdvice) {
    // The furnace's start has a derivative time of 30 s: on a noisy measurement its
    // output jumps between 0 and 100 % from one record to the next.
    const PlantCase furnace{*sim::find_preset("furnace"), 100, 110, 0.3};
    const Map reply = answer(routine_request(furnace, start_of(furnace.plant)));
    EXPECT_TRUE(is_error_containing(reply, "rt 设为 0")) << reply.dump();
}

}  // namespace
