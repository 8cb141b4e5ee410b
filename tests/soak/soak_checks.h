#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/map.h"

namespace soak {

// One poll report as it reached the window: seconds since the soak began polling,
// and the PollData.
struct PollSeen {
    double at = 0;
    tuner::Map data;
};

// True when the poll read all three values; `answered` when at least one.
bool full(const PollSeen& poll);
bool answered(const PollSeen& poll);

// "A second in which the controller answered" is a poll cycle (one a second)
// whose report carries at least one value: with the serial number known from the
// start, such a cycle must leave exactly one history record, holding the values it
// read. Checks that:
// - every line is a record: a JSON object with a valid time, `serial`, at least
//   one of PV, SV, MV, and PID;
// - the records are the answered polls, in order, one for one, with the values
//   the record builder makes of the poll's values.
// Gives one text per problem found (at most a few of each kind).
std::vector<std::string> check_history(const std::vector<PollSeen>& polls,
                                       const std::vector<std::string>& lines, const std::string& serial);

// Values that only a reply meant for another request could give: SV other than the
// set point (the soak never changes it), MV outside 0..100 %, PV outside 0..330 degC
// (the oven at full power for ever reaches 325).
std::vector<std::string> check_values(const std::vector<PollSeen>& polls, double set_point);

// A stretch of the soak in which the line had no fault, from when the last one's
// effects were over.
struct Stretch {
    double from = 0, to = 0;
};

// In each clean stretch the window polls once a second (the timer may stretch a
// second by 5 %) and every poll reads all three values.
std::vector<std::string> check_pace(const std::vector<PollSeen>& polls, const std::vector<Stretch>& clean);

// Seconds from `from` to the first poll that read all three values at or after it.
std::optional<double> first_full_poll_after(const std::vector<PollSeen>& polls, double from);

}  // namespace soak
