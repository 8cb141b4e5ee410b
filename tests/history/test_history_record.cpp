/*
 * Checks the text that build_content and write_json produce together against literals, so key
 * order, spacing and rounding all count. The fixture gives each test the same serial, and the
 * fixed kAt keeps the clock out of the result. Only the last test passes no time, and brackets the
 * stamp between two clock readings.
 */
#include <gtest/gtest.h>

#include "base/json_text.h"
#include "history/history_record.h"
#include "instrument/identity.h"

using tuner::build_content;
using tuner::LocalDateTime;
using tuner::PidSet;

namespace {

const LocalDateTime kAt{2024, 5, 1, 13, 45, 7};

// SERIAL_NO is process-wide: each test sets it and leaves it empty again.
class RecordLine : public ::testing::Test {
  protected:
    void SetUp() override { tuner::SERIAL_NO.set(std::string("A1B2C3")); }
    void TearDown() override { tuner::SERIAL_NO.set(std::nullopt); }
};

}  // namespace

TEST_F(RecordLine, FullRecordIsTheDocumentedLineByteForByte) {
    // SV goes in first and PV second, while the line starts with PV: swapping the two arguments
    // would still compile.
    const auto record = build_content(30.0, 25.3, 37.2, PidSet{120, 30, 60, 2}, kAt);
    EXPECT_EQ(tuner::write_json(record),
              R"({"PV": 25.3, "SV": 30.0, "MV": "37%", "serial": "A1B2C3", "time": "2024-05-01 13:45:07", )"
              R"("PID": {"P1": 120, "P2": 30, "RT": 60, "CTL": 2}})");
}

struct ValueCase {
    // A reading without a value leaves no key behind, so with all three empty the head is just the
    // opening brace.
    std::optional<double> sv, pv, mv;
    const char* head;  // the line up to "serial"
};

class RecordValues : public RecordLine, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RecordValues, RoundsAndOrdersTheReadings) {
    const auto& c = GetParam();
    const std::string line = tuner::write_json(build_content(c.sv, c.pv, c.mv, std::nullopt, kAt));
    EXPECT_EQ(line, std::string(c.head) + R"("serial": "A1B2C3", "time": "2024-05-01 13:45:07"})");
}

// 0.35 is stored a little below 0.35 and gives 0.3, while 0.25 is an exact tie and goes to the
// even 0.2. MV rounds to whole numbers the same way: 0.5 gives 0, 1.5 gives 2, and
// 54.50000000000001, just past the tie, gives 55.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordValues,
    ::testing::Values(ValueCase{30.0, 25.0, 0.0, R"({"PV": 25.0, "SV": 30.0, "MV": "0%", )"},
                      ValueCase{std::nullopt, 25.299999999999997, std::nullopt, R"({"PV": 25.3, )"},
                      ValueCase{0.25, 0.35, std::nullopt,
                                R"({"PV": 0.3, "SV": 0.2, )"},  // exact value, half even
                      ValueCase{-0.04, std::nullopt, std::nullopt, R"({"SV": -0.0, )"},
                      ValueCase{std::nullopt, std::nullopt, 99.6, R"({"MV": "100%", )"},
                      ValueCase{std::nullopt, std::nullopt, 54.50000000000001, R"({"MV": "55%", )"},
                      ValueCase{std::nullopt, std::nullopt, 0.5, R"({"MV": "0%", )"},
                      ValueCase{std::nullopt, std::nullopt, 1.5, R"({"MV": "2%", )"},
                      ValueCase{std::nullopt, std::nullopt, 100.0, R"({"MV": "100%", )"},
                      ValueCase{std::nullopt, std::nullopt, std::nullopt, "{"}));

TEST_F(RecordLine, OnlyPvWithACacheHoldingOnlyCtl) {
    // One value is enough to write the whole PID object, with the empty ones as null.
    const auto record = build_content(std::nullopt, 25.3, std::nullopt, PidSet{{}, {}, {}, 2}, kAt);
    EXPECT_EQ(tuner::write_json(record), R"({"PV": 25.3, "serial": "A1B2C3", "time": "2024-05-01 13:45:07", )"
                                         R"("PID": {"P1": null, "P2": null, "RT": null, "CTL": 2}})");
}

TEST_F(RecordLine, SerialIsEmptyTextWhenUnknown) {
    tuner::SERIAL_NO.set(std::nullopt);
    EXPECT_EQ(build_content(1.0, std::nullopt, std::nullopt, std::nullopt, kAt)["serial"], "");
}

TEST_F(RecordLine, StampsTheCurrentLocalTime) {
    const auto before = tuner::local_now();
    const auto record = build_content(1.0, 2.0, 3.0, std::nullopt);
    const auto after = tuner::local_now();
    const auto t = tuner::_parse_time(record["time"]);
    // The comparisons below dereference t, so an unreadable stamp must end the test here.
    ASSERT_TRUE(t);
    EXPECT_LE(before, *t);
    EXPECT_LE(*t, after);
}
