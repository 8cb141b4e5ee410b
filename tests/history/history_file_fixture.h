#pragma once

// What the tests of the history file share: records at fixed times, their lines as
// the program writes them, and a HistoryFile in a fresh folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_text.h"
#include "history/file_io.h"
#include "history/history_file.h"
#include "support/temp_dir.h"

namespace history_test {

using tuner::HistoryFile;
using tuner::LocalDateTime;
using tuner::Map;
using tuner::SaveOutcome;

inline const LocalDateTime kNow{2024, 5, 2, 12, 0, 0};
inline constexpr std::int64_t kDay = 24 * 3600;

inline Map record_at(const LocalDateTime& t, double pv = 25.0) {
    return Map::object({{"PV", pv}, {"serial", "A1"}, {"time", tuner::format_record_time(t)}});
}

// The record's line as the program writes it, with the platform's line end.
inline std::string line_of(const Map& record) {
    return tuner::write_json(record) + std::string(tuner::LINE_END);
}

// A record `age` seconds before kNow.
inline Map aged(std::int64_t age, double pv) { return record_at(kNow.plus_seconds(-age), pv); }

// The PV of every record the reader returns, in order.
inline std::vector<double> pvs(const tuner::HistoryDay& records) {
    std::vector<double> out;
    for (const auto& r : records.records()) out.push_back(r.value("PV", -1.0));
    return out;
}

// Which file is at `file` (its inode, or its file index on Windows): a replace
// puts another one there, an append keeps it.
inline std::uint64_t identity_of(const std::filesystem::path& file) {
    tuner::FileStamp stamp;
    return tuner::read_whole_file(file, &stamp) ? stamp.inode : 0;
}

class HistoryFileTest : public ::testing::Test {
  protected:
    TempDir tmp;
    std::filesystem::path dir = tmp.path() / "data";
    HistoryFile history{dir, [] { return kNow; }};
    std::filesystem::path file = dir / "para.txt";
};

}  // namespace history_test
