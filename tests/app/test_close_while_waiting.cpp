#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/sim_process.h"

TEST(Close, EndsPromptlyWhileAJobWaitsOnASilentController) {
    tuner_test::SimProcess sim({"--silent"});
    const std::string command = std::string(PT_CLOSE_WHILE_WAITING) + " " + sim.link();
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    long long closing_ms = -1;
    ASSERT_EQ(std::fscanf(child, "%lld", &closing_ms), 1);
    const int status = pclose(child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The poll job holds the line until 4 s in; waiting for it would take 2.5 s at least.
    EXPECT_LT(closing_ms, 1000);
}
