/*
 * Checks the controller simulator in-process, with no serial port or child process. Most tests
 * build a fresh Controller, put it in a state with text commands or run_for, hand it a complete
 * Modbus RTU frame and look at the returned reply, which carries up to two pieces of bytes plus
 * the delay, gap and pacing to send them with. The framer that cuts incoming bytes into frames and
 * the line that spaces out outgoing ones are tested apart from it, on time points passed in as
 * arguments. The option tests cover the step before: a command line becomes either Options,
 * including control commands in text form, or one error text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "controller.h"
#include "instrument/device_info.h"
#include "line_pacing.h"
#include "rtu_framer.h"
#include "sim_options.h"
#include "support/hex_bytes.h"

using sim::Controller;
using tuner::_modbus_crc;
using tuner_test::hex;

namespace {

// Appends the CRC to a body written in hex, so the tables below can leave it out: "01 41" is two
// bytes here and four on the line.
std::string framed(const std::string& hex_body) {
    const std::string body = tuner_test::from_hex(hex_body);
    return body + _modbus_crc(body);
}

// The reply body in hex, its CRC checked and left off; "none" when quiet.
std::string answer(Controller& c, const std::string& frame) {
    // An empty result means the controller stays quiet, which is different from a Modbus
    // exception; an exception is an ordinary reply with its own CRC and comes back as hex.
    const auto reply = c.handle(frame);
    if (!reply) return "none";
    // A split reply has its CRC at the end of the second piece, so the pieces must be joined
    // before the check. The two lines after this rely on a reply of at least two bytes.
    const std::string all = reply->first + reply->second;
    const std::string body = all.substr(0, all.size() - 2);
    // A wrong CRC is marked in the text instead of failing here, because the "badcrc" row expects
    // exactly this marking.
    if (_modbus_crc(body) != all.substr(all.size() - 2)) return hex(body) + " (bad CRC)";
    return hex(body);
}

// Every call makes a new controller at address 1, so faults and register writes of one test cannot
// reach the next.
Controller oven() { return Controller(*sim::find_preset("oven"), 1, sim::Identity{}); }

// One register as a master reads it.
int register_value(Controller& c, int reg) {
    // Function 03 with the register number high byte first and a count of 1: register 258 goes out
    // as 01 02, then 00 01.
    std::string body{'\x01', '\x03', static_cast<char>(reg >> 8), static_cast<char>(reg & 0xFF),
                     '\0',   '\x01'};
    const auto reply = c.handle(body + _modbus_crc(body));
    // One register makes seven bytes: address, function, byte count, two of data, two of CRC. An
    // exception reply has five and is caught here. ASSERT cannot be used in a function that
    // returns a value, hence the EXPECT followed by a return of -1.
    EXPECT_TRUE(reply && reply->first.size() == 7) << reg;
    if (!reply || reply->first.size() != 7) return -1;
    // The bytes go through uint8_t because char may be signed: without it the E8 of 03 E8 would
    // extend to a negative number and overwrite the high byte. With it the result is 3 * 256 + 232
    // = 1000. The value is read as unsigned, 0..65535.
    return static_cast<std::uint8_t>(reply->first[3]) << 8 | static_cast<std::uint8_t>(reply->first[4]);
}

// The options of a command line without the program's name; fails the test on an error text.
sim::Options options(std::vector<const char*> args) {
    // The parser expects the program's name in front, as main receives it. The vector is a copy,
    // so the caller's list keeps its first element.
    args.insert(args.begin(), "controller-sim");
    auto parsed = sim::parse_options(static_cast<int>(args.size()), args.data());
    // The message after << is evaluated only when the check fails, and then the variant holds the
    // string; on success std::get<std::string> would throw.
    EXPECT_TRUE(std::holds_alternative<sim::Options>(parsed)) << std::get<std::string>(parsed);
    return std::holds_alternative<sim::Options>(parsed) ? std::get<sim::Options>(parsed) : sim::Options{};
}

// One row of the tables below. Each row runs on its own controller, so the rows do not depend on
// their order.
struct Exchange {
    const char* command;  // applied first; empty for none
    const char* request;  // hex, CRC added
    const char* reply;    // hex without CRC, or "none"
};

// Carries no state of its own; it ties the one test body to both tables, the register map and the
// fault modes.
class Requests : public ::testing::TestWithParam<Exchange> {};

}  // namespace

// Sends one request after at most one command and compares the whole reply body, so a wrong byte
// count or exception code shows up as well as a wrong value.
TEST_P(Requests, AreAnsweredAsTheControllerWould) {
    const auto& e = GetParam();
    Controller c = oven();
    if (*e.command) {
        // Stops the row if the command is refused; otherwise the request would be judged against a
        // controller without the fault.
        ASSERT_EQ(c.command(e.command), "ok");
    }
    EXPECT_EQ(answer(c, framed(e.request)), e.reply);
}

// Addresses and values are hex with the high byte first: 03 E8 is 1000 tenths, 100.0. A refused
// request comes back with 80 added to its function, 03 as 83, then a code: 01 for the function, 02
// for a register that cannot be read or written, 03 for a bad count. The count 7E is 126, one
// above the 125 registers Modbus allows in a read. Requests to address 2 and the broadcast address
// 0 get no answer.
INSTANTIATE_TEST_SUITE_P(
    RegisterMap, Requests,
    ::testing::Values(
        Exchange{"", "01 03 00 00 00 01", "01 03 02 03 E8"},  // SV 100.0
        Exchange{"", "01 03 00 3D 00 03", "01 03 06 00 1E 00 3C 00 00"},
        Exchange{"", "01 03 00 3C 00 05", "01 03 0A 00 05 00 1E 00 3C 00 00 00 02"},
        Exchange{"", "01 03 01 01 00 02", "01 03 04 00 00 00 FA"},  // MV 0 %, PV 25.0
        Exchange{"", "01 03 01 10 00 01", "01 03 02 00 01"}, Exchange{"", "01 03 00 01 00 01", "01 83 02"},
        Exchange{"", "01 03 00 3F 00 03", "01 83 02"},  // runs past ctl into 65
        Exchange{"", "01 03 00 00 00 00", "01 83 03"}, Exchange{"", "01 03 00 00 00 7E", "01 83 03"},
        Exchange{"", "01 06 00 40 00 07", "01 06 00 40 00 07"},
        Exchange{"", "01 06 01 02 00 07", "01 86 02"},  // PV is read only
        Exchange{"", "01 10 00 40 00 01 02 00 07", "01 90 01"},
        Exchange{"", "01 41", "01 41 16 51 31 37 4D 20 56 31 2E 32 30 20 4E 4F 2E 53 49 4D 30 30 30 30 31"},
        Exchange{"", "02 03 00 00 00 01", "none"}, Exchange{"", "00 06 00 40 00 07", "none"}));

// A failing register spoils any request that covers it: "fail 62 2" hits the read of 61..63 and
// gives code 2, while "fail 272" names no code and gives 4. "short on" drops the last register of
// a longer read, byte count included, but leaves a single-register read whole. The pinned 13952 is
// 36 80 in hex.
INSTANTIATE_TEST_SUITE_P(FaultModes, Requests,
                         ::testing::Values(Exchange{"silent on", "01 03 00 00 00 01", "none"},
                                           Exchange{"silent on", "01 41", "none"},
                                           Exchange{"fail 272", "01 03 01 10 00 01", "01 83 04"},
                                           Exchange{"fail 62 2", "01 03 00 3D 00 03", "01 83 02"},
                                           Exchange{"fail 64", "01 06 00 40 00 07", "01 86 04"},
                                           Exchange{"short on", "01 03 00 3D 00 03", "01 03 04 00 1E 00 3C"},
                                           Exchange{"short on", "01 03 00 00 00 01", "01 03 02 03 E8"},
                                           Exchange{"badcrc on", "01 03 00 00 00 01",
                                                    "01 03 02 03 E8 (bad CRC)"},
                                           Exchange{"ident none", "01 41", "none"},
                                           Exchange{"pin 257 13952", "01 03 01 01 00 01", "01 03 02 36 80"}));

TEST(Controller, IgnoresFramesWithABadCrcButCountsThem) {
    Controller c = oven();
    std::string frame = framed("01 03 00 00 00 01");
    // Flips one bit in the last CRC byte and leaves the body valid, so only the CRC check can be
    // the reason for the silence.
    frame.back() ^= 1;
    EXPECT_FALSE(c.handle(frame));
    EXPECT_EQ(c.command("frames"), "ok 1");
}

TEST(Controller, WritesChangeTheRunningModel) {
    Controller c = oven();
    c.handle(framed("01 06 00 00 03 20"));  // SV 80.0
    c.handle(framed("00 06 00 3D 00 64"));  // p1 100, broadcast: carried out, not answered
    // Looks at the model itself, because the broadcast write gives no reply to judge by; 03 20 is
    // 800 tenths and 00 64 is 100.
    EXPECT_EQ(c.plant().sv, 80.0);
    EXPECT_EQ(c.plant().tuning.p1, 100);
    EXPECT_EQ(answer(c, framed("01 03 00 00 00 01")), "01 03 02 03 20");
}

TEST(Controller, ProcessRunsAndRegistersFollowIt) {
    Controller c = oven();
    c.run_for(600.0);
    const std::string pv = answer(c, framed("01 03 01 02 00 01"));
    // The text reads "01 03 02 HH LL" with three characters a byte, so the two data bytes stand at
    // offsets 9 and 12. Joined and read as hex they give PV in tenths, and 600 means 60.0 degC.
    const int reg = std::stoi(pv.substr(9, 2) + pv.substr(12, 2), nullptr, 16);
    EXPECT_GT(reg, 600) << "ten minutes of heating should bring the oven well above 60 degC";
}

TEST(Controller, SplitIdentityAndDelayTiming) {
    Controller c = oven();
    ASSERT_EQ(c.command("ident split 300"), "ok");
    ASSERT_EQ(c.command("delay 150"), "ok");
    const auto reply = c.handle(framed("01 41"));
    ASSERT_TRUE(reply);
    // The 22 identity bytes with address, function, length byte and CRC make 27, cut into 13 and
    // 14. Only the identity reply is split; the register read at the end has an empty second
    // piece.
    EXPECT_EQ(reply->first.size(), 13u);
    EXPECT_EQ(reply->second.size(), 14u);
    EXPECT_EQ(reply->delay.count(), 150);
    EXPECT_EQ(reply->gap.count(), 300);
    EXPECT_FALSE(c.handle(framed("01 03 00 00 00 01"))->second.size());
}

TEST(Controller, LateRegistersHoldBackOnlyTheRequestsThatTouchThem) {
    Controller c = oven();
    ASSERT_EQ(c.command("delay 20"), "ok");
    ASSERT_EQ(c.command("late 258 3500"), "ok");
    ASSERT_EQ(c.command("late 64 3050"), "ok");
    // Takes the delay from the reply instead of measuring it, so the expected values are exact. A
    // late register replaces the general delay and does not add to it: 3500, not 3520.
    const auto turnaround = [&](const char* request) { return c.handle(framed(request))->delay.count(); };
    EXPECT_EQ(turnaround("01 03 01 02 00 01"), 3500);  // PV
    EXPECT_EQ(turnaround("01 03 01 01 00 02"), 3500);  // MV and PV together
    EXPECT_EQ(turnaround("01 03 01 01 00 01"), 20);    // MV alone
    EXPECT_EQ(turnaround("01 06 00 40 00 07"), 3050);  // a write of ctl
    EXPECT_EQ(turnaround("01 03 00 3C 00 05"), 3050);  // chy..ctl
    // Ends the late registers but keeps the general delay of 20, whereas the reset further down
    // clears both and leaves 0.
    ASSERT_EQ(c.command("late off"), "ok");
    EXPECT_EQ(turnaround("01 03 01 02 00 01"), 20);
    ASSERT_EQ(c.command("late 258 3500"), "ok");
    ASSERT_EQ(c.command("reset"), "ok");
    EXPECT_EQ(turnaround("01 03 01 02 00 01"), 0);
}

// The process options reach the running loop, as a master reads it. Settled with a load
// from the start, the output carries the heat of the set point and the load, (SV - 25) / K
// + D. A step of the load acts at once: a chain of lags bends PV away slowly where one lag
// of the same sum drops it at once (25 % of load at 1.25 degC per %: 0.28 and 1.66 degC six
// seconds in, before the loop's answer is back through the dead time). The output rises to
// carry the new load and brings PV back; `reset` leaves the load, which is the process and
// not a fault. A lower set point cuts the output at once, and PV holds for the dead time.
TEST(Controller, ProcessOptionsAndALoadStepReachTheRunningLoop) {
    struct Case {
        const char* lags;
        double least, most;  // fall of PV six seconds after the load step, degC
    };
    // Both cases have lags that sum to 110 s, and their bounds do not overlap, so a simulator that
    // merged the lags into one would fail the first case.
    for (const auto& [lags, least, most] : {Case{"90,20", 0.1, 0.6}, Case{"110", 1.3, 2.0}}) {
        Controller c = sim::start_controller(
            options({"--preset", "hotplate", "--lags", lags, "--gain", "1.25", "--dead-time", "10", "--load",
                     "5", "--load-step", "120:30", "--settled"}));
        // PV is held in tenths of a degree and the output in 1/256 of a percent, so the two
        // registers need different divisors.
        const auto pv = [&c] { return register_value(c, 258) / 10.0; };
        const auto mv = [&c] { return register_value(c, 257) / 256.0; };
        EXPECT_NEAR(pv(), 100.0, 0.2) << lags;
        // With SV 100 and ambient 25 this is 60 + 5 = 65 %. After the load step to 30 the same sum
        // gives 90 %, which the check after two hours of model time expects.
        EXPECT_NEAR(mv(), 75.0 / 1.25 + 5.0, 1.0) << lags;
        c.run_for(119.0);
        EXPECT_NEAR(pv(), 100.0, 0.2) << lags;
        // Reaches 126 s, six seconds after the step at 120 s and still inside the 10 s dead time,
        // so the fall of PV is the heater's own and not yet shaped by the controller's answer.
        c.run_for(7.0);
        EXPECT_GE(100.0 - pv(), least) << lags;
        EXPECT_LE(100.0 - pv(), most) << lags;
        c.run_for(600.0);
        EXPECT_LT(pv(), 99.0) << lags;
        EXPECT_GT(mv(), 75.0) << lags;
        ASSERT_EQ(c.command("reset"), "ok");
        c.run_for(2 * 3600.0);
        EXPECT_NEAR(pv(), 100.0, 0.3) << lags;
        EXPECT_NEAR(mv(), 75.0 / 1.25 + 30.0, 1.0) << lags;

        ASSERT_EQ(answer(c, framed("01 06 00 00 03 84")), "01 06 00 00 03 84");  // SV 90.0
        // Stops half a second short of the 10 s dead time; the next run goes to 19.5 s, when the
        // lower output must have reached PV.
        c.run_for(9.5);
        EXPECT_NEAR(pv(), 100.0, 0.3) << lags << ": the dead time holds the heat back";
        c.run_for(10.0);
        EXPECT_LT(pv(), 99.5) << lags;
    }
}

// The load command in force at once, a bad one refused without a change; steps due at
// the same time in the order given, counted from when they were scheduled.
TEST(Controller, LoadCommandAndScheduledSteps) {
    Controller c = oven();
    ASSERT_EQ(c.command("load 12.5"), "ok");
    for (const char* bad : {"load", "load -1", "load 100.1", "load 5%", "load nan", "load 5 6"})
        EXPECT_EQ(c.command(bad), "error: load takes a percentage of output 0..100") << bad;
    EXPECT_EQ(c.plant().load(), 12.5);
    // Moves the model clock off zero first, so the steps below show that they count from the
    // moment of scheduling: 30 s means 80 s on the clock, 60 s means 110 s.
    c.run_for(50.0);
    c.schedule_load(30.0, 40.0);
    c.schedule_load(30.0, 20.0);
    c.schedule_load(60.0, 0.0);
    c.run_for(29.0);
    EXPECT_EQ(c.plant().load(), 12.5);
    c.run_for(1.0);
    // Both steps due at 80 s have run, 40 and then 20, so the one scheduled last stays in force.
    EXPECT_EQ(c.plant().load(), 20.0);
    EXPECT_NEAR(c.plant().time(), 80.0, 0.11);
    c.run_for(40.0);
    EXPECT_EQ(c.plant().load(), 0.0);
}

// Pacing starts switched on and survives a reset in the off state, unlike silence, delay and late
// registers, which a reset clears.
TEST(Controller, PacingIsALineSettingThatResetKeeps) {
    Controller c = oven();
    EXPECT_TRUE(c.handle(framed("01 41"))->paced);
    ASSERT_EQ(c.command("pace off"), "ok");
    ASSERT_EQ(c.command("reset"), "ok");
    EXPECT_FALSE(c.handle(framed("01 03 00 00 00 01"))->paced);
    ASSERT_EQ(c.command("pace on"), "ok");
    EXPECT_TRUE(c.handle(framed("01 03 00 00 00 01"))->paced);
}

TEST(SendingLine, OneCharacterAtATimeAndOneReplyAtATime) {
    using std::chrono::milliseconds;
    // The termios constants are codes and need not equal the speed they name, so they are
    // translated; B0 stands for no speed and gives an empty result.
    EXPECT_EQ(sim::baud_rate(B1200), 1200);
    EXPECT_EQ(sim::baud_rate(B19200), 19200);
    EXPECT_FALSE(sim::baud_rate(B0));
    const auto c = sim::character_time(1200);
    // Ten bits at 1200 baud take 8.33 ms, held in whole nanoseconds with the remainder cut off; at
    // 9600 it is 1,041,666.
    EXPECT_EQ(c.count(), 8'333'333);  // 10 bits a character
    EXPECT_EQ(sim::character_time(9600).count(), 1'041'666);

    sim::SendingLine line;
    const auto t0 = sim::LineClock::now();
    const auto first = line.send("abc", t0, c);
    ASSERT_EQ(first.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].bytes, std::string(1, "abc"[i]));
        // A character is due when its last bit would have arrived, so the first comes one
        // character time after the start and not at the start.
        EXPECT_EQ(first[i].due, t0 + c * static_cast<long>(i + 1));
    }
    // Asked for while "abc" is still on the line: it waits for its end.
    const auto second = line.send("de", t0 + c, c);
    // "abc" occupies the line until t0 + 3c, so "d" is due at 4c and "e" at 5c, although the send
    // was asked for at 1c.
    EXPECT_EQ(second.front().due, t0 + 4 * c);
    EXPECT_EQ(second.back().due, t0 + 5 * c);
    // Asked for after the line fell quiet: it starts when asked.
    const auto later = t0 + milliseconds(500);
    EXPECT_EQ(line.send("f", later, c).front().due, later + c);
    // An instant burst: everything at once, at the time asked.
    const auto burst = line.send("ghij", t0 + milliseconds(1), std::chrono::nanoseconds(0));
    ASSERT_EQ(burst.size(), 1u);
    EXPECT_EQ(burst[0].bytes, "ghij");
    // The "f" before it holds the line until after 500 ms, yet the burst is due at 1 ms: with a
    // character time of zero a reply does not queue.
    EXPECT_EQ(burst[0].due, t0 + milliseconds(1));
}

TEST(Controller, BadCommandsAreRefusedAndChangeNothing) {
    Controller c = oven();
    for (const char* bad : {"", "silent maybe", "delay -1", "delay 1x", "fail", "fail x", "fail 5 0",
                            "pin 5 1", "pin 0 65536", "ident split", "ident sometimes", "frames 2", "reboot",
                            "late 5", "late x 5", "late 5 -1", "pace maybe"}) {
        // rfind with position 0 matches only at the start, so this asks whether the answer begins
        // with "error: " and leaves the rest of the wording free.
        EXPECT_EQ(c.command(bad).rfind("error: ", 0), 0u) << bad;
    }
    // An unchanged answer to a plain read shows that none of the refused commands took hold in
    // part, such as silence or a failing register 0.
    EXPECT_EQ(answer(c, framed("01 03 00 00 00 01")), "01 03 02 03 E8");
    ASSERT_EQ(c.command("silent on"), "ok");
    ASSERT_EQ(c.command("reset"), "ok");
    EXPECT_EQ(answer(c, framed("01 03 00 00 00 01")), "01 03 02 03 E8");
}

TEST(RtuFramer, CutsByLengthOrBySilence) {
    using Clock = sim::RtuFramer::Clock;
    sim::RtuFramer f;
    const auto t0 = Clock::now();
    const std::string read = framed("01 03 00 00 00 01"), ident = framed("01 41");

    // Two whole frames come out and the three bytes of the third stay buffered; the remaining
    // five, one millisecond later, complete it.
    EXPECT_EQ(f.feed(read + ident + read.substr(0, 3), t0).size(), 2u);
    const auto rest = f.feed(read.substr(3), t0 + std::chrono::milliseconds(1));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], read);

    // A torn frame is dropped once the line falls silent.
    f.feed(read.substr(0, 5), t0);
    // Nothing comes out at 5 ms or at 50 ms. After the second call the buffer is empty, so no
    // deadline is left and the torn bytes cannot get in front of the next frame.
    EXPECT_FALSE(f.idle(t0 + std::chrono::milliseconds(5)));
    EXPECT_FALSE(f.idle(t0 + std::chrono::milliseconds(50)));
    EXPECT_FALSE(f.deadline());

    // A function of unknown length ends with the silence.
    const std::string other = framed("01 10 00 40 00 01 02 00 07");
    // The frame is complete, but feed does not know a length for function 10, so it holds the
    // bytes until idle hands them over after the silence.
    EXPECT_TRUE(f.feed(other, t0).empty());
    EXPECT_EQ(f.idle(t0 + std::chrono::milliseconds(50)), other);
    // So does the next frame after a silence, even when bytes came before it.
    f.feed("\x01", t0);
    // feed itself checks the gap since the last bytes, so a caller that did not call idle in
    // between still gets the frame without the stray 01 in front.
    EXPECT_EQ(f.feed(read, t0 + std::chrono::milliseconds(50)), std::vector<std::string>{read});
}

TEST(Options, FaultOptionsBecomeControlCommands) {
    const char* argv[] = {"controller-sim",
                          "--fail",
                          "272:2",
                          "--fail",
                          "0",
                          "--silent",
                          "--late",
                          "258:3050",
                          "--burst",
                          "--split-ident",
                          "250",
                          "--slave",
                          "7",
                          "--preset",
                          "furnace",
                          "--speed",
                          "60"};
    const auto parsed = sim::parse_options(static_cast<int>(std::size(argv)), argv);
    ASSERT_TRUE(std::holds_alternative<sim::Options>(parsed)) << std::get<std::string>(parsed);
    const auto& o = std::get<sim::Options>(parsed);
    // The commands keep the order of the command line, with the colon turned into a space: "272:2"
    // becomes "fail 272 2". Address, preset and speed are settings and add no command.
    EXPECT_EQ(o.commands, (std::vector<std::string>{"fail 272 2", "fail 0", "silent on", "late 258 3050",
                                                    "pace off", "ident split 250"}));
    EXPECT_EQ(o.slave, 7);
    EXPECT_STREQ(o.preset->name, "furnace");
    EXPECT_EQ(o.speed, 60.0);
}

// The process options change the preset's heater whatever their order, and leave its
// tuning; the load options give the load from the start and the steps in their order.
TEST(Options, ProcessOptionsAreReadOverThePreset) {
    struct Case {
        std::vector<const char*> args;
        sim::Heater heater;
        int p1;  // the preset's
    };
    // The second and third rows name the preset after the values that override it, so the values
    // must be applied over the preset once all options are read. The last row uses the upper
    // limits, eight lags and 3600 s of dead time, and an exponent: 8e2 is 800.
    const std::vector<Case> cases{
        {{}, {3.0, {300.0}, 20.0}, 30},
        {{"--lags", "60,20.5", "--preset", "furnace"}, {8.0, {60.0, 20.5}, 60.0}, 50},
        {{"--gain", "0.25", "--dead-time", "0", "--preset", "hotplate"}, {0.25, {90.0}, 0.0}, 300},
        {{"--lags", "1,2,3,4,5,6,7,8e2", "--dead-time", "3600"},
         {3.0, {1, 2, 3, 4, 5, 6, 7, 800}, 3600.0},
         30},
    };
    for (const auto& c : cases) {
        const sim::Preset p = options(c.args).process();
        const std::string label = c.args.empty() ? "none" : c.args.front();
        EXPECT_EQ(p.heater.gain, c.heater.gain) << label;
        EXPECT_EQ(p.heater.lags, c.heater.lags) << label;
        EXPECT_EQ(p.heater.dead_time, c.heater.dead_time) << label;
        EXPECT_EQ(p.p1, c.p1) << label;
    }

    const sim::Options loaded = options(
        {"--load", "12.5", "--load-step", "600:40", "--load-step", "0.5:0", "--load-step", "600:100"});
    EXPECT_EQ(loaded.load, 12.5);
    std::vector<std::pair<double, double>> steps;
    for (const auto& step : loaded.load_steps) steps.emplace_back(step.at, step.percent);
    // The steps stay as given and are not sorted by time: 0.5 s remains between the two at 600 s,
    // whose order decides which load wins.
    EXPECT_EQ(steps, (std::vector<std::pair<double, double>>{{600.0, 40.0}, {0.5, 0.0}, {600.0, 100.0}}));
    EXPECT_EQ(options({}).load, 0.0);
}

TEST(Options, BadOptionsAreNamed) {
    const std::string lags = "--lags takes 1 to 8 time constants in seconds, each above 0, as T1,T2,...";
    const std::string gain = "--gain takes degC per percent of output, above 0";
    const std::string load = "--load takes a percentage of output 0..100";
    const std::string step = "--load-step takes SECONDS:PERCENT, seconds 0 or more and a load 0..100";
    // Besides values out of range, the rows pin down how strictly numbers are read: no leading
    // plus or space, no hex, no unit behind, no decimal comma, and nothing infinite, either
    // spelled out or by overflow as 1e400. A value missing at the end of the line has its own
    // text.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases{
        {{"--lags", "1,2,3,4,5,6,7,8,9"}, lags},
        {{"--lags", "300,0"}, lags},
        {{"--lags", "300,-20"}, lags},
        {{"--lags", "300,,20"}, lags},
        {{"--lags", "300,"}, lags},
        {{"--lags", ""}, lags},
        {{"--lags", "300;20"}, lags},
        {{"--lags", "300 20"}, lags},
        {{"--lags", "inf"}, lags},
        {{"--lags", "1e400"}, lags},
        {{"--lags"}, "--lags needs a value"},
        {{"--gain", "0"}, gain},
        {{"--gain", "-3"}, gain},
        {{"--gain", "nan"}, gain},
        {{"--gain", "+3"}, gain},
        {{"--gain", " 3"}, gain},
        {{"--gain", "3degC"}, gain},
        {{"--gain", "0x10"}, gain},
        {{"--gain", "3,5"}, gain},
        {{"--dead-time", "-0.1"}, "--dead-time takes seconds 0..3600"},
        {{"--dead-time", "3600.5"}, "--dead-time takes seconds 0..3600"},
        {{"--load", "-1"}, load},
        {{"--load", "100.01"}, load},
        {{"--load", "12%"}, load},
        {{"--load-step", "30"}, step},
        {{"--load-step", "30:"}, step},
        {{"--load-step", ":30"}, step},
        {{"--load-step", "-1:30"}, step},
        {{"--load-step", "30:101"}, step},
        {{"--load-step", "30:20:10"}, step},
        {{"--slave", "0"}, "--slave takes an address 1..255"},
        {{"--slave", "256"}, "--slave takes an address 1..255"},
        {{"--speed", "0"}, "--speed takes a positive number"},
        {{"--speed", "fast"}, "--speed takes a positive number"},
        {{"--preset", "kiln"}, "unknown preset: kiln (oven, hotplate, furnace)"},
        {{"--link"}, "--link needs a value"},
        {{"--bogus"}, "unknown option: --bogus"},
    };
    for (const auto& [args, text] : cases) {
        std::vector<const char*> argv{"controller-sim"};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto parsed = sim::parse_options(static_cast<int>(argv.size()), argv.data());
        // Stops before std::get, which would throw if the bad option had been accepted. The texts
        // are compared in full, so a change of wording in the parser has to be made here too.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        EXPECT_EQ(std::get<std::string>(parsed), text);
    }
}

// The list is kept by hand: a new option or command is checked for its help only once its word is
// added here.
TEST(Options, HelpNamesEveryOptionAndCommand) {
    const std::string help = sim::help_text();
    for (const char* word : {"--link",        "--slave",     "--preset",      "--speed",
                             "--model",       "--version",   "--serial",      "--silent",
                             "--fail",        "--bad-crc",   "--delay",       "--short-reads",
                             "--split-ident", "--no-ident",  "--help",        "--late",
                             "--burst",       "--lags",      "--gain",        "--dead-time",
                             "--load",        "--load-step", "load PCT",      "late REG MS",
                             "late off",      "pace on|off", "silent on|off", "fail REG",
                             "badcrc",        "delay MS",    "short on|off",  "ident normal|none",
                             "ident split",   "pin REG",     "reset",         "frames",
                             "unplug",        "plug",        "SIGTERM"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}
