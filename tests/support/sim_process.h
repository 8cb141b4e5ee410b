#pragma once

// Runs the controller simulator (tools/controller-sim) for a test or a benchmark.
// Link the target `sim_fixture`: it carries the binary's path and makes the build
// produce the simulator first. PT_TOOLS_DIR, when set, names the tools folder of
// the build to take it from instead.
//
//   SimProcess sim({"--speed", "50"});        // returns once the port exists
//   settings.SERIAL_PORT = sim.link();         // the simulated serial port
//   sim.command("fail 272");                   // in force when it returns
//   sim.stop();                                // also done by the destructor
//
// The simulator is a Linux program whose port is a pseudo-terminal. A Linux test
// runs it as a child on pipes and types the terminal's link. A Windows test under
// wine starts it as wine starts any Unix program, links the terminal as a COM port
// of the wine prefix (COM10 and up, so that the device-namespace path is what
// opens it) and talks to it over a loopback connection that the simulator makes
// back to the test (wine hands a Unix child no pipes). Options must not contain
// blanks there.

#include <memory>
#include <string>
#include <vector>

namespace tuner_test {

class SimProcess {
  public:
    // Starts the simulator with `options` (its command-line options). Throws
    // std::runtime_error when it does not come up within a few seconds.
    explicit SimProcess(std::vector<std::string> options = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The simulated serial port, as the operator types it: the terminal's link on
    // Linux, COMn on Windows.
    const std::string& link() const { return link_; }
    // The pseudo-terminal itself.
    const std::string& path() const { return path_; }

    // Sends one control command and gives the answer once the simulator has applied
    // it ("ok", or "ok VALUE"). Throws on an "error: ..." answer or none in 5 s.
    std::string command(const std::string& line);

    // The number of request frames the simulator has received.
    long frames() { return std::stol(command("frames").substr(3)); }

    // Ends the simulator and waits for it (its link is gone when this returns).
    // Gives its exit status where the platform can tell it (waitpid's status on
    // Linux), else 0; later calls give the same.
    int stop();

    // The simulator's binary.
    static std::string binary();

  private:
    struct Channel;  // the running simulator and the way to talk to it
    std::unique_ptr<Channel> channel_;
    std::string link_, path_;
};

}  // namespace tuner_test
