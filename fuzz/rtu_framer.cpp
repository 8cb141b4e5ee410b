// The byte stream a master sends the simulator, in bursts with pauses between them.
// Each burst is one length byte (its low 7 bits: how many bytes follow; its high
// bit: the line falls silent before the burst), then the bytes. A frame out of the
// framer never exceeds what was fed, and one of known length has exactly that length.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rtu_framer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::RtuFramer framer;
    auto now = sim::RtuFramer::Clock::time_point{};
    std::size_t fed = 0, framed = 0;
    const auto check = [&](const std::string& frame) {
        framed += frame.size();
        const auto length = sim::request_length(static_cast<unsigned char>(frame.at(1)));
        if (framed > fed || (length && frame.size() != *length)) std::abort();
    };
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t head = data[i++];
        const std::size_t n = std::min<std::size_t>(head & 0x7F, size - i);
        now += (head & 0x80) ? sim::RtuFramer::SILENCE : std::chrono::milliseconds(1);
        fed += n;
        for (const auto& frame :
             framer.feed(std::string_view(reinterpret_cast<const char*>(data + i), n), now))
            check(frame);
        i += n;
    }
    if (const auto last = framer.idle(now + sim::RtuFramer::SILENCE)) check(*last);
    return 0;
}
