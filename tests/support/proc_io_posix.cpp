/*
 * Scans pairs of label and number; labels there end in a colon, as "rchar:".
 */
#include <fstream>

#include "support/proc_io.h"

long long proc_io_counter(const std::string& name) {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == name + ":") return value;
    return -1;
}
