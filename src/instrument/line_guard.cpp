/*
 * Drains input in rounds, each discard starting a new full LINE_GUARD wait, until a wait ends
 * without input or the limit passes.
 */
#include "instrument/line_guard.h"

#include "instrument/serial_port.h"

namespace tuner {

void settle_line(modbus_t* ctx) {
    const auto give_up = std::chrono::steady_clock::now() + LINE_GUARD_LIMIT;
    while (std::chrono::steady_clock::now() < give_up) {
        const auto arrived = port_wait_input(ctx, LINE_GUARD);
        if (!arrived || !*arrived || !port_discard_input(ctx)) return;
    }
}

}  // namespace tuner
