#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuner {

// The file-system edge of the history file: whole-file reads and writes through the
// POSIX calls, so that their failures are seen (a Windows build replaces this file).
// None of them throws.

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

// Appends `line` and LINE_END in one write, creating the file when absent. When the
// file does not end with a line end (a line torn by a killed writer), a LINE_END
// goes first so that the new line never glues onto the torn one. A write that fails
// part-way is cut off again, so a failure leaves the file as it was. False on any
// failure. `stamps`, when given, receives the stamps of a successful append.
bool append_line(const std::filesystem::path& file, std::string_view line, AppendStamps* stamps = nullptr);

// Replaces the whole content with the concatenated `pieces`: written to a temporary
// file in the same folder, flushed to disk, renamed over `file`, and the folder
// flushed too. At any moment, a crash included, `file` holds either the old or the
// new content. The new file keeps the old one's permission bits. False when the
// replacement did not happen; the old content is then untouched. `stamp`, when
// given, receives the stamp of the new file.
bool replace_file(const std::filesystem::path& file, const std::vector<std::string_view>& pieces,
                  FileStamp* stamp = nullptr);

// Truncates the file to zero bytes, creating it when absent (its folder is not
// created). False on failure.
bool truncate_file(const std::filesystem::path& file);

}  // namespace tuner
