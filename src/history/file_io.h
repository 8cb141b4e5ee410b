#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuner {

// The file-system edge of the history file: whole-file reads and writes through the
// POSIX calls, so that their failures are seen (a Windows build replaces this file).
// None of them throws.

// The whole content, or none when the file is missing or cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// Appends `line` and LINE_END in one write, creating the file when absent. When the
// file does not end with a line end (a line torn by a killed writer), a LINE_END
// goes first so that the new line never glues onto the torn one. A write that fails
// part-way is cut off again, so a failure leaves the file as it was. False on any
// failure.
bool append_line(const std::filesystem::path& file, std::string_view line);

// Replaces the whole content with the concatenated `pieces`: written to a temporary
// file in the same folder, flushed to disk, renamed over `file`, and the folder
// flushed too. At any moment, a crash included, `file` holds either the old or the
// new content. The new file keeps the old one's permission bits. False when the
// replacement did not happen; the old content is then untouched.
bool replace_file(const std::filesystem::path& file, const std::vector<std::string_view>& pieces);

// Truncates the file to zero bytes, creating it when absent (its folder is not
// created). False on failure.
bool truncate_file(const std::filesystem::path& file);

}  // namespace tuner
