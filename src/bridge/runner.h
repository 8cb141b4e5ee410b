#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "bridge/bridge.h"

namespace tuner {

// Set once when the main window closes, never cleared: no job begins after it and
// nothing is emitted any more.
inline std::atomic<bool> _stop{false};
// True while the operator has the connection started; read by the connect and poll
// jobs when they begin.
inline std::atomic<bool> _syncing{false};

// Runs `job` on a new detached thread and returns at once. The thread is never
// joined; a job whose thread starts after _stop was set does nothing. An exception
// that escapes the job ends that job only.
void run_async(std::function<void()> job);

// Emits one of bridge's signals with its payload unless _stop is set. A failing
// emission (only possible while the process is being torn down) is ignored.
template <class... Params, class... Args>
void safe_emit(void (Bridge::*signal)(Params...), Args&&... args) {
    if (_stop.load()) return;
    try {
        (bridge.*signal)(std::forward<Args>(args)...);
    } catch (...) {
    }
}

}  // namespace tuner
