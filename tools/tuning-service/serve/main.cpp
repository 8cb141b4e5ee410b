// tuning-service [--host H] [--port P]: the reference tuning service on
// http://H:P/ai/pid, 127.0.0.1:8090 unless told otherwise. Port 0 takes a free port;
// the first line on standard output names the address actually served.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tuning_server.h"

namespace {

int usage(const char* why) {
    std::fprintf(stderr, "tuning-service: %s\nusage: tuning-service [--host H] [--port P]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    long port = 8090;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: tuning-service [--host H] [--port P]\n");
            return 0;
        }
        if ((arg != "--host" && arg != "--port") || i + 1 == argc)
            return usage(("bad argument " + arg).c_str());
        const char* value = argv[++i];
        if (arg == "--host") {
            host = value;
        } else {
            char* end = nullptr;
            port = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || port < 0 || port > 65535) return usage("bad port");
        }
    }

    httplib::Server server;
    tuner::install_tuning_routes(server);
    // One line for every answer, so that whoever started the service sees the
    // program reach it.
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::printf("%s %s from %s: %d, %zu bytes in, %zu out\n", request.method.c_str(),
                    request.path.c_str(), request.remote_addr.c_str(), response.status, request.body.size(),
                    response.body.size());
        std::fflush(stdout);
    });
    const int bound =
        port == 0 ? server.bind_to_any_port(host.c_str())
                  : (server.bind_to_port(host.c_str(), static_cast<int>(port)) ? static_cast<int>(port) : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "tuning-service: cannot listen on %s:%ld\n", host.c_str(), port);
        return 1;
    }
    std::printf("tuning-service listening on http://%s:%d/ai/pid\n", host.c_str(), bound);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
