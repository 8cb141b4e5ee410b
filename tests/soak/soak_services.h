#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "soak_plan.h"
#include "support/child_process.h"
#include "support/loopback_server.h"

namespace soak {

// The tuning services the soak's AI calls go to: the reference service
// (tools/tuning-service) as a child process that can be stopped or killed and
// started again on a new port, and a loopback server of our own that answers
// slowly or with status 500.
class TuningServices {
  public:
    // Starts both. Throws std::runtime_error when the reference service does not
    // come up.
    TuningServices();

    // Prepares `call`'s service and gives the address the window is to post to.
    std::string url_for(const AiCall& call);
    // Kills the reference service at once (SIGKILL); one frozen for a `killed` call
    // dies with the request it took unanswered.
    void kill_reference();
    // Starts the reference service again if it is not running.
    void ensure_reference();

  private:
    void start_reference();

    std::unique_ptr<tuner_test::ChildProcess> reference_;
    std::string reference_url_;
    LoopbackServer own_;
    // How the own server answers the next request: slowly after this many
    // milliseconds with a recommendation, or with 500 when negative.
    std::atomic<int> own_delay_ms_{0};
    std::atomic<bool> own_same_{false};
};

}  // namespace soak
