#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "instrument/device_info.h"
#include "instrument/pid_cache.h"
#include "instrument/registers.h"
#include "sim_link.h"
#include "support/sim_process.h"

using namespace tuner;
using tuner_test::SimProcess;

// Jobs of every kind use the one link at once, while the window thread keeps
// closing it. Every answer must be the one its own request asked for: a mix-up on
// the line would show as a value of another register.
TEST(SharedLink, ConcurrentJobsEachGetTheirOwnAnswer) {
    SimProcess sim({"--burst"});  // many requests; the line's own pace adds nothing here
    sim.command("pin 0 1111");
    sim.command("pin 258 2222");
    sim.command("pin 257 12800");
    connect_to(sim.link());
    _cached_pid.set(PidSet{});

    constexpr int ROUNDS = 25;
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    const auto check = [&](bool ok) {
        if (!ok) ++wrong;
    };
    std::vector<std::thread> jobs;
    for (int t = 0; t < 2; ++t) {
        jobs.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                check(read_sv().value == 111.1);
                check(read_pv().value == 222.2);
                check(read_mv().value == 50.0);
            }
        });
    }
    jobs.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            const auto aux = read_aux_params();
            check(aux.value && aux.value->dump() == R"({"fil":0,"ctl":2,"chy":5,"fimv":1})");
            check(write_pid_param("chy", 5).value.has_value());
        }
    });
    jobs.emplace_back([&] {
        for (int i = 0; i < 3; ++i) {
            const auto info = read_device_info();
            check(info && info->serial == "SIM00001");
        }
    });
    jobs.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            refresh_pid_cache();
            const auto cache = _cached_pid.get();
            check(cache.p1 == 30 && cache.ctl == 2);
        }
    });
    std::thread window([&] {
        while (!done) {
            drop_link();
            is_link_open();
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });
    for (auto& job : jobs) job.join();
    done = true;
    window.join();
    EXPECT_EQ(wrong.load(), 0);
}
