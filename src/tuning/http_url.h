#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tuner {

// An "http://host[:port][/path]" address taken apart. The host is without the
// brackets of an IPv6 literal; `authority` is host and port as the address wrote
// them, for the Host header.
struct HttpUrl {
    std::string host;
    std::string port;  // decimal, 1..65535; "80" when the address gives none
    std::string authority;
    std::string path;  // from the first "/" or "?" on, without a "#fragment"; "/" when empty
};

// None for anything else: another scheme, user information, an empty host, a port
// that is not 1..65535.
std::optional<HttpUrl> parse_http_url(std::string_view url);

}  // namespace tuner
