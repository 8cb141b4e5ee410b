#pragma once

#include <optional>

#include "process_model.h"

namespace sim {

// What the controller's own auto-tune measures: an on-off relay (full heat below the
// set point, none above it) on the process, from rest at the set point, until the
// oscillation repeats itself. The relay switches on the true temperature every
// controller step, so that it measures the process at its best, with no noise.
struct RelayTest {
    double amplitude;  // degC, half the PV's swing over the last period
    double period;     // s, between the last two switch-ons
};
// None when the oscillation has not repeated itself within RELAY_MAX_PERIODS periods
// or RELAY_MAX_SECONDS.
inline constexpr int RELAY_MAX_PERIODS = 60;
inline constexpr double RELAY_MAX_SECONDS = 200000.0;
std::optional<RelayTest> relay_test(const Heater& heater, double set_point);

// The ultimate gain the relay shows, Ku = 4 d / (pi a) with d = 50 % (half the relay's
// swing), in percent per degC, and the PI rules that turn it and the period Pu into
// controller settings (P1 = 1000 / Kc, P2 = Ti; no derivative; `ctl` as given):
// Ziegler-Nichols Kc = 0.45 Ku, Ti = Pu / 1.2; Tyreus-Luyben Kc = Ku / 3.2, Ti = 2.2 Pu.
double ultimate_gain(const RelayTest& test);
Tuning ziegler_nichols_pi(const RelayTest& test, int ctl);
Tuning tyreus_luyben_pi(const RelayTest& test, int ctl);

}  // namespace sim
