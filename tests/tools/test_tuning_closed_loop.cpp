// The reference service's recommendation, tried on the simulated process: a two-hour
// window recorded under each preset's poor start-up parameters goes in, and the
// parameters that come out must handle a set-point step far better.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "base/json_text.h"
#include "base/numbers.h"
#include "process_model.h"
#include "tuning_answer.h"

namespace {

using tuner::Map;

constexpr int WINDOW_SECONDS = 7200;
constexpr double SETTLE_SECONDS = 4 * 3600;
// Twice the settling time of the slowest of the poor start-up settings.
constexpr double STEP_SECONDS = 2 * 3600;
constexpr double STEP_FROM = 100.0;
constexpr double STEP_TO = 120.0;

std::string time_text(int second) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-05-01 %02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
    return buf;
}

double one_decimal(double v) { return std::strtod(tuner::format_fixed(v, 1).c_str(), nullptr); }

// The request document for a window as the history file holds it: PV rounded to
// 0.1 as a number, MV as a whole-percent text, one record a second.
Map recorded_window(const sim::Preset& preset) {
    sim::Plant plant(preset);
    plant.sv = STEP_FROM;
    Map data = Map::array();
    for (int s = 1; s <= WINDOW_SECONDS; ++s) {
        plant.advance(1.0);
        Map row = Map::object();
        row["PV"] = one_decimal(plant.pv());
        row["MV"] = tuner::format_fixed(plant.mv(), 0) + "%";
        row["time"] = time_text(s);
        data.push_back(std::move(row));
    }
    Map doc = Map::object();
    doc["serial"] = "NO.SIM00001";
    doc["model"] = "Q17M";
    doc["soft_version"] = "V1.20";
    doc["SV"] = one_decimal(plant.sv);
    doc["PID"] = Map{{"P1", preset.p1}, {"P2", preset.p2}, {"RT", preset.rt}, {"CTL", preset.ctl}};
    doc["data"] = std::move(data);
    return doc;
}

struct StepFigures {
    double iae;        // degC * s
    double overshoot;  // percent of the step
};

// A step from a settled loop at STEP_FROM to STEP_TO (the oscillating start never
// settles and simply steps from wherever it is after the same time). Judged on the
// true temperature averaged over one control period: the on/off ripple of a
// time-proportioned output is the same for any PID setting at that period, while
// the mean temperature is what the tuning decides. `raw` gives the figures of the
// unaveraged temperature, for the record.
StepFigures step_response(const sim::Preset& preset, const sim::Tuning& tuning, StepFigures* raw = nullptr) {
    sim::Plant plant(preset, 7);
    plant.tuning = tuning;
    plant.sv = STEP_FROM;
    plant.advance(SETTLE_SECONDS);
    plant.sv = STEP_TO;
    const auto period_steps = static_cast<std::size_t>(std::max(1, tuning.ctl * 10));
    std::deque<double> period;
    double sum = 0.0, iae = 0.0, peak = -INFINITY, raw_iae = 0.0, raw_peak = -INFINITY;
    for (int i = 0; i < STEP_SECONDS / sim::Plant::kStep; ++i) {
        plant.step();
        const double pv = plant.true_pv();
        period.push_back(pv);
        sum += pv;
        if (period.size() > period_steps) {
            sum -= period.front();
            period.pop_front();
        }
        const double mean = sum / static_cast<double>(period.size());
        iae += std::fabs(STEP_TO - mean) * sim::Plant::kStep;
        peak = std::max(peak, mean);
        raw_iae += std::fabs(STEP_TO - pv) * sim::Plant::kStep;
        raw_peak = std::max(raw_peak, pv);
    }
    const auto overshoot = [](double top) {
        return std::max(0.0, top - STEP_TO) / (STEP_TO - STEP_FROM) * 100.0;
    };
    if (raw) *raw = {raw_iae, overshoot(raw_peak)};
    return {iae, overshoot(peak)};
}

class ClosedLoop : public ::testing::TestWithParam<sim::Preset> {};

TEST_P(ClosedLoop, RecommendationHalvesTheErrorWithoutOvershoot) {
    const sim::Preset& preset = GetParam();
    const auto reply = tuner::answer_tuning_request(tuner::write_json(recorded_window(preset)));
    ASSERT_EQ(reply.status, 200);
    ASSERT_FALSE(reply.body.contains("error")) << reply.body.dump();

    sim::Tuning before;
    before.p1 = preset.p1;
    before.p2 = preset.p2;
    before.rt = preset.rt;
    before.ctl = preset.ctl;
    sim::Tuning after = before;
    after.p1 = reply.body["p1"].get<int>();
    after.p2 = reply.body["p2"].get<int>();
    after.rt = reply.body["rt"].get<int>();
    after.ctl = reply.body["ctl"].get<int>();

    StepFigures bad_raw, good_raw;
    const StepFigures bad = step_response(preset, before, &bad_raw);
    const StepFigures good = step_response(preset, after, &good_raw);
    std::printf(
        "%-8s model %s -> p1 %d p2 %d rt %d ctl %d\n"
        "         IAE %.0f -> %.0f (%.2f), overshoot %.2f%% -> %.2f%%; unaveraged IAE %.0f -> %.0f (%.2f), "
        "overshoot %.2f%% -> %.2f%%\n",
        preset.name, tuner::write_json(reply.body["model"]).c_str(), after.p1, after.p2, after.rt, after.ctl,
        bad.iae, good.iae, good.iae / bad.iae, bad.overshoot, good.overshoot, bad_raw.iae, good_raw.iae,
        good_raw.iae / bad_raw.iae, bad_raw.overshoot, good_raw.overshoot);

    EXPECT_LE(good.iae, 0.5 * bad.iae);
    EXPECT_LE(good.overshoot, 5.0);
    // The two quantities the settings rest on: the dead time and the initial slope
    // of the response (gain over time constant).
    const Map& model = reply.body["model"];
    EXPECT_NEAR(model["dead_time"].get<double>(), preset.dead_time, 0.1 * preset.dead_time + 2.0);
    const double slope = model["gain"].get<double>() / model["time_constant"].get<double>();
    EXPECT_NEAR(slope, preset.gain / preset.time_constant, 0.3 * preset.gain / preset.time_constant);
}

INSTANTIATE_TEST_SUITE_P(Presets, ClosedLoop, ::testing::ValuesIn(sim::presets()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
