#include "base/json_read.h"

#include <cstdio>
#include <string>

namespace tuner {
namespace {

std::size_t sequence_length(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    // Second-byte bounds per lead byte exclude overlong forms, surrogates and > U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    std::size_t len;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (pos + len > text.size()) return 0;
    if (byte(1) < lo || byte(1) > hi) return 0;
    for (std::size_t i = 2; i < len; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return len;
}

// True when no array or object opens inside `max_depth` others. Counts brackets
// outside texts only; a text that never closes is the parser's error to report.
bool within_depth(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_text = false, escaped = false;
    for (const char c : text) {
        if (in_text) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_text = false;
            }
        } else if (c == '"') {
            in_text = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::size_t invalid_utf8_offset(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t len = sequence_length(text, pos);
        if (len == 0) return pos;
        pos += len;
    }
    return std::string_view::npos;
}

Result<Map> read_json(std::string_view text, std::size_t max_depth) {
    const std::size_t bad = invalid_utf8_offset(text);
    if (bad != std::string_view::npos) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "invalid UTF-8: byte 0x%02X at offset %zu",
                      static_cast<unsigned>(static_cast<unsigned char>(text[bad])), bad);
        return Result<Map>::fail(detail);
    }
    // JSON has no place for a raw NUL byte, and the reader below takes one for the
    // end of its input: "{}\0anything" would pass as {}.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return Result<Map>::fail("invalid JSON: a NUL byte at offset " + std::to_string(nul));
    // Checked on the text before parsing: the reader's own depth callback costs
    // several times the parse.
    if (!within_depth(text, max_depth))
        return Result<Map>::fail("JSON nested deeper than " + std::to_string(max_depth) + " levels");
    try {
        return Result<Map>::ok(Map::parse(text.begin(), text.end()));
    } catch (const std::exception& e) {
        return Result<Map>::fail(e.what());
    }
}

}  // namespace tuner
