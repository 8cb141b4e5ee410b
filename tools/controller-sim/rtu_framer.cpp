/*
 * Cuts a byte stream into request frames, by length where the function code gives one and
 * otherwise by the silence after the last byte. Callers pass in the time and can use deadline() to
 * learn when to call idle().
 */
#include "rtu_framer.h"

namespace sim {

std::optional<std::size_t> request_length(unsigned char function) {
    switch (function) {
        case 0x03:
        case 0x06:
            return 8;
        case 0x41:
            return 4;
        default:
            return std::nullopt;
    }
}

std::vector<std::string> RtuFramer::feed(std::string_view bytes, Clock::time_point now) {
    std::vector<std::string> frames;
    // Bytes from before a silence are closed off first, so they never join the new ones.
    if (auto ended = idle(now)) frames.push_back(std::move(*ended));
    pending_.append(bytes);
    last_byte_ = now;
    while (pending_.size() >= 2) {
        const auto length = request_length(static_cast<unsigned char>(pending_[1]));
        // Without a known length the bytes wait here until idle() ends the frame.
        if (!length || pending_.size() < *length) break;
        frames.push_back(pending_.substr(0, *length));
        pending_.erase(0, *length);
    }
    return frames;
}

std::optional<std::string> RtuFramer::idle(Clock::time_point now) {
    if (pending_.empty() || now - last_byte_ < SILENCE) return std::nullopt;
    std::string frame;
    // The swap empties pending_ even when the frame is then dropped.
    frame.swap(pending_);
    // Too short for address, function and CRC, or torn: nothing a slave could answer.
    if (frame.size() < 4 || request_length(static_cast<unsigned char>(frame[1]))) return std::nullopt;
    return frame;
}

std::optional<RtuFramer::Clock::time_point> RtuFramer::deadline() const {
    if (pending_.empty()) return std::nullopt;
    return last_byte_ + SILENCE;
}

}  // namespace sim
