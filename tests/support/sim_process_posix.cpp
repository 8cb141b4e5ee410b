/*
 * Runs the simulator as a child process and talks to it in lines. The constructor makes a folder
 * for the link, starts the child and takes its first line as the terminal's path. After that,
 * command() pairs each line written with one answer read, and stop() ends the child before
 * removing the folder.
 */
#include "support/sim_process.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/child_process.h"

namespace tuner_test {

struct SimProcess::Channel {
    std::string dir;
    ChildProcess child;
    int status = 0;
    bool stopped = false;
};

SimProcess::SimProcess(std::vector<std::string> options) {
    char dir[] = "/tmp/pt-sim-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("cannot make a folder for the simulator's link");
    link_ = std::string(dir) + "/ttySIM";
    options.insert(options.begin(), {binary(), "--link", link_});
    channel_.reset(new Channel{dir, ChildProcess(std::move(options))});
    path_ = channel_->child.read_line(std::chrono::seconds(10));
    if (path_.empty() || !std::filesystem::exists(link_)) {
        // The destructor does not run when a constructor throws, so the child and the folder must
        // be cleared here.
        stop();
        throw std::runtime_error("simulator did not come up: " + binary());
    }
}

SimProcess::~SimProcess() { stop(); }

std::string SimProcess::command(const std::string& line) {
    if (!channel_->child.write_line(line)) throw std::runtime_error("simulator control channel closed");
    std::string answer = channel_->child.read_line(std::chrono::seconds(5));
    if (answer.rfind("ok", 0) != 0) throw std::runtime_error("simulator: " + line + ": " + answer);
    return answer;
}

int SimProcess::stop() {
    if (!channel_->stopped) {
        // Makes a repeated call, such as the destructor's after an explicit stop(), return the
        // kept status only.
        channel_->stopped = true;
        channel_->status = channel_->child.stop();
        std::error_code ignored;
        std::filesystem::remove_all(channel_->dir, ignored);
    }
    return channel_->status;
}

std::string SimProcess::binary() {
    if (const char* tools = std::getenv("PT_TOOLS_DIR"))
        return std::string(tools) + "/controller-sim/controller-sim";
    return PT_CONTROLLER_SIM;
}

}  // namespace tuner_test
