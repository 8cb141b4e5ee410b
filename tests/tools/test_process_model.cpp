// The simulated process and its controller on their own, without the register map.
#include <gtest/gtest.h>

#include "process_model.h"

namespace {

// A settled loop needs (SV - 25) / K percent of heat. With a control period the heater
// is fully on for the first MV % of each period, so a steady output must deliver just
// that share, not the share rounded up to whole steps of the simulation (a tenth of
// the period at one second), or the output settles where no real controller's would.
// The process is slow enough that the output hardly moves within a period.
TEST(Plant, SettledOutputIsTheHeatTheProcessNeedsAtAnyControlPeriod) {
    const sim::Preset slow{"slow", 1.5, 5000.0, 0.0, 300, 5000, 0, 0};
    const double needed = (110.0 - sim::Plant::kAmbient) / slow.gain;
    for (const int ctl : {0, 1, 2, 10}) {
        sim::Plant plant(slow, 1, 0.0);
        plant.tuning = sim::Tuning{300, 5000, 0, ctl};
        plant.sv = 110.0;
        plant.advance(4 * 3600);
        double sum = 0.0;
        constexpr int STEPS = 6000;  // ten minutes, whole control periods
        for (int i = 0; i < STEPS; ++i) {
            plant.step();
            sum += plant.mv();
        }
        EXPECT_NEAR(sum / STEPS, needed, 0.3) << "control period " << ctl << " s";
    }
}

}  // namespace
