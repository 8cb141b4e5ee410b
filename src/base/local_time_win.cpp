/*
 * Converts through Windows localtime_s, which on failure sets fields to -1, hence the fresh tm.
 */
#include "base/local_time.h"

namespace tuner {

std::tm local_tm(std::time_t t) {
    std::tm tm{};
    if (localtime_s(&tm, &t) != 0) return std::tm{};
    return tm;
}

}  // namespace tuner
