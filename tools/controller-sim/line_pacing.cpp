/*
 * Works out when the bytes of a reply reach the master, from the line's speed and the replies
 * already scheduled on it.
 */
#include "line_pacing.h"

#include <algorithm>

namespace sim {

std::chrono::nanoseconds character_time(int baud) {
    // Ten bits in nanoseconds, with the fraction cut off: 9600 baud gives 1041666 ns. The rate
    // must not be zero.
    return std::chrono::nanoseconds(10'000'000'000LL / baud);
}

std::optional<int> baud_rate(speed_t speed) {
    static constexpr std::pair<speed_t, int> RATES[] = {
        {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
        {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
        {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const auto& [constant, rate] : RATES)
        if (constant == speed) return rate;
    return std::nullopt;
}

std::vector<Piece> SendingLine::send(std::string_view bytes, LineClock::time_point earliest,
                                     std::chrono::nanoseconds character) {
    const auto length = character * static_cast<long>(bytes.size());
    // Replies that are complete by now no longer hold the line.
    busy_.erase(
        std::remove_if(busy_.begin(), busy_.end(), [&](const auto& b) { return b.second <= earliest; }),
        busy_.end());
    auto start = earliest;
    // busy_ is in order of the calls, not of time, so a start moved past one reply may run into
    // another already compared. The scan repeats until nothing moves: with 0 to 10 ms and 10 to 15
    // ms taken, 3 ms asked for at 4 start at 15.
    for (bool moved = true; moved && length.count() > 0;) {
        moved = false;
        for (const auto& [from, to] : busy_) {
            if (start < to && from < start + length) {
                start = to;
                moved = true;
            }
        }
    }
    // A burst takes no line time and so never holds up a later reply.
    if (length.count() > 0) busy_.emplace_back(start, start + length);

    if (character.count() == 0) return {Piece{start, std::string(bytes)}};
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        pieces.push_back(Piece{start + character * static_cast<long>(i + 1), std::string(1, bytes[i])});
    return pieces;
}

}  // namespace sim
