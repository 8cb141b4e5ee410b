#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "request_log.h"
#include "service_limits.h"
#include "tuning_answer.h"

namespace tuner {

class HttpService;

// The tuning service over HTTP/1.1: POST /ai/pid answered by answer_tuning_request.
// One thread reads and writes every connection, and compute threads only compute, so
// that a client that is slow, stuck or gone holds a connection's place and nothing
// else. Within `limits`: a connection waits `idle` for a request; a request must
// arrive whole, and an answer be taken, within time_allowed() for its size, or the
// connection is closed with no work done; a connection beyond the places is closed
// unread. Refusals carry an {"error"} JSON body: 413 above MAX_REQUEST_BYTES, 400 for
// what is not HTTP, 404 for other paths and methods, 503 at once when every compute
// thread is busy and the queue is full.
class TuningServer {
  public:
    // What a request body gets for an answer; called on the compute threads.
    using Road = std::function<ServiceReply(std::string_view body)>;

    // `log` is called when a request ends, answered or not, on the I/O thread.
    TuningServer(ServiceLimits limits, std::function<void(const RequestEntry&)> log,
                 Road road = answer_tuning_request);
    ~TuningServer();
    TuningServer(const TuningServer&) = delete;
    TuningServer& operator=(const TuningServer&) = delete;

    // Listens on `host` (a name or an address) at `port`, 0 for a free one, and gives
    // the port; throws std::runtime_error saying why it cannot.
    int listen(const std::string& host, int port);

    // Serves on the calling thread until stop(); then answers the requests being
    // computed, refuses the rest, and returns once every connection is closed.
    void run();

    // Asks run() to stop; from any thread, before run() as well.
    void stop();

  private:
    std::unique_ptr<HttpService> service_;
};

}  // namespace tuner
