#pragma once

#include <string>

// A counter of this process's I/O: "rchar" (bytes read so far, through read() and
// its kin) or "wchar" (written); -1 where the system keeps none. From /proc/self/io
// on Linux, GetProcessIoCounters on Windows.
long long proc_io_counter(const std::string& name);
