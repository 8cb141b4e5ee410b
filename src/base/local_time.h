#pragma once

#include <ctime>

namespace tuner {

// The local calendar time of the moment `t`, in the time zone the system has now;
// safe to call from several threads at once (std::localtime is not). A moment the
// system cannot convert gives a zeroed tm.
std::tm local_tm(std::time_t t);

}  // namespace tuner
