#pragma once
// Thread base: calls the periodic body threadRun(), then runs one step of the
// thread's own looper bounded by the period, while the running flag is set.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ZelLooper.h"

namespace zel {

class ZelThread {
public:
    explicit ZelThread(uint16_t period = 30);
    // Stops the thread and waits until its loop has ended, so the object is
    // never freed under a running pass. A subclass whose threadRun() uses its
    // own members calls stop() in its own destructor.
    virtual ~ZelThread();

    ZelThread(const ZelThread&) = delete;
    ZelThread& operator=(const ZelThread&) = delete;

    // Default body: runs the calling thread's looper with exec(-1).
    virtual bool threadRun();

    // True without starting anything when the flag is already set; otherwise
    // starts a thread running _run() and returns whether the flag is still set.
    bool start();
    void _run();
    // Clears the flag, wakes the thread's looper and joins the thread, waiting
    // about 2 s at most (past that an error line, and the thread finishes its
    // pass on its own). Called on the thread itself it only clears the flag.
    void stop();
    // The started thread's id; the empty id before start().
    const std::thread::id& getId() const { return id_; }
    void setPeriod(uint16_t ms) { period_.store(ms); }
    uint16_t period() const { return period_.load(); }
    // Clears the running flag; returns its previous value.
    bool _ZelThread();
    bool isRunning() const { return running_.load(); }

    // The started thread's looper; null before the first start().
    ZelLooper* looper() const;

private:
    void joinOrLeave(std::unique_lock<std::mutex>& lk, std::chrono::milliseconds bound);

    std::shared_ptr<std::thread> handle_;
    std::atomic<bool> running_{false};
    std::thread::id id_;
    std::atomic<uint16_t> period_;

    std::mutex ctl_;  // serialises start/stop
    mutable std::mutex state_;
    std::condition_variable ended_cv_;
    bool ended_ = true;  // the loop of the last started thread has ended
    ZelLooper* looper_ = nullptr;
};

// The default periodic body: the calling thread's looper, exec(-1).
bool _threadRun();

}  // namespace zel
