#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "instrument/device_info.h"
#include "instrument/registers.h"
#include "sim_link.h"
#include "support/sim_process.h"

using namespace tuner;
using tuner_test::SimProcess;
using Clock = std::chrono::steady_clock;

TEST(ReadDeviceInfo, GivesTheControllersIdentity) {
    SimProcess sim({"--model", "Q17U", "--version", "v2.05", "--serial", "A-17"});
    connect_to(sim.link());
    const auto info = read_device_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->to_map().dump(), R"({"serial":"A-17","model":"Q17U","version":"v2.05"})");
}

TEST(ReadDeviceInfo, ReplyThatFallsSilentHalfWayIsCutShortAndItsTailDropped) {
    // 27 bytes go out as 13 + 14, 400 ms apart. Only the first burst is parsed, and
    // its last two bytes ("20") are taken for the CRC; the second must not meet the
    // next request.
    SimProcess sim({"--split-ident", "400"});
    sim.command("pin 0 1234");
    connect_to(sim.link());
    const auto info = read_device_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->to_map().dump(), R"({"serial":"","model":"Q17M","version":"V1."})");
    sim.command("delay 350");  // a read whose answer would come after the tail
    EXPECT_EQ(read_sv().value, 123.4);
}

// A 27-byte reply takes 225 ms on the wire at 1200 baud; collecting for a fixed time
// after the first byte cut it short and left its tail to break the next request.
class AtEveryRate : public ::testing::TestWithParam<int> {};

TEST_P(AtEveryRate, GivesTheWholeIdentityAndLeavesTheLineClean) {
    const int baud = GetParam();
    SimProcess sim;  // paced at the rate set on the line
    sim.command("pin 0 1234");
    drop_link();
    connection_settings.set(ConnectionSettings{sim.link(), baud, 1});
    for (const int turnaround_ms : {48, 400}) {
        sim.command("delay " + std::to_string(turnaround_ms));
        const auto info = read_device_info();
        ASSERT_TRUE(info) << turnaround_ms << " ms";
        EXPECT_EQ(info->to_map().dump(), R"({"serial":"SIM00001","model":"Q17M","version":"V1.20"})")
            << turnaround_ms << " ms";
        sim.command("delay 0");
        EXPECT_EQ(read_sv().value, 123.4) << turnaround_ms << " ms";
    }
    drop_link();
}

INSTANTIATE_TEST_SUITE_P(Paced, AtEveryRate, ::testing::ValuesIn(BAUD_RATES));

// The length byte is the controller's word, and some get it wrong. Collecting once
// stopped where a length byte that was too small said the frame ended (length 2:
// model "Q1", no version, no serial, so no history and no AI road); its end counts
// only where a good CRC stands. The reply comes a byte a millisecond (9600 baud).
class LengthByte : public ::testing::TestWithParam<const char*> {};

TEST_P(LengthByte, RightTooLargeOrTooSmallTheWholeIdentityComes) {
    SimProcess sim;
    sim.command("pin 0 1234");
    if (*GetParam()) sim.command(std::string("ident length ") + GetParam());
    connect_to(sim.link());
    const auto info = read_device_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->to_map().dump(), R"({"serial":"SIM00001","model":"Q17M","version":"V1.20"})");
    EXPECT_EQ(read_sv().value, 123.4);
}

INSTANTIATE_TEST_SUITE_P(Replies, LengthByte, ::testing::Values("", "200", "2", "0"));

TEST(ReadDeviceInfo, SilentControllerGivesNoneAfterAboutTwoSeconds) {
    SimProcess sim({"--silent"});
    connect_to(sim.link());
    const auto start = Clock::now();
    EXPECT_FALSE(read_device_info());
    const auto took = Clock::now() - start;
    EXPECT_GT(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(4));
}

TEST(ReadDeviceInfo, PortThatCannotOpenOrAnEndedSessionGivesNone) {
    connect_to("/nonexistent/ttyUSB9");
    EXPECT_FALSE(read_device_info());
    EXPECT_FALSE(is_link_open());

    SimProcess sim;
    connect_to(sim.link());
    const auto session = LinkSession::current();
    end_link_session();
    EXPECT_FALSE(read_device_info(session));
    EXPECT_EQ(sim.frames(), 0);
}

TEST(ReadDeviceInfo, AddressOutsideAByteWritesNothing) {
    SimProcess sim;
    for (const Integer& slave : {Integer(-1), Integer(256), huge_integer()}) {
        connect_to(sim.link(), 1);
        ASSERT_TRUE(read_sv());
        const long before = sim.frames();
        connect_to(sim.link(), slave);
        EXPECT_FALSE(read_device_info()) << slave.to_string();
        connect_to(sim.link(), 1);
        ASSERT_TRUE(read_sv());
        EXPECT_EQ(sim.frames(), before + 1) << slave.to_string();
    }
}

TEST(ReadDeviceInfo, AddressesAboveLibmodbusLimitGoOutRaw) {
    SimProcess sim({"--slave", "248"});
    connect_to(sim.link(), 248);
    const auto info = read_device_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->serial, "SIM00001");
    EXPECT_EQ(read_sv().error, "读取异常: Invalid argument (slave address 248 not in 0..247)");
}

TEST(ReadDeviceInfo, LateRegisterReplyIsDiscardedFirst) {
    SimProcess sim;
    connect_to(sim.link());
    sim.command("delay 3300");
    EXPECT_TRUE(read_sv().error);
    sim.command("delay 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto info = read_device_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->to_map().dump(), R"({"serial":"SIM00001","model":"Q17M","version":"V1.20"})");
}
