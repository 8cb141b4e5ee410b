#pragma once

#include <fstream>
#include <string>

// This process's peak resident memory (Linux): VmHWM of /proc/self/status, in KiB;
// -1 where there is none.
inline long long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long long value = -1;
        if (key == "VmHWM:" && status >> value) return value;
    }
    return -1;
}

// Starts the peak over from the memory in use now (Linux 4.0 and later), so that
// peak_rss_kib afterwards tells what happened since. Where that is refused the peak
// stays as it was.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
