#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/json_text.h"
#include "base/paths.h"
#include "history/history_file.h"
#include "support/temp_dir.h"

using tuner::HistoryFile;
using tuner::LocalDateTime;
using tuner::Map;

namespace {

const LocalDateTime kNow{2024, 5, 2, 12, 0, 0};

Map record_at(const LocalDateTime& t, double pv = 25.0) {
    return Map::object({{"PV", pv}, {"serial", "A1"}, {"time", tuner::format_record_time(t)}});
}

std::string line_of(const Map& record) { return tuner::write_json(record) + "\n"; }

ino_t inode_of(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

class HistoryFileTest : public ::testing::Test {
  protected:
    TempDir tmp;
    std::filesystem::path dir = tmp.path() / "data";
    HistoryFile history{dir, [] { return kNow; }};
    std::filesystem::path file = dir / "para.txt";
};

}  // namespace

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
    ASSERT_TRUE(tuner::save_local(r));
    tuner::_trim_local_24h();
    EXPECT_EQ(read_bytes(tuner::DATA_FILE()), line_of(r));
    EXPECT_EQ(tuner::read_local_history().size(), 1u);
    EXPECT_TRUE(tuner::clear_local_history());
    EXPECT_TRUE(tuner::read_local_history().empty());
    std::filesystem::remove_all(tuner::DATA_DIR());
}

TEST_F(HistoryFileTest, AppendCreatesTheMissingFolderAndReadsBack) {
    const Map r = record_at(kNow);
    ASSERT_TRUE(history.save(r));
    EXPECT_EQ(read_bytes(file), line_of(r));
    const auto records = history.read();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(tuner::write_json(records.record(0)), tuner::write_json(r));
}

TEST_F(HistoryFileTest, KeepsTwentyThreeFiftyNineDropsTwentyFourHoursAndASecond) {
    const Map kept = record_at(kNow.plus_seconds(-(23 * 3600 + 59 * 60)));
    const Map dropped = record_at(kNow.plus_seconds(-(24 * 3600 + 1)));
    write_bytes(file, line_of(dropped) + line_of(kept));
    // The reader filters nothing by age: old records show until an append trims them.
    EXPECT_EQ(history.read().size(), 2u);
    const Map fresh = record_at(kNow);
    ASSERT_TRUE(history.save(fresh));
    EXPECT_EQ(read_bytes(file), line_of(kept) + line_of(fresh));
}

TEST_F(HistoryFileTest, LeavesAFileWithNothingToDropUntouched) {
    // White space around lines and CR LF ends would all be tidied by a rewrite.
    const std::string before = "  " + tuner::write_json(record_at(kNow.plus_seconds(-60))) + "\t\r\n" +
                               "not json\r\n" + tuner::write_json(record_at(kNow.plus_seconds(-30))) + "\n";
    write_bytes(file, before);
    const ino_t inode = inode_of(file);
    const Map fresh = record_at(kNow);
    ASSERT_TRUE(history.save(fresh));
    EXPECT_EQ(read_bytes(file), before + line_of(fresh));
    EXPECT_EQ(inode_of(file), inode);  // appended in place, not replaced
}

TEST_F(HistoryFileTest, RewritesAsAWholeWhenABlankLineIsDropped) {
    const Map a = record_at(kNow.plus_seconds(-60));
    write_bytes(file, line_of(a) + "\n");
    const ino_t inode = inode_of(file);
    const Map fresh = record_at(kNow);
    ASSERT_TRUE(history.save(fresh));
    EXPECT_EQ(read_bytes(file), line_of(a) + line_of(fresh));
    EXPECT_NE(inode_of(file), inode);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST_F(HistoryFileTest, AppendAfterATornLineStartsOnANewLine) {
    const Map a = record_at(kNow.plus_seconds(-60));
    const std::string torn = tuner::write_json(record_at(kNow.plus_seconds(-30))).substr(0, 25);
    write_bytes(file, line_of(a) + torn);
    const Map fresh = record_at(kNow);
    ASSERT_TRUE(history.save(fresh));
    EXPECT_EQ(read_bytes(file), line_of(a) + torn + "\n" + line_of(fresh));
    EXPECT_EQ(history.read().size(), 2u);
}

TEST_F(HistoryFileTest, AppendAfterALoneCrDoesNotAddABlankLine) {
    const Map a = record_at(kNow.plus_seconds(-60));
    write_bytes(file, tuner::write_json(a) + "\r");
    const Map fresh = record_at(kNow);
    ASSERT_TRUE(history.save(fresh));
    EXPECT_EQ(read_bytes(file), tuner::write_json(a) + "\r" + line_of(fresh));
}

TEST_F(HistoryFileTest, FailedRewriteKeepsTheOldContentAndStillCountsTheAppend) {
    const Map old = record_at(kNow.plus_seconds(-30 * 3600));
    write_bytes(file, line_of(old));
    // A non-empty folder where the temporary file must go makes the rewrite fail.
    std::filesystem::create_directories(file.string() + ".tmp/blocker");
    const Map fresh = record_at(kNow);
    EXPECT_TRUE(history.save(fresh));
    EXPECT_EQ(read_bytes(file), line_of(old) + line_of(fresh));
}

TEST_F(HistoryFileTest, AppendFailuresWriteNothing) {
    // The folder's place is taken by a file: nothing can be created there.
    write_bytes(dir, "not a folder");
    EXPECT_FALSE(history.save(record_at(kNow)));
    EXPECT_EQ(read_bytes(dir), "not a folder");
    EXPECT_TRUE(history.read().empty());
    EXPECT_FALSE(history.clear());
}

TEST_F(HistoryFileTest, RefusesARecordThatWouldMakeTheFileUnreadable) {
    const Map a = record_at(kNow.plus_seconds(-60));
    write_bytes(file, line_of(a));
    EXPECT_FALSE(history.save(Map::object({{"serial", "\xFF\xFE"}, {"time", "2024-05-02 12:00:00"}})));
    EXPECT_EQ(read_bytes(file), line_of(a));
    EXPECT_EQ(history.read().size(), 1u);
}

TEST_F(HistoryFileTest, InvalidUtf8StopsTheTrimButNotAppendsAndTheReaderSkipsOnlyItsLine) {
    const std::string before = line_of(record_at(kNow.plus_seconds(-30 * 3600))) + "\xFF\n";
    write_bytes(file, before);
    const Map fresh = record_at(kNow);
    EXPECT_TRUE(history.save(fresh));
    EXPECT_EQ(read_bytes(file), before + line_of(fresh));
    EXPECT_EQ(history.read().size(), 2u);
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
    ASSERT_TRUE(history.save(record_at(kNow)));
    EXPECT_TRUE(history.clear());
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_TRUE(history.read().empty());
}
