// The service's parts that hold no socket: the places for connections, the time a
// request is allowed, the compute threads behind their bounded queue, the log line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "local_service.h"
#include "serve/client_places.h"
#include "serve/compute_pool.h"
#include "serve/request_log.h"
#include "serve/service_limits.h"

namespace {

using std::chrono::milliseconds;

// Two limits apply at once: five places in all and two for each address. The steps are arranged so
// that only one limit can be behind each refusal.
TEST(ClientPlaces, OneAddressTakesNoMoreThanItsShareAndGivesItBack) {
    tuner::ClientPlaces places(5, 2);
    EXPECT_TRUE(places.take("10.0.0.1"));
    EXPECT_TRUE(places.take("10.0.0.1"));
    EXPECT_FALSE(places.take("10.0.0.1")) << "a third from the same address";
    EXPECT_TRUE(places.take("10.0.0.2"));
    EXPECT_TRUE(places.take("10.0.0.2"));
    EXPECT_TRUE(places.take("10.0.0.3"));
    EXPECT_FALSE(places.take("10.0.0.4")) << "all five taken";
    EXPECT_EQ(places.taken(), 5u);

    places.give_back("10.0.0.1");
    EXPECT_EQ(places.taken_by("10.0.0.1"), 1u);
    EXPECT_FALSE(places.take("10.0.0.2")) << "a place given back by one address is not another's share";
    EXPECT_TRUE(places.take("10.0.0.4"));
    // One entry for each place still held, 1 + 2 + 1 + 1 = 5; the refused takes left nothing to
    // give back.
    for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.2", "10.0.0.3", "10.0.0.4"}) places.give_back(a);
    EXPECT_EQ(places.taken(), 0u);
    EXPECT_EQ(places.taken_by("10.0.0.2"), 0u);
    places.give_back("10.0.0.9");  // never took one
    EXPECT_EQ(places.taken(), 0u);
}

TEST(TimeAllowed, GrowsWithTheSizeFromTheHeadersTime) {
    const tuner::ServiceLimits limits;  // 10 s, then 32 KiB/s
    EXPECT_EQ(tuner::time_allowed(limits, 0), milliseconds(10000));
    EXPECT_EQ(tuner::time_allowed(limits, 32 * 1024), milliseconds(11000));
    EXPECT_EQ(tuner::time_allowed(limits, 1), milliseconds(10001)) << "rounded up";
    // 520000 / 32768 is 15.8691 s, rounded up to 15870 ms, plus the 10000 ms every request gets.
    EXPECT_EQ(tuner::time_allowed(limits, 520000), milliseconds(25870)) << "a two-hour window";
    EXPECT_EQ(tuner::time_allowed(limits, tuner::MAX_REQUEST_BYTES), milliseconds(1034000));
    // Multiplying this size by 1000 to get milliseconds would wrap in 64 bits and could yield a
    // short time.
    EXPECT_GT(tuner::time_allowed(limits, ~std::uint64_t{0}), milliseconds(1034000)) << "no overflow";
}

// A job that notes whether it ran, and keeps its compute thread until `hold` lets it go.
tuner::ComputePool::Job held_job(tuning_test::Hold& hold, std::vector<char>& ran, int index) {
    // `hold` and `ran` are captured by reference, so tests declare them before the pool, which is
    // then destroyed first.
    return [&hold, &ran, index](bool run) {
        ran[index] = run;
        // A job called with false must not block here: close() makes that call on the closing
        // thread, which would then never reach release().
        if (run) hold.hold();
    };
}

TEST(ComputePool, TakesAsManyJobsAsThreadsAndQueuePlacesAndRefusesTheRestAtOnce) {
    tuning_test::Hold hold;
    // char rather than bool: vector<bool> packs its flags into shared words, and jobs on different
    // threads write theirs without a lock.
    std::vector<char> ran(6, false);
    tuner::ComputePool pool(2, 1);
    EXPECT_TRUE(pool.try_submit(held_job(hold, ran, 0)));
    EXPECT_TRUE(pool.try_submit(held_job(hold, ran, 1)));
    // Once both threads are held, the third job can only wait in the queue, and the fourth finds
    // no place.
    ASSERT_TRUE(hold.wait_for_held(2));
    EXPECT_TRUE(pool.try_submit(held_job(hold, ran, 2))) << "the one queue place";
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.try_submit(held_job(hold, ran, 3)));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, milliseconds(100)) << "refused without waiting";
    EXPECT_EQ(pool.admitted(), 3u);
    // Without the release the held jobs would never return and join() would not end.
    hold.release();
    pool.close();
    pool.join();
    // Job 2 is left unchecked, since it may start after the release or still be waiting when
    // close() comes.
    EXPECT_TRUE(ran[0] && ran[1]);
    EXPECT_FALSE(ran[3]) << "a refused job is never called";
    EXPECT_FALSE(pool.try_submit(held_job(hold, ran, 4))) << "closed";
}

TEST(ComputePool, ClosingCallsTheWaitingJobsWithFalseAndLetsTheRunningOnesFinish) {
    tuning_test::Hold hold;
    std::vector<char> ran(3, false);
    // A false in `ran` could also mean the job was never called; this flag shows that it was
    // called with false.
    std::vector<char> refused(3, false);
    tuner::ComputePool pool(1, 2);
    ASSERT_TRUE(pool.try_submit(held_job(hold, ran, 0)));
    ASSERT_TRUE(hold.wait_for_held(1));
    for (int i = 1; i < 3; ++i)
        ASSERT_TRUE(pool.try_submit([&, i](bool run) {
            ran[i] = run;
            refused[i] = !run;
        }));
    pool.close();  // on this thread: the two waiting ones are refused now
    // The only compute thread is still held, so these calls can only have come from close().
    EXPECT_TRUE(refused[1] && refused[2]);
    hold.release();
    pool.join();
    EXPECT_TRUE(ran[0]);
    EXPECT_FALSE(ran[1] || ran[2]);
}

TEST(ComputePool, RunsEveryJobItTookOnItsOwnThreadsOnly) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> done{0};
    // The queue alone has room for all 1000 jobs, so no submission is refused however slowly the
    // threads start.
    tuner::ComputePool pool(4, 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(pool.try_submit([&](bool run) {
            ASSERT_TRUE(run);
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
            ++done;
        }));
    // Polls for up to about 10 s instead of closing the pool, which would call the waiting jobs
    // with false.
    for (int i = 0; i < 1000 && done < 1000; ++i) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(done, 1000);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_LE(threads.size(), 4u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(RequestLog, OneLineTellsTimeClientRecordsOutcomeAndMilliseconds) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900, tm.tm_mon = 4, tm.tm_mday = 1, tm.tm_hour = 13, tm.tm_min = 45, tm.tm_sec = 7;
    // -1 lets mktime work out daylight saving itself, so the local time in the expected lines
    // holds in any time zone.
    tm.tm_isdst = -1;
    const std::time_t at = std::mktime(&tm);
    const struct {
        tuner::RequestEntry entry;
        const char* line;
    } cases[] = {
        {{at, "10.0.0.7", 7200, 200, "p1=30 p2=60 rt=0 ctl=2", milliseconds(212)},
         "2024-05-01 13:45:07 10.0.0.7 7200 records, 200 p1=30 p2=60 rt=0 ctl=2, 212 ms"},
        {{at, "10.0.0.7", std::nullopt, 503, "error busy", milliseconds(0)},
         "2024-05-01 13:45:07 10.0.0.7 - records, 503 error busy, 0 ms"},
        {{at, "::1", std::nullopt, 0, "closed: header not complete within 10 s", milliseconds(10003)},
         "2024-05-01 13:45:07 ::1 - records, closed: header not complete within 10 s, 10003 ms"},
    };
    // An absent record count is written as "-", and a status of 0 is left out of the line.
    for (const auto& c : cases) EXPECT_EQ(tuner::log_line(c.entry), c.line);
}

}  // namespace
