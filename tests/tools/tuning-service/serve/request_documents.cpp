/*
 * Builds the request documents and record arrays, either by running the simulated oven or by
 * composing rows by hand. The random ones use fixed seeds, so a test sees the same records on each
 * run.
 */
#include "request_documents.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "base/numbers.h"
#include "process_model.h"
#include "recorded_window.h"

namespace tuning_test {

using tuner::Map;

Map document(Map data, Map sv) {
    return sim::request_document(std::move(data), std::move(sv), sim::Tuning{});
}

Map document_without_pid(Map data, Map sv) {
    Map doc = document(std::move(data), std::move(sv));
    doc.erase("PID");
    return doc;
}

// Rows share one fixed time stamp, so only their place in the array orders them.
Map row(Map pv, Map mv) {
    return Map{{"PV", std::move(pv)}, {"MV", std::move(mv)}, {"time", "2024-05-01 08:00:00"}};
}

Map records(int count, double pv, const char* mv) {
    Map data = Map::array();
    for (int i = 0; i < count; ++i) data.push_back(row(pv, mv));
    return data;
}

Map oven_records(int seconds) {
    sim::Plant plant(*sim::find_preset("oven"));
    return sim::record_window(plant, seconds);
}

Map unrelated_records() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> wander(-0.3, 0.3);
    Map data = Map::array();
    double pv = 100.0, mv = 50.0;
    for (int i = 0; i < 600; ++i) {
        pv += wander(rng);
        // Drawn apart from the PV's step, up to 0.9 a second; clamping the walk itself lets it
        // turn back from a limit at once.
        mv = std::clamp(mv + 3.0 * wander(rng), 0.0, 100.0);
        data.push_back(row(std::round(pv * 10) / 10, tuner::format_fixed(mv, 0) + "%"));
    }
    return data;
}

Map jumping_output_records() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> output(0, 100);
    Map data = oven_records(600);
    // Only MV is replaced: PV still follows the output the simulation really applied.
    for (Map& r : data) r["MV"] = tuner::format_fixed(output(rng), 0) + "%";
    return data;
}

Map still_output_records() {
    Map data = Map::array();
    // PV moves in 0.1 steps of about 60 records; i = 599 gives 100.998, stored as 101.0.
    for (int i = 0; i < 600; ++i) data.push_back(row(std::round((100.0 + i / 600.0) * 10) / 10, "37%"));
    return data;
}

}  // namespace tuning_test
