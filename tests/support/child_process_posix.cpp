/*
 * Runs a program on Linux with fork and exec, joined to the parent by one pipe for its input and
 * one for its output. While `process_` is set, the child has not been reaped and both pipe ends
 * are open. wait_for_exit() or stop(), whichever sees the end first, reaps it, keeps waitpid's raw
 * status in `status_`, closes the pipes and clears `process_`; later calls answer from `status_`.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"

namespace tuner_test {

struct ChildProcess::Process {
    pid_t pid = -1;
    int input = -1, output = -1;
};

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int to_child[2], from_child[2];
    // Close-on-exec keeps these descriptors out of this child's program and of children started
    // later; a stray copy of a write end would keep its reader from seeing the end. The copies
    // dup2 makes lack the flag, so they survive execv.
    if (pipe2(to_child, O_CLOEXEC) != 0) throw std::runtime_error("cannot make pipes for " + argv[0]);
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        ::close(to_child[0]);
        ::close(to_child[1]);
        throw std::runtime_error("cannot make pipes for " + argv[0]);
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a parent that crashed
        // A parent that died before prctl took effect sends no death signal; the changed parent id
        // shows it.
        if (getppid() != parent) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    process_.reset(new Process{pid, to_child[1], from_child[0]});
}

ChildProcess::~ChildProcess() { stop(); }

int ChildProcess::pid() const { return process_ ? process_->pid : -1; }

bool ChildProcess::write_all(const std::string& bytes) {
    return process_ &&
           ::write(process_->input, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::size_t ChildProcess::read_some(char* buffer, std::size_t size, std::chrono::milliseconds limit) {
    if (!process_) return 0;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        // Less than a whole millisecond left counts as time up, so a zero `limit` returns without
        // reading.
        if (left.count() <= 0) return 0;
        pollfd p{process_->output, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 0;
        const ssize_t n = ::read(process_->output, buffer, size);
        // A closed pipe also wakes poll, and only read's 0 tells the end from a time-out.
        if (n == 0) output_ended_ = true;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
    // The raw status is decoded here: exit code 3 is kept as 768 (3 * 256), which stop() returns
    // undecoded.
    if (!process_) return WIFEXITED(status_) ? std::optional<int>(WEXITSTATUS(status_)) : std::nullopt;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(process_->pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    status_ = status;
    ::close(process_->input);
    ::close(process_->output);
    process_.reset();
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

bool ChildProcess::interrupt() { return process_ && ::kill(process_->pid, SIGINT) == 0; }

long long ChildProcess::memory_kib() const {
    if (!process_) return -1;
    std::ifstream status("/proc/" + std::to_string(process_->pid) + "/status");
    for (std::string key; status >> key;) {
        long long value = 0;
        if (key == "VmRSS:" && status >> value) return value;
    }
    return -1;
}

int ChildProcess::stop() {
    if (!process_) return status_;
    // Until waitpid reaps the child, its id cannot pass to another process, even if it has already
    // ended.
    const pid_t pid = process_->pid;
    ::kill(pid, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, &status_, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait needs no limit.
            waitpid(pid, &status_, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(process_->input);
    ::close(process_->output);
    process_.reset();
    return status_;
}

}  // namespace tuner_test
