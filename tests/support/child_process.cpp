/*
 * Builds line input and output on write_all and read_some, which each platform implements; bytes
 * read past a line end wait in buffer_ for the next read_line.
 */
#include "support/child_process.h"

namespace tuner_test {

bool ChildProcess::write_line(const std::string& line) { return write_all(line + "\n"); }

std::string ChildProcess::read_line(std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            // A Windows program's standard output ends its lines with CR LF.
            const bool cr = end > 0 && buffer_[end - 1] == '\r';
            std::string line = buffer_.substr(0, cr ? end - 1 : end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        char chunk[256];
        const std::size_t n = read_some(chunk, sizeof chunk, left);
        // On a time-out or the end of output, an unfinished line stays in buffer_, where a later
        // call can complete it.
        if (n == 0) return {};
        buffer_.append(chunk, n);
    }
}

}  // namespace tuner_test
