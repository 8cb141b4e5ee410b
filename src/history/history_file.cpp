#include "history/history_file.h"

#include <system_error>
#include <utility>

#include "base/guarded.h"
#include "base/json_text.h"
#include "base/paths.h"
#include "history/file_io.h"
#include "history/history_text.h"
#include "history/text_lines.h"

namespace tuner {
namespace {

constexpr const char* kFileName = "para.txt";

}  // namespace

const std::filesystem::path& DATA_DIR() {
    static const auto& dir = never_destroyed<const std::filesystem::path>(BASE_DIR() / "data");
    return dir;
}

const std::filesystem::path& DATA_FILE() {
    static const auto& file = never_destroyed<const std::filesystem::path>(DATA_DIR() / kFileName);
    return file;
}

HistoryFile::HistoryFile(std::filesystem::path dir, Clock now)
    : dir_(std::move(dir)), file_(dir_ / kFileName), now_(std::move(now)) {}

bool HistoryFile::save(const Map& content) {
    try {
        const std::string line = write_json(content);
        if (!is_valid_utf8(line)) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        if (ec || !append_line(file_, line)) return false;
        try {
            trim_locked();
        } catch (...) {
        }
        return true;
    } catch (...) {
        return false;
    }
}

void HistoryFile::trim() {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        trim_locked();
    } catch (...) {
    }
}

void HistoryFile::trim_locked() {
    const auto text = read_whole_file(file_);
    if (!text) return;
    const LocalDateTime cutoff = now_().plus_seconds(-std::int64_t{DATA_RETENTION_HOURS} * 3600);
    if (const auto pieces = trim_history_text(*text, cutoff)) replace_file(file_, *pieces);
}

HistoryDay HistoryFile::read() {
    try {
        std::optional<std::string> text;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            text = read_whole_file(file_);
        }
        if (!text) return {};
        return HistoryDay(std::move(*text));
    } catch (...) {
        return {};
    }
}

bool HistoryFile::clear() {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        return truncate_file(file_);
    } catch (...) {
        return false;
    }
}

HistoryFile& local_history() {
    static HistoryFile& file = never_destroyed<HistoryFile>(DATA_DIR());
    return file;
}

bool save_local(const Map& content) { return local_history().save(content); }

void _trim_local_24h() { local_history().trim(); }

HistoryDay read_local_history() { return local_history().read(); }

bool clear_local_history() { return local_history().clear(); }

}  // namespace tuner
