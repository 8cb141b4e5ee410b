/*
 * Builds the record of one poll, adding members in the order read_usual_record (json_line.cpp)
 * expects; another order would send each line to the slower general parser.
 */
#include "history/history_record.h"

#include "base/numbers.h"
#include "instrument/identity.h"

namespace tuner {
namespace {

// An absent value stays as null, since the quick reader needs all four PID names.
Map pid_member(const std::optional<int>& v) { return v ? Map(*v) : Map(nullptr); }

}  // namespace

Map build_content(std::optional<double> sv, std::optional<double> pv, std::optional<double> mv,
                  const std::optional<PidSet>& pid, const LocalDateTime& now) {
    Map record = Map::object();
    if (pv) record["PV"] = round_fixed(*pv, 1);
    if (sv) record["SV"] = round_fixed(*sv, 1);
    // Stored as text: the readers class a numeric MV as Form::other.
    if (mv) record["MV"] = format_fixed(*mv, 0) + "%";
    record["serial"] = SERIAL_NO.get().value_or("");
    // parse_record_time must be able to read this back, as the trim keeps a line without a
    // readable time at any age.
    record["time"] = format_record_time(now);
    if (pid) {
        record["PID"] = Map::object({{"P1", pid_member(pid->p1)},
                                     {"P2", pid_member(pid->p2)},
                                     {"RT", pid_member(pid->rt)},
                                     {"CTL", pid_member(pid->ctl)}});
    }
    return record;
}

Map build_content(std::optional<double> sv, std::optional<double> pv, std::optional<double> mv,
                  const std::optional<PidSet>& pid) {
    return build_content(sv, pv, mv, pid, local_now());
}

}  // namespace tuner
