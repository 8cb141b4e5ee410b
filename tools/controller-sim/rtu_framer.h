#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Cuts the byte stream from the master into request frames. A frame whose function
// code fixes its length (03 and 06: 8 bytes, 0x41: 4) ends when that many bytes are
// in; any other frame ends with the line's silent interval. A frame of known length
// still incomplete when the line falls silent is dropped, as a slave drops a torn
// frame; so is anything shorter than address, function and CRC.
class RtuFramer {
  public:
    using Clock = std::chrono::steady_clock;
    // Longer than 3.5 characters at any of our rates, and long against the jitter
    // with which a pseudo-terminal hands bytes on.
    static constexpr std::chrono::milliseconds SILENCE{20};

    // Adds bytes received at `now`; gives the frames they complete, in order.
    std::vector<std::string> feed(std::string_view bytes, Clock::time_point now);
    // Ends what is pending if the line has been silent since SILENCE before `now`;
    // gives it when it is a frame of unknown length.
    std::optional<std::string> idle(Clock::time_point now);
    // When idle() should be called next, while bytes are pending.
    std::optional<Clock::time_point> deadline() const;

  private:
    std::string pending_;
    Clock::time_point last_byte_{};
};

// The length of a request with this function code, when the code fixes it.
std::optional<std::size_t> request_length(unsigned char function);

}  // namespace sim
