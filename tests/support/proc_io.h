#pragma once

#include <fstream>
#include <string>

// A counter of this process's I/O from /proc/self/io (Linux), e.g. "rchar" (bytes
// passed to read() so far) or "wchar" (to write()); -1 where there is none.
inline long long proc_io_counter(const std::string& name) {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == name + ":") return value;
    return -1;
}
