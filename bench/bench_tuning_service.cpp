// The tuning service on a full two-hour window (7,200 records) of the kind operators
// have: the oven settled at 100 degC under its poor start-up settings, the set point
// raised to 110 degC half an hour in, measurement noise of +-0.3 degC. Reading the
// same document alone is the baseline: the answer must stay well under a second.
#include <benchmark/benchmark.h>

#include <string>

#include "base/json_read.h"
#include "base/json_text.h"
#include "process_model.h"
#include "recorded_window.h"
#include "serve/tuning_answer.h"

namespace {

const std::string& two_hour_window() {
    static const std::string text = [] {
        sim::Plant plant(*sim::find_preset("oven"), 3, 0.3);
        plant.sv = 100.0;
        plant.advance(4 * 3600);
        tuner::Map data = sim::record_window(plant, 7200, [&](int s) {
            if (s == 1800) plant.sv = 110.0;
        });
        return tuner::write_json(sim::request_document(std::move(data), plant.sv, plant.tuning));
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
