#include "history/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <thread>
#include <utility>

namespace tuner {

const std::string_view LINE_END = "\n";

namespace {

// An open descriptor that is closed on every path out.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, reporting the result: a late write error can surface here.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

int open_retry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

FileStamp stamp_of(const struct stat& st) {
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// The stamp of the file at `file` now, or one that matches no file when it cannot be
// taken. Taken after our descriptor closed, as some file systems set the time then.
FileStamp stamp_at(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? stamp_of(st) : FileStamp{};
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> read_whole_file(const std::filesystem::path& file, FileStamp* stamp) {
    Fd fd(open_retry(file.c_str(), O_RDONLY));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    if (stamp) *stamp = stamp_of(st);
    // Read to the end, not just st_size bytes; the size is only the first guess, and
    // growing a buffer of megabytes when it is full would copy it all.
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    char spill[4096];
    for (;;) {
        const bool full = got == bytes.size();
        const ssize_t n = full ? ::read(fd.get(), spill, sizeof spill)
                               : ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        if (full) bytes.append(spill, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

bool append_line(const std::filesystem::path& file, std::string_view line, AppendStamps* stamps) {
    Fd fd(open_retry(file.c_str(), O_RDWR | O_APPEND | O_CREAT, 0666));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return false;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) != 1) return false;
    const std::string out = text_to_append(line, last);
    if (!write_all(fd.get(), out.data(), out.size())) {
        // Cut a partial line off again (the caller's lock keeps other writers out).
        (void)::ftruncate(fd.get(), st.st_size);
        return false;
    }
    if (!fd.close()) return false;
    if (stamps) {
        // The line is in; a stamp that cannot be taken only fails `alone`.
        *stamps = AppendStamps{stamp_of(st), stamp_at(file), out.size()};
    }
    return true;
}

bool replace_file(const std::filesystem::path& file, const std::vector<std::string_view>& pieces,
                  FileStamp* stamp) {
    const std::filesystem::path temp = file.string() + ".tmp";
    struct stat old {};
    const bool had_old = ::stat(file.c_str(), &old) == 0;
    // A temporary file left by a killed run may carry other permissions: start afresh.
    ::unlink(temp.c_str());
    Fd fd(open_retry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (!fd) return false;
    bool ok = !had_old || ::fchmod(fd.get(), old.st_mode & 07777) == 0;
    for (const auto& piece : pieces) ok = ok && write_all(fd.get(), piece.data(), piece.size());
    ok = ok && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Makes the rename itself durable; the content is already safe either way.
    Fd dir(open_retry(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY));
    if (dir) ::fsync(dir.get());
    if (stamp) *stamp = stamp_at(file);
    return true;
}

bool truncate_file(const std::filesystem::path& file) {
    Fd fd(open_retry(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    return fd && fd.close();
}

InterProcessLock::InterProcessLock(const std::filesystem::path& lock_file, std::chrono::milliseconds patience)
    : handle_(open_retry(lock_file.c_str(), O_RDONLY | O_CREAT, 0666)), state_(State::no_file) {
    if (handle_ < 0) return;
    const auto give_up = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0) {
            state_ = State::held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            state_ = State::no_file;  // a file system without locks: nobody can lock
            return;
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            state_ = State::busy;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

InterProcessLock::~InterProcessLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // releases the lock
}

}  // namespace tuner
