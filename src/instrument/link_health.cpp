/*
 * Gathers what reopen_due() judges: time-outs add up until some reply clears them, while a port
 * fault stays set until reset().
 */
#include "instrument/link_health.h"

namespace tuner {

void LinkHealth::note(LineOutcome outcome) {
    switch (outcome) {
        case LineOutcome::timeout:
            ++timeouts_in_a_row_;
            break;
        case LineOutcome::port_fault:
            port_fault_ = true;
            break;
        case LineOutcome::good:
        case LineOutcome::bad_frame:
        case LineOutcome::exception:
            timeouts_in_a_row_ = 0;
            break;
    }
}

}  // namespace tuner
