#include <pthread.h>
#include <signal.h>

#include "stop_request.h"

namespace tuner {
namespace {

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void take_stop_requests() {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A reader of the log that went away must not end the service.
    signal(SIGPIPE, SIG_IGN);
}

void wait_for_stop_request() {
    const sigset_t set = stop_signals();
    int taken = 0;
    while (sigwait(&set, &taken) != 0) {
    }
}

void stop_request_answered() {}

}  // namespace tuner
