#pragma once

#include "sim_options.h"

namespace sim {

// Runs the simulator until SIGTERM or SIGINT: opens a pseudo-terminal, links and
// prints its slave side, serves requests on it, advances the process model in real
// time times `speed`, and reads control commands from stdin (stdin reaching its end
// only ends the control channel). The port commands (unplug, plug) close the
// terminal and open a new one at the same link while the model runs on. Gives the process exit code: 0 after
// a clean stop, 1 when the terminal or the link cannot be set up.
int run_simulator(const Options& options);

}  // namespace sim
