#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "base/map.h"
#include "history/history_day.h"
#include "history/record_time.h"

namespace tuner {

inline constexpr int DATA_RETENTION_HOURS = 24;

// The folder "data" in BASE_DIR(), and the history file "para.txt" in it.
const std::filesystem::path& DATA_DIR();
const std::filesystem::path& DATA_FILE();

// One history file (para.txt in a given folder) and the lock under which every
// operation on it runs whole, so that none of them interleave: an append and its
// trim under one holding, a read or a clear under one each. Reads parse their
// snapshot after letting go of the lock. Nothing here throws.
class HistoryFile {
  public:
    // `now` gives the current local time; tests pass a clock of their own.
    using Clock = std::function<LocalDateTime()>;

    explicit HistoryFile(std::filesystem::path dir, Clock now = local_now);

    // Appends the record as one line of its JSON text, creating the folder and file
    // as needed, then trims. True when the line was appended (whatever the trim
    // did); false, with nothing written and no trim, when the folder or file cannot
    // be made or written, or the record's text would not be valid UTF-8 (it would
    // make the whole file unreadable).
    bool save(const Map& content);

    // Drops blank lines and records whose time lies more than DATA_RETENTION_HOURS
    // before now (wall-clock), replacing the file as a whole; a file with nothing to
    // drop, or that is not valid UTF-8, stays untouched byte for byte. Failures are
    // ignored: the file then keeps its old content.
    void trim();

    // The records in file order (see HistoryDay); none when the file is missing or
    // unreadable.
    HistoryDay read();

    // Truncates the file to zero bytes (creating it when the folder exists). False
    // on failure, the missing folder included; the folder is not created.
    bool clear();

    const std::filesystem::path& dir() const { return dir_; }
    const std::filesystem::path& file() const { return file_; }

  private:
    void trim_locked();

    const std::filesystem::path dir_;
    const std::filesystem::path file_;
    const Clock now_;
    std::mutex mutex_;
};

// The program's history file in DATA_DIR(); never destroyed, as poll jobs that are
// never joined may still be appending while the process ends.
HistoryFile& local_history();

// The operations on the program's history file (see HistoryFile).
bool save_local(const Map& content);
void _trim_local_24h();
HistoryDay read_local_history();
bool clear_local_history();

}  // namespace tuner
