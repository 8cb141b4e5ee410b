/*
 * Turns text into families and plants. An id splits at its first colon, and the part before it
 * decides whether the plant is looked up in the fixed list or drawn from a seed.
 */
#include "plant_ids.h"

#include <charconv>

#include "plant_draws.h"
#include "regression_plants.h"

namespace trials {

std::optional<Family> family_by_name(std::string_view name) {
    for (const Family f : {Family::first_order, Family::chain})
        if (name == family_name(f)) return f;
    return std::nullopt;
}

std::optional<TrialPlant> plant_by_id(std::string_view id) {
    const auto colon = id.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = id.substr(0, colon), rest = id.substr(colon + 1);
    if (kind == "regression") {
        for (const TrialPlant& p : regression_plants())
            if (p.id == id) return p;
        return std::nullopt;
    }
    const auto family = family_by_name(kind);
    unsigned seed = 0;
    // The whole remainder must be a seed that fits an unsigned: "12x", "-1" and an overflowing
    // number all give none.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), seed);
    if (!family || rest.empty() || error != std::errc() || end != rest.data() + rest.size())
        return std::nullopt;
    return drawn_plant(*family, seed);
}

}  // namespace trials
