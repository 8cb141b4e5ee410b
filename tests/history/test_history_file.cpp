#include <gtest/gtest.h>

#include <fstream>

#include "base/json_text.h"
#include "base/paths.h"
#include "history/history_file.h"
#include "history_file_fixture.h"
#include "support/proc_io.h"
#include "support/temp_dir.h"

using namespace history_test;

TEST(HistoryLocation, LivesInTheDataFolderOfTheProgram) {
    EXPECT_EQ(tuner::DATA_DIR(), tuner::BASE_DIR() / "data");
    EXPECT_EQ(tuner::DATA_FILE(), tuner::BASE_DIR() / "data" / "para.txt");
    EXPECT_EQ(tuner::local_history().file(), tuner::DATA_FILE());
    EXPECT_EQ(tuner::DATA_RETENTION_HOURS, 24);
}

TEST(HistoryLocation, ProgramOperationsWorkOnThatFile) {
    std::filesystem::remove_all(tuner::DATA_DIR());
    EXPECT_FALSE(tuner::clear_local_history());
    const Map r = record_at(tuner::local_now());
    ASSERT_EQ(tuner::save_local(r), SaveOutcome::saved);
    tuner::_trim_local_24h();
    EXPECT_EQ(read_bytes(tuner::DATA_FILE()), line_of(r));
    EXPECT_EQ(tuner::read_local_history().size(), 1u);
    EXPECT_TRUE(tuner::clear_local_history());
    EXPECT_TRUE(tuner::read_local_history().empty());
    std::filesystem::remove_all(tuner::DATA_DIR());
}

TEST_F(HistoryFileTest, AppendCreatesTheMissingFolderAndReadsBack) {
    const Map r = record_at(kNow);
    ASSERT_EQ(history.save(r), SaveOutcome::saved);
    EXPECT_EQ(read_bytes(file), line_of(r));
    const auto records = history.read();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(tuner::write_json(records.record(0)), tuner::write_json(r));
}

TEST_F(HistoryFileTest, LeavesAFileWithNothingToDropUntouched) {
    // White space around lines and CR LF ends would all be tidied by a rewrite.
    const std::string before = "  " + tuner::write_json(record_at(kNow.plus_seconds(-60))) + "\t\r\n" +
                               "not json\r\n" + tuner::write_json(record_at(kNow.plus_seconds(-30))) + "\n";
    write_bytes(file, before);
    const auto identity = identity_of(file);
    const Map fresh = record_at(kNow);
    ASSERT_EQ(history.save(fresh), SaveOutcome::saved);
    EXPECT_EQ(read_bytes(file), before + line_of(fresh));
    EXPECT_EQ(identity_of(file), identity);  // appended in place, not replaced
}

TEST_F(HistoryFileTest, RewritesAsAWholeWhenABlankLineIsDropped) {
    const Map a = record_at(kNow.plus_seconds(-60));
    write_bytes(file, line_of(a) + "\n");
    const auto identity = identity_of(file);
    const Map fresh = record_at(kNow);
    ASSERT_EQ(history.save(fresh), SaveOutcome::saved);
    EXPECT_EQ(read_bytes(file), line_of(a) + line_of(fresh));
    EXPECT_NE(identity_of(file), identity);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST_F(HistoryFileTest, AppendAfterATornLineStartsOnANewLine) {
    const Map a = record_at(kNow.plus_seconds(-60));
    const std::string torn = tuner::write_json(record_at(kNow.plus_seconds(-30))).substr(0, 25);
    write_bytes(file, line_of(a) + torn);
    const Map fresh = record_at(kNow);
    ASSERT_EQ(history.save(fresh), SaveOutcome::saved);
    EXPECT_EQ(read_bytes(file), line_of(a) + torn + std::string(tuner::LINE_END) + line_of(fresh));
    EXPECT_EQ(history.read().size(), 2u);
}

// A program folder such as "D:\调试 工具": blanks and characters that no ANSI code
// page of a Western system holds, all the way through append, replace and read.
TEST_F(HistoryFileTest, WorksInAFolderNamedInChinese) {
    const auto chinese = tmp.path() / std::filesystem::u8path(u8"调试 工具") / "data";
    HistoryFile there(chinese, [] { return kNow; });
    const Map stale = aged(30 * 3600, 1), fresh = record_at(kNow, 2);
    ASSERT_EQ(there.save(stale), SaveOutcome::saved);  // dropped by its own trim
    ASSERT_EQ(there.save(fresh), SaveOutcome::saved);
    EXPECT_EQ(read_bytes(chinese / "para.txt"), line_of(fresh));
    EXPECT_EQ(pvs(there.read()), (std::vector<double>{2}));
    EXPECT_TRUE(there.clear());
}

TEST_F(HistoryFileTest, AppendAfterALoneCrDoesNotAddABlankLine) {
    const Map a = record_at(kNow.plus_seconds(-60));
    write_bytes(file, tuner::write_json(a) + "\r");
    const Map fresh = record_at(kNow);
    ASSERT_EQ(history.save(fresh), SaveOutcome::saved);
    EXPECT_EQ(read_bytes(file), tuner::write_json(a) + "\r" + line_of(fresh));
}

TEST_F(HistoryFileTest, FailedRewriteKeepsTheOldContentAndTheAppendAndSaysSo) {
    LocalDateTime now = kNow;
    HistoryFile moving(dir, [&now] { return now; });
    const Map old = record_at(kNow.plus_seconds(-30 * 3600));
    write_bytes(file, line_of(old));
    // A non-empty folder where the temporary file must go makes the rewrite fail.
    std::filesystem::create_directories(file.string() + ".tmp/blocker");
    const Map fresh = record_at(kNow);
    EXPECT_EQ(moving.save(fresh), SaveOutcome::saved_untrimmed);
    EXPECT_EQ(read_bytes(file), line_of(old) + line_of(fresh));
    std::filesystem::remove_all(file.string() + ".tmp");
    // Tried again once the wait after the failure is over, and done then.
    now = kNow.plus_seconds(tuner::TRIM_RETRY_SECONDS);
    EXPECT_EQ(moving.save(fresh), SaveOutcome::saved);
    EXPECT_EQ(read_bytes(file), line_of(fresh) + line_of(fresh));
}

// A program that holds the file open (a log viewer, a second instance reading it)
// makes every replace fail. Trying again at every poll would read and rewrite the
// whole day each second and wait for the replace each time; after a failed trim the
// next ones wait TRIM_RETRY_SECONDS, while every record is appended as usual.
TEST_F(HistoryFileTest, AfterAFailedReplaceTheTrimWaitsAWhile) {
    LocalDateTime now = kNow;
    int replaces = 0;
    bool refused = true;
    HistoryFile held(
        dir, [&now] { return now; },
        [&](const std::filesystem::path& f, const std::vector<std::string_view>& pieces,
            tuner::FileStamp* stamp) {
            ++replaces;
            return !refused && tuner::replace_file(f, pieces, stamp);
        });
    const Map old = aged(30 * 3600, 0);
    write_bytes(file, line_of(old));
    std::string appended;
    const auto save_at = [&](std::int64_t seconds, double pv) {
        now = kNow.plus_seconds(seconds);
        const Map r = record_at(now, pv);
        appended += line_of(r);
        return held.save(r);
    };

    EXPECT_EQ(save_at(0, 1), SaveOutcome::saved_untrimmed);
    EXPECT_EQ(replaces, 1);
    for (std::int64_t t = 10; t < tuner::TRIM_RETRY_SECONDS; t += 10)
        ASSERT_EQ(save_at(t, 2), SaveOutcome::saved);
    EXPECT_EQ(replaces, 1) << "no rewrite while the wait lasts";
    EXPECT_EQ(read_bytes(file), line_of(old) + appended) << "every record appended";

    EXPECT_EQ(save_at(tuner::TRIM_RETRY_SECONDS, 3), SaveOutcome::saved_untrimmed);
    EXPECT_EQ(replaces, 2) << "tried again once the wait is over, and failed again";
    // A clock set back ends the wait at once: it could otherwise last the hour it went back.
    EXPECT_EQ(save_at(tuner::TRIM_RETRY_SECONDS - 3600, 4), SaveOutcome::saved_untrimmed);
    EXPECT_EQ(replaces, 3);

    refused = false;
    EXPECT_EQ(save_at(2 * tuner::TRIM_RETRY_SECONDS, 5), SaveOutcome::saved);
    EXPECT_EQ(replaces, 4);
    EXPECT_EQ(read_bytes(file), appended) << "the old record dropped, none of ours";
    EXPECT_EQ(save_at(2 * tuner::TRIM_RETRY_SECONDS + 1, 6), SaveOutcome::saved);
    EXPECT_EQ(replaces, 4) << "nothing due";
}

// Windows may set a file's last-write time as a handle that wrote closes: what the
// append and the replace report must be the file as it stands afterwards, or the
// next append takes the file for changed by another program and reads it all.
TEST_F(HistoryFileTest, StampsAreThoseOfTheFileAsItStandsAfterTheClose) {
    std::filesystem::create_directories(dir);
    tuner::AppendStamps stamps;
    ASSERT_TRUE(tuner::append_line(file, "{}", &stamps));
    tuner::FileStamp afterwards;
    ASSERT_TRUE(tuner::read_whole_file(file, &afterwards));
    EXPECT_EQ(stamps.after, afterwards);
    EXPECT_TRUE(stamps.alone());

    tuner::FileStamp replaced;
    ASSERT_TRUE(tuner::replace_file(file, {"{}", tuner::LINE_END}, &replaced));
    ASSERT_TRUE(tuner::read_whole_file(file, &afterwards));
    EXPECT_EQ(replaced, afterwards);
}

TEST_F(HistoryFileTest, AppendFailuresWriteNothing) {
    // The folder's place is taken by a file: nothing can be created there.
    write_bytes(dir, "not a folder");
    EXPECT_EQ(history.save(record_at(kNow)), SaveOutcome::failed);
    EXPECT_EQ(read_bytes(dir), "not a folder");
    EXPECT_TRUE(history.read().empty());
    EXPECT_FALSE(history.clear());
}

TEST_F(HistoryFileTest, RefusesARecordThatWouldMakeTheFileUnreadable) {
    const Map a = record_at(kNow.plus_seconds(-60));
    write_bytes(file, line_of(a));
    EXPECT_EQ(history.save(Map::object({{"serial", "\xFF\xFE"}, {"time", "2024-05-02 12:00:00"}})),
              SaveOutcome::failed);
    EXPECT_EQ(read_bytes(file), line_of(a));
    EXPECT_EQ(history.read().size(), 1u);
}

TEST_F(HistoryFileTest, ClearFailsWithoutTheFolderAndDoesNotCreateIt) {
    EXPECT_FALSE(history.clear());
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_TRUE(history.read().empty());
}

TEST_F(HistoryFileTest, ClearEmptiesTheFileOrCreatesItEmpty) {
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(history.clear());
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    ASSERT_EQ(history.save(record_at(kNow)), SaveOutcome::saved);
    EXPECT_TRUE(history.clear());
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_TRUE(history.read().empty());
}

// What one append (of a record with PV 99 at kNow) makes of a file, and what the
// reader returns before and after. The reader filters nothing by age.
struct FileCase {
    const char* name;
    std::string before;
    std::string after;  // the file's bytes after the append
    bool replaced;      // rewritten as a whole, not only appended to
    std::vector<double> read_before, read_after;
};

class HistoryFileContents : public HistoryFileTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(HistoryFileContents, AppendTrimAndRead) {
    const FileCase& c = GetParam();
    write_bytes(file, c.before);
    const auto identity = identity_of(file);
    EXPECT_EQ(pvs(history.read()), c.read_before);
    const Map fresh = record_at(kNow, 99);
    ASSERT_EQ(history.save(fresh), SaveOutcome::saved);
    EXPECT_EQ(read_bytes(file), c.after + line_of(fresh));
    EXPECT_EQ(identity_of(file) != identity, c.replaced);
    EXPECT_EQ(pvs(history.read()), c.read_after);
}

// Lines the reader skips and the trim keeps (with the platform's line end, as a
// rewrite writes every line it keeps).
const std::string kLatin1 = "{\"PV\": 7.0, \"serial\": \"caf\xE9\", \"time\": \"2024-05-01 00:00:00\"}" +
                            std::string(tuner::LINE_END);
const std::string kLongOld = R"({"PV": 8.0, "time": "2024-05-01 00:00:00", "pad": ")" +
                             std::string(4096, 'x') + "\"}" + std::string(tuner::LINE_END);

INSTANTIATE_TEST_SUITE_P(
    Table, HistoryFileContents,
    ::testing::Values(
        // Old, but not yet by the slack: no rewrite, every byte stays.
        FileCase{"NothingOldEnough",
                 line_of(aged(kDay + 599, 1)) + line_of(aged(kDay - 60, 2)) + "not json\n",
                 line_of(aged(kDay + 599, 1)) + line_of(aged(kDay - 60, 2)) + "not json\n",
                 false,
                 {1, 2},
                 {1, 2, 99}},
        // Ten minutes past the day: the rewrite drops every record older than a day.
        FileCase{"OldestTenMinutesPastTheDay",
                 line_of(aged(kDay + 1, 1)) + line_of(aged(kDay + 600, 2)) + line_of(aged(kDay - 60, 3)),
                 line_of(aged(kDay - 60, 3)),
                 true,
                 {1, 2, 3},
                 {3, 99}},
        FileCase{"NotUtf8AmongOldAndNew",
                 line_of(aged(30 * 3600, 1)) + kLatin1 + line_of(aged(60, 2)),
                 kLatin1 + line_of(aged(60, 2)),
                 true,
                 {1, 2},
                 {2, 99}},
        FileCase{"BlankLine",
                 line_of(aged(60, 1)) + "\n" + line_of(aged(30, 2)),
                 line_of(aged(60, 1)) + line_of(aged(30, 2)),
                 true,
                 {1, 2},
                 {1, 2, 99}},
        FileCase{"OverLongLine",
                 kLongOld + line_of(aged(30 * 3600, 1)) + line_of(aged(60, 2)),
                 kLongOld + line_of(aged(60, 2)),
                 true,
                 {1, 2},
                 {2, 99}}),
    [](const auto& info) { return info.param.name; });

// The trim keeps what it knows of the file between appends; another program's
// change must not slip past it. Each change here brings in a stale record or a
// blank line, which the next append must drop.
struct ForeignChange {
    const char* name;
    void (*change)(const std::filesystem::path& file);
    std::vector<double> read_after;  // once the next append has trimmed
};

// The file's bytes with record 2 (30 s old) made stale: same size, as record times
// have a fixed width.
std::string with_record_two_stale(const std::filesystem::path& file) {
    std::string bytes = read_bytes(file);
    const std::string from = line_of(aged(30, 2)), to = line_of(aged(30 * 3600, 2));
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
}

class HistoryFileChangedBehindItsBack : public HistoryFileTest,
                                        public ::testing::WithParamInterface<ForeignChange> {};

TEST_P(HistoryFileChangedBehindItsBack, IsJudgedAfresh) {
    const Map kept = aged(60, 1);
    write_bytes(file, line_of(kept) + line_of(aged(30, 2)));
    ASSERT_EQ(history.save(record_at(kNow, 3)), SaveOutcome::saved);  // learns the file
    GetParam().change(file);
    ASSERT_EQ(history.save(record_at(kNow, 4)), SaveOutcome::saved);
    EXPECT_EQ(pvs(history.read()), GetParam().read_after);
    EXPECT_EQ(read_bytes(file).find("\n\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HistoryFileChangedBehindItsBack,
    ::testing::Values(ForeignChange{"AppendedBlankLineAndStaleRecord",
                                    [](const std::filesystem::path& f) {
                                        std::ofstream(f, std::ios::app) << "\n" + line_of(aged(30 * 3600, 9));
                                    },
                                    {1, 2, 3, 4}},
                      ForeignChange{"EditedInPlace",
                                    [](const std::filesystem::path& f) {
                                        const std::string bytes = with_record_two_stale(f);
                                        std::fstream(f, std::ios::in | std::ios::out | std::ios::binary)
                                            << bytes;
                                        // The edit's own time, set so the test need not wait for the
                                        // file system's clock to tick.
                                        std::filesystem::last_write_time(
                                            f, std::filesystem::last_write_time(f) + std::chrono::seconds(1));
                                    },
                                    {1, 3, 4}},
                      ForeignChange{"Replaced",
                                    [](const std::filesystem::path& f) {
                                        const auto other = f.string() + ".other";
                                        write_bytes(other, with_record_two_stale(f));
                                        std::filesystem::rename(other, f);
                                    },
                                    {1, 3, 4}}),
    [](const auto& info) { return info.param.name; });

// The point of keeping the facts: an append with nothing due reads nothing back.
TEST_F(HistoryFileTest, AnAppendWithNothingDueReadsNothingBack) {
    std::string day;
    for (int i = 2000; i > 0; --i) day += line_of(aged(i * 40, i));
    write_bytes(file, day);
    ASSERT_EQ(history.save(record_at(kNow)), SaveOutcome::saved);  // learns the file: one full read
    const long long before = proc_io_counter("rchar");
    if (before < 0) GTEST_SKIP() << "no /proc/self/io here";
    for (int i = 0; i < 20; ++i) ASSERT_EQ(history.save(record_at(kNow)), SaveOutcome::saved);
    EXPECT_LT(proc_io_counter("rchar") - before, static_cast<long long>(day.size()));
}

// A clock set back makes new records older than earlier ones; the trim's knowledge
// of the oldest record must follow, and a failed rewrite is still reported.
TEST_F(HistoryFileTest, ClockSetBackAnHourThenAFailingRewrite) {
    LocalDateTime now = kNow;
    HistoryFile moving(dir, [&now] { return now; });
    ASSERT_EQ(moving.save(record_at(now, 1)), SaveOutcome::saved);
    now = kNow.plus_seconds(-3600);
    ASSERT_EQ(moving.save(record_at(now, 2)), SaveOutcome::saved);
    // A day and ten minutes after the earlier time, only the record stamped then is due.
    now = kNow.plus_seconds(-3600 + kDay + 600);
    ASSERT_EQ(moving.save(record_at(now, 3)), SaveOutcome::saved);
    EXPECT_EQ(pvs(moving.read()), (std::vector<double>{1, 3}));

    std::ofstream(file, std::ios::app) << "\n";
    std::filesystem::create_directories(file.string() + ".tmp/blocker");
    EXPECT_EQ(moving.save(record_at(now, 4)), SaveOutcome::saved_untrimmed);
    EXPECT_EQ(pvs(moving.read()), (std::vector<double>{1, 3, 4}));
}
