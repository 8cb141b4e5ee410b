#pragma once

#include <string>

namespace soak {

// What this process holds at one moment (Linux /proc/self).
struct ProcessFigures {
    long threads = 0;
    long open_files = 0;        // entries of /proc/self/fd
    long rss_kb = 0;            // VmRSS
    long hwm_kb = 0;            // VmHWM: the peak resident set so far
    long long heap_bytes = -1;  // live heap allocations; -1 where unknown
};

ProcessFigures sample_process();

// The larger of each figure.
ProcessFigures peak_of(const ProcessFigures& a, const ProcessFigures& b);

std::string describe(const ProcessFigures& f);

}  // namespace soak
