// Hang-ups under an open link, on Linux only: wine passes neither a
// pseudo-terminal's hang-up to a read that is under way nor its own handles to
// /proc, so these cannot be seen through wine's COM ports.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "registers_fixture.h"

using namespace tuner;
using namespace registers_test;

// A link whose port hung up is closed at the next request, not kept: while a
// handle on it stays open, Linux gives a returning USB adapter another name.
TEST_F(Registers, ALinkWhosePortHungUpIsClosedAtTheNextRequest) {
    ASSERT_TRUE(read_sv());
    EXPECT_EQ(descriptors_on(sim->path()), 1);
    sim->command("unplug");
    EXPECT_EQ(READ_SV(), "串口未连接");
    EXPECT_EQ(descriptors_on(sim->path()), 0);
}

// Pulled out while a request waits for its answer: the request fails at once with
// the port's own error, not after the response time-out.
TEST_F(Registers, APortThatVanishesDuringARequestFailsItAtOnce) {
    ASSERT_TRUE(read_sv());
    sim->command("late 0 2500");
    std::thread pull([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sim->command("unplug");
    });
    const auto start = std::chrono::steady_clock::now();
    const auto error = READ_SV();
    const auto took = std::chrono::steady_clock::now() - start;
    pull.join();
    EXPECT_EQ(error.value_or("").rfind("读取异常: ", 0), 0u) << error.value_or("");
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    sim->command("reset");
    EXPECT_EQ(READ_SV(), std::nullopt);
}
