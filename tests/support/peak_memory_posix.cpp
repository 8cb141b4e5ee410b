/*
 * Gets and resets the peak through procfs.
 */
#include <fstream>
#include <string>

#include "support/peak_memory.h"

// VmHWM of /proc/self/status.
long long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reading by words puts the number right after its label; the unit follows and matches
    // nothing.
    while (status >> key) {
        long long value = -1;
        if (key == "VmHWM:" && status >> value) return value;
    }
    return -1;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
