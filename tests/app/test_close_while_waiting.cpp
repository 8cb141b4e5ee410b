#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "support/sim_process.h"

// The program ends without waiting for its jobs, and without running the static
// destructors and library unload code they may still need (on Windows even _Exit
// runs every DLL's detach after the job threads were killed wherever they were).
TEST(Close, EndsPromptlyWhileAJobWaitsOnASilentController) {
    tuner_test::SimProcess sim({"--silent"});
    tuner_test::ChildProcess child({PT_CLOSE_WHILE_WAITING, sim.link()});
    const std::string closing_ms = child.read_line(std::chrono::seconds(20));
    ASSERT_FALSE(closing_ms.empty()) << "no report from the closing window";
    EXPECT_EQ(child.wait_for_exit(std::chrono::seconds(5)), 0);
    // The poll job holds the line until 4 s in; waiting for it would take 2.5 s at least.
    EXPECT_LT(std::stoll(closing_ms), 1000);
}
