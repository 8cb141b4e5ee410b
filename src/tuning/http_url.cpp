/*
 * Splits an http address from left to right: scheme, fragment, path, then host and port out of the
 * authority. Each check that fails returns none at once, so a caller never sees a half-filled
 * result.
 */
#include "tuning/http_url.h"

#include <algorithm>
#include <cctype>

namespace tuner {

std::optional<HttpUrl> parse_http_url(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    // The scheme matches in any case. The cast is needed because tolower is undefined for negative
    // char values.
    if (url.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), url.begin(),
                    [](char s, char c) { return s == std::tolower(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    url.remove_prefix(scheme.size());
    url = url.substr(0, url.find('#'));
    const auto path_start = url.find_first_of("/?");
    HttpUrl out;
    out.authority = std::string(url.substr(0, path_start));
    out.path = path_start == std::string_view::npos ? "/" : std::string(url.substr(path_start));
    if (out.path[0] == '?') out.path.insert(0, "/");

    std::string_view authority = out.authority;
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view port;
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:8080" close is 4, the host is "::1" and rest is ":8080".
        out.host = std::string(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return std::nullopt;
        if (!rest.empty()) port = rest.substr(1);
    } else {
        const auto colon = authority.find(':');
        out.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (out.host.empty()) return std::nullopt;
    if (port.empty()) {
        // "host:" is refused; only an address without a colon after the host gets the default.
        if (out.authority.back() == ':') return std::nullopt;
        out.port = "80";
        return out;
    }
    // Five digits at most keep stoi within int.
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535) return std::nullopt;
    // Drops leading zeros: "0080" becomes "80", while authority keeps the original spelling.
    out.port = std::to_string(number);
    return out;
}

}  // namespace tuner
