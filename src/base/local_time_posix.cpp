/*
 * Converts through POSIX localtime_r into a local tm; null signals failure.
 */
#include "base/local_time.h"

namespace tuner {

std::tm local_tm(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::tm{};
    return tm;
}

}  // namespace tuner
