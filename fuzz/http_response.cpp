// A tuning server's answer as it comes off the connection, then its end. However
// the bytes are cut into pieces, the outcome is the same: the answer, or the error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tuning/http_response.h"

namespace {

tuner::HttpResponseParser read(std::string_view bytes, std::size_t piece) {
    tuner::HttpResponseParser parser({512, 256});
    for (std::size_t i = 0; i < bytes.size(); i += piece) parser.feed(bytes.substr(i, piece));
    parser.finish();
    return parser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = read(bytes, bytes.size() + 1);
    const auto pieces = read(bytes, 1 + size % 7);
    if (whole.state() != pieces.state() || whole.error() != pieces.error()) std::abort();
    if (whole.state() == tuner::HttpResponseParser::State::done &&
        (whole.status() != pieces.status() || whole.reason() != pieces.reason() ||
         whole.body() != pieces.body()))
        std::abort();
    return 0;
}
