#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/integer.h"
#include "base/map.h"
#include "instrument/line_stats.h"
#include "instrument/modbus_link.h"

namespace tuner {

// The controller's identity as its 0x41 reply states it. Members may be empty;
// none has white space at either end; `serial` is without its "NO." prefix.
struct DeviceInfo {
    std::string serial;
    std::string model;
    std::string version;

    // {serial, model, version}: the payload of the bridge's device_info signal.
    Map to_map() const;
};

// CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF, no final XOR) of `data`
// as the two bytes that go on the line, low byte first. "123456789" gives 0x4B37,
// i.e. "\x37\x4B".
std::string _modbus_crc(std::string_view data);

// The 4-byte identification request for `slave`: address, 0x41, CRC. None for an
// address outside 0..255. The whole byte range is allowed: this frame is ours, not
// libmodbus', so 248..255 go out as they are.
std::optional<std::string> _0x41_request(const Integer& slave);

// True when `received` begins with a whole 0x41 reply as its own header tells
// (address, function, length byte, that many text bytes and the 2-byte CRC; an
// exception reply, function code with its top bit set, is 5 bytes) and the CRC at
// that end checks. A length byte that is too small then ends no frame: the reply
// goes on past it.
bool _0x41_reply_complete(std::string_view received);

// What the collected reply to one 0x41 request came to, for the line's figures
// (its CRC is checked here, not by the parser): nothing is a time-out; bytes that do
// not end in the CRC of what came before (cut short, garbled) are a bad frame; a
// whole exception reply is an exception. The length byte is not looked at.
LineOutcome _0x41_reply_outcome(std::string_view received);

// Splits a 0x41 reply into {model, version, serial} (serial still with its "NO."
// prefix). The text is everything between the first three bytes and the last two,
// whatever the length byte says; bytes from 0x80 up are dropped. None for fewer than
// 5 bytes or a text that is empty once NUL, blanks, CR, LF and TAB are trimmed.
// Nothing else is checked: address, function code, length byte and CRC are ignored.
std::optional<Map> _parse_0x41_reply(std::string_view resp);

// The parsed reply trimmed into a DeviceInfo, the "NO." prefix (any letter case)
// removed from the serial number.
std::optional<DeviceInfo> device_info_from_reply(std::string_view resp);

// Sends the identification request to SLAVE_ID on the Modbus link (opened if
// needed) and parses the reply. Holds serial_lock from the connection check to the
// end of collecting: the reply is what arrives from the request on until the frame
// is complete as its length byte says, or until the line has been quiet for 0.1 s
// after the last byte, within 2.0 s of the request. A reply that did not come whole
// (or none at all) is followed by settling the line (line_guard.h), so nothing of it
// is left on the line when the lock goes; what came is parsed all the same. The
// request is counted in line_counter. Parsing
// runs outside the lock. Every failure gives none: no open link or an ended
// `session`, an address outside 0..255 (nothing is written then), a port fault, no
// answer within 2.0 s, a reply too short to hold a text. The identity globals are
// not touched.
std::optional<DeviceInfo> read_device_info(const LinkSession& session = LinkSession::current());

}  // namespace tuner
