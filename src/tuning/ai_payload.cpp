/*
 * Assembles the request document from the history records passed in and from the identity and
 * parameters the program holds. The last record supplies SV and takes precedence for the
 * parameters, while the held serial number takes precedence over the recorded one. Absent values
 * become null or empty text, so the top-level members are the same for every list.
 */
#include "tuning/ai_payload.h"

#include <optional>
#include <string>

#include "instrument/identity.h"
#include "instrument/pid_cache.h"

namespace tuner {
namespace {

// The member as it was read, or null; records from outside may be any JSON value.
Map member_or_null(const Map& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? Map(nullptr) : *it;
}

Map optional_int(const std::optional<int>& v) { return v ? Map(*v) : Map(nullptr); }

}  // namespace

Map build_ai_payload(const std::vector<Map>& data_list) {
    // Takes the place of the last record when the list is empty, as back() on an empty vector is
    // undefined; lookups in it give null.
    static const Map no_members = Map::object();
    const Map& last = data_list.empty() ? no_members : data_list.back();

    std::string serial;
    if (const auto known = SERIAL_NO.get()) {
        serial = *known;
    } else {
        const Map recorded = member_or_null(last, "serial");
        if (recorded.is_string()) serial = recorded.get<std::string>();
    }

    Map pid = member_or_null(last, "PID");
    if (pid.is_null()) {
        // One read of the cache serves all four members, so they are not gathered by separate
        // reads.
        const PidSet cached = _cached_pid.get();
        pid = Map::object();
        pid["P1"] = optional_int(cached.p1);
        pid["P2"] = optional_int(cached.p2);
        pid["RT"] = optional_int(cached.rt);
        pid["CTL"] = optional_int(cached.ctl);
    }

    Map data = Map::array();
    data.get_ref<Map::array_t&>().reserve(data_list.size());
    for (const Map& record : data_list) {
        Map row = Map::object();
        row["PV"] = member_or_null(record, "PV");
        row["MV"] = member_or_null(record, "MV");
        row["time"] = member_or_null(record, "time");
        // A record that is not an object still gives a row, of three nulls, so there are as many
        // rows as records.
        data.push_back(std::move(row));
    }

    Map doc = Map::object();
    doc["serial"] = serial;
    doc["model"] = DEVICE_MODEL.get().value_or("");
    doc["soft_version"] = SOFT_VERSION.get().value_or("");
    doc["SV"] = member_or_null(last, "SV");
    doc["PID"] = std::move(pid);
    doc["data"] = std::move(data);
    return doc;
}

}  // namespace tuner
