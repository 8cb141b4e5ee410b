/*
 * Turns each request's result into an outcome, counts it and keeps the round trips of replies in a
 * ring for the snapshots. Writer and readers share only atomics: record() publishes a filled slot
 * by raising replies_, and snapshot() loads that counter before the slots. reset() zeroes the
 * counts but only moves the ring's baseline.
 */
#include "instrument/line_stats.h"

#include <modbus/modbus.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "instrument/modbus_link.h"

namespace tuner {

LineOutcome outcome_of_error(int errnum) {
    if (errnum == ETIMEDOUT) return LineOutcome::timeout;
    // Exception numbers also lie above MODBUS_ENOBASE, so this test must come first or they would
    // count as bad frames.
    if (is_error_result(errnum)) return LineOutcome::exception;
    if (errnum >= MODBUS_ENOBASE) return LineOutcome::bad_frame;  // bad CRC, data, slave, ...
    return LineOutcome::port_fault;
}

void LineCounter::record(LineOutcome outcome, std::chrono::nanoseconds round_trip) {
    counts_[static_cast<std::size_t>(outcome)].fetch_add(1, std::memory_order_relaxed);
    if (outcome != LineOutcome::good && outcome != LineOutcome::exception) return;
    // The only writer: its slot is filled before the reply is counted, so a reader
    // never takes a slot that is not written yet.
    const std::uint64_t reply = replies_.load(std::memory_order_relaxed);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(round_trip).count();
    round_trips_us_[reply % RTT_WINDOW].store(us, std::memory_order_relaxed);
    replies_.store(reply + 1, std::memory_order_release);
}

LineStats LineCounter::snapshot() const {
    LineStats stats;
    const auto count = [&](LineOutcome o) {
        return counts_[static_cast<std::size_t>(o)].load(std::memory_order_relaxed);
    };
    stats.good = count(LineOutcome::good);
    stats.timeouts = count(LineOutcome::timeout);
    stats.bad_frames = count(LineOutcome::bad_frame);
    stats.exceptions = count(LineOutcome::exception);
    stats.port_faults = count(LineOutcome::port_fault);
    stats.requests = stats.good + stats.timeouts + stats.bad_frames + stats.exceptions + stats.port_faults;

    const std::uint64_t replies = replies_.load(std::memory_order_acquire);
    const std::uint64_t before = replies_before_reset_.load(std::memory_order_relaxed);
    // Also covers a reset between the two loads, where `before` may exceed `replies` and the
    // subtraction would wrap.
    if (replies <= before) return stats;
    const std::uint64_t kept = std::min<std::uint64_t>(replies - before, RTT_WINDOW);
    std::vector<std::int64_t> window;
    window.reserve(kept);
    for (std::uint64_t r = replies - kept; r < replies; ++r)
        window.push_back(round_trips_us_[r % RTT_WINDOW].load(std::memory_order_relaxed));
    // Taken before nth_element reorders the window, while the newest reply is still at the back.
    stats.last_round_trip = std::chrono::microseconds(window.back());

    const auto upper = window.begin() + static_cast<std::ptrdiff_t>(kept / 2);
    std::nth_element(window.begin(), upper, window.end());
    std::int64_t median = *upper;
    // For 10, 40, 20, 30 `upper` holds 30 and the largest before it is 20, giving 25.
    if (kept % 2 == 0) median = (median + *std::max_element(window.begin(), upper)) / 2;
    stats.median_round_trip = std::chrono::microseconds(median);
    return stats;
}

void LineCounter::reset() {
    // replies_ is not zeroed here: a record() in progress could undo that by storing its earlier
    // value plus one.
    replies_before_reset_.store(replies_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (auto& c : counts_) c.store(0, std::memory_order_relaxed);
}

}  // namespace tuner
