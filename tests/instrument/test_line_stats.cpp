/*
 * Checks how each request on the line is counted by outcome and how reply times become a last and
 * a median round trip. The first tests feed a LineCounter or an error code by hand. The later ones
 * send requests to a simulated controller and read the shared line_counter, which must be zeroed
 * first because every request in the process adds to it.
 */
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "instrument/device_info.h"
#include "instrument/line_stats.h"
#include "instrument/registers.h"
#include "sim_link.h"
#include "support/sim_process.h"

using namespace tuner;
using namespace std::chrono_literals;
using tuner_test::SimProcess;

TEST(LineCounter, CountsEachOutcomeAndTimesTheReplies) {
    LineCounter counter;
    EXPECT_EQ(counter.snapshot().requests, 0u);
    EXPECT_FALSE(counter.snapshot().median_round_trip);

    counter.record(LineOutcome::good, 10ms);
    counter.record(LineOutcome::timeout, 3s);  // not a reply: its time is not a round trip
    counter.record(LineOutcome::exception, 30ms);
    // Bad frames and port faults give no round trip either. With this 1 ms counted, the median of
    // 1, 10, 20 and 30 would be 15 ms instead of 20.
    counter.record(LineOutcome::bad_frame, 1ms);
    counter.record(LineOutcome::port_fault, 0ms);
    counter.record(LineOutcome::good, 20ms);
    const LineStats stats = counter.snapshot();
    EXPECT_EQ(stats.requests, 6u);
    EXPECT_EQ(stats.good, 2u);
    EXPECT_EQ(stats.timeouts, 1u);
    EXPECT_EQ(stats.bad_frames, 1u);
    EXPECT_EQ(stats.exceptions, 1u);
    EXPECT_EQ(stats.port_faults, 1u);
    EXPECT_EQ(stats.last_round_trip, 20ms);
    EXPECT_EQ(stats.median_round_trip, 20ms);  // of 10, 30, 20

    // The replies are now 10, 20, 30 and 40 ms, so the median is the mean of 20 and 30.
    counter.record(LineOutcome::good, 40ms);
    EXPECT_EQ(counter.snapshot().median_round_trip, 25ms);  // even count: the middle two

    counter.reset();
    EXPECT_EQ(counter.snapshot().requests, 0u);
    EXPECT_FALSE(counter.snapshot().last_round_trip);
    counter.record(LineOutcome::good, 7ms);
    EXPECT_EQ(counter.snapshot().median_round_trip, 7ms);  // nothing from before the reset
}

TEST(LineCounter, MedianIsOfTheLastWindowOfReplies) {
    LineCounter counter;
    for (std::size_t i = 0; i < LineCounter::RTT_WINDOW; ++i) counter.record(LineOutcome::good, 1s);
    // Just over half the window is overwritten, which is enough to move the median. With a window
    // of 8, five replies of 2 ms would leave three of 1 s, while a median over all 13 would still
    // be 1 s.
    for (std::size_t i = 0; i < LineCounter::RTT_WINDOW / 2 + 1; ++i) counter.record(LineOutcome::good, 2ms);
    const LineStats stats = counter.snapshot();
    EXPECT_EQ(stats.median_round_trip, 2ms);
    EXPECT_EQ(stats.last_round_trip, 2ms);
    // The counts are not windowed: replies whose times have dropped out still count as good.
    EXPECT_EQ(stats.good, LineCounter::RTT_WINDOW * 3 / 2 + 1);
}

TEST(LineCounter, LibmodbusErrorsFallIntoTheirKinds) {
    EXPECT_EQ(outcome_of_error(ETIMEDOUT), LineOutcome::timeout);
    // An exception is an answer from the controller, so it must not be counted as a broken frame
    // or a fault of the port.
    for (int err : {EMBXILFUN, EMBXILADD, EMBXSFAIL, EMBXGTAR, EMBBADEXC})
        EXPECT_EQ(outcome_of_error(err), LineOutcome::exception) << err;
    for (int err : {EMBBADCRC, EMBBADDATA, EMBBADSLAVE})
        EXPECT_EQ(outcome_of_error(err), LineOutcome::bad_frame) << err;
    for (int err : {EIO, EBADF, ENXIO}) EXPECT_EQ(outcome_of_error(err), LineOutcome::port_fault) << err;
}

namespace {

struct FaultCase {
    const char* name;
    const char* fault;  // a simulator command, or nullptr for none
    // Whatever the request returns is dropped; the test judges it by the figures alone.
    std::function<void()> request;
    LineOutcome outcome;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FaultCase's namespace.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

void identify() { read_device_info(); }

// One simulated controller for a whole suite; each test starts with its faults
// reset, the link closed and the figures at zero.
class SimulatedLine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sim = std::make_unique<SimProcess>(); }
    static void TearDownTestSuite() { sim.reset(); }
    void SetUp() override {
        // The process outlives the test, so a fault such as "silent on" would otherwise carry over
        // into the next one.
        sim->command("reset");
        connect_to(sim->link());
        line_counter.reset();
    }
    void TearDown() override { drop_link(); }

    // The derived LineFigures suite uses this same pointer. That works because suites run one
    // after another, each starting its own process and ending it.
    static inline std::unique_ptr<SimProcess> sim;
};

class LineFigures : public SimulatedLine, public ::testing::WithParamInterface<FaultCase> {};

}  // namespace

TEST_P(LineFigures, EachRequestCountsAsWhatItCameTo) {
    const auto& c = GetParam();
    if (c.fault) sim->command(c.fault);
    c.request();
    const LineStats stats = line_counter.snapshot();
    EXPECT_EQ(stats.requests, 1u);
    // All five counters are compared, so a request counted under two kinds fails as surely as one
    // counted under the wrong kind.
    const std::pair<LineOutcome, std::uint64_t> counted[] = {
        {LineOutcome::good, stats.good},
        {LineOutcome::timeout, stats.timeouts},
        {LineOutcome::bad_frame, stats.bad_frames},
        {LineOutcome::exception, stats.exceptions},
        {LineOutcome::port_fault, stats.port_faults},
    };
    for (const auto& [outcome, count] : counted)
        EXPECT_EQ(count, outcome == c.outcome ? 1u : 0u) << static_cast<int>(outcome);
    // A bad frame leaves no round trip even though bytes came in, so only these two outcomes may
    // set one.
    const bool replied = c.outcome == LineOutcome::good || c.outcome == LineOutcome::exception;
    EXPECT_EQ(stats.last_round_trip.has_value(), replied);
    if (replied) {
        EXPECT_GT(*stats.last_round_trip, 0us);
        EXPECT_LT(*stats.last_round_trip, 2s);
    }
}

// Register requests and the identity request are both put through silence and a bad CRC, since
// each must reach the counter. The split identity reply pauses for 300 ms, so only its first part
// is judged and it counts as a bad frame. The last argument turns each name into a test name, so
// names must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Faults, LineFigures,
    ::testing::Values(
        FaultCase{"Good", nullptr, [] { read_sv(); }, LineOutcome::good},
        FaultCase{"Silence", "silent on", [] { read_sv(); }, LineOutcome::timeout},
        FaultCase{"BadCrc", "badcrc on", [] { read_pv(); }, LineOutcome::bad_frame},
        FaultCase{"Exception", "fail 257 2", [] { read_mv(); }, LineOutcome::exception},
        FaultCase{"FewerRegisters", "short on", [] { read_pid_params(); }, LineOutcome::bad_frame},
        FaultCase{"WriteException", "fail 61 3", [] { write_pid_param("p1", 5); }, LineOutcome::exception},
        FaultCase{"Identity", nullptr, identify, LineOutcome::good},
        FaultCase{"IdentitySilence", "ident none", identify, LineOutcome::timeout},
        FaultCase{"IdentityBadCrc", "badcrc on", identify, LineOutcome::bad_frame},
        FaultCase{"IdentityCutShort", "ident split 300", identify, LineOutcome::bad_frame}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatedLine, RequestsThatNeverGoOutAreNotCounted) {
    connect_to(sim->link(), 300);  // no address libmodbus or the 0x41 frame can carry
    read_sv();
    read_device_info();
    connect_to("/nonexistent/port");
    read_sv();
    read_device_info();
    // A port that will not open adds nothing here, not even a port fault.
    EXPECT_EQ(line_counter.snapshot().requests, 0u);
    // Zero frames at the simulator shows that the calls with address 300 wrote nothing to the
    // line.
    EXPECT_EQ(sim->frames(), 0);
}
