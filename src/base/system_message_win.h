#pragma once

// The system's own words for a Win32 or Winsock error code, in the user's language;
// for the *_win.cpp files only.

#include <windows.h>

#include <string>

#include "base/wide_text_win.h"

namespace tuner {

// Without the period and line end FormatMessage puts after them (strerror gives
// neither); "Windows error N" for a code the system does not describe.
inline std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words(text ? text : L"", length);
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' ||
                              words.back() == L'.' || words.back() == L'\u3002'))
        words.pop_back();
    if (words.empty()) return "Windows error " + std::to_string(code);
    return utf8(words);
}

}  // namespace tuner
