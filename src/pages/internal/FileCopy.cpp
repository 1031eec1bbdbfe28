#include "pages/internal/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "util/Debug.h"
#include "util/internal/ReplacingFile.h"

namespace zel {
namespace pages {
namespace internal {

namespace {

std::mutex g_fileCopyHookMutex;
std::function<void(const std::atomic<bool>&)> g_fileCopyBlockHook;
std::function<void(const std::string&)> g_fileCopyTargetHook;

void fileCopyTargetChecked(const std::string& target) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lk(g_fileCopyHookMutex);
        hook = g_fileCopyTargetHook;
    }
    if (hook) hook(target);
}

void fileCopyBlockWritten(const std::atomic<bool>& stopRequested) {
    std::function<void(const std::atomic<bool>&)> hook;
    {
        std::lock_guard<std::mutex> lk(g_fileCopyHookMutex);
        hook = g_fileCopyBlockHook;
    }
    if (hook) hook(stopRequested);
}

// Closes the descriptor on every way out.
struct FileCopyFd {
    int fd;
    ~FileCopyFd() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr auto kFileCopyJoinBound = std::chrono::seconds(2);

}  // namespace

// Shared with the thread, which may outlive a stop that gave up waiting.
struct FileCopy::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
    // Set by cancel() and stop(): the copy ends at the next block.
    std::atomic<bool> stopRequested{false};
    // Cleared by stop(): the thread delivers only while it is set.
    ZelLooper* looper = nullptr;
    void* owner = nullptr;
    std::function<void(bool)> done;
};

FileCopy::FileCopy(std::string source, std::string target)
    : source_(std::move(source)), target_(std::move(target)), state_(std::make_shared<State>()) {}

FileCopy::~FileCopy() { stop(); }

bool FileCopy::start(ZelLooper* looper, void* owner, std::function<void(bool ok)> done) {
    if (started_) return false;
    started_ = true;
    state_->looper = looper;
    state_->owner = owner;
    state_->done = std::move(done);
    std::shared_ptr<State> state = state_;
    thread_ = std::thread([state, source = source_, target = target_] {
        const bool ok = copy(source, target, state->stopRequested);
        std::lock_guard<std::mutex> lk(state->mutex);
        if (state->looper && state->done) {
            std::function<void(bool)> done = std::move(state->done);
            state->looper->enqueue(makeZelTask(state->owner, [done, ok] { done(ok); }));
        }
        state->ended = true;
        state->cv.notify_all();
    });
    return true;
}

void FileCopy::cancel() {
    if (thread_.joinable()) state_->stopRequested.store(true);
}

void FileCopy::stop() {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lk(state_->mutex);
    state_->stopRequested.store(true);
    state_->looper = nullptr;
    state_->done = nullptr;
    const bool ended = state_->cv.wait_for(lk, kFileCopyJoinBound, [this] { return state_->ended; });
    lk.unlock();
    if (ended) {
        thread_.join();
    } else {
        ZLOG(3, "file copy did not stop in time: %s", target_.c_str());
        thread_.detach();
    }
}

bool FileCopy::copy(const std::string& source, const std::string& target, const std::atomic<bool>& stopRequested) {
    FileCopyFd in{::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0) return false;
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) return false;
    fileCopyTargetChecked(target);
    // Whatever is at the target by now is replaced, never written through:
    // a link put there since the check is no way out of the medium.
    util::internal::ReplacingFile out(target, 0666, util::internal::ReplacingFile::Existing::Replace);
    if (!out.isOpen()) return false;
    std::vector<char> buf(kBlockSize);
    off_t copied = 0;
    for (;;) {
        if (stopRequested.load()) return false;
        // The holes of a sparse source stay holes: only its data is read.
        // A file system that keeps no holes answers EINVAL, and the read
        // goes on where it is.
        const off_t data = ::lseek(in.fd, copied, SEEK_DATA);
        if (data < 0 && errno != EINVAL) {
            if (errno != ENXIO) return false;
            // Nothing but a hole up to the end.
            const off_t end = ::lseek(in.fd, 0, SEEK_END);
            if (end < 0 || (end > copied && !out.skipTo(end))) return false;
            if (end > copied) copied = end;
            break;
        }
        if (data > copied) {
            if (!out.skipTo(data)) return false;
            copied = data;
        }
        const ssize_t n = ::read(in.fd, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!out.write(buf.data(), static_cast<size_t>(n))) return false;
        copied += n;
        fileCopyBlockWritten(stopRequested);
    }
    if (stopRequested.load()) return false;
    // A source cut, grown or rewritten meanwhile gave a copy of no version
    // of it: that is a failure, not a short copy reported as done.
    struct stat after {};
    if (::fstat(in.fd, &after) != 0 || after.st_size != st.st_size || after.st_ctim.tv_sec != st.st_ctim.tv_sec ||
        after.st_ctim.tv_nsec != st.st_ctim.tv_nsec || copied != st.st_size) {
        ZLOG(2, "file copy: the source changed while it was copied: %s", source.c_str());
        return false;
    }
    return out.commit();
}

void FileCopy::setBlockHook(std::function<void(const std::atomic<bool>& stopRequested)> hook) {
    std::lock_guard<std::mutex> lk(g_fileCopyHookMutex);
    g_fileCopyBlockHook = std::move(hook);
}

void FileCopy::setTargetCheckedHook(std::function<void(const std::string& target)> hook) {
    std::lock_guard<std::mutex> lk(g_fileCopyHookMutex);
    g_fileCopyTargetHook = std::move(hook);
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
