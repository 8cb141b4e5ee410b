#pragma once

// A program run as a child process by a test, a benchmark or the soak: its standard
// input and output are pipes to the parent, its standard error is the parent's, and
// it never outlives the parent.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tuner_test {

class ChildProcess {
  public:
    // Starts `argv` (argv[0] is the program's path, where Windows lets ".exe" be left
    // off; texts in UTF-8). Throws std::runtime_error when it cannot be started. On
    // POSIX a program that cannot be executed starts and exits with 127; Windows
    // refuses to start it, so that throws.
    explicit ChildProcess(std::vector<std::string> argv);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The system's process id; -1 once stopped.
    int pid() const;

    // Writes `line` and a newline to the child's standard input; false when the
    // child no longer reads it.
    bool write_line(const std::string& line);

    // One line of the child's standard output, without its line end (LF or CR LF);
    // empty when none came within `limit`.
    std::string read_line(std::chrono::milliseconds limit);

    // True once the child's standard output has ended (read_line saw its end): the
    // child has ended or closed it.
    bool output_ended() const { return output_ended_; }

    // Asks the child to end as an operator would at its console: SIGINT on POSIX (Ctrl+C),
    // a Ctrl+Break event on Windows (the child runs in a process group of its own, and
    // Windows sends Ctrl+C to no group but the caller's own). False when the system
    // would not deliver it (wine, or a process without a console).
    bool interrupt();

    // The child's memory in KiB: resident on Linux, private committed on Windows (wine
    // reports a working set that never moves); -1 where the system does not tell or the
    // child has ended.
    long long memory_kib() const;

    // Waits up to `limit` for the child to end by itself: its exit code, or none
    // while it still runs (or was ended by a signal). It is not stopped.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit);

    // Ends the child and waits for it: POSIX sends SIGTERM (SIGKILL after 5 s) and
    // gives the status as waitpid reports it; Windows terminates it with exit code 1
    // and gives its exit code, which is the child's own when it had ended already.
    // Later calls give the same.
    int stop();

  private:
    struct Process;  // the system's handles

    // Writes all of `bytes`; false when the child no longer reads them.
    bool write_all(const std::string& bytes);
    // Reads what the child has written, up to `size` bytes, waiting at most `limit`
    // for the first; 0 when nothing came or the output has ended.
    std::size_t read_some(char* buffer, std::size_t size, std::chrono::milliseconds limit);

    std::unique_ptr<Process> process_;
    std::string buffer_;
    bool output_ended_ = false;
    int status_ = 0;
};

}  // namespace tuner_test
