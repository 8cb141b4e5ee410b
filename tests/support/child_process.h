#pragma once

// A program run as a child process by a test, a benchmark or the soak: its standard
// input and output are pipes to the parent, and it never outlives the parent.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tuner_test {

class ChildProcess {
  public:
    // Starts `argv` (argv[0] is the program's path). Throws std::runtime_error when
    // it cannot be started; a program that cannot be executed exits with 127.
    explicit ChildProcess(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        int to_child[2], from_child[2];
        if (pipe2(to_child, O_CLOEXEC) != 0) throw std::runtime_error("cannot make pipes for " + argv[0]);
        if (pipe2(from_child, O_CLOEXEC) != 0) {
            ::close(to_child[0]);
            ::close(to_child[1]);
            throw std::runtime_error("cannot make pipes for " + argv[0]);
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0]);
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a parent that crashed
            if (getppid() != parent) _exit(126);
            execv(args[0], args.data());
            _exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        input_ = to_child[1];
        output_ = from_child[0];
    }

    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes `line` and a newline to the child's standard input; false when the
    // child no longer reads it.
    bool write_line(const std::string& line) {
        const std::string text = line + "\n";
        return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // One line of the child's standard output, without its newline; empty when none
    // came within `limit`.
    std::string read_line(std::chrono::milliseconds limit) {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                give_up - std::chrono::steady_clock::now());
            pollfd p{output_, POLLIN, 0};
            if (left.count() <= 0) return {};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return {};
            char chunk[256];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // SIGTERM, then waits (SIGKILL after 5 s). Gives the exit status as waitpid
    // reports it; later calls give the same.
    int stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (waitpid(pid_, &status_, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > give_up) {
                    ::kill(pid_, SIGKILL);
                    waitpid(pid_, &status_, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            pid_ = -1;
            ::close(input_);
            ::close(output_);
        }
        return status_;
    }

  private:
    std::string buffer_;
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, status_ = 0;
};

}  // namespace tuner_test
