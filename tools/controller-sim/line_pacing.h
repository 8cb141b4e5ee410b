#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// The controller's sending side of a serial line. A real line hands a reply over
// one character at a time; a master that collects "what has arrived by now" only
// shows its faults against that, never against a pseudo-terminal's single burst.

using LineClock = std::chrono::steady_clock;

// One character's time at `baud` with 8N1 framing: 10 bits (start, 8 data, stop).
// 8.33 ms at 1200 baud, 1.04 ms at 9600.
std::chrono::nanoseconds character_time(int baud);

// The rate a termios speed constant stands for; none for B0 (hang up) and for
// speeds outside the standard ones.
std::optional<int> baud_rate(speed_t speed);

// Bytes that become readable at the master at `due`.
struct Piece {
    LineClock::time_point due;
    std::string bytes;
};

// Schedules replies on the line so that two never overlap: a reply starts at the
// time asked for, or when the one on the line before it is complete.
class SendingLine {
  public:
    // `bytes` sent from `earliest` on (later while another reply is on the line):
    // with a `character` time, each character is due one character time after the
    // one before, the first one character time after the start; with zero, the
    // whole reply is due at the start as one burst. Gives the pieces in order.
    std::vector<Piece> send(std::string_view bytes, LineClock::time_point earliest,
                            std::chrono::nanoseconds character);

  private:
    // Start and end of the replies not yet complete, as scheduled.
    std::vector<std::pair<LineClock::time_point, LineClock::time_point>> busy_;
};

}  // namespace sim
