#pragma once

#include <vector>

#include "base/map.h"

namespace tuner {

// The request document for the tuning service, members in this order:
//   serial        SERIAL_NO; else the last record's `serial` when it is a non-empty
//                 text; else ""
//   model         DEVICE_MODEL or ""
//   soft_version  SOFT_VERSION or ""
//   SV            the last record's `SV` as it was read, null when absent
//   PID           the last record's `PID` as it was read when present and not null;
//                 else {P1, P2, RT, CTL} from _cached_pid, null where the cache lacks one
//   data          one {PV, MV, time} per record, in list order, each copied as it
//                 was read, null where the record lacks it
// "The last record" is the list's last element; an empty list, or a last element
// that is not an object, has no members. Reads the identity and the parameter
// cache once each; changes nothing.
Map build_ai_payload(const std::vector<Map>& data_list);

}  // namespace tuner
