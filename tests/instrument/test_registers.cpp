#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "instrument/device_info.h"
#include "instrument/link_health.h"
#include "instrument/open_failure.h"
#include "instrument/pid_cache.h"
#include "instrument/registers.h"
#include "registers_fixture.h"

using namespace tuner;
using namespace registers_test;

TEST_F(Registers, QuantitiesComeFromTheirOwnRegistersScaled) {
    sim->command("pin 0 65535");
    sim->command("pin 258 1234");
    sim->command("pin 257 13952");
    EXPECT_EQ(read_sv().value, 6553.5);
    EXPECT_EQ(read_pv().value, 123.4);
    EXPECT_EQ(read_mv().value, 54.50000000000001);
}

TEST_F(Registers, ParameterMapsKeepTableOrder) {
    EXPECT_EQ(read_pid_params().value->dump(), R"({"p1":30,"p2":60,"rt":0})");
    EXPECT_EQ(read_aux_params().value->dump(), R"({"fil":0,"ctl":2,"chy":5,"fimv":1})");
}

class WriteParam : public Registers, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(WriteParam, LandsInItsOwnRegister) {
    const auto [key, value] = GetParam();
    const auto written = write_pid_param(key, value);
    ASSERT_TRUE(written.value) << *written.error;
    EXPECT_TRUE(*written.value);
    Map expected = Map::parse(R"({"p1":30,"p2":60,"rt":0,"fil":0,"ctl":2,"chy":5,"fimv":1})");
    expected[key] = value;
    Map all = *read_pid_params().value;
    all.update(*read_aux_params().value);
    EXPECT_EQ(all, expected);
}

INSTANTIATE_TEST_SUITE_P(
    AllKeys, WriteParam,
    ::testing::Values(std::pair{"p1", 65535}, std::pair{"p2", 1002}, std::pair{"rt", 1003},
                      std::pair{"fil", 1004}, std::pair{"ctl", 1005}, std::pair{"chy", 1006},
                      std::pair{"fimv",
                                0}));  // p1 65535 and fimv 0: outside their range texts, sent as they are

struct Failure {
    const char* fault;
    Operation operation;
    std::optional<std::string> text;  // none: the operation still gives its value
};

class FailingController : public Registers, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailingController, GivesItsErrorText) {
    const auto& c = GetParam();
    sim->command(c.fault);
    EXPECT_EQ(c.operation(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingController,
    ::testing::Values(Failure{"fail 0 2", READ_SV, "Modbus读取错误: Illegal data address"},
                      Failure{"fail 62", READ_PID, "Modbus读取错误: Slave device or server failure"},
                      Failure{"fail 257 1", READ_MV, "Modbus读取错误: Illegal function"},
                      Failure{"short on", READ_PID, "未返回数据"},
                      Failure{"badcrc on", READ_PV, "读取异常: Invalid CRC"},
                      Failure{"fail 61 3", write("p1", 5), "Modbus写入错误: Illegal data value"},
                      Failure{"badcrc on", write("ctl", 5), "写入异常: Invalid CRC"},
                      Failure{"badcrc on", READ_AUX, std::nullopt}));

TEST_F(Registers, SilentControllerCostsOneTimeout) {
    sim->command("silent on");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(READ_SV(), "读取异常: Connection timed out");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(took, std::chrono::milliseconds(2500));
    EXPECT_LT(took, std::chrono::seconds(8));
    // A failing request does not close the link.
    EXPECT_TRUE(is_link_open());
}

TEST_F(Registers, OneFailingAuxiliaryReadLeavesOnlyItsKeyEmpty) {
    sim->command("fail 272");
    const auto aux = read_aux_params();
    EXPECT_FALSE(aux.error);
    EXPECT_EQ(aux.value->dump(), R"({"fil":0,"ctl":2,"chy":5,"fimv":null})");
}

// Some USB-serial drivers keep answering with the adapter gone, so the port never
// looks hung up: every request times out, and the stale handle would keep the port
// busy after the adapter comes back. Time-outs in a row make the next request open
// the port afresh, the old handle closed first.
TEST_F(Registers, TimeoutsInARowOpenThePortAfresh) {
    ASSERT_TRUE(read_sv());
    const auto before = link_opens();
    sim->command("silent on");
    for (int i = 0; i < LinkHealth::REOPEN_AFTER_TIMEOUTS; ++i)
        EXPECT_EQ(READ_PV(), "读取异常: Connection timed out");
    EXPECT_EQ(link_opens(), before);
    sim->command("silent off");
    sim->command("pin 258 1234");
    EXPECT_EQ(read_pv().value, 123.4);
    EXPECT_EQ(link_opens(), before + 1);
    // Windows opens a COM port for one handle: the stale one must be gone.
    EXPECT_LE(descriptors_on(sim->path()), 1) << "never two handles on the port";
    EXPECT_TRUE(read_mv());
    EXPECT_EQ(link_opens(), before + 1) << "a fresh link counts afresh";
}

// Why the port did not open goes to the status tooltip; a later open clears it.
TEST_F(Registers, AFailedOpenLeavesItsReason) {
    connect_to("/nonexistent/ttyUSB9");
    EXPECT_EQ(READ_SV(), "串口未连接");
    const auto failure = last_open_failure.get();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->port, "/nonexistent/ttyUSB9");
    EXPECT_EQ(open_failure_reason(*failure), "不存在");
    connect_to(sim->link());
    EXPECT_TRUE(read_sv());
    EXPECT_FALSE(last_open_failure.get());
}

TEST_F(Registers, PortThatCannotOpenGivesNotConnectedEverywhere) {
    for (const std::string port : {"/nonexistent/ttyUSB9", "", "/tmp"}) {
        connect_to(port);
        for (const auto& operation : {READ_SV, READ_PV, READ_MV, READ_PID, READ_AUX, write("p1", 1)})
            EXPECT_EQ(operation(), "串口未连接") << port;
        EXPECT_FALSE(is_link_open());
    }
}

TEST_F(Registers, UnknownKeySendsNothingAndLeavesTheLinkAlone) {
    EXPECT_EQ(write("P1", 1)(), "未知参数: P1");
    EXPECT_FALSE(is_link_open());

    ASSERT_TRUE(read_sv());
    const long before = sim->frames();
    EXPECT_EQ(write("kp", 1)(), "未知参数: kp");
    ASSERT_TRUE(read_sv());
    EXPECT_EQ(sim->frames(), before + 1);
}

struct Unencodable {
    Integer slave;
    Operation operation;
    const char* text;
};

class CannotEncode : public Registers, public ::testing::WithParamInterface<Unencodable> {};

TEST_P(CannotEncode, SendsNothingAndRaises) {
    const auto& c = GetParam();
    ASSERT_TRUE(read_pv());
    const long before = sim->frames();
    connection_settings.set(ConnectionSettings{sim->link(), 9600, c.slave});
    EXPECT_EQ(c.operation(), c.text);
    connection_settings.set(ConnectionSettings{sim->link(), 9600, 1});
    ASSERT_TRUE(read_pv());
    EXPECT_EQ(sim->frames(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    SlavesAndValues, CannotEncode,
    ::testing::Values(
        Unencodable{248, READ_SV, "读取异常: Invalid argument (slave address 248 not in 0..247)"},
        Unencodable{-1, READ_PID, "读取异常: Invalid argument (slave address -1 not in 0..247)"},
        Unencodable{huge_integer(), READ_MV,
                    "读取异常: Invalid argument (slave address 1180591620717411303424 not in 0..247)"},
        Unencodable{255, write("p2", 1), "写入异常: Invalid argument (slave address 255 not in 0..247)"},
        Unencodable{1, write("p2", 65536), "写入异常: Invalid argument (value 65536 not in 0..65535)"},
        Unencodable{1, write("ctl", -1), "写入异常: Invalid argument (value -1 not in 0..65535)"},
        Unencodable{1, write("fimv", huge_integer()),
                    "写入异常: Invalid argument (value 1180591620717411303424 not in 0..65535)"}));

TEST_F(Registers, AuxiliaryReadWithAnUnencodableSlaveGivesAllKeysEmpty) {
    connect_to(sim->link(), 300);
    const auto aux = read_aux_params();
    EXPECT_FALSE(aux.error);
    EXPECT_EQ(aux.value->dump(), R"({"fil":null,"ctl":null,"chy":null,"fimv":null})");
}

TEST_F(Registers, ReadAfterDropOpensThePortOfTheSettingsInForce) {
    SimProcess other;
    sim->command("pin 0 111");
    other.command("pin 0 222");
    EXPECT_EQ(read_sv().value, 11.1);
    drop_link();
    EXPECT_FALSE(is_link_open());
    connection_settings.set(ConnectionSettings{other.link(), 19200, 1});
    EXPECT_EQ(read_sv().value, 22.2);
    EXPECT_TRUE(is_link_open());

    // A settings change ends the session and leaves the closing to a job: until then
    // the old link counts as closed, and the next read opens the new settings' port.
    end_link_session();
    EXPECT_FALSE(is_link_open());
    connection_settings.set(ConnectionSettings{sim->link(), 9600, 1});
    EXPECT_EQ(read_sv().value, 11.1);
    EXPECT_TRUE(is_link_open());
}

// Windows gives a COM port to one handle at a time: a link that took itself for
// closed and opened its port again for every request would fail from the second
// request on there (wine allows the second handle and would hide it). Counting the
// opens catches it on every platform.
TEST_F(Registers, OneLinkIsOneOpenOfThePortHoweverManyRequestsItServes) {
    const auto before = link_opens();
    EXPECT_TRUE(read_sv());
    EXPECT_TRUE(read_pv());
    EXPECT_TRUE(read_mv());
    EXPECT_TRUE(read_pid_params());
    EXPECT_TRUE(write_pid_param("ctl", 2));
    EXPECT_TRUE(read_device_info());
    EXPECT_TRUE(is_link_open());
    EXPECT_EQ(link_opens() - before, 1u);
    // A drop closes it: the next request is the second open.
    drop_link();
    EXPECT_TRUE(read_sv());
    EXPECT_EQ(link_opens() - before, 2u);
}

TEST_F(Registers, OperationsOfAnEndedSessionSendNothing) {
    const auto session = LinkSession::current();
    ASSERT_TRUE(read_sv(session));
    const long before = sim->frames();
    end_link_session();
    for (const auto& operation :
         {op([&] { return read_sv(session); }), op([&] { return read_pid_params(session); }),
          op([&] { return read_aux_params(session); }),
          op([&] { return write_pid_param("p1", 5, session); })})
        EXPECT_EQ(operation(), "串口未连接");
    EXPECT_FALSE(reopen_link(session));
    EXPECT_EQ(sim->frames(), before);
    EXPECT_TRUE(read_sv()) << "the session in force";
}

TEST_F(Registers, ReopenStartsAFreshLinkOrReportsTheFailure) {
    ASSERT_TRUE(read_sv());
    EXPECT_TRUE(reopen_link());
    EXPECT_TRUE(is_link_open());
    EXPECT_TRUE(read_sv());
    connection_settings.set(ConnectionSettings{"/nonexistent/ttyUSB9", 9600, 1});
    EXPECT_FALSE(reopen_link());
    EXPECT_FALSE(is_link_open());
    EXPECT_EQ(READ_SV(), "串口未连接");
}

TEST_F(Registers, AnAuxiliaryReadSendsNothingAfterItsSessionEnds) {
    sim->command("late 40 300");  // fil answers within the time-out, but slowly
    const auto session = LinkSession::current();
    ASSERT_TRUE(read_sv(session));
    const long before = sim->frames();
    std::thread stop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        end_link_session();
    });
    const auto aux = read_aux_params(session);
    stop.join();
    EXPECT_EQ(aux.value->dump(), R"({"fil":0,"ctl":null,"chy":null,"fimv":null})");
    EXPECT_EQ(sim->frames(), before + 1);
}

TEST_F(Registers, RefreshKeepsCachedValuesWhoseReadFailed) {
    _cached_pid.set(PidSet{});
    sim->command("fail 64");
    refresh_pid_cache();
    auto cache = _cached_pid.get();
    EXPECT_EQ(cache.p1, 30);
    EXPECT_EQ(cache.p2, 60);
    EXPECT_EQ(cache.rt, 0);
    EXPECT_FALSE(cache.ctl) << "never read, so never cached";

    sim->command("fail off");
    refresh_pid_cache();
    EXPECT_EQ(_cached_pid.get().ctl, 2);

    ASSERT_TRUE(write_pid_param("p1", 77));
    ASSERT_TRUE(write_pid_param("ctl", 9));
    sim->command("fail 64");
    refresh_pid_cache();
    cache = _cached_pid.get();
    EXPECT_EQ(cache.p1, 77);
    EXPECT_EQ(cache.ctl, 2);

    connect_to("/nonexistent/ttyUSB9");
    refresh_pid_cache();
    cache = _cached_pid.get();
    EXPECT_EQ(cache.p1, 77);
    EXPECT_EQ(cache.ctl, 2);
}

TEST_F(Registers, LateReplyAfterATimeoutIsNotTakenForTheNextAnswer) {
    sim->command("pin 0 1111");
    sim->command("pin 258 2222");
    sim->command("delay 3300");
    EXPECT_EQ(READ_SV(), "读取异常: Connection timed out");
    sim->command("delay 0");
    // Let the late SV reply land in the input buffer before the next request.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(read_pv().value, 222.2);
    EXPECT_EQ(read_sv().value, 111.1);
}

// A USB adapter pulled out and put back: the link's port hangs up and its path
// goes away. No operation keeps using the dead port: each finds the port absent,
// as one that cannot be opened; the first one after it is back opens it again by
// itself, at the same path.
TEST_F(Registers, APortThatVanishesIsOpenedAgainOnceItIsBack) {
    ASSERT_TRUE(read_sv());
    sim->command("unplug");
    for (const auto& operation : {READ_SV, READ_PV, READ_MV, READ_PID, READ_AUX, write("p1", 1)})
        EXPECT_EQ(operation(), "串口未连接");
    EXPECT_FALSE(read_device_info());
    EXPECT_FALSE(is_link_open());

    sim->command("plug");
    for (const auto& operation : {READ_SV, READ_PV, READ_MV, READ_PID, READ_AUX, write("p1", 31)})
        EXPECT_EQ(operation(), std::nullopt);
    EXPECT_TRUE(is_link_open());
    sim->command("unplug");
    sim->command("plug");
    EXPECT_TRUE(read_device_info()) << "the identification opens it again as well";
}
