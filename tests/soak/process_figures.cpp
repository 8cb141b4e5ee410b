#include "process_figures.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (sanitizer/allocator_interface.h, which GCC does
// not ship).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace soak {
namespace {

long long live_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator replaces malloc, and holds freed blocks back in its
    // quarantine: resident memory says little about leaks there, live bytes do.
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}

}  // namespace

ProcessFigures sample_process() {
    ProcessFigures f;
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        long value = 0;
        if (key == "Threads:" && status >> value) f.threads = value;
        if (key == "VmRSS:" && status >> value) f.rss_kb = value;
        if (key == "VmHWM:" && status >> value) f.hwm_kb = value;
    }
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored))
        ++f.open_files;
    f.heap_bytes = live_heap_bytes();
    return f;
}

ProcessFigures peak_of(const ProcessFigures& a, const ProcessFigures& b) {
    return {std::max(a.threads, b.threads), std::max(a.open_files, b.open_files),
            std::max(a.rss_kb, b.rss_kb), std::max(a.hwm_kb, b.hwm_kb), std::max(a.heap_bytes, b.heap_bytes)};
}

std::string describe(const ProcessFigures& f) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "threads %ld, open files %ld, VmRSS %.1f MB, VmHWM %.1f MB, heap %.1f MB", f.threads,
                  f.open_files, f.rss_kb / 1024.0, f.hwm_kb / 1024.0, f.heap_bytes / 1048576.0);
    return text;
}

}  // namespace soak
