// tuning-service [--host H] [--port P] [--threads N] [--queue N] [--connections N]
// [--per-client N]: the reference tuning service on http://H:P/ai/pid, 127.0.0.1:8090
// unless told otherwise. Port 0 takes a free port; the first line on standard output
// names the address actually served, and each request ends in a line of its own. Ends
// on SIGINT or SIGTERM (Ctrl+C, Ctrl+Break or the console window closed on Windows),
// after answering the requests being computed.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "request_log.h"
#include "service_limits.h"
#include "stop_request.h"
#include "tuning_server.h"

namespace {

const char* const USAGE =
    "usage: tuning-service [--host H] [--port P] [--threads N] [--queue N] [--connections N] [--per-client "
    "N]\n"
    "  --host         address to listen on (default 127.0.0.1; 0.0.0.0 for every network)\n"
    "  --port         port (default 8090; 0 takes a free one)\n"
    "  --threads      threads that compute answers (default and most: the machine's cores)\n"
    "  --queue        requests that may wait for a thread; beyond, 503 at once (default 64)\n"
    "  --connections  connections open at once (default 512)\n"
    "  --per-client   connections open at once from one address (default 32)\n";

int usage(const std::string& why) {
    std::fprintf(stderr, "tuning-service: %s\n%s", why.c_str(), USAGE);
    return 2;
}

// A whole decimal number within [lo, hi].
bool read_number(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
    tuner::take_stop_requests();  // before any thread starts

    std::string host = "127.0.0.1";
    long port = 8090;
    tuner::ServiceLimits limits = tuner::default_limits();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", USAGE);
            return 0;
        }
        if (arg == "--host" && i + 1 < argc) {
            host = argv[++i];
            continue;
        }
        struct Numeric {
            const char* name;
            long lo, hi;
        };
        const Numeric numerics[] = {{"--port", 0, 65535},
                                    {"--threads", 1, static_cast<long>(tuner::machine_cores())},
                                    {"--queue", 0, 1 << 20},
                                    {"--connections", 1, 1 << 20},
                                    {"--per-client", 1, 1 << 20}};
        const Numeric* numeric = nullptr;
        for (const Numeric& n : numerics)
            if (arg == n.name) numeric = &n;
        long value = 0;
        if (!numeric || i + 1 == argc) return usage("bad argument " + arg);
        if (!read_number(argv[++i], numeric->lo, numeric->hi, value))
            return usage("bad " + arg.substr(2) + " " + argv[i] + " (" + std::to_string(numeric->lo) +
                         " to " + std::to_string(numeric->hi) + ")");
        if (arg == "--port") port = value;
        if (arg == "--threads") limits.compute_threads = static_cast<unsigned>(value);
        if (arg == "--queue") limits.queued_requests = static_cast<std::size_t>(value);
        if (arg == "--connections") limits.connections = static_cast<std::size_t>(value);
        if (arg == "--per-client") limits.connections_per_client = static_cast<std::size_t>(value);
    }

    {
        tuner::LogWriter log(stdout);
        tuner::TuningServer server(
            limits, [&log](const tuner::RequestEntry& entry) { log.write(tuner::log_line(entry)); });
        int bound = 0;
        try {
            bound = server.listen(host, static_cast<int>(port));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tuning-service: %s\n", e.what());
            return 1;
        }
        std::printf("tuning-service listening on http://%s:%d/ai/pid\n", host.c_str(), bound);
        std::printf(
            "tuning-service: %u compute threads, at most %zu requests waiting, %zu connections, %zu "
            "from one address\n",
            limits.compute_threads, limits.queued_requests, limits.connections,
            limits.connections_per_client);
        std::fflush(stdout);

        std::thread serving([&server] { server.run(); });
        tuner::wait_for_stop_request();
        log.write("tuning-service stopping: answering the requests being computed");
        server.stop();
        serving.join();
        log.write("tuning-service stopped");
    }  // the log written out
    tuner::stop_request_answered();
    return 0;
}
