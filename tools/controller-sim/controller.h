#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "process_model.h"

namespace sim {

using Millis = std::chrono::milliseconds;

// What the controller sends back for one request: `first` after `delay` (the
// turnaround, from the end of the request to the start of the reply), and, when the
// identity reply is split, `second` another `gap` after the start of `first`.
// `paced`: sent at the line's character time; otherwise as one instant burst.
struct Reply {
    std::string first;
    std::string second;
    Millis delay{0};
    Millis gap{0};
    bool paced = true;
};

// The texts of the 0x41 reply. The serial number goes out behind "NO."; empty
// pieces are left out.
struct Identity {
    std::string model = "Q17M";
    std::string version = "V1.20";
    std::string serial = "SIM00001";

    std::string text() const;  // "Q17M V1.20 NO.SIM00001"
};

// The simulated temperature controller as a Modbus RTU slave: its register map
// over a running process model, and the fault modes tests switch on. No I/O here.
//
// Registers (unsigned 16 bit): 0 SV (0.1 degC), 257 MV (1/256 %), 258 PV (0.1 degC),
// read only; 40 fil, 60 chy, 61 p1, 62 p2, 63 rt, 64 ctl, 272 fimv (raw). Writes
// to 0 and the parameters change the running model. Function 03 reads 1..125
// registers, all inside the map; 06 writes one; 0x41 answers the identity text.
// Exceptions: 01 for any other function, 02 for a register outside the map (or a
// write to SV's read-only neighbours 257/258), 03 for a read count outside 1..125.
// Frames with a bad CRC or for another address are ignored; address 0 (broadcast)
// is carried out without an answer.
class Controller {
  public:
    Controller(const Preset& preset, int slave, Identity identity);

    // The answer to one complete request frame, or none when the controller stays
    // quiet. Every call counts as one received frame.
    std::optional<Reply> handle(std::string_view frame);

    // Applies one control line (see command_help()) and gives the answer line:
    // "ok", "ok <value>" or "error: <why>".
    std::string command(std::string_view line);

    // Runs the process model for `seconds` of process time, the load stepping where
    // schedule_load put a step.
    void run_for(double seconds);

    // Puts the loop where hours at its set point leave it: at rest there with the load
    // as it is, then three hours of running under its tuning (a loop that swings is
    // swinging, a derivative on the noisy measurement has found its working point).
    // Those hours bring no scheduled load step nearer.
    void settle();

    // The load on the heater from now on, percent of output (0..100): a heat loss.
    void set_load(double percent) { plant_.set_load(percent); }
    // The load becomes `percent` once `after` more seconds of process time have run;
    // steps due at the same time come in the order they were scheduled.
    void schedule_load(double after, double percent);

    const Plant& plant() const { return plant_; }

  private:
    std::optional<std::uint16_t> read_register(int reg) const;
    bool write_register(int reg, std::uint16_t value);
    std::string answer(std::string_view frame);
    std::string read_answer(std::string_view frame);
    std::string write_answer(std::string_view frame);
    Millis turnaround(std::string_view frame) const;

    Plant plant_;
    double clock_ = 0.0;                        // process seconds run_for has run
    std::multimap<double, double> load_steps_;  // clock_ due -> load from then on, percent
    std::uint16_t sv_register_;
    int slave_;
    Identity identity_;
    std::uint64_t frames_ = 0;

    // Fault modes.
    bool silent_ = false;
    bool bad_crc_ = false;
    bool short_reads_ = false;
    bool no_ident_ = false;
    bool paced_ = true;  // a line setting, not a fault: `reset` leaves it
    Millis delay_{0};
    std::map<int, Millis> late_;  // register -> turnaround of requests touching it
    std::optional<Millis> ident_split_;
    std::optional<std::uint8_t> ident_length_;  // the identity's length byte, when it lies
    std::map<int, int> failing_;                // register -> exception code
    std::map<int, std::uint16_t> pinned_;       // register -> value it reads as
};

// The control commands, one per line, for --help.
const char* command_help();

// A load as the `load` command and the load options take it: a percentage of output
// 0..100; none for anything else.
std::optional<double> load_percent(std::string_view text);

}  // namespace sim
