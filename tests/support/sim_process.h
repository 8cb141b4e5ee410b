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

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"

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
        child_ = std::make_unique<ChildProcess>(std::move(options));
        path_ = child_->read_line(std::chrono::seconds(10));
        if (path_.empty() || !std::filesystem::exists(link_)) {
            stop();
            throw std::runtime_error("simulator did not come up: " + binary());
        }
    }

    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The simulated serial port: a symlink to the pseudo-terminal's slave side.
    const std::string& link() const { return link_; }
    // The pseudo-terminal itself.
    const std::string& path() const { return path_; }
    pid_t pid() const { return child_->pid(); }

    // Sends one control command and gives the answer once the simulator has applied
    // it ("ok", or "ok VALUE"). Throws on an "error: ..." answer or none in 5 s.
    std::string command(const std::string& line) {
        if (!child_->write_line(line)) throw std::runtime_error("simulator control channel closed");
        std::string answer = child_->read_line(std::chrono::seconds(5));
        if (answer.rfind("ok", 0) != 0) throw std::runtime_error("simulator: " + line + ": " + answer);
        return answer;
    }

    // The number of request frames the simulator has received.
    long frames() { return std::stol(command("frames").substr(3)); }

    // SIGTERM, then waits (SIGKILL after 5 s). Gives the exit status as waitpid
    // reports it; later calls give the same.
    int stop() {
        const int status = child_->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        return status;
    }

  private:
    static std::string binary() {
        if (const char* tools = std::getenv("PT_TOOLS_DIR"))
            return std::string(tools) + "/controller-sim/controller-sim";
        return PT_CONTROLLER_SIM;
    }

    std::string dir_, link_, path_;
    std::unique_ptr<ChildProcess> child_;
};

}  // namespace tuner_test
