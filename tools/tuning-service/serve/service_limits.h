#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tuner {

// Largest request body taken; a whole day of records at one a second fits in about 8 MB.
inline constexpr std::size_t MAX_REQUEST_BYTES = 32u << 20;

// What the service grants its clients. A client is judged on the whole of a request or
// an answer, never on one wait for a byte, so that a byte sent now and then holds
// nothing open for long.
struct ServiceLimits {
    // Threads that compute answers, at most the machine's cores, and requests that may
    // wait for one; a request beyond those is answered 503 at once.
    unsigned compute_threads = 1;
    std::size_t queued_requests = 64;
    // Connections open at once, in all and from one client address; one beyond is
    // closed unread.
    std::size_t connections = 512;
    std::size_t connections_per_client = 32;
    // How long a connection without a request (a new one, or one kept alive after an
    // answer) waits for the first byte of one.
    std::chrono::milliseconds idle{5000};
    // From a request's first byte, its header must be in within `header`, and the whole
    // request within time_allowed() for its body; an answer must be taken within
    // time_allowed() for its size.
    std::chrono::milliseconds header{10000};
    std::uint64_t min_bytes_per_second = 32 * 1024;
};

// `header` plus the time `bytes` take at `min_bytes_per_second`: a two-hour window
// (about 0.5 MB) has 26 s, the largest body about 17 minutes.
std::chrono::milliseconds time_allowed(const ServiceLimits& limits, std::uint64_t bytes);

// The cores of this machine; 1 where it cannot tell.
unsigned machine_cores();

// The limits above with a compute thread for each of the machine's cores.
ServiceLimits default_limits();

}  // namespace tuner
