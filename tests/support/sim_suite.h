#pragma once

#include <gtest/gtest.h>

#include "support/sim_process.h"

namespace tuner_test {

// One controller simulator for every test of a suite: starting it costs more than
// most of the tests do. Tests reset it themselves (sim->command("reset")).
class SimSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sim = new SimProcess({"--speed", "20"}); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }

    static inline SimProcess* sim = nullptr;
};

}  // namespace tuner_test
