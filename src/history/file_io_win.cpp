#include "history/file_io.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace tuner {

const std::string_view LINE_END = "\r\n";

namespace {

using Clock = std::chrono::steady_clock;

// An open handle that is closed on every path out.
class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    // Closes now, reporting the result.
    bool close() { return CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE)) != 0; }

  private:
    HANDLE h_;
};

// Failures that another program's open handle causes and that pass when it lets go:
// an antivirus scan, an indexer, an editor that opened the file without sharing it.
// A rename over a file that is open without delete sharing says "access denied".
bool open_refused_by_another(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}
bool rename_refused_by_another(DWORD error) {
    return open_refused_by_another(error) || error == ERROR_ACCESS_DENIED;
}

// Runs `attempt` until it succeeds, fails for a reason `passing` does not accept,
// or SHARING_PATIENCE has passed since the first try.
template <class Attempt>
bool retry_while(bool (*passing)(DWORD), Attempt&& attempt) {
    const auto give_up = Clock::now() + SHARING_PATIENCE;
    for (;;) {
        if (attempt()) return true;
        if (!passing(GetLastError()) || Clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Our own handles share everything, so that they never stand in another program's
// way, nor in the way of our own replace (delete sharing lets the file be renamed
// over while a reader has it open).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_file(const std::filesystem::path& file, DWORD access, DWORD disposition) {
    HANDLE h = INVALID_HANDLE_VALUE;
    retry_while(open_refused_by_another, [&] {
        h = CreateFileW(file.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    return h;
}

// The file's number on its volume, as NtQueryInformationFile gives it
// (FILE_INTERNAL_INFORMATION).
struct FileInternalInformation {
    LARGE_INTEGER index;
};
constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);

// Size, time and file number, each asked for on its own: GetFileInformationByHandle
// would also fetch the volume's serial number, which costs a third of a millisecond
// under wine, on every append. The device stays 0: a history file does not move to
// another volume while it is in use.
std::optional<FileStamp> stamp_of(HANDLE h) {
    FILE_STANDARD_INFO standard{};
    FILE_BASIC_INFO basic{};
    FileInternalInformation internal{};
    IO_STATUS_BLOCK status{};
    if (!GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        NtQueryInformationFile(h, &status, &internal, sizeof internal, kFileInternalInformation) != 0)
        return std::nullopt;
    FileStamp s;
    s.inode = static_cast<std::uint64_t>(internal.index.QuadPart);
    s.size = standard.EndOfFile.QuadPart;
    s.mtime_ns = basic.LastWriteTime.QuadPart * 100;  // 100-nanosecond ticks; only compared
    return s;
}

// The stamp of the file at `file` now. Taken after our handle closed: Windows may set
// the last-write time as a handle that wrote closes, so a stamp from the open handle
// could differ from the file's at the next append, which would then read the whole
// file again. One that matches no file when it cannot be taken.
FileStamp stamp_at(const std::filesystem::path& file) {
    Handle h(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return FileStamp{};
    return stamp_of(h.get()).value_or(FileStamp{});
}

// FILE_INFO_BY_HANDLE_CLASS's FileRenameInfoEx, which mingw-w64's headers offer only
// under a version test that no _WIN32_WINNT passes.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Moves the open file `h` to the name `target`, replacing the file there, with
// POSIX semantics: the name is replaced at once even while other programs hold the
// old file open sharing deletion (a log viewer, a second instance reading it), where
// MoveFileExW onto an open file is refused on NTFS whatever the sharing. Windows 10
// 1709 and later, on NTFS. False with the system's error set.
bool rename_by_handle(HANDLE h, const std::filesystem::path& target) {
    std::error_code ec;
    const std::wstring name = std::filesystem::absolute(target, ec).native();
    if (ec) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const DWORD name_bytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = name_bytes;
    std::copy(name.begin(), name.end(), info->FileName);  // the zeroed buffer ends it
    return SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size())) != 0;
}

bool write_all(HANDLE h, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool seek(HANDLE h, std::int64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

std::optional<std::string> read_whole_file(const std::filesystem::path& file, FileStamp* stamp) {
    Handle h(open_file(file, GENERIC_READ, OPEN_EXISTING));
    if (!h) return std::nullopt;
    const auto st = stamp_of(h.get());
    if (!st) return std::nullopt;
    if (stamp) *stamp = *st;
    // Read to the end, not just the size seen: the size is only the first guess.
    std::string bytes(static_cast<std::size_t>(st->size), '\0');
    std::size_t got = 0;
    char spill[4096];
    for (;;) {
        const bool full = got == bytes.size();
        DWORD n = 0;
        const DWORD want =
            full ? sizeof spill : static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
        if (!ReadFile(h.get(), full ? spill : bytes.data() + got, want, &n, nullptr)) return std::nullopt;
        if (n == 0) break;
        if (full) bytes.append(spill, n);
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

bool append_line(const std::filesystem::path& file, std::string_view line, AppendStamps* stamps) {
    Handle h(open_file(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    if (!h) return false;
    const auto before = stamp_of(h.get());
    if (!before) return false;
    char last = '\n';
    if (before->size > 0) {
        DWORD n = 0;
        if (!seek(h.get(), before->size - 1) || !ReadFile(h.get(), &last, 1, &n, nullptr) || n != 1)
            return false;
    }
    const std::string out = text_to_append(line, last);
    if (!seek(h.get(), before->size) || !write_all(h.get(), out.data(), out.size())) {
        // Cut a partial line off again (the caller's locks keep other writers out).
        if (seek(h.get(), before->size)) SetEndOfFile(h.get());
        return false;
    }
    if (!h.close()) return false;
    if (stamps) {
        // The line is in; a stamp that cannot be taken only fails `alone`.
        *stamps = AppendStamps{*before, stamp_at(file), out.size()};
    }
    return true;
}

bool replace_file(const std::filesystem::path& file, const std::vector<std::string_view>& pieces,
                  FileStamp* stamp) {
    std::filesystem::path temp = file;
    temp += L".tmp";
    // A temporary file left by a killed run: start afresh.
    DeleteFileW(temp.c_str());
    Handle h(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return false;
    bool ok = true;
    for (const auto& piece : pieces) ok = ok && write_all(h.get(), piece.data(), piece.size());
    ok = ok && FlushFileBuffers(h.get());
    // By the handle first; where the file system does not know that way (FAT, exFAT,
    // some shares, Windows before 10 1709), by name. Either is refused for a while by
    // a program that holds the file open without sharing deletion.
    bool renamed = false;
    ok = ok && retry_while(rename_refused_by_another, [&] {
             renamed = rename_by_handle(h.get(), file);
             return renamed || !rename_refused_by_another(GetLastError());
         });
    if (renamed) FlushFileBuffers(h.get());  // the new name is on the disk when the call returns
    ok = h.close() && ok;
    ok = ok && (renamed || retry_while(rename_refused_by_another, [&] {
                    return MoveFileExW(temp.c_str(), file.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
                }));
    if (!ok) {
        DeleteFileW(temp.c_str());
        return false;
    }
    if (stamp) *stamp = stamp_at(file);
    return true;
}

bool truncate_file(const std::filesystem::path& file) {
    Handle h(open_file(file, GENERIC_WRITE, OPEN_ALWAYS));
    return h && SetEndOfFile(h.get()) && h.close();
}

InterProcessLock::InterProcessLock(const std::filesystem::path& lock_file, std::chrono::milliseconds patience)
    : handle_(reinterpret_cast<std::intptr_t>(CreateFileW(lock_file.c_str(), GENERIC_READ, kShareAll, nullptr,
                                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))),
      state_(State::no_file) {
    const HANDLE h = reinterpret_cast<HANDLE>(handle_);
    if (h == INVALID_HANDLE_VALUE) return;
    const auto give_up = Clock::now() + patience;
    for (;;) {
        OVERLAPPED at{};  // the first byte of the file stands for the whole
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            state_ = State::held;
            return;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            state_ = State::no_file;
            return;
        }
        if (Clock::now() >= give_up) {
            state_ = State::busy;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

InterProcessLock::~InterProcessLock() {
    const HANDLE h = reinterpret_cast<HANDLE>(handle_);
    if (h == INVALID_HANDLE_VALUE) return;
    if (state_ == State::held) {
        OVERLAPPED at{};
        UnlockFileEx(h, 0, 1, 0, &at);
    }
    CloseHandle(h);
}

}  // namespace tuner
