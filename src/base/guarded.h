#pragma once

#include <mutex>
#include <utility>

namespace tuner {

// A value shared between threads whose every read and write is one indivisible
// step. Readers always get a copy, so nobody works on the shared value unlocked.
template <class T>
class Guarded {
  public:
    Guarded() = default;
    explicit Guarded(T initial) : value_(std::move(initial)) {}

    T get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    void set(T v) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(v);
    }
    // Read-modify-write under the same lock, for values that are only ever amended.
    template <class F>
    void update(F&& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change(value_);
    }

  private:
    mutable std::mutex mutex_;
    T value_{};
};

// Shared state that detached jobs may touch lives on the heap and is never freed:
// jobs are never joined, so nothing they use may be destroyed while the process ends.
template <class T, class... Args>
T& never_destroyed(Args&&... args) {
    return *new T(std::forward<Args>(args)...);
}

}  // namespace tuner
