#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/guarded.h"

namespace tuner {

// What one request sent on the line came to.
enum class LineOutcome {
    good,        // the answer asked for
    timeout,     // nothing, or nothing more, within the response time-out
    bad_frame,   // a bad CRC, a reply from another slave, or a frame that is not this
                 // request's answer (another length, fewer registers)
    exception,   // a Modbus exception reply
    port_fault,  // the port itself failed (an adapter pulled out, a write refused)
};

// The outcome of a libmodbus request that failed with `errnum`.
LineOutcome outcome_of_error(int errnum);

// The line's figures since the last reset.
struct LineStats {
    std::uint64_t requests = 0;  // each outcome counts one request
    std::uint64_t good = 0;
    std::uint64_t timeouts = 0;
    std::uint64_t bad_frames = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t port_faults = 0;
    // Round trips, from the request's write to its reply's last byte, of the replies
    // (good ones and exception replies); none before the first reply. The median is
    // that of the last RTT_WINDOW replies, the mean of the middle two for an even count.
    std::optional<std::chrono::microseconds> last_round_trip;
    std::optional<std::chrono::microseconds> median_round_trip;
};

// Counts the requests on the serial line. record() is called with serial_lock held,
// so one request at a time; snapshot() and reset() may run on any thread at any time
// and take no lock: the one request in flight at a reset may land in the new
// figures, and a snapshot taken while a reply is recorded may see its count but not
// yet its round trip.
class LineCounter {
  public:
    static constexpr std::size_t RTT_WINDOW = 256;

    // `round_trip` is read only for good and exception replies.
    void record(LineOutcome outcome, std::chrono::nanoseconds round_trip);
    LineStats snapshot() const;
    void reset();

  private:
    static constexpr std::size_t KINDS = 5;
    std::array<std::atomic<std::uint64_t>, KINDS> counts_{};
    std::array<std::atomic<std::int64_t>, RTT_WINDOW> round_trips_us_{};
    // Replies ever recorded (the next slot is replies_ % RTT_WINDOW), and how many of
    // them came before the last reset.
    std::atomic<std::uint64_t> replies_{0};
    std::atomic<std::uint64_t> replies_before_reset_{0};
};

// The one serial line's counter. Never destroyed: detached jobs record into it.
inline LineCounter& line_counter = never_destroyed<LineCounter>();

}  // namespace tuner
