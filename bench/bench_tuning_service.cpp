// The tuning service on a full two-hour window (7,200 records) of the kind operators
// have: the oven settled at 100 degC under its poor start-up settings, the set point
// raised to 110 degC half an hour in, measurement noise of +-0.3 degC. Reading the
// same document alone is the baseline: the answer must stay well under a second. The
// answer's pictures (the window as the set explains it, the predicted change and load of
// both settings on the set) alone, on the set that window gives, are what they add.
#include <benchmark/benchmark.h>

#include <string>

#include "base/json_read.h"
#include "base/json_text.h"
#include "identify/controller_output.h"
#include "identify/model_set.h"
#include "predict/prediction.h"
#include "predict/window_picture.h"
#include "process_model.h"
#include "recorded_window.h"
#include "serve/tuning_answer.h"
#include "window/window_samples.h"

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

void BM_AnswerPictures(benchmark::State& state) {
    const tuner::Map doc = *tuner::read_json(two_hour_window(), tuner::MAX_REQUEST_DEPTH).value;
    const tuner::Map answer = tuner::answer_tuning_request(two_hour_window()).body;
    const std::vector<tuner::Sample> samples = tuner::usable_samples(doc["data"]);
    const auto pid = [](const tuner::Map& m, const char* p1, const char* p2, const char* rt,
                        const char* ctl) {
        return tuner::PidParams{m[p1].get<int>(), m[p2].get<int>(), m[rt].get<int>(), m[ctl].get<int>()};
    };
    const tuner::PidParams current = pid(doc["PID"], "P1", "P2", "RT", "CTL");
    const tuner::PidParams recommended = pid(answer, "p1", "p2", "rt", "ctl");
    const double sv = doc["SV"].get<double>();
    const tuner::ControllerOutput output = tuner::controller_output(samples, current, sv);
    const auto set = tuner::identify(samples, output, current.ctl);
    const tuner::OperatingPoint at{sv, 10.0, (sv - set->nominal.base) / set->nominal.gain};
    for (auto _ : state) {
        benchmark::DoNotOptimize(tuner::window_picture(samples, output, *set));
        benchmark::DoNotOptimize(tuner::predict(*set, samples, at, current, recommended));
    }
}
BENCHMARK(BM_AnswerPictures)->Unit(benchmark::kMillisecond);

}  // namespace
