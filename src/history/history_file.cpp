/*
 * Appends records to the history file, trims old ones, reads it and empties it. Each of these
 * operations takes mutex_ first and the lock file second, and lets no exception out. Between saves
 * known_ holds the file's stamp and trim facts, so a save need not read the whole file while
 * nobody else writes and no rewrite is due. The free functions at the end share one object.
 */
#include "history/history_file.h"

#include <system_error>
#include <utility>

#include "base/guarded.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "history/text_lines.h"

namespace tuner {
namespace {

constexpr const char* kFileName = "para.txt";
constexpr const char* kLockFileName = "para.txt.lock";

}  // namespace

const std::filesystem::path& DATA_DIR() {
    static const auto& dir = never_destroyed<const std::filesystem::path>(BASE_DIR() / "data");
    return dir;
}

const std::filesystem::path& DATA_FILE() {
    static const auto& file = never_destroyed<const std::filesystem::path>(DATA_DIR() / kFileName);
    return file;
}

HistoryFile::HistoryFile(std::filesystem::path dir, Clock now, Replace replace)
    : dir_(std::move(dir)),
      file_(dir_ / kFileName),
      lock_file_(dir_ / kLockFileName),
      now_(std::move(now)),
      replace_(std::move(replace)) {}

SaveOutcome HistoryFile::save(const Map& content) {
    try {
        const std::string line = write_json(content);
        // Refused before the file is touched: reading skips a line that is not valid UTF-8, so the
        // record could not be read back.
        if (!is_valid_utf8(line)) return SaveOutcome::failed;
        std::lock_guard<std::mutex> lock(mutex_);
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        const InterProcessLock others(lock_file_, LOCK_PATIENCE);
        AppendStamps stamps;
        // Only busy refuses the save; under no_file the append goes on without a lock between
        // processes.
        if (ec || others.state() == InterProcessLock::State::busy || !append_line(file_, line, &stamps)) {
            known_.reset();
            return SaveOutcome::failed;
        }
        // The line is in the file from here on, so an exception below must not be reported as
        // failed; it ends as saved_untrimmed.
        bool trimmed = false;
        try {
            note_own_append(stamps, line);
            const LocalDateTime now = now_();
            if (waiting_after_failed_trim(now)) return SaveOutcome::saved;
            trimmed = trim_locked();
            if (!trimmed) trim_failed_at_ = now;
        } catch (...) {
            known_.reset();
        }
        return trimmed ? SaveOutcome::saved : SaveOutcome::saved_untrimmed;
    } catch (...) {
        return SaveOutcome::failed;
    }
}

void HistoryFile::trim() {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        // Without known_, trim_locked has no shortcut and reads the file.
        known_.reset();
        const InterProcessLock others(lock_file_, LOCK_PATIENCE);
        if (others.state() != InterProcessLock::State::busy) trim_locked();
    } catch (...) {
    }
}

void HistoryFile::note_own_append(const AppendStamps& stamps, std::string_view line) {
    // The stamp comparison rules out another writer since the last look, alone() one during the
    // append. With 1000 bytes known and 131 written, a size of 1131 keeps known_; 1140 drops it,
    // and the next trim reads the whole file.
    if (known_ && stamps.before == known_->stamp && stamps.alone()) {
        known_->stamp = stamps.after;
        known_->facts.merge(trim_facts(line));
    } else {
        known_.reset();
    }
}

bool HistoryFile::waiting_after_failed_trim(const LocalDateTime& now) {
    // A clock set back to before the failure ends the wait as well.
    if (trim_failed_at_ && now >= *trim_failed_at_ &&
        seconds_between(*trim_failed_at_, now) < TRIM_RETRY_SECONDS)
        return true;
    trim_failed_at_.reset();
    return false;
}

bool HistoryFile::trim_locked() {
    const LocalDateTime cutoff = now_().plus_seconds(-std::int64_t{DATA_RETENTION_HOURS} * 3600);
    if (known_ && !rewrite_due(known_->facts, cutoff)) return true;
    return full_trim_locked(cutoff);
}

bool HistoryFile::full_trim_locked(const LocalDateTime& cutoff) {
    known_.reset();
    FileStamp read_stamp;
    const auto text = read_whole_file(file_, &read_stamp);
    if (!text) {
        std::error_code ec;
        // True only when the file is absent; one that exists but cannot be read counts as a failed
        // trim.
        return !std::filesystem::exists(file_, ec) && !ec;  // nothing to trim
    }
    TrimResult result = trim_history_text(*text, cutoff);
    if (!result.pieces) {
        // Bytes beyond the stamp's size came from another writer during the read.
        if (read_stamp.size == static_cast<std::int64_t>(text->size()))
            known_ = Known{read_stamp, result.facts};
        return true;
    }
    FileStamp written;
    // known_ stays empty on failure, so the next attempt reads the file again.
    if (!replace_(file_, *result.pieces, &written)) return false;
    known_ = Known{written, result.facts};
    return true;
}

HistoryDay HistoryFile::read() {
    try {
        std::optional<std::string> text;
        {
            // A busy lock does not stop a read: replaces are atomic, and a line that
            // another instance is appending is skipped as a torn one.
            std::lock_guard<std::mutex> lock(mutex_);
            const InterProcessLock others(lock_file_, LOCK_PATIENCE);
            text = read_whole_file(file_);
        }
        if (!text) return {};
        // Parsed after both locks are released, so a large file does not hold up saves.
        return HistoryDay(std::move(*text));
    } catch (...) {
        return {};
    }
}

bool HistoryFile::clear() {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        known_.reset();
        const InterProcessLock others(lock_file_, LOCK_PATIENCE);
        return others.state() != InterProcessLock::State::busy && truncate_file(file_);
    } catch (...) {
        return false;
    }
}

HistoryFile& local_history() {
    static HistoryFile& file = never_destroyed<HistoryFile>(DATA_DIR());
    return file;
}

SaveOutcome save_local(const Map& content) { return local_history().save(content); }

void _trim_local_24h() { local_history().trim(); }

HistoryDay read_local_history() { return local_history().read(); }

bool clear_local_history() { return local_history().clear(); }

}  // namespace tuner
