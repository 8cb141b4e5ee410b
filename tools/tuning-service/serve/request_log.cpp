/*
 * Formats one line per request and writes lines from a thread of its own, so callers do not wait
 * for the output. write() queues under the mutex, drain() takes the whole queue at a time, and the
 * destructor lets it finish before joining.
 */
#include "request_log.h"

#include <utility>

#include "base/local_time.h"

namespace tuner {

std::string log_line(const RequestEntry& entry) {
    const std::tm tm = local_tm(entry.at);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    std::string line = std::string(when) + " " + entry.client + " ";
    line += entry.records ? std::to_string(*entry.records) : "-";
    line += " records, ";
    // A status of 0 means no number is printed, leaving the outcome alone; the space is added only
    // between two parts.
    if (entry.status) line += std::to_string(entry.status) + (entry.outcome.empty() ? "" : " ");
    line += entry.outcome;
    line += ", " + std::to_string(entry.took.count()) + " ms";
    return line;
}

LogWriter::LogWriter(std::FILE* out, std::size_t capacity)
    : out_(out), capacity_(capacity), thread_([this] { drain(); }) {}

LogWriter::~LogWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LogWriter::write(std::string line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A full queue drops the new line and counts it, which bounds memory when the output
        // stalls.
        if (lines_.size() >= capacity_) {
            ++lost_;
            return;
        }
        lines_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void LogWriter::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !lines_.empty(); });
        // Tested only for emptiness, so lines queued before the end are still written.
        if (lines_.empty()) return;  // ending, all written
        std::deque<std::string> batch;
        batch.swap(lines_);
        const std::size_t lost = std::exchange(lost_, 0);
        // Released while printing, so a slow output cannot block write().
        lock.unlock();
        for (const std::string& line : batch) std::fprintf(out_, "%s\n", line.c_str());
        if (lost) std::fprintf(out_, "(%zu log lines lost: the output did not keep up)\n", lost);
        std::fflush(out_);
        lock.lock();
    }
}

}  // namespace tuner
