#include "util/internal/ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
// a file system without locks no cleaner removes it, and it is kept.
bool ownTemporary(int fd, const std::string& name) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    return stillNamed(AT_FDCWD, name.c_str(), fd);
}

// Removes from the folder `dir` ("" for the working folder) the temporary
// files of `base` that no writer holds any more: a writer killed in
// mid-write (or a program that quit during a download) had no chance to.
// A writer holds a lock on its temporary until it is renamed into place,
// and the lock is gone with the writer, whichever process namespace it ran
// in (a process number would not tell: the same number may be another
// process there). A temporary that cannot be locked for another reason (a
// file system without locks) stays; only regular files are removed, never
// what a link points to.
void removeLeftTemporaries(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    const int dirFd = ::dirfd(d);
    std::vector<std::string> candidates;
    while (const struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        pid_t pid = 0;
        if (temporaryOf(name, base, pid)) candidates.push_back(name);
    }
    for (const std::string& name : candidates) {
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            stillNamed(dirFd, name.c_str(), fd))
            ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(d);
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path, mode_t mode, Existing existing) : path_(path) {
    struct stat st {};
    if (existing == Existing::WriteInPlace && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        return;
    }
    // A hidden name beside the target, unique to this process and call;
    // O_EXCL never takes over a file someone else made.
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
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
