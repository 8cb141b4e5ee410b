/*
 * Plays a temperature controller on a Modbus line: request frames go in, reply bytes with their
 * timing come out, and a process model supplies the readings. handle checks a frame, has answer
 * read or write the registers, then adds the CRC and the timing. command changes the fault
 * settings those steps consult, so a fault acts from the next request on. Process time moves only
 * in run_for and settle; handling a frame reads or changes the model but does not advance it.
 */
#include "controller.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "decimal.h"
#include "instrument/device_info.h"

namespace sim {
namespace {

// Of these three only SV can be written; write_register refuses MV and PV, which the model
// computes.
constexpr int SV = 0;
constexpr int MV = 257;
constexpr int PV = 258;

constexpr std::uint8_t READ_HOLDING = 0x03;
constexpr std::uint8_t WRITE_SINGLE = 0x06;
constexpr std::uint8_t IDENTIFY = 0x41;

// The running that follows the rest: enough for a loop to find the working point that
// its noise and its output's limits give it (a derivative on the noisy measurement, cut
// off at 0 %, shifts the output's mean), or to be deep in its swing.
constexpr double SETTLING_SECONDS = 3 * 3600;

constexpr int ILLEGAL_FUNCTION = 1;
constexpr int ILLEGAL_ADDRESS = 2;
constexpr int ILLEGAL_VALUE = 3;
constexpr int SERVER_FAILURE = 4;

// The parameter registers and the model setting each one holds.
int Tuning::*parameter(int reg) {
    switch (reg) {
        case 40:
            return &Tuning::fil;
        case 60:
            return &Tuning::chy;
        case 61:
            return &Tuning::p1;
        case 62:
            return &Tuning::p2;
        case 63:
            return &Tuning::rt;
        case 64:
            return &Tuning::ctl;
        case 272:
            return &Tuning::fimv;
        default:
            return nullptr;
    }
}

// High byte first: 0x01 0x02 gives 258. Each char passes through uint8_t because a signed char
// above 0x7F would otherwise spread its sign over the high byte. The caller must have made sure
// that at + 1 lies inside the frame.
std::uint16_t word_at(std::string_view frame, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(frame[at]) << 8 |
                                      static_cast<std::uint8_t>(frame[at + 1]));
}

void put_word(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
}

// Rounds to the nearest count and clamps before the cast, since a negative or too large double has
// no defined conversion to 16 bits. An output of 45.5 % at 256 counts per unit gives 11648; a
// temperature below zero reads as 0.
std::uint16_t to_register(double value, double counts_per_unit, double top) {
    return static_cast<std::uint16_t>(std::clamp(std::round(value * counts_per_unit), 0.0, top));
}

// Repeats the request's address and sets the top bit of its function, so a failed 0x03 comes back
// as 0x83 followed by the code. handle appends the CRC.
std::string exception(std::string_view frame, int code) {
    return {frame[0], static_cast<char>(static_cast<std::uint8_t>(frame[1]) | 0x80), static_cast<char>(code)};
}

// The registers a read or write request touches, as [first, first + count).
std::pair<int, int> touched_registers(std::string_view frame) {
    // Eight bytes are address, function, two words and the CRC. Other requests give the empty
    // range {0, 0}, which no late register can match.
    const auto function = static_cast<std::uint8_t>(frame[1]);
    if (frame.size() != 8 || (function != READ_HOLDING && function != WRITE_SINGLE)) return {0, 0};
    return {word_at(frame, 2), function == READ_HOLDING ? word_at(frame, 4) : 1};
}

std::optional<long> number(const std::string& word, long lo, long hi) {
    try {
        std::size_t used = 0;
        const long v = std::stol(word, &used, 10);
        // stol stops at the first character it can't use, so "12ms" would pass as 12 without the
        // check on used. It throws for text without digits or beyond a long, which ends as none
        // too.
        if (used == word.size() && v >= lo && v <= hi) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<bool> on_off(const std::string& word) {
    if (word == "on") return true;
    if (word == "off") return false;
    return std::nullopt;
}

}  // namespace

std::string Identity::text() const {
    std::string out;
    // The prefix is added only to a serial that exists; otherwise a bare "NO." would count as a
    // piece and be sent.
    for (const std::string& piece : {model, version, serial.empty() ? serial : "NO." + serial}) {
        if (piece.empty()) continue;
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

Controller::Controller(const Preset& preset, int slave, Identity identity)
    : plant_(preset), slave_(slave), identity_(std::move(identity)) {
    // The register keeps its own word so that SV reads back exactly as last written, while the
    // model holds it in degrees.
    sv_register_ = to_register(plant_.sv, 10.0, 65535.0);
}

void Controller::run_for(double seconds) {
    const double end = clock_ + seconds;
    // The run is cut at each due step so that the model goes up to it under the old load and on
    // from it under the new one. With a step due at 4 s, run_for(10) from 0 advances 4 s, sets the
    // load, then advances 6 s. A step due exactly at the end is applied now.
    while (!load_steps_.empty() && load_steps_.begin()->first <= end) {
        const auto [due, percent] = *load_steps_.begin();
        plant_.advance(due - clock_);
        clock_ = due;
        plant_.set_load(percent);
        load_steps_.erase(load_steps_.begin());
    }
    plant_.advance(end - clock_);
    clock_ = end;
}

void Controller::settle() {
    plant_.settle_at(plant_.sv);
    // Advances the model without moving clock_, which is what keeps the scheduled steps as far
    // away as before.
    plant_.advance(SETTLING_SECONDS);
}

void Controller::schedule_load(double after, double percent) { load_steps_.emplace(clock_ + after, percent); }

std::optional<std::uint16_t> Controller::read_register(int reg) const {
    // Pins come first so that they hide the model's value. A write to a pinned register still
    // reaches the model and shows once the pin is gone.
    if (const auto pin = pinned_.find(reg); pin != pinned_.end()) return pin->second;
    if (reg == SV) return sv_register_;
    if (reg == PV) return to_register(plant_.pv(), 10.0, 65535.0);
    if (reg == MV) return to_register(plant_.mv(), 256.0, 25600.0);
    if (const auto member = parameter(reg)) return static_cast<std::uint16_t>(plant_.tuning.*member);
    return std::nullopt;
}

bool Controller::write_register(int reg, std::uint16_t value) {
    if (reg == SV) {
        sv_register_ = value;
        plant_.sv = value / 10.0;
        return true;
    }
    if (const auto member = parameter(reg)) {
        plant_.tuning.*member = value;
        return true;
    }
    return false;
}

std::string Controller::read_answer(std::string_view frame) {
    const int start = word_at(frame, 2);
    const int count = word_at(frame, 4);
    // The upper limit also keeps the byte count within one byte: 125 registers make 250 bytes.
    if (count < 1 || count > 125) return exception(frame, ILLEGAL_VALUE);
    std::vector<std::uint16_t> values;
    // The first register in ascending order that fails or is not in the map decides the exception,
    // and no partial data goes out. A failing register is checked before the map, so fail also
    // works on an address outside it.
    for (int reg = start; reg < start + count; ++reg) {
        if (const auto f = failing_.find(reg); f != failing_.end()) return exception(frame, f->second);
        const auto value = read_register(reg);
        if (!value) return exception(frame, ILLEGAL_ADDRESS);
        values.push_back(*value);
    }
    // Dropped before the byte count is computed, so the reply is well formed and merely shorter
    // than asked. A read of one register stays whole.
    if (short_reads_ && values.size() > 1) values.pop_back();
    std::string out{frame[0], frame[1], static_cast<char>(2 * values.size())};
    for (const auto v : values) put_word(out, v);
    return out;
}

std::string Controller::write_answer(std::string_view frame) {
    const int reg = word_at(frame, 2);
    // Checked before the write, so a failing register leaves the model unchanged.
    if (const auto f = failing_.find(reg); f != failing_.end()) return exception(frame, f->second);
    if (!write_register(reg, word_at(frame, 4))) return exception(frame, ILLEGAL_ADDRESS);
    // A successful write echoes the address, function, register and value; the request's CRC is
    // cut off because handle appends one.
    return std::string(frame.substr(0, 6));
}

Millis Controller::turnaround(std::string_view frame) const {
    const auto [first, count] = touched_registers(frame);
    std::optional<Millis> late;
    // The longest delay among the touched registers wins, and it replaces the general delay
    // instead of adding to it: late 100 under delay 500 starts the reply after 100 ms.
    for (const auto& [reg, ms] : late_)
        if (reg >= first && reg < first + count) late = std::max(late.value_or(ms), ms);
    return late.value_or(delay_);
}

std::string Controller::answer(std::string_view frame) {
    const auto function = static_cast<std::uint8_t>(frame[1]);
    if (function == READ_HOLDING && frame.size() == 8) return read_answer(frame);
    if (function == WRITE_SINGLE && frame.size() == 8) return write_answer(frame);
    if (function == IDENTIFY && frame.size() == 4) {
        // An empty answer tells handle to send nothing, unlike an exception, which is a reply.
        if (no_ident_) return {};
        const std::string text = identity_.text();
        // Only the length byte can differ from the text; the text itself is always sent whole.
        const auto length = ident_length_.value_or(static_cast<std::uint8_t>(text.size()));
        return std::string{frame[0], frame[1], static_cast<char>(length)} + text;
    }
    return exception(frame, ILLEGAL_FUNCTION);
}

std::optional<Reply> Controller::handle(std::string_view frame) {
    // Counted before any check, so short, corrupt and foreign frames, and those met with silence,
    // are in the total as well.
    ++frames_;
    if (frame.size() < 4) return std::nullopt;
    const auto body = frame.substr(0, frame.size() - 2);
    if (tuner::_modbus_crc(body) != frame.substr(frame.size() - 2)) return std::nullopt;
    const int address = static_cast<std::uint8_t>(frame[0]);
    // Silence returns before answer runs, so a silent controller carries out no writes either.
    if (silent_ || (address != slave_ && address != 0)) return std::nullopt;
    // Runs before the broadcast check because a write to address 0 must take effect although
    // nothing is sent back.
    const std::string out = answer(frame);
    if (address == 0 || out.empty()) return std::nullopt;

    Reply reply;
    reply.first = out + tuner::_modbus_crc(out);
    // XOR with a nonzero constant changes the byte whatever it was, so the CRC can't come out
    // right by chance.
    if (bad_crc_) reply.first.back() = static_cast<char>(reply.first.back() ^ 0x5A);
    reply.delay = turnaround(frame);
    reply.paced = paced_;
    if (static_cast<std::uint8_t>(frame[1]) == IDENTIFY && ident_split_) {
        // The CRC is already in place, so the two parts joined are the whole reply. The default
        // identity makes 27 bytes: 13 go first, 14 follow. second must be copied before first is
        // cut.
        reply.second = reply.first.substr(reply.first.size() / 2);
        reply.first.resize(reply.first.size() / 2);
        reply.gap = *ident_split_;
    }
    return reply;
}

// Branches match on the verb together with the number of words, so most known verbs with a wrong
// count end at the unknown command error. Values are checked before anything is stored; a refused
// line changes nothing.
std::string Controller::command(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    const auto args = w.size();
    if (args == 0) return "error: empty command";
    const std::string& verb = w[0];

    if (args == 2 && (verb == "silent" || verb == "badcrc" || verb == "short" || verb == "pace")) {
        const auto flag = on_off(w[1]);
        // The chain of conditions picks the member that the flag is assigned to.
        if (!flag) return "error: " + verb + " takes on or off";
        (verb == "silent"   ? silent_
         : verb == "badcrc" ? bad_crc_
         : verb == "short"  ? short_reads_
                            : paced_) = *flag;
        return "ok";
    }
    if (verb == "delay" && args == 2) {
        const auto ms = number(w[1], 0, 600000);
        if (!ms) return "error: delay takes milliseconds 0..600000";
        delay_ = Millis(*ms);
        return "ok";
    }
    if (verb == "late" && args == 2 && w[1] == "off") {
        late_.clear();
        return "ok";
    }
    if (verb == "late" && args == 3) {
        const auto reg = number(w[1], 0, 65535);
        const auto ms = number(w[2], 0, 600000);
        if (!reg || !ms) return "error: late takes a register 0..65535 and milliseconds 0..600000";
        late_[static_cast<int>(*reg)] = Millis(*ms);
        return "ok";
    }
    // Has to come before the branch below, which also takes two words and would reject "off" as a
    // register.
    if (verb == "fail" && args == 2 && w[1] == "off") {
        failing_.clear();
        return "ok";
    }
    if (verb == "fail" && (args == 2 || args == 3)) {
        const auto reg = number(w[1], 0, 65535);
        const auto code = args == 3 ? number(w[2], 1, 255) : std::optional<long>(SERVER_FAILURE);
        if (!reg || !code) return "error: fail takes a register 0..65535 and an exception code 1..255";
        failing_[static_cast<int>(*reg)] = static_cast<int>(*code);
        return "ok";
    }
    if (verb == "pin" && args == 2 && w[1] == "off") {
        pinned_.clear();
        return "ok";
    }
    if (verb == "pin" && args == 3) {
        const auto reg = number(w[1], 0, 65535);
        const auto value = number(w[2], 0, 65535);
        // read_register serves as the test for being in the map, so a pin can't create a new
        // register.
        if (!reg || !value || !read_register(static_cast<int>(*reg)))
            return "error: pin takes a register of the map and a value 0..65535";
        pinned_[static_cast<int>(*reg)] = static_cast<std::uint16_t>(*value);
        return "ok";
    }
    if (verb == "ident" && args == 2 && (w[1] == "normal" || w[1] == "none")) {
        // Both normal and none drop an earlier split or length. Those two can be combined, as
        // neither clears the other.
        no_ident_ = w[1] == "none";
        ident_split_.reset();
        ident_length_.reset();
        return "ok";
    }
    if (verb == "ident" && args == 3 && w[1] == "length") {
        const auto length = number(w[2], 0, 255);
        if (!length) return "error: ident length takes a length byte 0..255";
        no_ident_ = false;
        ident_length_ = static_cast<std::uint8_t>(*length);
        return "ok";
    }
    if (verb == "ident" && args == 3 && w[1] == "split") {
        const auto gap = number(w[2], 0, 60000);
        if (!gap) return "error: ident split takes milliseconds 0..60000";
        no_ident_ = false;
        ident_split_ = Millis(*gap);
        return "ok";
    }
    if (verb == "reset" && args == 1) {
        // paced_, the load with its scheduled steps, and the frame count are left alone on
        // purpose.
        silent_ = bad_crc_ = short_reads_ = no_ident_ = false;
        delay_ = Millis(0);
        ident_split_.reset();
        ident_length_.reset();
        failing_.clear();
        pinned_.clear();
        late_.clear();
        return "ok";
    }
    if (verb == "load") {
        const auto percent = args == 2 ? load_percent(w[1]) : std::nullopt;
        if (!percent) return "error: load takes a percentage of output 0..100";
        // Holds until the next scheduled step sets its own load; the schedule is not cancelled.
        set_load(*percent);
        return "ok";
    }
    if (verb == "frames" && args == 1) return "ok " + std::to_string(frames_);
    return "error: unknown command: " + std::string(line);
}

const char* command_help() {
    return "  silent on|off         answer nothing at all / answer again\n"
           "  fail REG [CODE]       answer exception CODE (default 4) to any request touching REG\n"
           "  fail off              no register fails any more\n"
           "  badcrc on|off         send every reply with a corrupted CRC\n"
           "  delay MS              turnaround: start every reply MS milliseconds after its request (0: "
           "none)\n"
           "  late REG MS           start the reply to any request touching REG MS milliseconds late\n"
           "  late off              no register is late any more\n"
           "  short on|off          answer a read of several registers with one register fewer\n"
           "  ident normal|none     answer the identity request / never answer it\n"
           "  ident split MS        send the identity reply in two bursts MS milliseconds apart\n"
           "  ident length N        send the identity reply with the length byte N, whatever its\n"
           "                        text's length (ident normal: the true length again)\n"
           "  pin REG VALUE         make REG read as VALUE (0..65535), whatever the model says\n"
           "  pin off               all registers read the model again\n"
           "  reset                 all of the above back to normal\n"
           "  pace on|off           send replies at the line's character time (default) / in one burst;\n"
           "                        a setting of the line that reset leaves as it is\n"
           "  load PCT              a load on the heater from now on, PCT percent of output (0..100):\n"
           "                        a heat loss such as an open door; part of the process, so reset\n"
           "                        leaves it (and any --load-step still to come) as it is\n"
           "  frames                answer \"ok N\": request frames received so far\n";
}

std::optional<double> load_percent(std::string_view text) {
    const auto percent = decimal(text);
    if (!percent || *percent < 0.0 || *percent > 100.0) return std::nullopt;
    return percent;
}

}  // namespace sim
