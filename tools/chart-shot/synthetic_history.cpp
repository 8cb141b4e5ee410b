/*
 * Runs the simulated oven one second at a time and turns its state after each step into one record
 * with rounded values and formatted text.
 */
#include "synthetic_history.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/numbers.h"
#include "process_model.h"

namespace tuner {

namespace {

// "2024-05-01 08:00:00" plus `offset` seconds; a run spans at most a few days.
std::string time_text(std::size_t offset) {
    // Counted from midnight of the first day: offset 57600 gives 86400, which prints as 2024-05-02
    // 00:00:00.
    const std::size_t t = 8 * 3600 + offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "2024-05-%02zu %02zu:%02zu:%02zu", 1 + t / 86400, t / 3600 % 24,
                  t / 60 % 60, t % 60);
    return buf;
}

double one_decimal(double v) { return std::round(v * 10.0) / 10.0; }

}  // namespace

std::vector<Map> synthetic_history(std::size_t seconds, unsigned seed) {
    sim::Plant plant(*sim::find_preset("oven"), seed);
    const double set_points[] = {100.0, 160.0, 120.0, 80.0, 140.0, 110.0};
    std::vector<Map> records;
    records.reserve(seconds);
    for (std::size_t s = 0; s < seconds; ++s) {
        // A set point holds for 14400 s and the list wraps after its end; s = 20000 gives index 1,
        // so 160.0.
        plant.sv = set_points[s / (4 * 3600) % std::size(set_points)];
        // For 86400 seconds this falls at s = 28800, together with the step to 120.0.
        if (s == seconds / 3) plant.tuning = sim::Tuning{150, 300, 0, 0};
        plant.advance(1.0);
        Map r = Map::object();
        r["PV"] = one_decimal(plant.pv());
        r["SV"] = one_decimal(plant.sv);
        r["MV"] = format_fixed(plant.mv(), 0) + "%";
        r["serial"] = "NO.SIM00001";
        r["time"] = time_text(s);
        r["PID"] = {{"P1", plant.tuning.p1}, {"P2", plant.tuning.p2}, {"RT", plant.tuning.rt}};
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace tuner
