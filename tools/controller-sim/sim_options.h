#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "controller.h"

namespace sim {

// A change of the load while the simulator runs.
struct LoadStep {
    double at;       // s of process time after the start
    double percent;  // the load from then on, percent of output
};

struct Options {
    std::string link;  // stable symlink to the slave side; none when empty
    // HOST:PORT of a TCP control channel to connect to instead of stdin/stdout; none when empty.
    std::string control;
    int slave = 1;
    const Preset* preset = &presets()[0];
    // The process options, each in place of the preset's own where given.
    std::vector<double> lags;         // tau1..taun, s; the preset's when empty
    std::optional<double> gain;       // K, degC per percent
    std::optional<double> dead_time;  // L, s
    double load = 0.0;                // percent of output, from the start
    std::vector<LoadStep> load_steps;
    double speed = 1.0;    // process seconds per wall-clock second
    bool settled = false;  // start as a controller that has run for hours, not from ambient
    Identity identity;
    // The fault options, as the control commands they stand for, applied at start.
    std::vector<std::string> commands;
    bool help = false;

    // The preset with the process options in place of its own heater's.
    Preset process() const;
};

// Reads the command line (argv[0] is the program). Gives the options, or the text
// of what is wrong with them.
std::variant<Options, std::string> parse_options(int argc, const char* const* argv);

// The controller the options describe, as the simulator starts to serve: their process
// under the preset's tuning with the load from the start, settled when asked, and the
// load steps counted from now.
Controller start_controller(const Options& options);

// The --help text: every option and every control command.
std::string help_text();

}  // namespace sim
