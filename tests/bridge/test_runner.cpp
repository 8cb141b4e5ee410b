/*
 * Checks how background jobs run and how their results reach the window. Jobs run together on
 * threads other than the caller's, and what they emit through the bridge is handled in the
 * receiving object's thread in the order sent. The bridge and the stop flag are shared by the
 * whole process, so a test that sets the flag has to clear it again.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bridge/bridge.h"
#include "bridge/runner.h"
#include "support/wait.h"

using namespace tuner;

TEST(RunAsync, StartsEveryJobOnItsOwnThreadAtOnce) {
    // Ten jobs that only finish once all ten are running prove that they run together.
    std::mutex m;
    std::condition_variable cv;
    int running = 0;
    // Atomic because the test polls it without holding the mutex.
    std::atomic<int> finished{0};
    const auto main_id = std::this_thread::get_id();
    std::atomic<bool> on_main{false};
    for (int i = 0; i < 10; ++i) {
        run_async([&] {
            if (std::this_thread::get_id() == main_id) on_main = true;
            std::unique_lock<std::mutex> lock(m);
            ++running;
            cv.notify_all();
            // Waiting releases the mutex, so the next job can count itself. The time limit turns a
            // runner that works through jobs one by one into a failure instead of a deadlock.
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return running == 10; });
            ++finished;
        });
    }
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return running == 10; }));
    // Each job needs this mutex to return from its wait, so keeping it would stop the finished
    // count from reaching ten.
    lock.unlock();
    while (finished < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(on_main);
}

TEST(Bridge, JobResultsAreHandledInTheWindowThreadInOrder) {
    QObject window;  // lives in this (the window) thread
    std::vector<std::pair<QString, bool>> seen;
    std::vector<bool> on_window_thread;
    // Passing window as the context makes Qt queue the call to the window's thread. The handlers
    // therefore run in one thread and can fill the vectors without a lock.
    QObject::connect(&bridge, &Bridge::write_done, &window, [&](const QString& name, bool ok) {
        seen.emplace_back(name, ok);
        on_window_thread.push_back(QThread::currentThread() == window.thread());
    });
    QObject::connect(&bridge, &Bridge::ai_result, &window, [&](const Map& m) {
        seen.emplace_back(QString::fromStdString(m.dump()), true);
        on_window_thread.push_back(QThread::currentThread() == window.thread());
    });
    run_async([] {
        safe_emit(&Bridge::write_done, QStringLiteral("p1"), true);
        safe_emit(&Bridge::ai_result, Map{{"error", "x"}});
        safe_emit(&Bridge::write_done, QStringLiteral("ctl"), false);
    });
    // Queued calls arrive only while this thread processes events, so the wait has to keep them
    // flowing.
    EXPECT_TRUE(wait_until([&] { return seen.size() == std::size_t{3}; }, 5000));
    EXPECT_EQ(seen[0], std::make_pair(QStringLiteral("p1"), true));
    EXPECT_EQ(seen[1].first, QStringLiteral(R"({"error":"x"})"));
    EXPECT_EQ(seen[2], std::make_pair(QStringLiteral("ctl"), false));
    EXPECT_EQ(on_window_thread, (std::vector<bool>{true, true, true}));
}

TEST(Stop, SilencesEmissionsAndJobsThatStartLater) {
    QSignalSpy messages(&bridge, &Bridge::message);
    // Set before both the emission and the start of the job, since each is expected to find it
    // already true.
    _stop = true;
    safe_emit(&Bridge::message, QStringLiteral("dropped"));
    std::atomic<bool> ran{false};
    run_async([&] { ran = true; });
    // A job that is held back signals nothing, so the test can only give it time to run wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(ran);
    EXPECT_EQ(messages.size(), 0);
    _stop = false;  // the program never clears it; tests that follow need a live bridge
}
