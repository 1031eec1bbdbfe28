#include "util/internal/ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
#include <vector>

namespace zel {
namespace util {
namespace internal {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// How many links are followed to the file they name at last (the kernel's
// own limit).
constexpr int kMaxLinks = 40;
// Where no lock can be taken (a file system without them): a temporary
// unchanged this long whose writer is no process here any more is left
// over (a writer of another PID namespace, whose number says nothing here,
// writes at least every buffer), and one unchanged a day is left over
// whoever wrote it.
constexpr time_t kQuietSeconds = 60;
constexpr time_t kStaleSeconds = 24 * 60 * 60;
std::atomic<unsigned> g_serial{0};

// What a temporary name keeps of the target's name `base` before a tail of
// `tailSize` bytes: all of it, or as much as fits NAME_MAX (never cut
// inside a UTF-8 character).
std::string keptName(const std::string& base, std::size_t tailSize) {
    const std::size_t room = NAME_MAX - 1 - tailSize;
    std::size_t keep = base.size();
    if (keep > room) {
        keep = room;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    }
    return base.substr(0, keep);
}

// "." + name + "." + pid + "-" + serial + ".tmp", the name shortened so the
// whole stays within NAME_MAX: the pid and the serial keep it unique however
// much of the name is left.
std::string temporaryName(const std::string& base) {
    const std::string tail = "." + std::to_string(::getpid()) + "-" + std::to_string(g_serial.fetch_add(1)) + ".tmp";
    return "." + keptName(base, tail.size()) + tail;
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

// Whether `name` is a temporary name of the target `base`; `pid` gets the
// process that made it.
bool temporaryOf(const std::string& name, const std::string& base, pid_t& pid) {
    const std::string suffix = ".tmp";
    if (name.size() < 2 + suffix.size() || name[0] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string middle = name.substr(1, name.size() - 1 - suffix.size());
    const std::size_t dot = middle.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string owner = middle.substr(dot + 1);
    const std::size_t dash = owner.find('-');
    if (dash == std::string::npos || !allDigits(owner.substr(0, dash)) || !allDigits(owner.substr(dash + 1)))
        return false;
    const long long n = std::stoll(owner.substr(0, dash));
    if (n <= 0 || n > std::numeric_limits<pid_t>::max()) return false;
    if (middle.substr(0, dot) != keptName(base, name.size() - 1 - dot)) return false;
    pid = static_cast<pid_t>(n);
    return true;
}

// Whether the file open as `fd` is still the one named `name` in `dirFd`.
bool stillNamed(int dirFd, const char* name, int fd) {
    struct stat named {}, open {};
    return ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Whether the new temporary open as `fd` is this writer's to keep: locked
// by it, and still under its name. The lock is held until the rename, the
// mark of a writer that still runs; but between the file's creation and
// the lock another writer's cleanup may find it unheld. A cleaner that
// holds it now removes the name, and one that held it before may have
// removed it already: either way the writer starts over under a new name
// (going on would leave it writing a file that is gone, its commit lost),
// and never removes the name itself (it may by then be someone else's). On
// a file system without locks it is kept: a cleaner there removes only a
// temporary left unchanged for a while (leftWithoutLocks).
bool ownTemporary(int fd, const std::string& name) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    return stillNamed(AT_FDCWD, name.c_str(), fd);
}

// Whether a temporary that cannot be locked (a file system without locks)
// is left over: its writer `pid` is no process here and it has not changed
// for a while, or it has not changed for a day.
bool leftWithoutLocks(const struct stat& st, pid_t pid) {
    const time_t now = ::time(nullptr);
    const time_t quiet = now - st.st_mtime;
    const bool gone = ::kill(pid, 0) != 0 && errno == ESRCH && pid != ::getpid();
    return (gone && quiet >= kQuietSeconds) || quiet >= kStaleSeconds;
}

// Removes from the folder `dir` ("" for the working folder) the temporary
// files of `base` that no writer holds any more: a writer killed in
// mid-write (or a program that quit during a download) had no chance to.
// A writer holds a lock on its temporary until it is renamed into place,
// and the lock is gone with the writer, whichever process namespace it ran
// in (a process number would not tell: the same number may be another
// process there). Where no lock can be taken (ENOLCK: a file system
// without locks), the number in the name and the time it last changed
// tell instead (leftWithoutLocks). Only regular files are removed, never
// what a link points to.
void removeLeftTemporaries(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    const int dirFd = ::dirfd(d);
    std::vector<std::pair<std::string, pid_t>> candidates;
    while (const struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        pid_t pid = 0;
        if (temporaryOf(name, base, pid)) candidates.emplace_back(name, pid);
    }
    for (const auto& c : candidates) {
        const char* name = c.first.c_str();
        const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno == ENOLCK && leftWithoutLocks(st, c.second));
            if (unheld && stillNamed(dirFd, name, fd)) ::unlinkat(dirFd, name, 0);
        }
        ::close(fd);
    }
    ::closedir(d);
}

// The file `path` names at last, following links (a relative one from the
// folder it is in); a name that is no link, or one that names nothing yet,
// is itself. False (errno ELOOP) for a loop of links.
bool finalTarget(const std::string& path, std::string& out) {
    std::string at = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = at;
            return true;
        }
        std::string to(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), &to[0], to.size());
        if (n < 0) {
            out = at;
            return true;
        }
        to.resize(static_cast<std::size_t>(n));
        if (to.empty() || to[0] != '/') {
            const std::size_t slash = at.rfind('/');
            to = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + to;
        }
        at = to;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path, mode_t mode, Existing existing) : path_(path) {
    if (existing == Existing::WriteInPlace) {
        // A link stays a link: the file it names at last is the one replaced.
        if (!finalTarget(path, path_)) return;
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            // Opened without waiting: a FIFO nobody reads is refused (ENXIO)
            // rather than waited on for ever; once open, writes wait for
            // the reader as a device's do.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, mode);
            if (fd_ >= 0) {
                const int flags = ::fcntl(fd_, F_GETFL);
                if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
            }
            return;
        }
    }
    // A hidden name beside the target, unique to this process and call;
    // O_EXCL never takes over a file someone else made.
    const std::size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    const int saved = errno;
    removeLeftTemporaries(dir, base);
    errno = saved;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tmp_ = dir + temporaryName(base);
        fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        if (!ownTemporary(fd_, tmp_)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    if (fd_ < 0) tmp_.clear();
    buf_.reserve(kBufferSize);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (fd_ >= 0) {
        const int saved = errno;
        ::close(fd_);
        fd_ = -1;
        if (!tmp_.empty()) ::unlink(tmp_.c_str());
        errno = saved;
    }
}

bool ReplacingFile::setMode(mode_t mode) {
    if (!good()) return false;
    if (::fchmod(fd_, mode) != 0) failed_ = true;
    return !failed_;
}

bool ReplacingFile::flush() {
    std::size_t done = 0;
    while (done < buf_.size()) {
        const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    buf_.clear();
    return true;
}

bool ReplacingFile::write(const char* data, std::size_t size) {
    if (!good()) return false;
    buf_.append(data, size);
    return buf_.size() < kBufferSize || flush();
}

bool ReplacingFile::skipTo(off_t offset) {
    if (!good() || !flush()) return false;
    if (::lseek(fd_, offset, SEEK_SET) < 0) failed_ = true;
    skipped_ = true;
    return !failed_;
}

bool ReplacingFile::commit() {
    if (!good()) {
        discard();
        return false;
    }
    bool ok = flush();
    // A hole skipped at the end gives the file its length.
    if (ok && skipped_) {
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        struct stat st {};
        ok = end >= 0 && ::fstat(fd_, &st) == 0 && (st.st_size >= end || ::ftruncate(fd_, end) == 0);
    }
    // Synced before the rename, so a power cut cannot leave the new name on
    // data that never reached the disk. A device may not sync: in place,
    // that is no failure.
    if (ok && ::fsync(fd_) != 0 && !tmp_.empty()) ok = false;
    // Renamed while still open, so its lock keeps other writers' cleanup
    // off it up to the last moment.
    if (ok && !tmp_.empty() && ::rename(tmp_.c_str(), path_.c_str()) != 0) ok = false;
    if (::close(fd_) != 0 && tmp_.empty()) ok = false;
    fd_ = -1;
    if (!ok) {
        if (!tmp_.empty()) ::unlink(tmp_.c_str());
        return false;
    }
    tmp_.clear();
    return true;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
