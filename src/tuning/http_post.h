#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tuning/http_response.h"

namespace tuner {

// How long an exchange may wait: for the connection and for each piece of data to
// send or to receive (`each`), and from the call to the complete answer (`whole`),
// so that a server that answers a byte at a time cannot hold the caller for ever.
struct HttpWaits {
    std::chrono::milliseconds each;
    std::chrono::milliseconds whole;
};

struct HttpAnswer {
    int status = 0;
    std::string reason;  // as the status line gave it
    std::string body;    // empty outside 200..299: such a body is not read
};

// POSTs `body` to `url` ("http://host[:port]/path", see parse_http_url) over one
// HTTP/1.1 connection: headers Host, Content-Type, Content-Length, "Accept-Encoding:
// identity" and "Connection: close". Reads the answer through HttpResponseParser
// within `limits`, and closes the connection. Blocks for the whole exchange; name
// resolution is the system resolver's and keeps its own time-outs. Never throws: a
// failure gives an English description of it (an invalid address, no connection,
// a broken one, a wait or the whole exchange running out, an answer beyond the
// limits or malformed).
Result<HttpAnswer> http_post(const std::string& url, std::string_view content_type, std::string_view body,
                             HttpWaits waits, HttpLimits limits);

// "180 s" for whole seconds, "1500 ms" otherwise.
std::string duration_text(std::chrono::milliseconds d);

}  // namespace tuner
