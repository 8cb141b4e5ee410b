#include <windows.h>

#include <psapi.h>  // after windows.h, which it needs

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "base/wide_text_win.h"
#include "support/child_process.h"

namespace tuner_test {
namespace {

// One argument as the child's C runtime splits its command line again: quoted when
// it holds blanks or quotes, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        out += c;
        backslashes = 0;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// Closes the handles it holds when it goes.
struct Handles {
    std::vector<HANDLE> held;
    ~Handles() {
        for (const HANDLE h : held)
            if (h) CloseHandle(h);
    }
    HANDLE add(HANDLE h) { return held.emplace_back(h); }
    // Takes `h` back from the handles to close.
    HANDLE release(HANDLE h) {
        held.erase(std::find(held.begin(), held.end(), h));
        return h;
    }
};

// A job whose processes end when its last handle closes, as it does when this
// process ends, crashed or not.
HANDLE killing_job() {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

}  // namespace

struct ChildProcess::Process {
    HANDLE process, job, input, output;
    int id;
    ~Process() {
        for (const HANDLE h : {process, job, input, output}) CloseHandle(h);
    }
};

ChildProcess::ChildProcess(std::vector<std::string> argv) {
    Handles handles;
    const auto fail = [&](const char* what) { throw std::runtime_error(what + argv[0]); };
    // Inheritable ends for the child; the parent's own ends are not.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_in, to_child, from_child, child_out;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0)) fail("cannot make pipes for ");
    handles.add(child_in);
    handles.add(to_child);
    if (!CreatePipe(&from_child, &child_out, &inherit, 0)) fail("cannot make pipes for ");
    handles.add(from_child);
    handles.add(child_out);
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
    std::vector<HANDLE> inherited{child_in, child_out};
    // The child writes to this process's standard error, if it has one.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE child_err = nullptr;
    if (error && error != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &child_err, 0, TRUE,
                        DUPLICATE_SAME_ACCESS))
        inherited.push_back(handles.add(child_err));

    // Only these handles go to the child, not every inheritable one this process
    // has open: a pipe end of another child held here would keep that child's
    // pipe from ever reporting its end.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = child_in;
    start.StartupInfo.hStdOutput = child_out;
    start.StartupInfo.hStdError = child_err;
    start.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(start.lpAttributeList, 1, 0, &size)) fail("cannot start ");
    const bool listed =
        UpdateProcThreadAttribute(start.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                  inherited.data(), inherited.size() * sizeof(HANDLE), nullptr, nullptr);

    const HANDLE job = handles.add(killing_job());
    std::wstring command_line;
    for (const auto& arg : argv) command_line += (command_line.empty() ? L"" : L" ") + quoted(tuner::utf16(arg));
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it starts escapes the job.
    const bool created =
        listed && job &&
        CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       nullptr, &start.StartupInfo, &started);
    DeleteProcThreadAttributeList(start.lpAttributeList);
    if (!created) fail("cannot start ");
    handles.add(started.hThread);
    handles.add(started.hProcess);
    if (!AssignProcessToJobObject(job, started.hProcess) ||
        ResumeThread(started.hThread) == static_cast<DWORD>(-1)) {
        TerminateProcess(started.hProcess, 1);
        fail("cannot start ");
    }
    process_.reset(new Process{handles.release(started.hProcess), handles.release(job),
                               handles.release(to_child), handles.release(from_child),
                               static_cast<int>(started.dwProcessId)});
}

ChildProcess::~ChildProcess() { stop(); }

int ChildProcess::pid() const { return process_ ? process_->id : -1; }

bool ChildProcess::write_all(const std::string& bytes) {
    DWORD written = 0;
    return process_ &&
           WriteFile(process_->input, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// An anonymous pipe cannot wait with a time-out, so this looks at it every few
// milliseconds.
std::size_t ChildProcess::read_some(char* buffer, std::size_t size, std::chrono::milliseconds limit) {
    if (!process_) return 0;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(process_->output, nullptr, 0, nullptr, &available, nullptr)) {
            output_ended_ = true;
            return 0;
        }
        if (available > 0) {
            DWORD n = 0;
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, available));
            return ReadFile(process_->output, buffer, wanted, &n, nullptr) ? n : 0;
        }
        if (std::chrono::steady_clock::now() >= give_up) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
    if (!process_) return status_;
    if (WaitForSingleObject(process_->process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_->process, &code);
    status_ = static_cast<int>(code);
    process_.reset();
    return status_;
}

bool ChildProcess::interrupt() {
    return process_ && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(process_->id));
}

long long ChildProcess::memory_kib() const {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!process_ || !GetProcessMemoryInfo(process_->process, &counters, sizeof counters)) return -1;
    return static_cast<long long>(counters.PagefileUsage / 1024);
}

int ChildProcess::stop() {
    if (!process_) return status_;
    TerminateProcess(process_->process, 1);  // refused when it has ended already
    WaitForSingleObject(process_->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_->process, &code);
    status_ = static_cast<int>(code);
    process_.reset();
    return status_;
}

}  // namespace tuner_test
