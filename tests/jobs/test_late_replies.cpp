// Replies that come just past the response time-out. On a line where every reply to
// function 03 looks alike (same slave, function and byte count), a late reply that
// lands after the next request was sent passes every check as that request's
// answer: PV read as 100.0 (the set value), SV as 2560.0 (an MV register). Every
// read must give its error or its own register's value, wherever the value goes.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <chrono>
#include <map>
#include <string>

#include "bridge/bridge.h"
#include "history/history_file.h"
#include "instrument/pid_cache.h"
#include "instrument/registers.h"
#include "job_suite.h"
#include "jobs/jobs.h"

using namespace tuner;
using Clock = std::chrono::steady_clock;

namespace {

// Every register holds a value of its own, so that a mix-up shows.
const std::map<int, int> PINNED{{0, 1111}, {258, 2222}, {257, 12800}, {61, 51}, {62, 52},
                                {63, 53},  {40, 11},    {64, 22},     {60, 33}, {272, 44}};
// What each key reads as, in the maps the jobs emit and the cache.
const Map OWN = Map::parse(
    R"({"sv":111.1,"pv":222.2,"mv":50.0,"p1":51,"p2":52,"rt":53,"fil":11,"ctl":22,"chy":33,"fimv":44})");

struct Late {
    const char* key;  // the read whose reply comes late
    int reg;
    int ms;  // after the request; the response time-out is 3000
};

std::string name_of(const ::testing::TestParamInfo<Late>& info) {
    return std::string(info.param.key) + "_" + std::to_string(info.param.ms) + "ms";
}

class LateReplies : public tuner_test::JobSuite, public ::testing::WithParamInterface<Late> {
  protected:
    void SetUp() override {
        JobSuite::SetUp();
        for (const auto& [reg, value] : PINNED)
            sim->command("pin " + std::to_string(reg) + " " + std::to_string(value));
    }

    // Every member of `map` that names a quantity or parameter holds its own value.
    static void expect_own_values(const Map& map, const std::string& where) {
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it->is_null() || !OWN.contains(it.key())) continue;
            EXPECT_EQ(*it, OWN.at(it.key())) << where << ": " << map.dump();
        }
    }

    QSignalSpy data{&bridge, &Bridge::data};
    QSignalSpy pid{&bridge, &Bridge::pid};
    QSignalSpy aux{&bridge, &Bridge::aux};
};

}  // namespace

TEST_P(LateReplies, AreNeverTakenForAnotherRequestsAnswer) {
    const Late& late = GetParam();
    sim->command("late " + std::to_string(late.reg) + " " + std::to_string(late.ms));
    const auto late_sent = Clock::now();
    _worker_read_all();   // SV, PV, MV
    refresh_pid_cache();  // p1..rt together, then fil, ctl, chy, fimv one by one
    sim->command("late off");
    // Keep the line busy until well past the late reply, so that it meets a request
    // if it is still around.
    const auto reply_gone = late_sent + std::chrono::milliseconds(late.ms + 300);
    do {
        _worker_read_all();
        _worker_read_pid();
        _worker_read_aux();
        refresh_pid_cache();
    } while (Clock::now() < reply_gone);
    deliver();

    ASSERT_GE(data.size(), 2);
    const Map first = data.first().at(0).value<Map>();
    for (const auto& signal : {&data, &pid, &aux})
        for (const auto& emitted : *signal) expect_own_values(emitted.at(0).value<Map>(), "signal");
    if (std::string(late.key) != "fil") {
        EXPECT_TRUE(first.contains(std::string(late.key) + "_error")) << "the late reply was waited for";
    }
    const Map last = data.last().at(0).value<Map>();
    EXPECT_EQ(last.dump(), R"({"sv":111.1,"pv":222.2,"mv":50.0})") << "the line is clean again";

    const PidSet cache = _cached_pid.get();
    EXPECT_EQ(cache.p1, 51);
    EXPECT_EQ(cache.p2, 52);
    EXPECT_EQ(cache.rt, 53);
    EXPECT_EQ(cache.ctl, 22);

    const auto records = read_local_history().records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(data.size()));
    for (const auto& record : records) {
        EXPECT_EQ(record.value("SV", 111.1), 111.1) << record.dump();
        EXPECT_EQ(record.value("PV", 222.2), 222.2) << record.dump();
        EXPECT_EQ(record.value("MV", std::string("50%")), "50%") << record.dump();
        if (!record.contains("PID")) continue;
        for (const auto& [member, key] :
             {std::pair{"P1", "p1"}, {"P2", "p2"}, {"RT", "rt"}, {"CTL", "ctl"}}) {
            const Map& value = record.at("PID").at(member);
            if (!value.is_null()) {
                EXPECT_EQ(value, OWN.at(key)) << record.dump();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(JustPastTheTimeout, LateReplies,
                         ::testing::Values(Late{"sv", 0, 3050}, Late{"pv", 258, 3050}, Late{"mv", 257, 3050},
                                           Late{"fil", 40, 3050}, Late{"sv", 0, 3500}, Late{"pv", 258, 3500},
                                           Late{"mv", 257, 3500}, Late{"fil", 40, 3500}, Late{"sv", 0, 3950},
                                           Late{"pv", 258, 3950}, Late{"mv", 257, 3950},
                                           Late{"fil", 40, 3950}),
                         name_of);
