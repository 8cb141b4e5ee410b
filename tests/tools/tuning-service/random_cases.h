#pragma once

// Random cases beside the fixed tables, for what a fit or a search could be tuned to: a
// run draws a fresh seed base (the system's entropy and the clock) and prints it, or takes
// the one PT_TUNING_SEED names, which replays that run; case i of a test uses base + i.
// A case that fails goes on the test's fixed table.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tuning_test {

inline constexpr const char* SEED_VARIABLE = "PT_TUNING_SEED";

// The run's seed base, printed with `what` (the test that draws from it).
inline unsigned seed_base(const char* what) {
    static const unsigned base = [] {
        if (const char* text = std::getenv(SEED_VARIABLE))
            return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
        std::random_device entropy;
        const auto now =
            static_cast<unsigned>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        std::seed_seq seeds{entropy(), entropy(), now};
        std::mt19937 rng(seeds);
        return static_cast<unsigned>(rng());
    }();
    std::printf("%s: seed base %u (%s=%u replays it)\n", what, base, SEED_VARIABLE, base);
    std::fflush(stdout);
    return base;
}

// exp of a uniform draw over [log lo, log hi]: as likely a tenfold value as a tenth of one.
inline double log_uniform(std::mt19937& rng, double lo, double hi) {
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng));
}

}  // namespace tuning_test
