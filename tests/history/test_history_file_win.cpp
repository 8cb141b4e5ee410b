#include <gtest/gtest.h>
#include <windows.h>

#include "history_file_fixture.h"

using namespace history_test;

namespace {

// Another program's handle on the history file, as an antivirus scan or an editor
// holds it, sharing only what `share` says.
class ForeignHandle {
  public:
    ForeignHandle(const std::filesystem::path& file, DWORD share)
        : h_(CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr)) {}
    ~ForeignHandle() { release(); }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE h_;
};

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace

TEST(HistoryLineEnd, IsCrLfOnWindows) { EXPECT_EQ(tuner::LINE_END, "\r\n"); }

// A reader that does not share deletion keeps the file from being replaced: the
// trim tries for a while, then reports, and the appended record stays. Once the
// reader has let go and the wait after the failure is over, the next append does
// the rewrite that was due.
TEST_F(HistoryFileTest, AFileAnotherProgramReadsIsNotReplacedAndLosesNoRecord) {
    LocalDateTime now = kNow;
    HistoryFile moving(dir, [&now] { return now; });
    const Map stale = aged(30 * 3600, 1);
    write_bytes(file, line_of(stale));
    ForeignHandle scanner(file, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(scanner);
    const Map fresh = record_at(kNow, 2);
    EXPECT_EQ(moving.save(fresh), SaveOutcome::saved_untrimmed);
    EXPECT_EQ(read_bytes(file), line_of(stale) + line_of(fresh));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    scanner.release();
    now = kNow.plus_seconds(tuner::TRIM_RETRY_SECONDS);
    EXPECT_EQ(moving.save(fresh), SaveOutcome::saved);
    EXPECT_EQ(pvs(moving.read()), (std::vector<double>{2, 2}));
}

// A log viewer or a second instance reading the file shares deletion: the replace
// goes through while it reads, and the reader keeps the old content it opened.
// MoveFileExW onto an open file is refused on NTFS whatever the sharing, and so it
// is under wine 8, which knows no rename by handle with POSIX semantics
// (SetFileInformationByHandle answers FileRenameInfoEx with ERROR_INVALID_PARAMETER):
// only a real Windows 10/11 machine can show the replace going through.
TEST_F(HistoryFileTest, AReaderThatSharesDeletionDoesNotStopTheReplace) {
    if (under_wine()) GTEST_SKIP() << "wine knows no rename by handle with POSIX semantics";
    const Map stale = aged(30 * 3600, 1);
    write_bytes(file, line_of(stale));
    ForeignHandle viewer(file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(viewer);
    const Map fresh = record_at(kNow, 2);
    EXPECT_EQ(history.save(fresh), SaveOutcome::saved);
    EXPECT_EQ(read_bytes(file), line_of(fresh));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

// A program that opened the file for itself alone: nothing can be appended while it
// holds it, and the failure is reported instead of being taken for a success.
TEST_F(HistoryFileTest, AFileHeldForItselfAloneFailsTheAppendAndChangesNothing) {
    const Map kept = aged(60, 1);
    write_bytes(file, line_of(kept));
    ForeignHandle editor(file, 0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(history.save(record_at(kNow, 2)), SaveOutcome::failed);
    EXPECT_FALSE(history.clear());
    editor.release();
    EXPECT_EQ(read_bytes(file), line_of(kept));
    EXPECT_EQ(history.save(record_at(kNow, 3)), SaveOutcome::saved);
    EXPECT_EQ(pvs(history.read()), (std::vector<double>{1, 3}));
}
