// A writer killed at any moment must leave the history file whole: the old content
// or the new, never a shortened or mixed one. A child process appends and trims in
// a loop on a file spanning more than 24 hours, so that nearly every append
// rewrites the file; the parent SIGKILLs it at random moments and checks the file
// after every kill.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "base/json_text.h"
#include "history/history_file.h"
#include "support/temp_dir.h"

using tuner::HistoryFile;
using tuner::LocalDateTime;
using tuner::Map;

namespace {

constexpr long kStep = 600;                     // seconds between records
constexpr long kKeptSteps = 24 * 3600 / kStep;  // a trim at record b keeps b - 144 .. b
constexpr long kSeedRecords = 200;              // 33 hours
const LocalDateTime kBase{2024, 1, 1, 0, 0, 0};

LocalDateTime time_of(long n) { return kBase.plus_seconds(n * kStep); }

std::string record_text(long n) {
    return tuner::write_json(Map::object(
        {{"n", n}, {"time", tuner::format_record_time(time_of(n))}, {"pad", std::string(80, 'x')}}));
}

// Appends records `next`, `next` + 1, ... until killed, each with the clock at the
// record's own time. Tells the parent through `ready_fd` when the first is saved:
// a forked sanitizer process starts slowly, and the kill's random moment should
// fall among the appends and trims, not into the start.
[[noreturn]] void run_writer(const std::filesystem::path& dir, long next, int ready_fd) {
    try {
        HistoryFile history(dir, [&next] { return time_of(next); });
        for (bool first = true;; ++next, first = false) {
            history.save(Map::parse(record_text(next)));
            if (first && ::write(ready_fd, "r", 1) != 1) _exit(1);
        }
    } catch (...) {
    }
    _exit(1);
}

const std::string kHead = "{\"n\": ";

// The record number a line begins with, or -1.
long leading_number(const std::string& s) {
    if (s.compare(0, kHead.size(), kHead) != 0) return -1;
    std::size_t j = kHead.size();
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j == kHead.size() || j == s.size() || j - kHead.size() > 9) return -1;
    return std::stol(s.substr(kHead.size(), j - kHead.size()));
}

// A line cut short by a kill during its append: a proper prefix of some record.
bool is_torn_record(const std::string& s) {
    if (s.size() <= kHead.size()) return kHead.compare(0, s.size(), s) == 0;
    const long n = leading_number(s);
    if (n < 0) {  // the number itself may be cut
        return s.compare(0, kHead.size(), kHead) == 0 &&
               s.find_first_not_of("0123456789", kHead.size()) == std::string::npos;
    }
    const std::string full = record_text(n);
    return s.size() < full.size() && full.compare(0, s.size(), s) == 0;
}

struct State {
    long first = 0, last = -1;  // the whole records: first .. last
    bool torn = false;          // a torn line lies somewhere
};

// Reads the file and checks that it is made of whole records (and torn lines that
// a kill during an append left), in one unbroken run of record numbers. A kill can
// also cut an append just before its line end, leaving a whole last record without
// one; the next append then starts on a new line.
testing::AssertionResult read_state(const std::filesystem::path& file, State& state) {
    const std::string bytes = read_bytes(file);
    state = State{};
    std::size_t pos = 0;
    bool any = false;
    while (pos < bytes.size()) {
        const std::size_t nl = bytes.find('\n', pos);
        const std::string line = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? bytes.size() : nl + 1;
        const long n = leading_number(line);
        if (n < 0 || record_text(n) != line) {
            if (!is_torn_record(line)) return testing::AssertionFailure() << "foreign line: " << line;
            state.torn = true;
            continue;
        }
        if (any && n != state.last + 1)
            return testing::AssertionFailure() << "record " << n << " follows " << state.last;
        if (!any) state.first = n;
        state.last = n;
        any = true;
    }
    if (!any) return testing::AssertionFailure() << "no record left";
    return testing::AssertionSuccess();
}

}  // namespace

TEST(HistoryCrash, AKilledWriterLeavesTheOldOrTheNewFile) {
    TempDir tmp(memory_temp_base());
    const auto dir = tmp.path() / "data";
    const auto file = dir / "para.txt";
    std::string seed;
    for (long n = 0; n < kSeedRecords; ++n) seed += record_text(n) + "\n";
    write_bytes(file, seed);

    constexpr int kKills = 200;
    std::mt19937 rng(7);
    State before{0, kSeedRecords - 1, false};
    int untrimmed = 0, trimmed = 0;
    for (int kill_no = 0; kill_no < kKills; ++kill_no) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) run_writer(dir, before.last + 1, ready[1]);
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 10000));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started && WIFSIGNALED(status)) << "the writer ended by itself: " << status;

        // The writer saved at least one record before the kill; what follows its
        // last append is either that append's trim done, or not yet.
        State now;
        ASSERT_TRUE(read_state(file, now)) << "after kill " << kill_no;
        ASSERT_GT(now.last, before.last) << "records were lost, after kill " << kill_no;
        const long trimmed_first = std::max(before.first, now.last - kKeptSteps);
        const long untrimmed_first =
            now.last - 1 == before.last ? before.first : std::max(before.first, now.last - 1 - kKeptSteps);
        if (now.first == trimmed_first) {
            ++trimmed;
        } else {
            ASSERT_EQ(now.first, untrimmed_first)
                << "neither the old nor the new content, after kill " << kill_no;
            ++untrimmed;
        }
        before = now;
    }
    std::cout << "[ crash    ] " << kKills << " kills: " << untrimmed << " left the content before a trim, "
              << trimmed << " the content after it; " << before.last - kSeedRecords + 1 << " records appended"
              << (before.torn ? ", one append torn" : "") << "\n";
    EXPECT_GT(trimmed, 0);
    EXPECT_GT(untrimmed, 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "para.txt" || name == "para.txt.tmp" || name == "para.txt.lock") << name;
    }
}
