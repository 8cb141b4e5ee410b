#pragma once

// Runs the controller simulator (tools/controller-sim) as a child process for a test
// or a benchmark. Link the target `sim_fixture`: it carries the binary's path and
// makes the build produce the simulator first. PT_TOOLS_DIR, when set, names the
// tools folder of the build to take it from instead.
//
//   SimProcess sim({"--speed", "50"});        // returns once the port exists
//   settings.SERIAL_PORT = sim.link();         // the simulated serial port
//   sim.command("fail 272");                   // in force when it returns
//   sim.stop();                                // SIGTERM; also done by the destructor

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tuner_test {

class SimProcess {
  public:
    // Starts the simulator with `options` (its command-line options) and a link in a
    // fresh temporary folder. Throws std::runtime_error when it does not come up
    // within a few seconds.
    explicit SimProcess(std::vector<std::string> options = {}) {
        char dir[] = "/tmp/pt-sim-XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("cannot make a folder for the simulator's link");
        dir_ = dir;
        link_ = dir_ + "/ttySIM";
        options.insert(options.begin(), {binary(), "--link", link_});
        std::vector<char*> argv;
        for (auto& o : options) argv.push_back(o.data());
        argv.push_back(nullptr);

        int to_child[2], from_child[2];
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make pipes for the simulator");
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("cannot start the simulator");
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a test that crashed
            if (getppid() != parent) _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        control_ = to_child[1];
        answers_ = from_child[0];
        path_ = read_line(std::chrono::seconds(10));
        if (path_.empty() || !std::filesystem::exists(link_)) {
            stop();
            throw std::runtime_error("simulator did not come up: " + std::string(argv[0]));
        }
    }

    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The simulated serial port: a symlink to the pseudo-terminal's slave side.
    const std::string& link() const { return link_; }
    // The pseudo-terminal itself.
    const std::string& path() const { return path_; }
    pid_t pid() const { return pid_; }

    // Sends one control command and gives the answer once the simulator has applied
    // it ("ok", or "ok VALUE"). Throws on an "error: ..." answer or none in 5 s.
    std::string command(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(control_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("simulator control channel closed");
        std::string answer = read_line(std::chrono::seconds(5));
        if (answer.rfind("ok", 0) != 0) throw std::runtime_error("simulator: " + line + ": " + answer);
        return answer;
    }

    // The number of request frames the simulator has received.
    long frames() { return std::stol(command("frames").substr(3)); }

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
            ::close(control_);
            ::close(answers_);
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
        return status_;
    }

  private:
    static std::string binary() {
        if (const char* tools = std::getenv("PT_TOOLS_DIR"))
            return std::string(tools) + "/controller-sim/controller-sim";
        return PT_CONTROLLER_SIM;
    }

    // One line of the simulator's output, without its newline; empty when none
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
            pollfd p{answers_, POLLIN, 0};
            if (left.count() <= 0) return {};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return {};
            char chunk[256];
            const ssize_t n = ::read(answers_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    std::string dir_, link_, path_, buffer_;
    pid_t pid_ = -1;
    int control_ = -1, answers_ = -1, status_ = 0;
};

}  // namespace tuner_test
