#include <windows.h>

#include "support/proc_io.h"

long long proc_io_counter(const std::string& name) {
    IO_COUNTERS counters{};
    if (!GetProcessIoCounters(GetCurrentProcess(), &counters)) return -1;
    // Wine counts nothing: no counter there, rather than a count of zero.
    if (counters.ReadTransferCount == 0 && counters.WriteTransferCount == 0) return -1;
    if (name == "rchar") return static_cast<long long>(counters.ReadTransferCount);
    if (name == "wchar") return static_cast<long long>(counters.WriteTransferCount);
    return -1;
}
