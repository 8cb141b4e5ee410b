#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/settings.h"
#include "history/history_file.h"
#include "instrument/modbus_link.h"
#include "support/sim_process.h"

namespace tuner_test {

// A test suite that talks to one simulator, started before its first test and
// stopped after its last. Each test begins with the simulator's faults reset, the
// connection settings on its port, no open link and no history file.
class SimSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sim = std::make_unique<SimProcess>(std::vector<std::string>{"--speed", "20"});
    }
    static void TearDownTestSuite() { sim.reset(); }

    void SetUp() override {
        sim->command("reset");
        tuner::connection_settings.set(tuner::ConnectionSettings{sim->link(), 9600, 1});
        tuner::drop_link();
        std::error_code ignored;
        std::filesystem::remove(tuner::DATA_FILE(), ignored);
    }
    void TearDown() override {
        tuner::drop_link();
        tuner::connection_settings.set(tuner::ConnectionSettings{});
    }

    static inline std::unique_ptr<SimProcess> sim;
};

}  // namespace tuner_test
