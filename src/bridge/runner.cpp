/*
 * Runs jobs on detached threads, testing _stop on the new thread before each begins.
 */
#include "bridge/runner.h"

#include <thread>

namespace tuner {

void run_async(std::function<void()> job) {
    std::thread([job = std::move(job)] {
        if (_stop.load()) return;
        try {
            job();
        } catch (...) {
        }
    }).detach();
}

}  // namespace tuner
