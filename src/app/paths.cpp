#include "app/paths.h"

#include <system_error>

#include "app/guarded.h"

namespace tuner {
namespace {

// Kept behind one function so that a Windows build can ask GetModuleFileName instead.
std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

const std::filesystem::path& base_dir_at_load =
    never_destroyed<const std::filesystem::path>(executable_dir());

}  // namespace

const std::filesystem::path& BASE_DIR() { return base_dir_at_load; }

std::string resource_path(std::string_view name) { return ":/" + std::string(name); }

}  // namespace tuner
