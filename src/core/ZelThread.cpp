#include "core/ZelThread.h"

#include "util/Debug.h"

namespace zel {

namespace {
constexpr std::chrono::milliseconds kStopBound(2000);
}

bool _threadRun() {
    ZelLooper::currentLooper()->exec(-1);
    return true;
}

ZelThread::ZelThread(uint16_t period) : period_(period) {}

ZelThread::~ZelThread() {
    _ZelThread();
    if (std::this_thread::get_id() == id_ && handle_) {
        ZLOG(3, "%s", "ZelThread destroyed on its own thread while its loop runs");
        if (handle_->joinable()) handle_->detach();
        return;
    }
    stop();
    std::unique_lock<std::mutex> lk(state_);
    if (!ended_) {
        ZLOG(3, "%s", "ZelThread destroyed: waiting for the pass in progress");
        ended_cv_.wait(lk, [this] { return ended_; });
    }
    if (handle_ && handle_->joinable()) handle_->join();
}

bool ZelThread::threadRun() { return _threadRun(); }

bool ZelThread::start() {
    std::lock_guard<std::mutex> ctl(ctl_);
    if (running_.load()) return true;
    std::unique_lock<std::mutex> lk(state_);
    if (!ended_) {
        // A thread left behind by a stop that timed out is still in its pass;
        // a second loop beside it would share this object.
        ZLOG(3, "%s", "ZelThread start refused: the previous thread is still running");
        return false;
    }
    if (handle_ && handle_->joinable()) handle_->join();
    handle_.reset();
    running_.store(true);
    ended_ = false;
    // _run() waits for state_ before its first pass, so id_ and looper_ are set
    // before it reads them.
    handle_ = std::make_shared<std::thread>([this] { _run(); });
    id_ = handle_->get_id();
    // Any looper still registered under this id belongs to an ended thread.
    ZelLooper::retire(id_);
    looper_ = ZelLooper::getLooper(id_);
    return running_.load();
}

void ZelThread::_run() {
    ZelLooper* looper;
    {
        std::lock_guard<std::mutex> lk(state_);
        looper = looper_;
    }
    // Seeds the thread's looper cache with the one start() registered.
    (void)ZelLooper::currentLooper();
    while (running_.load()) {
        if (!threadRun()) break;
        looper->exec_once(period_.load());
    }
    ZelLooper::retire(std::this_thread::get_id());
    std::lock_guard<std::mutex> lk(state_);
    ended_ = true;
    ended_cv_.notify_all();
}

void ZelThread::stop() {
    running_.store(false);
    {
        std::lock_guard<std::mutex> lk(state_);
        if (handle_ == nullptr) return;
        // The loop ends after this pass; a thread cannot join itself.
        if (std::this_thread::get_id() == id_) return;
    }
    std::lock_guard<std::mutex> ctl(ctl_);
    std::unique_lock<std::mutex> lk(state_);
    if (handle_ == nullptr) return;
    if (looper_) looper_->wakeup();
    joinOrLeave(lk, kStopBound);
}

void ZelThread::joinOrLeave(std::unique_lock<std::mutex>& lk, std::chrono::milliseconds bound) {
    if (!ended_cv_.wait_for(lk, bound, [this] { return ended_; })) {
        ZLOG(3, "ZelThread stop: loop still in its pass after %lld ms, not joined",
             static_cast<long long>(bound.count()));
        return;
    }
    if (handle_ && handle_->joinable()) handle_->join();
}

bool ZelThread::_ZelThread() { return running_.exchange(false); }

ZelLooper* ZelThread::looper() const {
    std::lock_guard<std::mutex> lk(state_);
    return looper_;
}

}  // namespace zel
