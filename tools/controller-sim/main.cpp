/*
 * Parses the options, then reports an error with exit status 2, prints the help with status 0, or
 * runs the simulator and passes on its result.
 */
#include <cstdio>
#include <variant>

#include "sim_loop.h"

int main(int argc, char** argv) {
    const auto parsed = sim::parse_options(argc, argv);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "controller-sim: %s\nTry controller-sim --help.\n", error->c_str());
        return 2;
    }
    const auto& options = std::get<sim::Options>(parsed);
    if (options.help) {
        std::fputs(sim::help_text().c_str(), stdout);
        return 0;
    }
    return sim::run_simulator(options);
}
