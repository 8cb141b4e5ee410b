// The tuning service on a full two-hour window (7,200 records), against reading the
// same document alone as the baseline: the answer must stay well under a second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/json_read.h"
#include "base/json_text.h"
#include "base/numbers.h"
#include "process_model.h"
#include "tuning_answer.h"

namespace {

using tuner::Map;

const std::string& two_hour_window() {
    static const std::string text = [] {
        sim::Plant plant(*sim::find_preset("oven"));
        Map data = Map::array();
        for (int s = 0; s < 7200; ++s) {
            plant.advance(1.0);
            data.push_back(Map{{"PV", std::strtod(tuner::format_fixed(plant.pv(), 1).c_str(), nullptr)},
                               {"MV", tuner::format_fixed(plant.mv(), 0) + "%"},
                               {"time", "2024-05-01 13:45:07"}});
        }
        return tuner::write_json(Map{{"serial", "NO.SIM00001"},
                                     {"model", "Q17M"},
                                     {"soft_version", "V1.20"},
                                     {"SV", 100.0},
                                     {"PID", Map{{"P1", 30}, {"P2", 60}, {"RT", 0}, {"CTL", 2}}},
                                     {"data", std::move(data)}});
    }();
    return text;
}

void BM_ReadDocument(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tuner::read_json(two_hour_window(), tuner::MAX_REQUEST_DEPTH));
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

void BM_AnswerTuningRequest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tuner::answer_tuning_request(two_hour_window()));
}
BENCHMARK(BM_AnswerTuningRequest)->Unit(benchmark::kMillisecond);

}  // namespace
