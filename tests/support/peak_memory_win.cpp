#include <windows.h>

#include <psapi.h>  // after windows.h, which it needs

#include "support/peak_memory.h"

long long peak_rss_kib() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long long>(counters.PeakWorkingSetSize / 1024);
}

// Windows offers no way to start the peak over.
void reset_peak_rss() {}
