/*
 * Gives each AI call an address whose server behaves as the plan asks. url_for either sets how the
 * loopback server answers or brings the reference child into the wanted state, so it must run
 * before the request is posted. After a killed call, kill_reference has to run before the
 * reference service is used again, because ensure_reference looks only at whether a child is held,
 * not at whether it responds.
 */
#include "soak_services.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace soak {
namespace {

std::string reference_binary() {
    const char* tools = std::getenv("PT_TOOLS_DIR");
    return tools ? std::string(tools) + "/tuning-service/tuning-service" : std::string(PT_TUNING_SERVICE);
}

}  // namespace

TuningServices::TuningServices() {
    start_reference();
    own_.server.Post("/ai/pid", [this](const httplib::Request&, httplib::Response& res) {
        // The handler runs on a server thread while url_for sets these values from its caller's,
        // hence the atomics.
        const int delay = own_delay_ms_.load();
        if (delay < 0) {
            res.status = 500;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // The oven's own parameters, or others.
        res.set_content(
            own_same_ ? R"({"p1": 30, "p2": 60, "rt": 0, "ctl": 2, "maxpd": 1.5, "maxnd": -0.5, "ad": 0.25})"
                      : R"({"p1": 33, "p2": 66, "rt": 0, "ctl": 2, "maxpd": 1.5, "maxnd": -0.5, "ad": 0.25})",
            "application/json");
    });
    own_.start();
}

void TuningServices::start_reference() {
    // Port 0 lets the system choose a free port, so the address is known only from the line the
    // child prints and can change with each start.
    reference_ = std::make_unique<tuner_test::ChildProcess>(
        std::vector<std::string>{reference_binary(), "--host", "127.0.0.1", "--port", "0"});
    const std::string line = reference_->read_line(std::chrono::seconds(10));
    int port = 0;
    // A time-out gives an empty line, which fails this test as well.
    if (std::sscanf(line.c_str(), "tuning-service listening on http://127.0.0.1:%d/ai/pid", &port) != 1)
        throw std::runtime_error("the reference tuning service did not come up: " + line);
    reference_url_ = "http://127.0.0.1:" + std::to_string(port) + "/ai/pid";
}

void TuningServices::ensure_reference() {
    if (!reference_) start_reference();
}

// SIGKILL ends even a frozen process, whereas the SIGTERM that stop() begins with would stay
// pending and cost its 5 s wait. The reset then reaps the dead child through the destructor.
void TuningServices::kill_reference() {
    if (!reference_) return;
    ::kill(reference_->pid(), SIGKILL);
    reference_.reset();
}

std::string TuningServices::url_for(const AiCall& call) {
    switch (call.service) {
        case Service::slow:
        case Service::failing:
            // 3.5 s becomes 3500 ms; -1 makes the handler answer 500.
            own_delay_ms_ =
                call.service == Service::failing ? -1 : static_cast<int>(call.slow_seconds * 1000);
            own_same_ = call.recommend_same;
            return own_.url();
        case Service::gone: {
            // Its last address, where nobody listens any more.
            ensure_reference();
            const std::string url = reference_url_;
            reference_->stop();
            reference_.reset();
            return url;
        }
        case Service::killed:
            // Still listening, so the request is taken, but it is never answered.
            ensure_reference();
            ::kill(reference_->pid(), SIGSTOP);
            return reference_url_;
        case Service::reference:
            ensure_reference();
            return reference_url_;
    }
    return reference_url_;
}

}  // namespace soak
