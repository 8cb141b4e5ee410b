#include "base/paths.h"

#include "base/executable_dir.h"
#include "base/guarded.h"

namespace tuner {

const std::filesystem::path& BASE_DIR() {
    // Made on first use (main asks before anything else), so that start-up code of
    // other files may ask for it too; never destroyed, as jobs may still use it.
    static const std::filesystem::path& dir = never_destroyed<const std::filesystem::path>(executable_dir());
    return dir;
}

std::string resource_path(std::string_view name) { return ":/" + std::string(name); }

}  // namespace tuner
