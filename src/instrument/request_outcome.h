#pragma once

#include "instrument/line_stats.h"

namespace tuner {

// What one libmodbus request came to, and the error number that describes a failure
// (0 for the answer asked for).
struct RequestOutcome {
    LineOutcome line = LineOutcome::good;
    int error = 0;

    bool answered() const { return line == LineOutcome::good; }
    friend bool operator==(const RequestOutcome& a, const RequestOutcome& b) {
        return a.line == b.line && a.error == b.error;
    }
};

// Reads the return code `rc` and errno `err` of a libmodbus request for `expected`
// values (the registers asked for, 1 for a write). libmodbus gives `expected` for
// the answer, -1 with errno for a failure, and 0 when its send wrote nothing
// without failing: on Windows a WriteFile whose total time-out ran out (flow control
// left on by another program) returns TRUE with fewer bytes, even none, and
// libmodbus then neither waits for an answer nor reports an error. Nothing went out,
// so 0 is a port fault (EIO), never a reply; so is -1 without an error number
// (libmodbus' Windows port fails a read of the port that way). Another positive
// count is a frame that does not carry what was asked for (EMBBADDATA).
RequestOutcome request_outcome(int rc, int err, int expected);

}  // namespace tuner
