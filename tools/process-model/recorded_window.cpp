/*
 * Turns a simulated run into the records and request document that the tuning service's tests use.
 * Each pass lets the callback alter the plant, advances it one second, then reads PV and MV.
 */
#include "recorded_window.h"

#include <cstdio>
#include <string>

#include "base/numbers.h"

namespace sim {
namespace {

// Days count up from 1 without a month rollover, so `second` must stay below 31 * 86400; 90061
// gives "2024-05-02 01:01:01".
std::string time_text(int second) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "2024-05-%02d %02d:%02d:%02d", 1 + second / 86400, second / 3600 % 24,
                  second / 60 % 60, second % 60);
    return buf;
}

}  // namespace

tuner::Map record_window(Plant& plant, int seconds, const std::function<void(int)>& before_second) {
    tuner::Map data = tuner::Map::array();
    for (int s = 0; s < seconds; ++s) {
        if (before_second) before_second(s);
        // Stepping before reading means the record stamped s holds the state at the end of second
        // s.
        plant.advance(1.0);
        tuner::Map row = tuner::Map::object();
        row["PV"] = tuner::round_fixed(plant.pv(), 1);
        row["MV"] = tuner::format_fixed(plant.mv(), 0) + "%";
        row["time"] = time_text(s);
        data.push_back(std::move(row));
    }
    return data;
}

tuner::Map request_document(tuner::Map data, tuner::Map sv, const Tuning& pid) {
    tuner::Map doc = tuner::Map::object();
    doc["serial"] = "NO.SIM00001";
    doc["model"] = "Q17M";
    doc["soft_version"] = "V1.20";
    doc["SV"] = std::move(sv);
    doc["PID"] = tuner::Map{{"P1", pid.p1}, {"P2", pid.p2}, {"RT", pid.rt}, {"CTL", pid.ctl}};
    doc["data"] = std::move(data);
    return doc;
}

}  // namespace sim
