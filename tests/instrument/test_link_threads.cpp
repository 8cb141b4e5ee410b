#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "instrument/device_info.h"
#include "instrument/line_stats.h"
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
    line_counter.reset();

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
            line_counter.snapshot();  // the status tooltip, read while requests are counted
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });
    for (auto& job : jobs) job.join();
    done = true;
    window.join();
    EXPECT_EQ(wrong.load(), 0);
    // Every request counted once: 2 x 25 x 3 reads, 25 x (4 reads + 1 write),
    // 3 identifications, 25 x (1 + 4 reads).
    const LineStats stats = line_counter.snapshot();
    EXPECT_EQ(stats.good, 403u);
    EXPECT_EQ(stats.requests, stats.good);
}

// The window resets and reads the figures while a job records into them.
TEST(LineCounter, ResetAndSnapshotRaceNoRecord) {
    using namespace std::chrono_literals;
    LineCounter counter;
    std::atomic<bool> done{false};
    std::thread job([&] {
        for (int i = 0; i < 20000; ++i) counter.record(i % 3 ? LineOutcome::good : LineOutcome::timeout, 5ms);
        done = true;
    });
    while (!done) {
        const LineStats stats = counter.snapshot();
        EXPECT_LE(stats.requests, 20000u);
        EXPECT_EQ(stats.median_round_trip.value_or(5ms), 5ms);  // never a slot not yet written
        counter.reset();
    }
    job.join();
}
