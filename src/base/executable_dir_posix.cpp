/*
 * Follows the /proc/self/exe link to the running executable and returns its parent folder.
 */
#include <system_error>

#include "base/executable_dir.h"

namespace tuner {

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace tuner
