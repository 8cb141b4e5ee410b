/*
 * Runs the jobs on the test thread against a simulated controller and checks their effects in
 * three places: the bridge's signals, the local history file and the simulator's frame count.
 * Data, status, identity and parameter reports are posted, so a test runs a job, calls deliver()
 * and only then looks at its spies. History records are written by the job itself and can be read
 * without deliver(). An unchanged frame count shows that nothing went out on the line. Several
 * tests end the link session before, during or after a job to check where its work stops.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <thread>

#include <chrono>
#include <filesystem>

#include "bridge/bridge.h"
#include "bridge/runner.h"
#include "history/history_file.h"
#include "instrument/identity.h"
#include "instrument/modbus_link.h"
#include "instrument/pid_cache.h"
#include "instrument/registers.h"
#include "job_suite.h"
#include "jobs/job_session.h"
#include "jobs/jobs.h"
#include "support/temp_dir.h"
#include "support/wait.h"

using namespace tuner;

namespace {

class JobsTest : public tuner_test::JobSuite {
  protected:
    // The spies are fixture members, so they are connected before SetUp() runs and start empty in
    // every test.
    QSignalSpy data{&bridge, &Bridge::data};
    QSignalSpy status{&bridge, &Bridge::status};
    QSignalSpy message{&bridge, &Bridge::message};
};

// Gives the keys in the map's iteration order, so comparing with a vector checks their order as
// well as which are present.
std::vector<std::string> keys_of(const Map& map) {
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

TEST_F(JobsTest, CycleWithOnlyPvEmitsErrorsForTheOthersAndAppendsPvOnly) {
    // Registers 0 and 257 hold SV and MV; PV in 258 still answers.
    sim->command("fail 0");
    sim->command("fail 257");
    // Only the fourth value, ctl, is known. The record below must keep the three unknown ones as
    // null rather than leave them out.
    _cached_pid.set(PidSet{std::nullopt, std::nullopt, std::nullopt, 2});
    _worker_read_all();
    deliver();

    ASSERT_EQ(data.size(), 1);
    const Map poll = last_map(data);
    EXPECT_EQ(keys_of(poll), (std::vector<std::string>{"sv_error", "pv", "mv_error"}));
    EXPECT_EQ(poll["sv_error"], "Modbus读取错误: Slave device or server failure");
    // One value out of three is enough for the cycle to count as connected.
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status.last().at(0).toBool());
    EXPECT_EQ(status.last().at(1).toString().toStdString(),
              "串口 " + sim->link() + " 已连接 \u00B7 波特率 9600 \u00B7 地址 1");

    const auto records = read_local_history().records();
    ASSERT_EQ(records.size(), 1u);
    // A failed quantity has no key in the record, unlike the poll data, where its error takes its
    // place.
    EXPECT_EQ(keys_of(records[0]), (std::vector<std::string>{"PV", "serial", "time", "PID"}));
    EXPECT_EQ(records[0]["serial"], "SIM00001");
    EXPECT_EQ(records[0]["PID"].dump(), R"({"P1":null,"P2":null,"RT":null,"CTL":2})");
}

TEST_F(JobsTest, CycleWithNoValueReportsNotConnectedAndAppendsNothing) {
    // The port itself opens here; the status is still "not connected" because no request gave a
    // value.
    for (const char* reg : {"0", "257", "258"}) sim->command(std::string("fail ") + reg);
    _worker_read_all();
    deliver();
    const Map poll = last_map(data);
    EXPECT_EQ(keys_of(poll), (std::vector<std::string>{"sv_error", "pv_error", "mv_error"}));
    EXPECT_FALSE(status.last().at(0).toBool());
    EXPECT_EQ(status.last().at(1).toString().toStdString(), "串口 " + sim->link() + " 未连接");
    // The file is not even created when there is nothing to append.
    EXPECT_FALSE(std::filesystem::exists(DATA_FILE()));
}

TEST_F(JobsTest, SetValueZeroCountsAsAValue) {
    // Zero must be told apart from a missing value. With the other two reads failing, SV 0.0 alone
    // has to make the status connected and produce a record.
    sim->command("pin 0 0");
    sim->command("fail 257");
    sim->command("fail 258");
    _worker_read_all();
    deliver();
    EXPECT_EQ(last_map(data)["sv"], 0.0);
    EXPECT_TRUE(status.last().at(0).toBool());
    EXPECT_EQ(read_local_history().size(), 1u);
}

TEST_F(JobsTest, NothingIsAppendedBeforeTheIdentityIsKnown) {
    SERIAL_NO.set(std::nullopt);
    _worker_read_all();
    deliver();
    // An unknown serial number holds back only the record; the poll is still reported to the
    // window.
    EXPECT_EQ(data.size(), 1);
    EXPECT_TRUE(status.last().at(0).toBool());
    EXPECT_FALSE(std::filesystem::exists(DATA_FILE()));
}

TEST_F(JobsTest, EveryRecordCarriesTheCachedParameters) {
    refresh_pid_cache();
    const PidSet cached = _cached_pid.get();
    ASSERT_TRUE(cached.p1 && cached.ctl);
    sim->command("pin 0 1234");
    // The cache is filled once, before the loop, and all three records must carry it.
    for (int i = 0; i < 3; ++i) _worker_read_all();
    const auto records = read_local_history().records();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) {
        EXPECT_EQ(r["SV"], 123.4);
        EXPECT_EQ(r["PID"]["P1"], *cached.p1);
        EXPECT_EQ(r["PID"]["CTL"], *cached.ctl);
    }
}

// Either way a record fails to be kept well, the poll goes on with data and status,
// and the operator hears of it once per ten seconds.
TEST_F(JobsTest, SaveFailuresGiveOneNoticeAndThePollGoesOn) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*arrange)();
        std::size_t records_after;  // in the file after two cycles
    };
    const Case cases[] = {
        {"a file where the data folder should be", [] { write_bytes(DATA_DIR(), "not a folder"); }, 0},
        // A blank line makes a rewrite due; a folder where its temporary file must go
        // makes it fail. The records stay appended.
        {"a file the trim cannot replace",
         [] {
             write_bytes(DATA_FILE(), "\n");
             std::filesystem::create_directories(DATA_FILE().string() + ".tmp/blocker");
         },
         2},
    };
    // The destructor also runs when an ASSERT leaves the test early, so a blocked data folder does
    // not reach the next test. The error_code overload keeps remove_all from throwing out of a
    // destructor.
    struct RemoveDataFolder {
        ~RemoveDataFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(DATA_DIR(), ignored);
        }
    } at_end;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(DATA_DIR());
        c.arrange();
        // Without this reset, the notice given in the first case would still silence the second
        // one, which runs within the same ten seconds.
        _last_save_error = NO_SAVE_NOTICE_YET;
        data.clear();
        status.clear();
        message.clear();
        _worker_read_all();
        _worker_read_all();
        deliver();
        EXPECT_EQ(data.size(), 2);
        ASSERT_EQ(status.size(), 2);
        EXPECT_TRUE(status[0].at(0).toBool() && status[1].at(0).toBool());
        ASSERT_EQ(message.size(), 1);
        EXPECT_EQ(message[0].at(0).toString(), QStringLiteral("本地数据保存失败，请检查 data 文件夹权限"));
        EXPECT_EQ(read_local_history().size(), c.records_after);
        if (std::filesystem::is_regular_file(DATA_DIR())) {
            // The failed save must not have replaced or changed the file standing in the folder's
            // place.
            EXPECT_EQ(read_bytes(DATA_DIR()), "not a folder");
        }
        // Measured on the monotonic clock, which a clock set back cannot turn back.
        const double steady_now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        EXPECT_NEAR(_last_save_error.load(), steady_now, 60.0);
    }
}

TEST_F(JobsTest, SyncingOffMeansTheConnectAndPollJobsDoNothing) {
    _syncing = false;
    const long frames_before = sim->frames();
    _worker_read_all();
    _worker_connect();
    deliver();
    EXPECT_EQ(data.size(), 0);
    EXPECT_EQ(status.size(), 0);
    EXPECT_EQ(sim->frames(), frames_before);
}

TEST_F(JobsTest, JobsOfAnEndedSessionSendAndReportNothingButTheWriteOutcome) {
    QSignalSpy info(&bridge, &Bridge::device_info);
    QSignalSpy done(&bridge, &Bridge::write_done);
    // Taken before the session ends, so the jobs below run like ones that were queued earlier and
    // start too late.
    const auto session = LinkSession::current();
    end_link_session();  // the operator stopped or changed the settings
    const long frames_before = sim->frames();
    // Cleared so that an identity stored by the ended connect job would show up below.
    SERIAL_NO.set(std::nullopt);
    _worker_connect(session);
    _worker_read_all(session);
    _worker_read_pid(session);
    _worker_read_aux(session);
    _worker_write_pid("p1", Integer(5), session);
    deliver();
    EXPECT_EQ(sim->frames(), frames_before);
    EXPECT_EQ(data.size() + status.size() + info.size(), 0);
    EXPECT_FALSE(std::filesystem::exists(DATA_FILE()));
    EXPECT_FALSE(SERIAL_NO.get());
    // The write is the one job that still answers, with false for its key.
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0], (QList<QVariant>{QStringLiteral("p1"), false}));
}

TEST_F(JobsTest, APollCycleSendsNothingAfterItsSessionEnds) {
    sim->command("late 0 300");  // SV answers within the time-out, but slowly
    const long frames_before = sim->frames();
    std::thread stop([] {
        // At 100 ms the SV request is still waiting for its answer, which comes after 300 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        end_link_session();
    });
    _worker_read_all();
    stop.join();
    deliver();
    // The one frame is the SV request. PV and MV are not sent, and the SV value that did arrive is
    // neither reported nor recorded.
    EXPECT_EQ(sim->frames(), frames_before + 1);
    EXPECT_EQ(data.size() + status.size(), 0);
    EXPECT_FALSE(std::filesystem::exists(DATA_FILE()));
}

TEST_F(JobsTest, ReportsOnTheirWayWhenTheSessionEndsAreDropped) {
    QSignalSpy pid(&bridge, &Bridge::pid);
    _worker_read_all();
    _worker_read_pid();
    // Both jobs have finished with the session in force, so the drop can only happen when the
    // posted reports are delivered.
    end_link_session();  // handled by the window before the reports reach it
    deliver();
    EXPECT_EQ(data.size() + status.size() + pid.size(), 0);
}

TEST_F(JobsTest, ConnectReadsIdentityParametersAndCache) {
    QSignalSpy info(&bridge, &Bridge::device_info);
    QSignalSpy pid(&bridge, &Bridge::pid);
    QSignalSpy aux(&bridge, &Bridge::aux);
    // SetUp() has set a serial number; clearing it proves that the connect job stores the one it
    // read.
    SERIAL_NO.set(std::nullopt);
    _worker_connect();
    deliver();
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status.last().at(0).toBool());
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(last_map(info).dump(), R"({"serial":"SIM00001","model":"Q17M","version":"V1.20"})");
    EXPECT_EQ(SERIAL_NO.get(), std::optional<std::string>("SIM00001"));
    EXPECT_EQ(DEVICE_MODEL.get(), std::optional<std::string>("Q17M"));
    ASSERT_EQ(pid.size(), 1);
    EXPECT_EQ(keys_of(last_map(pid)), (std::vector<std::string>{"p1", "p2", "rt"}));
    ASSERT_EQ(aux.size(), 1);
    EXPECT_EQ(keys_of(last_map(aux)), (std::vector<std::string>{"fil", "ctl", "chy", "fimv"}));
    // SetUp() emptied the cache, so this value comes from the connect job.
    EXPECT_TRUE(_cached_pid.get().ctl.has_value());
}

TEST_F(JobsTest, FailedIdentificationKeepsTheOldIdentityAndStillReadsParameters) {
    QSignalSpy info(&bridge, &Bridge::device_info);
    QSignalSpy pid(&bridge, &Bridge::pid);
    QSignalSpy aux(&bridge, &Bridge::aux);
    SERIAL_NO.set(std::string("OLD1"));
    sim->command("ident none");
    _worker_connect();
    deliver();
    ASSERT_EQ(info.size(), 1);
    // The failure travels on the same signal as a success, as a map with a single error key.
    EXPECT_EQ(last_map(info).dump(), R"({"error":"未能读取仪表设备信息（序列号/型号/版本号）"})");
    EXPECT_EQ(SERIAL_NO.get(), std::optional<std::string>("OLD1"));
    EXPECT_EQ(pid.size(), 1);
    EXPECT_EQ(aux.size(), 1);
}

TEST_F(JobsTest, ConnectToAPortThatCannotOpenReportsFailureOnly) {
    QSignalSpy info(&bridge, &Bridge::device_info);
    connection_settings.set(ConnectionSettings{"/dev/pt-no-such-port", 9600, 1});
    _worker_connect();
    deliver();
    ASSERT_EQ(status.size(), 1);
    EXPECT_FALSE(status.last().at(0).toBool());
    EXPECT_EQ(status.last().at(1).toString(), QStringLiteral("串口 /dev/pt-no-such-port 连接失败"));
    // A failed open ends the job: no identification is tried or reported.
    EXPECT_EQ(info.size(), 0);

    _worker_read_all();  // each later tick: three "串口未连接" and the not-connected line
    deliver();
    EXPECT_EQ(last_map(data).dump(),
              R"({"sv_error":"串口未连接","pv_error":"串口未连接","mv_error":"串口未连接"})");
    EXPECT_EQ(status.last().at(1).toString(), QStringLiteral("串口 /dev/pt-no-such-port 未连接"));
}

TEST_F(JobsTest, WriteReportsKeyAndOutcome) {
    QSignalSpy done(&bridge, &Bridge::write_done);
    _worker_write_pid("p1", Integer(123));
    // 70000 does not fit a 16-bit register (at most 65535), so the write fails and 123 stays in
    // place, as the last line checks.
    _worker_write_pid("p1", Integer(70000));
    _worker_write_pid("nope", Integer(1));
    // No deliver() comes first: a write outcome has reached the spy by the time the job returns.
    ASSERT_EQ(done.size(), 3);
    EXPECT_EQ(done[0], (QList<QVariant>{QStringLiteral("p1"), true}));
    EXPECT_EQ(done[1], (QList<QVariant>{QStringLiteral("p1"), false}));
    EXPECT_EQ(done[2], (QList<QVariant>{QStringLiteral("nope"), false}));
    EXPECT_EQ(read_pid_params().value.value()["p1"], 123);
}

TEST_F(JobsTest, AtMostOnePollJobAtATime) {
    // A slow controller makes one cycle last well over a tick.
    sim->command("delay 400");
    // True means that a job was started, false that one is still under way.
    EXPECT_TRUE(start_poll_job());
    EXPECT_FALSE(start_poll_job());
    EXPECT_FALSE(start_poll_job());
    _syncing = false;  // cycles started from here on end at once and report nothing
    // Once the running one has finished, the next tick starts one again.
    EXPECT_TRUE(wait_until([] { return start_poll_job(); }, 8000));
}

TEST(SaveFailureNotice, ThrottledToOnePerTenSeconds) {
    _last_save_error = NO_SAVE_NOTICE_YET;  // as at the start of the process
    // Monotonic seconds start near 0 on a freshly booted machine: the first failure
    // of the process still speaks.
    EXPECT_TRUE(_note_save_failure(0));
    EXPECT_FALSE(_note_save_failure(5));
    EXPECT_FALSE(_note_save_failure(10));
    // The refused calls at 5 and 10 do not move the mark: 10.5 is counted from the notice at 0.
    // Exactly ten seconds is still too soon.
    EXPECT_TRUE(_note_save_failure(10.5));
}

TEST(PollData, ExactlyOneKeyOfEachPairInOrder) {
    // An SV of 0.0 is a success and keeps its value key. MV goes through with all its digits, not
    // rounded.
    const auto poll = make_poll_data(Result<double>::ok(0.0), Result<double>::fail("未返回数据"),
                                     Result<double>::ok(54.50000000000001));
    EXPECT_EQ(poll.dump(), R"({"sv":0.0,"pv_error":"未返回数据","mv":54.50000000000001})");
}
