/*
 * Prefixes bare device names for Windows; a single character outside the set, such as the
 * backslash in \\.\COM3, leaves the name as typed.
 */
#include "instrument/port_names.h"

#include <algorithm>

namespace tuner {
namespace {

bool is_device_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string windows_device_path(std::string_view typed) {
    if (typed.empty() || !std::all_of(typed.begin(), typed.end(), is_device_name_char))
        return std::string(typed);
    return "\\\\.\\" + std::string(typed);
}

}  // namespace tuner
