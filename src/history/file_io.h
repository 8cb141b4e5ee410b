#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuner {

// The file-system edge of the history file: whole-file reads and writes through the
// system's own calls, so that their failures are seen; one twin speaks POSIX, the
// other Win32 (wide-character paths, so that a folder named in Chinese works). None
// of them throws.
//
// On Windows a file that another program holds open (an antivirus scan, an editor)
// refuses to be opened or replaced for a while: opens and the replace are retried
// for up to SHARING_PATIENCE before they fail.

// The platform's text line end, written after every line of the history file:
// CR LF on Windows, LF elsewhere.
extern const std::string_view LINE_END;

inline constexpr std::chrono::milliseconds SHARING_PATIENCE{1000};

// What tells one state of a file from another well enough to notice that another
// program changed it: which file it is (device, inode), its size and its
// modification time (nanoseconds). An edit that keeps the size and lands within
// the same tick of the file system's clock as the stamp goes unseen.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = -1;
    std::int64_t mtime_ns = 0;

    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime_ns == b.mtime_ns;
    }
    friend bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }
};

// The whole content, or none when the file is missing or cannot be read. `stamp`,
// when given, receives the file's stamp from before the read: a content longer than
// its size means that someone appended meanwhile.
std::optional<std::string> read_whole_file(const std::filesystem::path& file, FileStamp* stamp = nullptr);

// The stamps of the file around one append, and the bytes the append wrote: when
// `after` is `before` grown by `written` on the same file, nobody else wrote to the
// file in between.
struct AppendStamps {
    FileStamp before, after;
    std::size_t written = 0;

    bool alone() const {
        return after.device == before.device && after.inode == before.inode &&
               after.size == before.size + static_cast<std::int64_t>(written);
    }
};

// What appending `line` to a file whose last byte is `last` ('\n' for an empty file)
// writes: the line and LINE_END, after a LINE_END of its own when the file ends in
// a torn line.
std::string text_to_append(std::string_view line, char last);

// Appends `line` and LINE_END in one write, creating the file when absent. When the
// file does not end with a line end (a line torn by a killed writer), a LINE_END
// goes first so that the new line never glues onto the torn one. A write that fails
// part-way is cut off again, so a failure leaves the file as it was. False on any
// failure. `stamps`, when given, receives the stamps of a successful append, the
// later one taken after the file was closed (Windows may set the last-write time
// then); one that cannot be taken matches no file.
bool append_line(const std::filesystem::path& file, std::string_view line, AppendStamps* stamps = nullptr);

// Replaces the whole content with the concatenated `pieces`: written to a temporary
// file in the same folder, flushed to disk, renamed over `file`, and the folder
// flushed too. At any moment, a crash included, `file` holds either the old or the
// new content. The new file keeps the old one's permission bits. False when the
// replacement did not happen; the old content is then untouched. `stamp`, when
// given, receives the stamp of the new file as it stands after the replace, or one
// that matches no file when it cannot be taken.
//
// On Windows the new file takes the name by its handle with POSIX semantics, so
// that a program holding the old file open while sharing deletion (a log viewer)
// does not stop it; by MoveFileExW where the file system does not know that way.
bool replace_file(const std::filesystem::path& file, const std::vector<std::string_view>& pieces,
                  FileStamp* stamp = nullptr);

// Truncates the file to zero bytes, creating it when absent (its folder is not
// created). False on failure.
bool truncate_file(const std::filesystem::path& file);

// A lock that serialises the processes working on one file (two instances of the
// program on one data folder): an advisory lock on a lock file of its own beside
// it, which is created when absent and never removed (removing it would let two
// processes lock two different files). flock on POSIX, LockFileEx on Windows; the
// lock goes with the object, and with the process.
class InterProcessLock {
  public:
    enum class State {
        held,     // ours until the object goes
        no_file,  // the lock file cannot be made or opened (a read-only folder): nobody can lock
        busy,     // another process held it for all of `patience`
    };

    InterProcessLock(const std::filesystem::path& lock_file, std::chrono::milliseconds patience);
    ~InterProcessLock();
    InterProcessLock(const InterProcessLock&) = delete;
    InterProcessLock& operator=(const InterProcessLock&) = delete;

    State state() const { return state_; }

  private:
    std::intptr_t handle_;  // the platform's descriptor or handle of the lock file
    State state_;
};

}  // namespace tuner
