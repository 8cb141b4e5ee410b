// Poll jobs append (each append trimming) on threads of their own while the window
// thread reads and clears. The file's lock must keep every operation whole: no torn
// or glued lines, and never a clear undone by a trim that rewrote lines it had read
// before the clear.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "base/json_text.h"
#include "history/history_file.h"
#include "support/temp_dir.h"

using tuner::HistoryFile;
using tuner::LocalDateTime;
using tuner::Map;

namespace {

const LocalDateTime kNow{2024, 5, 2, 12, 0, 0};

using SeqByThread = std::map<int, int>;

SeqByThread highest_seq(const std::vector<Map>& records) {
    SeqByThread out;
    for (const auto& r : records) {
        const int t = r["thread"].get<int>(), s = r["seq"].get<int>();
        if (!out.count(t) || out[t] < s) out[t] = s;
    }
    return out;
}

}  // namespace

TEST(HistoryConcurrency, AppendsClearsAndReadsNeverInterleave) {
    TempDir tmp(memory_temp_base());
    HistoryFile history(tmp.path() / "data", [] { return kNow; });
    std::filesystem::create_directories(history.dir());  // as after the program's first append
    constexpr int kThreads = 4, kRecords = 150;
    const std::string fresh = tuner::format_record_time(kNow);
    const std::string stale = tuner::format_record_time(kNow.plus_seconds(-30 * 3600));

    std::atomic<int> running{kThreads};
    std::vector<std::thread> appenders;
    for (int t = 0; t < kThreads; ++t) {
        appenders.emplace_back([&, t] {
            // Every third record is already stale, so nearly every trim rewrites the file.
            for (int s = 0; s < kRecords; ++s)
                EXPECT_EQ(history.save(
                              Map::object({{"thread", t}, {"seq", s}, {"time", s % 3 == 0 ? stale : fresh}})),
                          tuner::SaveOutcome::saved);
            --running;
        });
    }

    int clears = 0, resurrected = 0, stale_seen = 0;
    do {
        const SeqByThread before = highest_seq(history.read().records());
        if (history.clear()) ++clears;
        for (const auto& r : history.read().records()) {
            const int t = r["thread"].get<int>();
            if (before.count(t) && r["seq"].get<int>() <= before.at(t)) ++resurrected;
            if (r["time"] == stale) ++stale_seen;
        }
    } while (running > 0);
    for (auto& a : appenders) a.join();

    EXPECT_EQ(resurrected, 0) << "records appended before a clear came back after it";
    EXPECT_EQ(stale_seen, 0) << "a stale record outlived the trim of its own append";
    EXPECT_GT(clears, 0);

    // What is left: whole lines only, each thread's records in the order it appended them.
    const std::string bytes = read_bytes(history.file());
    ASSERT_TRUE(bytes.empty() || bytes.back() == '\n');
    SeqByThread last;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t nl = bytes.find('\n', pos);
        const Map r = Map::parse(bytes.substr(pos, nl - pos));  // throws on a torn or glued line
        pos = nl + 1;
        const int t = r["thread"].get<int>(), s = r["seq"].get<int>();
        EXPECT_TRUE(!last.count(t) || last[t] < s) << "thread " << t << " seq " << s;
        last[t] = s;
        EXPECT_EQ(r["time"], fresh);
    }
}

// Two instances of the program on one data folder (two HistoryFile objects, each
// with its own in-process lock, stand for them: the lock between processes is the
// only thing that orders them). One appends fresh records; the other appends stale
// ones, so that every one of its appends rewrites the file. A rewrite built from a
// read taken before the other's append would lose that append.
TEST(HistoryConcurrency, TwoInstancesOnOneFolderLoseNoLines) {
    TempDir tmp(memory_temp_base());
    const auto dir = tmp.path() / "data";
    HistoryFile first(dir, [] { return kNow; }), second(dir, [] { return kNow; });
    const std::string fresh = tuner::format_record_time(kNow);
    const std::string stale = tuner::format_record_time(kNow.plus_seconds(-30 * 3600));
    constexpr int kRecords = 300;

    std::thread appender([&] {
        for (int s = 0; s < kRecords; ++s)
            EXPECT_EQ(first.save(Map::object({{"thread", 1}, {"seq", s}, {"time", fresh}})),
                      tuner::SaveOutcome::saved);
    });
    for (int s = 0; s < kRecords; ++s)
        EXPECT_EQ(second.save(Map::object({{"thread", 2}, {"seq", s}, {"time", stale}})),
                  tuner::SaveOutcome::saved);
    appender.join();

    std::vector<int> kept;
    for (const auto& r : first.read().records()) {
        EXPECT_EQ(r["thread"], 1) << "a stale record outlived the trim of its own append";
        kept.push_back(r["seq"].get<int>());
    }
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kRecords)) << "appends lost to the other's rewrites";
    for (int s = 0; s < kRecords; ++s) EXPECT_EQ(kept[s], s);
}
