#pragma once

#include <optional>
#include <string_view>

#include "trial_plant.h"

namespace trials {

// The family of that name (see family_name), or none.
std::optional<Family> family_by_name(std::string_view name);

// The plant an id names: "first-order:SEED" and "chain:SEED" draw it (see plant_draws.h),
// "regression:NAME" looks it up (see regression_plants.h). None for anything else.
std::optional<TrialPlant> plant_by_id(std::string_view id);

}  // namespace trials
