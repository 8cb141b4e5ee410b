/*
 * Sorts a libmodbus result by its count first and errno second, so a stale errno cannot spoil a
 * good answer.
 */
#include "instrument/request_outcome.h"

#include <modbus/modbus.h>

#include <cerrno>

namespace tuner {

RequestOutcome request_outcome(int rc, int err, int expected) {
    if (rc > 0 && rc == expected) return {};
    if (rc > 0) return {LineOutcome::bad_frame, EMBBADDATA};
    if (rc == 0 || err == 0) return {LineOutcome::port_fault, EIO};
    return {outcome_of_error(err), err};
}

}  // namespace tuner
