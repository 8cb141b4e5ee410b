#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tuner {

// One request as the service's log tells it.
struct RequestEntry {
    std::time_t at = 0;                  // when it ended
    std::string client;                  // the client's address
    std::optional<std::size_t> records;  // elements of the document's data; none where not read
    int status = 0;                      // the answer's HTTP status; 0 where none was sent
    std::string outcome;                 // the settings answered, an error's word, or why none
    std::chrono::milliseconds took{0};   // from the request's first byte to its end
};

// "2024-05-01 13:45:07 10.0.0.7 7200 records, 200 p1=30 p2=60 rt=0 ctl=2, 212 ms", in
// local time; "-" for records not read, and no status where none was sent.
std::string log_line(const RequestEntry& entry);

// Lines written to `out` by a thread of their own, so that an output that stalls (a
// console window whose text is being selected, a pipe nobody reads) never holds up
// the service. Up to `capacity` lines wait; beyond that lines are counted as lost and
// the count is written once there is room again.
class LogWriter {
  public:
    explicit LogWriter(std::FILE* out, std::size_t capacity = 4096);
    // Writes what still waits, then ends the thread.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Queues `line` (without its line end); never waits for the output.
    void write(std::string line);

  private:
    void drain();

    std::FILE* out_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> lines_;  // guarded by mutex_
    std::size_t lost_ = 0;           // guarded by mutex_
    bool ending_ = false;            // guarded by mutex_
    std::thread thread_;
};

}  // namespace tuner
