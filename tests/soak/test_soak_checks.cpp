// The soak's verdicts, on made-up polls and history lines: a soak whose checks
// cannot fail proves nothing.
#include <gtest/gtest.h>

#include "history/history_record.h"
#include "instrument/identity.h"
#include "soak_checks.h"

using soak::PollSeen;
using tuner::Map;

namespace {

// Without `pv` the key is left out and an error text stands under pv_error instead.
PollSeen poll(double at, std::optional<double> pv, double sv = 100.0, double mv = 40.0) {
    Map data{{"sv", sv}};
    if (pv)
        data["pv"] = *pv;
    else
        data["pv_error"] = "读取异常: Connection timed out";
    data["mv"] = mv;
    return {at, data};
}

// Holds no value at all, so answered() is false and no record is due for it.
const PollSeen DEAD{0, Map{{"sv_error", "x"}, {"pv_error", "x"}, {"mv_error", "x"}}};

std::string line_of(const PollSeen& p) {
    const auto value = [&](const char* key) {
        return p.data.contains(key) ? std::optional<double>(p.data[key].get<double>()) : std::nullopt;
    };
    // No argument below carries the serial number, so the shared one is set first; it must equal
    // the one the tests give check_history.
    tuner::SERIAL_NO.set(std::string("SIM00001"));
    return tuner::build_content(value("sv"), value("pv"), value("mv"), tuner::PidSet{30, 60, 0, 2},
                                tuner::local_now())
        .dump();
}

}  // namespace

TEST(SoakChecks, HistoryMustHoldOneRecordPerAnsweredPollAndNothingElse) {
    // Steady values, so that only the count can tell a lost record.
    const std::vector<PollSeen> polls = {poll(1, 99.5), DEAD, poll(3, std::nullopt), poll(4, 99.5),
                                         poll(5, 99.5)};
    // Five polls give four lines, as DEAD leaves none.
    std::vector<std::string> lines;
    for (const auto& p : polls)
        if (soak::answered(p)) lines.push_back(line_of(p));
    EXPECT_TRUE(soak::check_history(polls, lines, "SIM00001").empty());

    auto lost = lines;
    // Drops the record of the poll at 4 s, whose values are the same as those at 5 s.
    lost.erase(lost.begin() + 2);
    EXPECT_EQ(soak::check_history(polls, lost, "SIM00001").size(), 1u);

    auto swapped = lines;
    std::swap(swapped[0], swapped[1]);  // the poll without PV recorded first
    EXPECT_FALSE(soak::check_history(polls, swapped, "SIM00001").empty());

    // JSON broken off, an array, and an object without a time. Each must give one problem that
    // quotes the line, not a second one for a record too many.
    for (const std::string bad :
         {"{\"PV\": 99.5", "[1]", R"({"PV": 99.5, "serial": "SIM00001", "PID": {}})"}) {
        auto torn = lines;
        torn.push_back(bad);
        const auto found = soak::check_history(polls, torn, "SIM00001");
        ASSERT_EQ(found.size(), 1u) << bad;
        EXPECT_NE(found[0].find(bad), std::string::npos);
    }
}

TEST(SoakChecks, ValuesFromAnotherRegistersReplyAreCaught) {
    EXPECT_TRUE(soak::check_values({poll(1, 99.5), DEAD}, 100.0).empty());
    // Each has one value out of place: SV 99.5 against a set point of 100, PV 1000 above 330, MV
    // 390.6 above 100.
    for (const auto& crossed : {poll(1, 99.5, 99.5), poll(1, 1000.0), poll(1, 99.5, 100.0, 390.6)})
        EXPECT_EQ(soak::check_values({crossed}, 100.0).size(), 1u) << crossed.data.dump();
}

TEST(SoakChecks, ACleanLinePollsOnceASecondAndEveryPollReadsAll) {
    std::vector<PollSeen> polls;
    for (int s = 10; s < 30; ++s) polls.push_back(poll(s, 99.5));
    EXPECT_TRUE(soak::check_pace(polls, {{10, 30}}).empty());
    // The polls run from 10 to 29 s, so about five seconds are missing at each end of this
    // stretch.
    EXPECT_EQ(soak::check_pace(polls, {{5, 35}}).size(), 1u) << "ten seconds without a poll";
    // There are still twenty polls, so the problem can only be the missing PV.
    polls[5] = poll(15, std::nullopt);
    EXPECT_EQ(soak::check_pace(polls, {{10, 30}}).size(), 1u);
    // The poll at 15 s lacks PV, so the one at 16 s counts: 16 - 14.5 = 1.5.
    EXPECT_EQ(soak::first_full_poll_after(polls, 14.5), 1.5);
}
