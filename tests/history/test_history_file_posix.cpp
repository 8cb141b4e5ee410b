#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "history_file_fixture.h"

using namespace history_test;

// A data folder that refuses new files while the file itself stays writable: the
// append works, the rewrite cannot, and the caller must hear of it. Root writes into
// any folder, so as root the writer runs in a child that has become `nobody`.
TEST_F(HistoryFileTest, AFolderThatRefusesNewFilesReportsTheFailedRewrite) {
    constexpr int kCannotDropRoot = 100;
    const Map stale = aged(30 * 3600, 1);
    write_bytes(file, line_of(stale));
    std::filesystem::permissions(tmp.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(file, std::filesystem::perms(0666));
    std::filesystem::permissions(dir, std::filesystem::perms(0555));
    const Map fresh = record_at(kNow, 2);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0)
                _exit(kCannotDropRoot);
        }
        HistoryFile writer(dir, [] { return kNow; });
        _exit(static_cast<int>(writer.save(fresh)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::filesystem::permissions(dir, std::filesystem::perms(0755));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotDropRoot) GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(SaveOutcome::saved_untrimmed));
    EXPECT_EQ(read_bytes(file), line_of(stale) + line_of(fresh));
}
