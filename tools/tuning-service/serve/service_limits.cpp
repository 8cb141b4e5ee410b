/*
 * Turns a body size into a time allowance, and sizes the compute threads by the machine.
 */
#include "service_limits.h"

#include <algorithm>
#include <thread>

namespace tuner {

std::chrono::milliseconds time_allowed(const ServiceLimits& limits, std::uint64_t bytes) {
    const std::uint64_t rate = std::max<std::uint64_t>(limits.min_bytes_per_second, 1);
    // Whole milliseconds, rounded up, without overflowing for any body size.
    const std::uint64_t ms = bytes / rate * 1000 + (bytes % rate * 1000 + rate - 1) / rate;
    // The cap of 2^40 ms, about 35 years, keeps the cast to the signed count in range whatever the
    // size and rate.
    return limits.header + std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
                               std::min<std::uint64_t>(ms, std::uint64_t{1} << 40)));
}

unsigned machine_cores() { return std::max(1u, std::thread::hardware_concurrency()); }

ServiceLimits default_limits() {
    ServiceLimits limits;
    limits.compute_threads = machine_cores();
    return limits;
}

}  // namespace tuner
