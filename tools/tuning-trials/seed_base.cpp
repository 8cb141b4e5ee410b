/*
 * Picks a random first seed for a run and spells out the ids of the plants that count up from it.
 */
#include "seed_base.h"

#include <chrono>
#include <random>

namespace trials {

unsigned fresh_seed_base() {
    // The clock as well, where a platform's random_device is less random than it says.
    std::random_device entropy;
    const auto now =
        static_cast<unsigned>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seeds{entropy(), entropy(), now};
    std::mt19937 rng(seeds);
    // Both ends are inclusive; with 32-bit unsigned the top still leaves 294,967,295 seeds above
    // it before the sum in drawn_ids() wraps.
    return std::uniform_int_distribution<unsigned>(0, SEED_BASE_LIMIT)(rng);
}

std::vector<std::string> drawn_ids(unsigned base, unsigned count, std::optional<Family> family) {
    std::vector<std::string> out;
    // Without a family both are listed, first-order first: base 7 and count 2 give first-order:7,
    // first-order:8, chain:7, chain:8.
    for (const Family f : {Family::first_order, Family::chain})
        if (!family || *family == f)
            for (unsigned k = 0; k < count; ++k)
                out.push_back(std::string(family_name(f)) + ":" + std::to_string(base + k));
    return out;
}

}  // namespace trials
