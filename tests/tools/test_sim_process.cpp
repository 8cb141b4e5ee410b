#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "support/sim_process.h"

using tuner_test::SimProcess;

TEST(SimProcess, LinksThePtyAndRemovesTheLinkOnSigterm) {
    SimProcess sim;
    EXPECT_EQ(std::filesystem::read_symlink(sim.link()), sim.path());
    EXPECT_EQ(sim.path().rfind("/dev/pts/", 0), 0u);
    EXPECT_EQ(sim.command("pin 0 5"), "ok");
    EXPECT_THROW(sim.command("pin 1 5"), std::runtime_error);
    const int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.link())));
}

TEST(SimProcess, RefusesToStartOnBadOptions) {
    EXPECT_THROW(SimProcess({"--preset", "kiln"}), std::runtime_error);
    EXPECT_THROW(SimProcess({"--fail", "x"}), std::runtime_error);
}
