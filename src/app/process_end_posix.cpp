/*
 * Flushes all stdio output streams itself, since _Exit may discard buffered data.
 */
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"

namespace tuner {

void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace tuner
