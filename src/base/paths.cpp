#include "base/paths.h"

#include <system_error>

#include "base/guarded.h"

namespace tuner {
namespace {

// Kept behind one function so that a Windows build can ask GetModuleFileName instead.
std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace

const std::filesystem::path& BASE_DIR() {
    // Made on first use (main asks before anything else), so that start-up code of
    // other files may ask for it too; never destroyed, as jobs may still use it.
    static const std::filesystem::path& dir = never_destroyed<const std::filesystem::path>(executable_dir());
    return dir;
}

std::string resource_path(std::string_view name) { return ":/" + std::string(name); }

}  // namespace tuner
