#include <windows.h>

#include <string>
#include <system_error>

#include "base/executable_dir.h"

namespace tuner {

std::filesystem::path executable_dir() {
    // Wide all the way: a folder such as "D:\调试 工具" has no form in the ANSI code
    // page. The name may be longer than MAX_PATH; grow until it fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) break;
        if (n < name.size()) {
            name.resize(n);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

}  // namespace tuner
