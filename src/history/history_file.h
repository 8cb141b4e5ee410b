#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "base/map.h"
#include "history/file_io.h"
#include "history/history_day.h"
#include "history/history_text.h"
#include "history/record_time.h"

namespace tuner {

inline constexpr int DATA_RETENTION_HOURS = 24;
// After a trim that could not read or replace the file, no further rewrite is tried
// for this long (wall-clock seconds): another program that holds the file open (a
// log viewer, a second instance reading it) would otherwise cost a read and a
// rewrite of the whole day, and the wait for the replace, at every poll. The
// appended records are safe meanwhile; the file only grows past the day.
inline constexpr std::int64_t TRIM_RETRY_SECONDS = 300;
// How long an operation waits for another process (a second instance of the
// program on the same data folder) to finish its own; an append with its trim
// holds the file for well under a second.
inline constexpr std::chrono::milliseconds LOCK_PATIENCE{5000};

// The folder "data" in BASE_DIR(), and the history file "para.txt" in it.
const std::filesystem::path& DATA_DIR();
const std::filesystem::path& DATA_FILE();

// What became of a record given to save.
enum class SaveOutcome {
    saved,            // appended, and the trim did what was due, or waits out TRIM_RETRY_SECONDS
    saved_untrimmed,  // appended, but the trim could not replace the file: old lines stay and it grows
    failed,           // nothing appended
};

// One history file (para.txt in a given folder) and the locks under which every
// operation on it runs whole, so that none of them interleave: an append and its
// trim under one holding, a read or a clear under one each. One lock serves the
// threads of this process, the other (on para.txt.lock beside the file) other
// processes on the same folder, so that two instances of the program lose none
// of each other's lines; where that lock file cannot be made (a read-only folder)
// the process goes on without it. Reads parse their snapshot after letting go of
// the locks. Nothing here throws.
class HistoryFile {
  public:
    // `now` gives the current local time; tests pass a clock of their own.
    using Clock = std::function<LocalDateTime()>;
    // How the trim replaces the file (replace_file); tests pass one that fails.
    using Replace =
        std::function<bool(const std::filesystem::path&, const std::vector<std::string_view>&, FileStamp*)>;

    explicit HistoryFile(std::filesystem::path dir, Clock now = local_now, Replace replace = replace_file);

    // Appends the record as one line of its JSON text, creating the folder and file
    // as needed, then trims. Failed, with nothing written and no trim, when the
    // folder or file cannot be made or written, another process kept the file
    // locked for LOCK_PATIENCE, or the record's text would not be valid UTF-8.
    // Saved untrimmed when a rewrite was due and the trim could not
    // read or replace the file; the record stays appended, and the trim is not tried
    // again for TRIM_RETRY_SECONDS (a clock set back ends the wait).
    //
    // The decision to rewrite comes from facts kept since the last full pass and
    // amended by each append, so that an append with nothing due reads nothing. They
    // are trusted only while the file's stamp before an append is the one our own
    // last operation left and nobody wrote during the append; any other change
    // (another program appending or editing, a clear) makes the trim read and judge
    // the whole file again. Facts only decide whether to read: what is written back
    // always comes from a full read under the lock.
    SaveOutcome save(const Map& content);

    // When a rewrite is due (see rewrite_due: a blank line, or a record
    // TRIM_SLACK_SECONDS or more before the 24-hour cutoff, wall-clock), drops blank
    // lines and records older than DATA_RETENTION_HOURS, replacing the file as a
    // whole; otherwise the file stays untouched byte for byte. Always reads the
    // whole file. Failures are ignored: the file then keeps its old content; so is
    // another process that keeps the file locked.
    void trim();

    // The records in file order, of any age (see HistoryDay); none when the file
    // is missing or unreadable. Each line that holds no record is skipped on its own.
    HistoryDay read();

    // Truncates the file to zero bytes (creating it when the folder exists). False
    // on failure, the missing folder and a lock kept by another process included;
    // the folder is not created.
    bool clear();

    const std::filesystem::path& dir() const { return dir_; }
    const std::filesystem::path& file() const { return file_; }

  private:
    // What the last full pass learnt of the file, kept up to date by our appends.
    struct Known {
        FileStamp stamp;
        TrimFacts facts;
    };

    void note_own_append(const AppendStamps& stamps, std::string_view line);
    // False when a rewrite was due and did not happen.
    bool trim_locked();
    // True while the wait after a failed trim lasts at `now`.
    bool waiting_after_failed_trim(const LocalDateTime& now);
    bool full_trim_locked(const LocalDateTime& cutoff);

    const std::filesystem::path dir_;
    const std::filesystem::path file_;
    const std::filesystem::path lock_file_;
    const Clock now_;
    const Replace replace_;
    std::mutex mutex_;
    std::optional<Known> known_;                   // none: read the whole file at the next trim
    std::optional<LocalDateTime> trim_failed_at_;  // the last failed trim, while its wait lasts
};

// The program's history file in DATA_DIR(); never destroyed, as poll jobs that are
// never joined may still be appending while the process ends.
HistoryFile& local_history();

// The operations on the program's history file (see HistoryFile).
SaveOutcome save_local(const Map& content);
void _trim_local_24h();
HistoryDay read_local_history();
bool clear_local_history();

}  // namespace tuner
