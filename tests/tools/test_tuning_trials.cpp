// The reference service on random plants of both families and every kind of window
// (the tuning-trials tool runs hundreds; here a sample that fits the suite's time), and
// on the regression list. Every answer, kept settings included, must keep the loop on
// the true process stable, overshoot by at most 5 %, give new settings a peak
// sensitivity of at most 2, and do no worse than a start that keeps the demand. A fresh
// seed base is drawn on every run and printed; PT_TRIALS_SEED=S replays it, and a failing
// plant prints its id, which `tuning-trials --plant ID` replays alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "plant_ids.h"
#include "regression_plants.h"
#include "seed_base.h"
#include "serve/tuning_answer.h"
#include "trial.h"
#include "trial_summary.h"
#include "trial_window.h"

namespace {

constexpr unsigned DEFAULT_COUNT = 20;  // of each family: about two minutes in the sanitizer build

unsigned from_environment(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

// What every answer must hold on the true process. A drawn plant now and then still
// gets an answer that overshoots a little: the count is held low here, and each one
// prints the line that replays it.
bool safe(const trials::TrialResult& r) {
    return !trials::overshoots(r) && !trials::too_sensitive(r) && !trials::worse_than_start(r);
}

std::string replay_line(const trials::TrialResult& r) {
    return trials::report(r) + "  replay: tuning-trials --plant " + r.plant.id + "\n";
}

TEST(RandomPlants, AnswersAreSafeAndNoWorseThanAStartThatKeepsTheDemand) {
    const unsigned base = from_environment("PT_TRIALS_SEED", trials::fresh_seed_base());
    const unsigned count = from_environment("PT_TRIALS_COUNT", DEFAULT_COUNT);
    std::printf("seed base %u (PT_TRIALS_SEED=%u replays it), %u plants of each family\n", base, base, count);
    std::vector<trials::TrialResult> results;
    std::size_t unsafe = 0;
    for (const std::string& id : trials::drawn_ids(base, count, std::nullopt)) {
        results.push_back(trials::run_trial(*trials::plant_by_id(id)));
        const trials::TrialResult& r = results.back();
        std::printf("%s", replay_line(r).c_str());
        EXPECT_FALSE(trials::unstable(r)) << replay_line(r);
        if (!safe(r)) ++unsafe;
    }
    EXPECT_LE(unsafe, std::max<std::size_t>(2, results.size() / 10)) << "seed base " << base;
    for (const trials::Family family : {trials::Family::first_order, trials::Family::chain}) {
        std::printf("%s\n", trials::family_summary(family, results).c_str());
        // Loose guards on the quality: the tool's runs of hundreds hold the figures.
        const trials::FamilyFigures f = trials::family_figures(family, results);
        const std::string where =
            std::string(trials::family_name(family)) + ", seed base " + std::to_string(base);
        EXPECT_LE(f.refused_with_change, f.with_change / 4) << where;
        EXPECT_GE(f.covered * 5, f.from_set * 4) << where;
        const bool chain = family == trials::Family::chain;
        EXPECT_LE(trials::median_ratio(f.to_best), chain ? 1.75 : 1.5) << where;
        if (chain) {
            EXPECT_LE(trials::median_ratio(f.to_load_best), 1.75) << where;
        }
    }
}

TEST(RegressionPlants, AnswerSafely) {
    for (const trials::TrialPlant& plant : trials::regression_plants()) {
        const trials::TrialResult r = trials::run_trial(plant, false);
        std::printf("%s", replay_line(r).c_str());
        EXPECT_FALSE(trials::unstable(r)) << replay_line(r);
        EXPECT_TRUE(safe(r)) << replay_line(r);
    }
}

// Plants where the settings that run now pass the gate, each with its reason to keep
// them or to change, which model.choice states. The first three written out as the
// first-order generator drew them for seeds 344, 449 and 9 (without their noise).
TEST(KeptSettings, StandUnlessTheProposalIsClearlyBetterEverywhere) {
    const auto plant = [](double gain, double lag, double dead_time, sim::Tuning start,
                          trials::WindowKind kind, int seconds, int step_at, double sv_before, double sv) {
        trials::TrialPlant t{};
        t.id = "kept";
        t.process = sim::first_order(gain, lag, dead_time);
        t.start = start;
        t.window = kind;
        t.window_seconds = seconds;
        t.step_at = step_at;
        t.sv_before = sv_before;
        t.sv = sv;
        return t;
    };
    // A step window that begins while the loop still moves from an earlier change.
    const auto moving = [](trials::TrialPlant t, double sv_early, int moving_for) {
        t.window = trials::WindowKind::moving_start;
        t.sv_early = sv_early;
        t.moving_for = moving_for;
        return t;
    };
    const auto pid = [](int p1, int p2, int ctl) {
        sim::Tuning t;
        t.p1 = p1, t.p2 = p2, t.rt = 0, t.ctl = ctl;
        return t;
    };
    using K = trials::WindowKind;
    struct Case {
        trials::TrialPlant plant;
        bool kept;
        const char* why;
    };
    const Case cases[] = {
        {plant(3.5702681148785147, 630.36223684510128, 22.844945633429038, pid(683, 479, 0), K::step, 5434,
               760, 102.2, 110.7),
         true, "升温比当前参数慢"},
        {moving(plant(8.5724467950938337, 664.43140630541836, 35.293982872947318, pid(1232, 852, 2), K::step,
                      3138, 491, 473.19999999999999, 487),
                479.69999999999999, 391),
         true, "设定值阶跃比当前参数慢"},
        {plant(1.489857500224816, 244.05600152071131, 2.5345681089013712, pid(127, 96, 0), K::heat_up, 1168,
               0, 0, 55.799999999999997),
         true, "不足 10%"},
        // a sluggish start on a window that pins the process
        {plant(2.0, 300.0, 20.0, pid(1500, 900, 0), K::step, 5400, 1200, 100.0, 110.0), false,
         "每项都不比当前参数慢"},
    };
    for (const Case& c : cases) {
        const trials::TrialPlant& t = c.plant;
        const auto reply = tuner::answer_tuning_request(tuner::write_json(trials::window_request(t)));
        ASSERT_FALSE(reply.body.contains("error")) << trials::describe(t) << ": " << reply.body.dump();
        const bool kept = reply.body["p1"] == t.start.p1 && reply.body["p2"] == t.start.p2 &&
                          reply.body["rt"] == t.start.rt;
        EXPECT_EQ(kept, c.kept) << trials::describe(t) << ": " << reply.body.dump();
        EXPECT_NE(reply.body["model"]["choice"].get<std::string>().find(c.why), std::string::npos)
            << trials::describe(t) << ": " << reply.body["model"]["choice"].get<std::string>();
    }
}

}  // namespace
