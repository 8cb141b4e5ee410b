#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tuner {

// Threads that only compute, behind a bounded queue: a job is taken only while a place
// in the queue is free, so that a burst beyond it is refused at once rather than left
// waiting for ever longer.
class ComputePool {
  public:
    // Called once: with true on a compute thread, or with false on the thread that
    // closes the pool while the job still waits.
    using Job = std::function<void(bool run)>;

    // `threads` threads (at least one) and `queue` places for jobs waiting for one.
    ComputePool(unsigned threads, std::size_t queue);
    // Closes the pool and waits for the threads.
    ~ComputePool();
    ComputePool(const ComputePool&) = delete;
    ComputePool& operator=(const ComputePool&) = delete;

    // Queues `job`; false, and the job dropped uncalled, when every thread is busy and
    // `queue` jobs wait already, or the pool is closed.
    bool try_submit(Job job);

    // Takes no more jobs and calls those still waiting with false, on the calling
    // thread; jobs already running go on. Does not wait for them.
    void close();
    // Waits until the threads have ended; only after close().
    void join();

    // Jobs running or waiting.
    std::size_t admitted() const;

  private:
    void work();

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;    // guarded by mutex_
    std::size_t running_ = 0;  // guarded by mutex_
    bool closed_ = false;      // guarded by mutex_
    std::vector<std::thread> threads_;
};

}  // namespace tuner
