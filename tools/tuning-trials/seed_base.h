#pragma once

#include <optional>
#include <string>
#include <vector>

#include "trial_plant.h"

namespace trials {

// A seed base for a run, from the system's entropy and its clock: every run draws
// plants it has likely never drawn before. At most SEED_BASE_LIMIT, so that a base and a
// count of plants stay within the seeds' range.
inline constexpr unsigned SEED_BASE_LIMIT = 4000000000u;
unsigned fresh_seed_base();

// The ids of a run's plants from a seed base (see plant_by_id): seeds base, base + 1, ...,
// base + count - 1 of the family asked for, or of each family in turn when none is.
std::vector<std::string> drawn_ids(unsigned base, unsigned count, std::optional<Family> family);

}  // namespace trials
