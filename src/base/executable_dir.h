#pragma once

#include <filesystem>

namespace tuner {

// The folder of the running program's executable file, asked of the system (the
// working folder is anything the operator's shortcut says). Falls back on the
// working folder only when the system cannot tell.
std::filesystem::path executable_dir();

}  // namespace tuner
