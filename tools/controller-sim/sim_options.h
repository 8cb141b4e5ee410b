#pragma once

#include <string>
#include <variant>
#include <vector>

#include "controller.h"

namespace sim {

struct Options {
    std::string link;  // stable symlink to the slave side; none when empty
    // HOST:PORT of a TCP control channel to connect to instead of stdin/stdout; none when empty.
    std::string control;
    int slave = 1;
    const Preset* preset = &presets()[0];
    double speed = 1.0;    // process seconds per wall-clock second
    bool settled = false;  // start as a controller that has run for hours, not from ambient
    Identity identity;
    // The fault options, as the control commands they stand for, applied at start.
    std::vector<std::string> commands;
    bool help = false;
};

// Reads the command line (argv[0] is the program). Gives the options, or the text
// of what is wrong with them.
std::variant<Options, std::string> parse_options(int argc, const char* const* argv);

// The --help text: every option and every control command.
std::string help_text();

}  // namespace sim
