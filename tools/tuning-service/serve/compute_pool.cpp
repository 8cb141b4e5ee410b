/*
 * Runs jobs on a fixed set of threads and refuses work beyond a bound. A job goes from try_submit
 * through the queue to work(), or is handed back by close() with false. One mutex guards the
 * queue, the running count and the closed flag, and jobs are called outside it.
 */
#include "compute_pool.h"

#include <algorithm>
#include <utility>

namespace tuner {

ComputePool::ComputePool(unsigned threads, std::size_t queue) : capacity_(queue) {
    threads_.reserve(std::max(threads, 1u));
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { work(); });
}

ComputePool::~ComputePool() {
    close();
    join();
}

bool ComputePool::try_submit(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A job that a free thread takes at once does not wait in the queue.
        if (closed_ || running_ + queue_.size() >= threads_.size() + capacity_) return false;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void ComputePool::close() {
    std::deque<Job> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // Emptied under the lock, so no thread can also take these jobs; each is called once.
        left.swap(queue_);
    }
    wake_.notify_all();
    for (Job& job : left) job(false);
}

void ComputePool::join() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

std::size_t ComputePool::admitted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ + queue_.size();
}

void ComputePool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) return;  // closed
            job = std::move(queue_.front());
            queue_.pop_front();
            // Raised under the same lock as the pop, so admitted() never misses a job between
            // queue and thread.
            ++running_;
        }
        job(true);
        job = nullptr;  // what it holds goes before the place is free
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
}

}  // namespace tuner
