/*
 * Checks three link rules from tables of values, with no controller involved: how a return code
 * and errno become an outcome, when a run of outcomes calls for a reopen, and which text explains
 * a port that did not open. The outcome kinds of the first rule are what LinkHealth takes note of
 * in the second.
 */
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <cerrno>
#include <vector>

#include "instrument/link_health.h"
#include "instrument/open_failure.h"
#include "instrument/request_outcome.h"

using namespace tuner;

namespace {

struct ReturnCase {
    // Here expected is an input, the number of registers the request should yield; the result to
    // compare with is outcome.
    int rc, err, expected;
    RequestOutcome outcome;
};

}  // namespace

// libmodbus' Windows send reports a write that made no progress (its total time-out
// ran out under flow control) as 0 bytes sent, and the request then returns 0: zero
// registers must never become SV = PV = MV = 0.0, nor a write reported as done.
TEST(RequestOutcome, ReadsLibmodbusReturnCodes) {
    // A full count is good and clears the error, whatever errno holds. Zero is a port fault with
    // EIO, and 2 of 3 registers is a bad frame. Only -1 lets errno decide, and an errno of 0 then
    // becomes EIO so that the fault still carries an error.
    const ReturnCase cases[] = {
        {1, 0, 1, {LineOutcome::good, 0}},
        {3, 0, 3, {LineOutcome::good, 0}},
        {3, ETIMEDOUT, 3, {LineOutcome::good, 0}},  // a stale errno beside an answer
        {0, 0, 1, {LineOutcome::port_fault, EIO}},
        {0, 0, 3, {LineOutcome::port_fault, EIO}},
        {0, ETIMEDOUT, 1, {LineOutcome::port_fault, EIO}},  // nothing went out to time out
        {2, 0, 3, {LineOutcome::bad_frame, EMBBADDATA}},
        {-1, 0, 1, {LineOutcome::port_fault, EIO}},
        {-1, EIO, 1, {LineOutcome::port_fault, EIO}},
        {-1, EBADF, 3, {LineOutcome::port_fault, EBADF}},
        {-1, ETIMEDOUT, 1, {LineOutcome::timeout, ETIMEDOUT}},
        {-1, EMBBADCRC, 1, {LineOutcome::bad_frame, EMBBADCRC}},
        {-1, EMBBADDATA, 3, {LineOutcome::bad_frame, EMBBADDATA}},
        {-1, EMBXILADD, 1, {LineOutcome::exception, EMBXILADD}},
    };
    for (const auto& c : cases) {
        const RequestOutcome got = request_outcome(c.rc, c.err, c.expected);
        EXPECT_EQ(got, c.outcome) << "rc " << c.rc << ", errno " << c.err << ", expected " << c.expected
                                  << ": got outcome " << static_cast<int>(got.line) << ", error "
                                  << got.error;
        // An exception is not answered() although the controller replied, because it brings no
        // values.
        EXPECT_EQ(got.answered(), c.outcome.line == LineOutcome::good);
    }
}

TEST(LinkHealth, AFaultOrTimeoutsInARowCallForAFreshOpen) {
    using O = LineOutcome;
    // Time-outs count only in an unbroken run: two, a reply, then two more make four but never
    // three in a row. A port fault differs, as a later good reply does not clear it.
    const struct {
        const char* name;
        std::vector<O> outcomes;
        bool reopen;
    } cases[] = {
        {"new", {}, false},
        {"good", {O::good, O::good}, false},
        {"two time-outs", {O::timeout, O::timeout}, false},
        {"three time-outs", {O::timeout, O::timeout, O::timeout}, true},
        {"a reply between", {O::timeout, O::timeout, O::good, O::timeout, O::timeout}, false},
        {"an exception is a reply", {O::timeout, O::timeout, O::exception, O::timeout}, false},
        {"a bad frame is a reply", {O::timeout, O::timeout, O::bad_frame, O::timeout}, false},
        {"a port fault", {O::port_fault}, true},
        {"a fault stays", {O::port_fault, O::good}, true},
        {"a reply ends the run", {O::timeout, O::timeout, O::timeout, O::good}, false},
    };
    for (const auto& c : cases) {
        LinkHealth health;
        for (const O o : c.outcomes) health.note(o);
        EXPECT_EQ(health.reopen_due(), c.reopen) << c.name;
        // Reset must clear a port fault too, which no reply can do.
        health.reset();
        EXPECT_FALSE(health.reopen_due()) << c.name << ": a new link starts clean";
    }
}

TEST(OpenFailure, TellsTheOperatorWhy) {
    EXPECT_EQ(open_failure_reason({"COM5", OpenFailure::Kind::absent, "The system cannot find the file"}),
              "不存在");
    EXPECT_EQ(open_failure_reason({"COM5", OpenFailure::Kind::busy, "Access is denied"}), "被其他程序占用");
    EXPECT_EQ(open_failure_reason({"/dev/ttyS0", OpenFailure::Kind::denied, "Permission denied"}),
              "无权访问");
    // Only this kind passes the system's own text through; the three above replace it with a fixed
    // reason.
    EXPECT_EQ(open_failure_reason({"COM5", OpenFailure::Kind::other, "A device attached is not functioning"}),
              "A device attached is not functioning");
}
