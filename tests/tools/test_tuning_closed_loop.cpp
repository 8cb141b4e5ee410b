// The reference service's recommendation tried on simulated processes, from the kind
// of window an operator has: a loop settled under its present parameters, one
// set-point change of a few degrees, measurement noise, PV rounded to 0.1 degC and MV
// to whole percent. Each process is tried from a poor start and from a reasonable one.
// The settings that come back must cut the error of a set-point step without
// overshooting, on the process itself and on processes whose gain and dead time are
// 30 % off the identified ones, and come close to the best PI for the true process,
// found here by searching its settings on the process itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

#include "base/json_text.h"
#include "golden_section.h"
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
    // The routine window from the poor start shows enough of the response for the
    // fit to give the process back: gain within 15 %, time constant within 25 %,
    // dead time within 10 % (2 s).
    bool identifiable = true;
};

std::ostream& operator<<(std::ostream& os, const PlantCase& c) { return os << c.plant.name; }

// The presets, and processes in none of them spread over gains of 0.5~10 degC per %,
// time constants of 40~2,000 s and dead times of 3~120 s: lag-dominant (T >= 30 L),
// balanced, and dead-time dominant (L >= T). A weak heater cannot reach 100 degC (0.5
// degC per % holds 75 degC at full output) and steps lower down.
const PlantCase PLANTS[] = {
    {*sim::find_preset("oven"), 100, 110, 0.3},
    {*sim::find_preset("hotplate"), 100, 110, 0.3},
    {*sim::find_preset("furnace"), 100, 110, 0.3},
    {{"fast", 2.0, 120, 4, 500, 300, 0, 1}, 100, 110, 0.3},        // sluggish, lag-dominant
    {{"quick", 1.2, 60, 3, 400, 600, 0, 1}, 100, 105, 0.5},        // sluggish, small step, most noise
    {{"weak", 0.5, 200, 8, 200, 800, 0, 2}, 45, 55, 0.2},          // sluggish
    {{"strong", 10.0, 600, 10, 100, 100, 0, 0}, 100, 110, 0.1},    // oscillates
    {{"lag", 5.0, 2000, 3, 300, 2000, 0, 0}, 100, 120, 0.3},       // sluggish, lag-dominant, large step
    {{"late", 4.0, 1000, 90, 200, 300, 0, 10}, 100, 115, 0.4},     // oscillates
    {{"dead", 1.0, 90, 60, 200, 60, 0, 5}, 80, 90, 0.2},           // oscillates
    {{"sluggish", 3.0, 500, 10, 600, 1500, 0, 2}, 100, 110, 0.3},  // lag-dominant
    // So sluggish that the window shows too little of the response to tell gain and
    // time constant apart (both 25 % high fit it as well); the settings still come
    // close to the best.
    {{"kiln", 6.0, 900, 25, 1500, 1800, 0, 5}, 100, 110, 0.3, false},
    {{"mid", 2.0, 200, 40, 500, 60, 0, 2}, 100, 110, 0.3},    // oscillates, balanced
    {{"pipe", 1.5, 40, 60, 3000, 200, 0, 0}, 100, 110, 0.3},  // sluggish, dead-time dominant
    {{"slow", 0.8, 100, 120, 2000, 600, 0, 5}, 60, 70, 0.2},  // sluggish, dead-time dominant
};

// Where the loop starts from: the plant's poor settings, or reasonable ones as a
// careful engineer sets them by hand (the lambda rule with a closed-loop time
// constant of three dead times: loop gain T / 4L, integral time T, no derivative).
enum class Start { poor, reasonable };
using StartCase = std::tuple<PlantCase, Start>;

sim::Tuning start_of(const sim::Preset& p, Start start) {
    sim::Tuning t;
    t.ctl = p.ctl;
    if (start == Start::poor) {
        t.p1 = p.p1;
        t.p2 = p.p2;
        t.rt = p.rt;
    } else {
        t.p1 = static_cast<int>(std::lround(4000.0 * p.gain * p.dead_time / p.time_constant));
        t.p2 = static_cast<int>(std::lround(p.time_constant));
        t.rt = 0;
    }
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

// A step from a loop at rest at sv_from to sv_to on `process` under `tuning`, cut
// short once its IAE passes `iae_limit` or its overshoot `overshoot_limit` percent.
// Judged on the true temperature averaged over one control period: the on/off ripple
// of a time-proportioned output is the same for any PID setting at that period, while
// the mean temperature is what the tuning decides.
StepFigures step_response(const sim::Preset& process, const sim::Tuning& tuning, const PlantCase& c,
                          double iae_limit = INFINITY, double overshoot_limit = INFINITY) {
    sim::Plant plant(process, STEP_SEED, c.noise);
    plant.tuning = tuning;
    plant.settle_at(c.sv_from);
    plant.sv = c.sv_to;
    const auto period_steps = static_cast<std::size_t>(std::max(1, tuning.ctl * 10));
    const auto steps = static_cast<int>(JUDGED_SECONDS / sim::Plant::kStep);
    std::deque<double> period;
    const double span = c.sv_to - c.sv_from;
    const double peak_limit = c.sv_to + overshoot_limit / 100.0 * span;
    double sum = 0.0, iae = 0.0, peak = -INFINITY, tail = 0.0;
    for (int i = 0; i < steps && iae <= iae_limit && peak <= peak_limit; ++i) {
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
    return {iae, std::max(0.0, peak - c.sv_to) / span * 100.0, tail / (steps / 10) / span * 100.0};
}

constexpr double MAX_OVERSHOOT = 5.0;    // percent of the step
constexpr double MAX_FINAL_ERROR = 2.0;  // percent of the step
constexpr double MAX_TO_BEST_PI = 1.25;  // the recommendation's IAE over the best PI's

bool within_limits(const StepFigures& f) {
    return f.overshoot <= MAX_OVERSHOOT && f.final_error <= MAX_FINAL_ERROR;
}

// The process with gain and dead time 30 % off, both ways.
constexpr double OFF_FACTORS[] = {0.7, 1.3};
sim::Preset off_by(const sim::Preset& p, double gain_factor, double dead_factor) {
    return {"off", p.gain * gain_factor, p.time_constant, p.dead_time * dead_factor, 0, 0, 0, 0};
}

// The best PI for the true process: no derivative, the control period `ctl`, and the
// least IAE of the step among the settings that meet what the recommendation must
// meet: at most MAX_OVERSHOOT on the process and on the process with gain and dead
// time 30 % off both ways. A time-proportioned output's ripple helps or hurts by
// where the dead time falls in the control period; the off processes are checked
// with a continuous output as well, so that no setting wins by that luck alone.
// For each integral time of a range around the process's own figures, the highest
// loop gain that passes is found by halving from the top and bisection, and the gain
// below it with the least IAE by golden section (an output that meets its limits
// makes more gain no faster); the best integral time is refined by golden section.
// Without `robust`, the settings need only meet MAX_OVERSHOOT on the process itself:
// the plain best, which a recommendation made with a margin cannot reach.
struct BestPi {
    sim::Tuning tuning;
    StepFigures figures;
};

BestPi search_best_pi(const PlantCase& c, int ctl, bool robust) {
    const sim::Preset& p = c.plant;
    const auto tuning = [&](double loop_gain, double integral_time) {
        sim::Tuning t;
        t.p1 = std::max(1, static_cast<int>(std::lround(1000.0 * p.gain / loop_gain)));
        t.p2 = std::max(1, static_cast<int>(std::lround(integral_time)));
        t.rt = 0;
        t.ctl = ctl;
        return t;
    };
    const auto passes = [&](const sim::Tuning& t) {
        if (!robust) return within_limits(step_response(p, t, c, INFINITY, MAX_OVERSHOOT));
        sim::Tuning continuous = t;
        continuous.ctl = 0;
        for (const double gain_factor : {1.3, 0.7})  // the likelier to overshoot first
            for (const double dead_factor : {1.3, 0.7})
                for (const sim::Tuning& u : {continuous, t})
                    if (!within_limits(step_response(off_by(p, gain_factor, dead_factor), u, c)))
                        return false;
        return within_limits(step_response(p, t, c));
    };
    BestPi best{{}, {INFINITY, 0, 0}};
    const double gain_lo = 0.05, gain_hi = 3.0 * (p.time_constant / p.dead_time + 1.0);
    const auto at_integral = [&](double log_ti) {
        const double ti = std::exp(log_ti);
        // Down from the top in halves to the first gain that passes, then bisection.
        double failing = gain_hi, passing = gain_hi;
        while (!passes(tuning(passing, ti))) {
            failing = passing;
            passing /= 2.0;
            if (passing < gain_lo) return double{INFINITY};
        }
        while (failing / passing > 1.02) {
            const double middle = std::sqrt(passing * failing);
            (passes(tuning(middle, ti)) ? passing : failing) = middle;
        }
        const auto iae_at = [&](double log_gain) {
            const sim::Tuning t = tuning(std::exp(log_gain), ti);
            const StepFigures f = step_response(p, t, c, best.figures.iae);
            if (f.iae < best.figures.iae && passes(t)) best = {t, f};
            return f.iae;
        };
        const double top = std::log(passing);
        return std::min(iae_at(top), tuner::golden_section_minimum(top - std::log(16.0), top, 6, iae_at));
    };
    constexpr int POINTS = 8;
    const double lo = std::log(std::max(2.0, 0.3 * p.dead_time)),
                 hi = std::log(2.0 * (p.time_constant + p.dead_time));
    double iae[POINTS];
    for (int i = 0; i < POINTS; ++i) iae[i] = at_integral(lo + (hi - lo) * i / (POINTS - 1));
    const auto k = static_cast<int>(std::min_element(iae, iae + POINTS) - iae);
    const double spacing = (hi - lo) / (POINTS - 1);
    double a = lo + spacing * std::max(0, k - 1), b = lo + spacing * std::min(POINTS - 1, k + 1);
    tuner::golden_section_minimum(a, b, 5, at_integral);
    return best;
}

// Both starts of a process share its best PI.
const BestPi& best_pi(const PlantCase& c, int ctl, bool robust = true) {
    static std::map<std::tuple<std::string, int, bool>, BestPi> found;
    const auto key = std::tuple{std::string(c.plant.name), ctl, robust};
    const auto it = found.find(key);
    return it != found.end() ? it->second : found.emplace(key, search_best_pi(c, ctl, robust)).first->second;
}

class ClosedLoop : public ::testing::TestWithParam<StartCase> {};

TEST_P(ClosedLoop, RecommendationCutsTheStepErrorWithoutOvershootAndWithMargin) {
    const auto& [c, start_kind] = GetParam();
    const sim::Tuning start = start_of(c.plant, start_kind);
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
    const StepFigures before = step_response(c.plant, start, c);
    const StepFigures good = step_response(c.plant, after, c);
    const BestPi& best = best_pi(c, after.ctl);
    const BestPi& plain = best_pi(c, after.ctl, false);

    // The identified process with gain and dead time 30 % off, both ways.
    const Map& model = reply["model"];
    const double gain = model["gain"].get<double>();
    const double time_constant = model["time_constant"].get<double>();
    const double dead_time = model["dead_time"].get<double>();
    std::string corners;
    const sim::Preset identified{"model", gain, time_constant, dead_time, 0, 0, 0, 0};
    for (const double gain_factor : OFF_FACTORS) {
        for (const double dead_factor : OFF_FACTORS) {
            const StepFigures f = step_response(off_by(identified, gain_factor, dead_factor), after, c);
            char buf[64];
            std::snprintf(buf, sizeof buf, " K%.1f/L%.1f %.1f%%", gain_factor, dead_factor, f.overshoot);
            corners += buf;
            EXPECT_TRUE(within_limits(f))
                << "gain x" << gain_factor << ", dead time x" << dead_factor << ": overshoot " << f.overshoot
                << " %, final error " << f.final_error;
        }
    }

    const double to_best = good.iae / best.figures.iae;
    std::printf(
        "%-8s K %.1f T %.0f L %.0f, %g->%g degC, noise %.1f; %s start %d/%d/%d/%d%s -> %d/%d/%d/%d\n"
        "         model %s, tuned for %s\n"
        "         IAE %.0f -> %.0f (%.2f), overshoot %.1f%% -> %.1f%%; off by 30 %%:%s\n"
        "         best PI %d/%d: IAE %.0f, overshoot %.1f%%; recommendation / best PI %.2f"
        " (plain best %d/%d: IAE %.0f, %.2f)\n",
        c.plant.name, c.plant.gain, c.plant.time_constant, c.plant.dead_time, c.sv_from, c.sv_to, c.noise,
        start_kind == Start::poor ? "poor" : "reasonable", start.p1, start.p2, start.rt, start.ctl,
        derivative_off ? " (rt 0 after advice)" : "", after.p1, after.p2, after.rt, after.ctl,
        tuner::write_json(model).c_str(), tuner::write_json(reply["tuned_for"]).c_str(), before.iae, good.iae,
        good.iae / before.iae, before.overshoot, good.overshoot, corners.c_str(), best.tuning.p1,
        best.tuning.p2, best.figures.iae, best.figures.overshoot, to_best, plain.tuning.p1, plain.tuning.p2,
        plain.figures.iae, good.iae / plain.figures.iae);

    EXPECT_LE(to_best, MAX_TO_BEST_PI);
    EXPECT_LE(good.overshoot, MAX_OVERSHOOT);
    if (start_kind == Start::reasonable) return;
    EXPECT_LE(good.iae, 0.7 * before.iae);
    // From a reasonable start the loop moves smoothly, and the window tells a dead
    // time from a time constant less well (the settings are made for the cautious
    // model for that reason): the recommendation's figures above are what count there.
    if (!c.identifiable) return;
    EXPECT_NEAR(gain, c.plant.gain, 0.15 * c.plant.gain);
    EXPECT_NEAR(time_constant, c.plant.time_constant, 0.25 * c.plant.time_constant);
    EXPECT_NEAR(dead_time, c.plant.dead_time, std::max(2.0, 0.1 * c.plant.dead_time));
}

INSTANTIATE_TEST_SUITE_P(Plants, ClosedLoop,
                         ::testing::Combine(::testing::ValuesIn(PLANTS),
                                            ::testing::Values(Start::poor, Start::reasonable)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).plant.name) +
                                    (std::get<1>(info.param) == Start::poor ? "_poor" : "_reasonable");
                         });

TEST(RoutineWindow, WithoutAStepGetsTheNoChangeError) {
    // A settled loop with a noisy measurement: PV spans a degree and MV a few percent
    // on noise alone, which is no excitation.
    const PlantCase settled{*sim::find_preset("hotplate"), 100, 100, 0.5};
    const Map reply = answer(routine_request(settled, start_of(settled.plant, Start::poor), false));
    EXPECT_TRUE(is_error_containing(reply, "几乎没有变化")) << reply.dump();
}

TEST(RoutineWindow, WithAChatteringOutputGetsTheDerivativeAdvice) {
    // The furnace's start has a derivative time of 30 s: on a noisy measurement its
    // output jumps between 0 and 100 % from one record to the next.
    const PlantCase furnace{*sim::find_preset("furnace"), 100, 110, 0.3};
    const Map reply = answer(routine_request(furnace, start_of(furnace.plant, Start::poor)));
    EXPECT_TRUE(is_error_containing(reply, "rt 设为 0")) << reply.dump();
}

}  // namespace
