#include "instrument/device_info.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "instrument/line_guard.h"
#include "instrument/line_stats.h"
#include "instrument/modbus_link.h"
#include "instrument/serial_port.h"

namespace tuner {
namespace {

using namespace std::chrono_literals;

constexpr auto REPLY_DEADLINE = 2000ms;
// A line quiet this long after the last byte: the reply is over, whatever its length
// byte promised: twelve character times at 1200 baud.
constexpr auto QUIET_END = 100ms;
constexpr char FUNCTION_IDENTIFY = 0x41;

// White space as the identity texts know it: blank and the controls 0x09..0x0D and
// 0x1C..0x1F. NUL is not among them.
bool is_space(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

bool is_frame_padding(char c) { return c == '\0' || c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

template <class Pred>
std::string_view trim_if(std::string_view s, Pred drop) {
    while (!s.empty() && drop(s.front())) s.remove_prefix(1);
    while (!s.empty() && drop(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) { return trim_if(s, is_space); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_no(std::string_view s) {
    return s.size() >= 3 && lower(s[0]) == 'n' && lower(s[1]) == 'o' && s[2] == '.';
}

std::size_t find_no(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (starts_with_no(s.substr(i))) return i;
    return std::string_view::npos;
}

// The first "V" or "v" directly followed by a decimal digit.
std::size_t find_version(std::string_view s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if ((s[i] == 'V' || s[i] == 'v') && s[i + 1] >= '0' && s[i + 1] <= '9') return i;
    return std::string_view::npos;
}

// True when `frame` ends in the CRC of the bytes before it.
bool crc_checks(std::string_view frame) {
    return frame.size() >= 5 &&
           _modbus_crc(frame.substr(0, frame.size() - 2)) == frame.substr(frame.size() - 2);
}

// Collects the reply to the request just written: until the frame is complete (its
// length byte met and its CRC checking there: a controller whose length byte is too
// small sends on past it), the line has been quiet for QUIET_END after the last
// byte, or REPLY_DEADLINE has passed. A reply that did not come whole (no good CRC
// at its end) is followed by settling the line, so that nothing of it is left to
// meet the next request. Empty when no byte came; none when the port failed.
std::optional<std::string> collect_0x41_reply(modbus_t* ctx) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + REPLY_DEADLINE;
    std::string reply;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        const auto arrived =
            port_wait_input(ctx, reply.empty() ? left : std::min<std::chrono::milliseconds>(QUIET_END, left));
        if (!arrived) return std::nullopt;
        if (!*arrived) break;
        const auto waiting = port_bytes_waiting(ctx);
        if (!waiting) return std::nullopt;
        const auto bytes = port_read(ctx, *waiting);
        if (!bytes) return std::nullopt;
        reply += *bytes;
        if (_0x41_reply_complete(reply)) return reply;
    }
    // A reply that ended in a good CRC came whole, its length byte notwithstanding.
    if (!crc_checks(reply)) settle_line(ctx);
    return reply;
}

// The raw exchange, under serial_lock, counted in line_counter; none on any failure.
std::optional<std::string> exchange_0x41(const LinkSession& session) {
    std::lock_guard<std::recursive_mutex> hold(serial_lock);
    const auto settings = connection_settings.get();
    if (!_ensure_connected(settings, session)) return std::nullopt;
    const auto request = _0x41_request(settings.SLAVE_ID);
    if (!request) return std::nullopt;
    modbus_t* ctx = client.get();
    if (!port_discard_input(ctx)) return std::nullopt;
    const auto sent = std::chrono::steady_clock::now();
    const auto reply = port_write(ctx, *request) ? collect_0x41_reply(ctx) : std::nullopt;
    record_request(reply ? _0x41_reply_outcome(*reply) : LineOutcome::port_fault,
                   std::chrono::steady_clock::now() - sent);
    if (!reply || reply->empty()) return std::nullopt;
    return reply;
}

}  // namespace

Map DeviceInfo::to_map() const { return Map{{"serial", serial}, {"model", model}, {"version", version}}; }

std::string _modbus_crc(std::string_view data) {
    std::uint16_t crc = 0xFFFF;
    for (const char byte : data) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return {static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
}

std::optional<std::string> _0x41_request(const Integer& slave) {
    const auto address = slave.in_range(0, 255);
    if (!address) return std::nullopt;
    std::string frame{static_cast<char>(*address), FUNCTION_IDENTIFY};
    return frame + _modbus_crc(frame);
}

bool _0x41_reply_complete(std::string_view received) {
    if (received.size() < 3) return false;
    const std::size_t framed =
        (static_cast<unsigned char>(received[1]) & 0x80)
            ? 5
            : 3 + static_cast<std::size_t>(static_cast<unsigned char>(received[2])) + 2;
    return received.size() >= framed && crc_checks(received.substr(0, framed));
}

LineOutcome _0x41_reply_outcome(std::string_view received) {
    if (received.empty()) return LineOutcome::timeout;
    if (!crc_checks(received)) return LineOutcome::bad_frame;
    return (static_cast<unsigned char>(received[1]) & 0x80) ? LineOutcome::exception : LineOutcome::good;
}

std::optional<Map> _parse_0x41_reply(std::string_view resp) {
    if (resp.size() < 5) return std::nullopt;
    std::string ascii;
    for (const char c : resp.substr(3, resp.size() - 5))
        if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    std::string_view text = trim_if(ascii, is_frame_padding);
    if (text.empty()) return std::nullopt;

    std::string_view serial;
    if (const auto at = find_no(text); at != std::string_view::npos) {
        serial = trim(text.substr(at));
        text = trim(text.substr(0, at));
    }
    std::string_view version;
    if (const auto at = find_version(text); at != std::string_view::npos) {
        version = trim(text.substr(at));
        text = trim(text.substr(0, at));
    }
    return Map{
        {"model", std::string(text)}, {"version", std::string(version)}, {"serial", std::string(serial)}};
}

std::optional<DeviceInfo> device_info_from_reply(std::string_view resp) {
    const auto parsed = _parse_0x41_reply(resp);
    if (!parsed) return std::nullopt;
    const auto piece = [&](const char* key) { return parsed->at(key).get<std::string>(); };
    const std::string raw_serial = piece("serial");
    std::string_view serial = trim(raw_serial);
    if (starts_with_no(serial)) serial = trim(serial.substr(3));
    const std::string model = piece("model"), version = piece("version");
    return DeviceInfo{std::string(serial), std::string(trim(model)), std::string(trim(version))};
}

std::optional<DeviceInfo> read_device_info(const LinkSession& session) {
    try {
        const auto reply = exchange_0x41(session);
        if (!reply) return std::nullopt;
        return device_info_from_reply(*reply);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tuner
