#pragma once

#include <cstddef>

namespace httplib {
class Server;
}

namespace tuner {

// Largest request body taken; a whole day of records at one a second fits in about 8 MB.
inline constexpr std::size_t MAX_REQUEST_BYTES = 32u << 20;

// Sets up `server` as the tuning service: POST /ai/pid answered by
// answer_tuning_request; bodies above MAX_REQUEST_BYTES, unknown paths and methods
// answered with an {"error"} JSON body as well. The caller binds and listens.
void install_tuning_routes(httplib::Server& server);

}  // namespace tuner
