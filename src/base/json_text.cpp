/*
 * Writes a Map as one line of JSON by walking it recursively and appending to a single string.
 * Objects and arrays call append_json again for each member, while keys and text values share the
 * same escaping. Because everything is appended, a caller's string keeps what it already held;
 * write_json merely starts from an empty one.
 */
#include "base/json_text.h"

#include <cmath>

#include "base/numbers.h"

namespace tuner {
namespace {

void append_string(std::string& out, const std::string& s) {
    static const char* const hex = "0123456789abcdef";
    out.push_back('"');
    for (char ch : s) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the control
        // test below; as unsigned they are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

}  // namespace

void append_json(std::string& out, const Map& value) {
    switch (value.type()) {
        case Map::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                // The separator goes before every member but the first, so an empty object gives
                // {} and none ends in a comma.
                if (!first) out += ", ";
                first = false;
                append_string(out, it.key());
                out += ": ";
                append_json(out, it.value());
            }
            out.push_back('}');
            break;
        }
        case Map::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ", ";
                first = false;
                append_json(out, item);
            }
            out.push_back(']');
            break;
        }
        case Map::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            break;
        case Map::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Map::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            break;
        // Kept apart from the signed case, since a value above the int64_t maximum would not
        // survive a signed read.
        case Map::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        case Map::value_t::number_float: {
            const double d = value.get<double>();
            // format_shortest would give nan or inf here, and neither is a JSON token.
            out += std::isfinite(d) ? format_shortest(d) : "null";
            break;
        }
        default:
            out += "null";
            break;
    }
}

std::string write_json(const Map& value) {
    std::string out;
    append_json(out, value);
    return out;
}

}  // namespace tuner
