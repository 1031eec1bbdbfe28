#include "util/IniFileUtil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "util/Debug.h"
#include "util/internal/DevicePath.h"
#include "util/internal/IniFormat.h"
#include "util/internal/IniWrite.h"
#include "util/internal/LogText.h"
#include "util/internal/ReplacingFile.h"

namespace zel {
namespace util {

namespace {

using internal::IniFormat;
using Clock = std::chrono::steady_clock;

constexpr off_t kMaxIniSize = 1024 * 1024;
// Between one writer of this process letting go of a folder and the next
// taking it, other processes waiting for it get their turn.
constexpr auto kTurnGap = std::chrono::milliseconds(2);
constexpr auto kLockPoll = std::chrono::milliseconds(1);

std::atomic<long long> g_lockWaitMs{2000};
std::atomic<Clock::rep> g_lastRelease{0};

std::string shown(const std::string& text) { return internal::escapeControls(text.substr(0, 64)); }

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(folderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The writers of the settings files in one folder, across processes: an
// advisory lock on the folder itself. A file replaced by renaming cannot
// carry the lock (a waiter would hold the old file's), and a lock file
// would be one more file in the folder. Threads of this process queue on a
// mutex first. Readers take no lock: they see the old file or the new one.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(g_lockWaitMs.load());
        if (!gate().enter(deadline)) return;
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            // A folder that may be written but not read (mode -wx) cannot
            // carry the lock: no other writer holds it.
            error_ = errno;
            gate().leave();
            return;
        }
        const auto turn = Clock::time_point(Clock::duration(g_lastRelease.load())) + kTurnGap;
        if (turn > Clock::now() && turn < deadline) std::this_thread::sleep_until(turn);
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error_ = errno;
                break;
            }
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(kLockPoll);
        }
        ::close(fd_);
        fd_ = -1;
        gate().leave();
    }
    ~FolderLock() {
        if (!held_) return;
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        g_lastRelease.store(Clock::now().time_since_epoch().count());
        gate().leave();
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    explicit operator bool() const { return held_; }
    // Not held: 0 when another writer kept it until the deadline, else the
    // error that stopped the lock being taken at all.
    int error() const { return error_; }
    // Makes a rename in the folder last.
    void sync() const { ::fsync(fd_); }

private:
    // One writer of this process at a time, waited for with a deadline.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool busy = false;
        bool enter(Clock::time_point deadline) {
            std::unique_lock<std::mutex> lk(m);
            if (!cv.wait_until(lk, deadline, [this] { return !busy; })) return false;
            busy = true;
            return true;
        }
        void leave() {
            {
                std::lock_guard<std::mutex> lk(m);
                busy = false;
            }
            cv.notify_one();
        }
    };
    static Gate& gate() {
        static auto* g = new Gate();
        return *g;
    }
    int fd_ = -1;
    bool held_ = false;
    int error_ = 0;
};

enum class Loaded { Text, Missing, Refused };

// A settings file, whole. Only a regular file within the size limit is
// read, never through a symbolic link (one WARN each); a FIFO does not block.
Loaded loadText(const std::string& file, const std::string& path, std::string& text, mode_t* mode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Loaded::Missing;
        if (errno == ELOOP)
            ZLOG(2, "ini: %s is a symbolic link; settings are neither read nor written through one", file.c_str());
        else
            ZLOG(2, "ini: %s cannot be read (%s)", file.c_str(), std::strerror(errno));
        return Loaded::Refused;
    }
    struct stat st {};
    const char* fault = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        fault = "is not a regular file";
    else if (st.st_size > kMaxIniSize)
        fault = "is larger than 1 MiB";
    if (fault) {
        ::close(fd);
        ZLOG(2, "ini: %s %s; not used", file.c_str(), fault);
        return Loaded::Refused;
    }
    text.assign(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ZLOG(2, "ini: %s cannot be read (%s)", file.c_str(), std::strerror(errno));
            ::close(fd);
            return Loaded::Refused;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    ::close(fd);
    if (mode) *mode = st.st_mode & 07777;
    return Loaded::Text;
}

int readValue(const std::string& sectionKey, std::string& value, const std::string& file) {
    const std::string path = internal::devicePath(file);
    if (!folderExists(path)) {
        // Normal on a desktop, which has no device folders: not a warning.
        ZLOG(1, "ini: folder of %s missing; nothing read", file.c_str());
        return 0;
    }
    std::string text;
    if (loadText(file, path, text, nullptr) != Loaded::Text) return 0;
    std::string why;
    switch (IniFormat::find(text, sectionKey, value, &why)) {
    case IniFormat::Found::Value:
        return 1;
    case IniFormat::Found::Missing:
        return 0;
    case IniFormat::Found::Refused:
        break;
    }
    ZLOG(2, "ini: %s is not a file the board's parser reads (%s); nothing read", file.c_str(), why.c_str());
    return 0;
}

int writeValues(const std::vector<IniFormat::Setting>& settings, const std::string& file, bool ownerOnly) {
    for (const IniFormat::Setting& s : settings) {
        std::string why;
        if (!IniFormat::storable(s.first, s.second, &why)) {
            ZLOG(2, "ini: \"%s\" %s; %s unchanged", shown(s.first).c_str(), why.c_str(), file.c_str());
            return 0;
        }
    }
    const std::string path = internal::devicePath(file);
    if (!folderExists(path)) {
        ZLOG(2, "ini: folder of %s missing; nothing written", file.c_str());
        return 0;
    }
    FolderLock lock(folderOf(path));
    if (!lock) {
        if (lock.error() != 0)
            ZLOG(2, "ini: the folder of %s cannot be locked against other writers (%s); unchanged", file.c_str(),
                 std::strerror(lock.error()));
        else
            ZLOG(2, "ini: the folder of %s stayed locked by another writer for %lld ms; unchanged", file.c_str(),
                 g_lockWaitMs.load());
        return 0;
    }
    std::string text;
    mode_t mode = 0600;
    const Loaded loaded = loadText(file, path, text, &mode);
    if (loaded == Loaded::Refused) return 0;
    if (ownerOnly || loaded == Loaded::Missing) mode = 0600;
    std::string out, why;
    if (!IniFormat::write(text, settings, out, &why)) {
        ZLOG(2, "ini: %s unchanged: %s", file.c_str(), why.c_str());
        return 0;
    }
    if (out.size() > static_cast<size_t>(kMaxIniSize)) {
        ZLOG(2, "ini: %s would exceed 1 MiB; unchanged", file.c_str());
        return 0;
    }
    // Unlike an export, a settings file is never written through a link
    // (see ReplacingFile.h): one put in place since the check above is
    // replaced, not followed.
    internal::ReplacingFile replacement(path, mode, internal::ReplacingFile::Existing::Replace);
    if (!replacement.setMode(mode) || !replacement.write(out) || !replacement.commit()) {
        ZLOG(2, "ini: writing %s failed (%s); unchanged", file.c_str(), std::strerror(errno));
        return 0;
    }
    lock.sync();
    return 1;
}

}  // namespace

int internal::writeIniValue(const std::string& sectionKey, const std::string& value, const std::string& file,
                            bool ownerOnly) {
    return writeValues({{sectionKey, value}}, file, ownerOnly);
}

int internal::writeIniValues(const std::vector<std::pair<std::string, std::string>>& settings,
                             const std::string& file, bool ownerOnly) {
    return writeValues(settings, file, ownerOnly);
}

bool internal::iniValueStorable(const std::string& sectionKey, const std::string& value, std::string* why) {
    return IniFormat::storable(sectionKey, value, why);
}

std::chrono::milliseconds internal::setIniLockWait(std::chrono::milliseconds bound) {
    return std::chrono::milliseconds(g_lockWaitMs.exchange(bound.count()));
}

int iniFileUtil::readIniValue(const std::string& sectionKey, std::string& value, const std::string& file) {
    return readValue(sectionKey, value, file);
}

int iniFileUtil::writeIniValue(const std::string& sectionKey, const std::string& value,
                               const std::string& file) {
    return writeValues({{sectionKey, value}}, file, false);
}

IniFile* iniFileUtil::load(const std::string& file) {
    const std::string path = internal::devicePath(file);
    if (!folderExists(path)) {
        ZLOG(2, "ini: folder of %s missing; nothing loaded", file.c_str());
        return nullptr;
    }
    std::string text;
    if (loadText(file, path, text, nullptr) != Loaded::Text) return nullptr;
    return new IniFile(file);
}

void iniFileUtil::free(IniFile* ini) { delete ini; }

IniFile::IniFile(const std::string& file) : file_(file) {}

int IniFile::readString(const std::string& key, std::string& value, const std::string& defaultValue) {
    if (iniFileUtil::readIniValue(key, value, file_)) return 1;
    value = defaultValue;
    return 0;
}

int IniFile::writeString(const std::string& key, const std::string& value) {
    return iniFileUtil::writeIniValue(key, value, file_);
}

}  // namespace util
}  // namespace zel
