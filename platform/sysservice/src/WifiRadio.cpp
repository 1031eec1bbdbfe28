/*
 * Turns elapsed time into scan reports. Time reaches clock_ from advance() or, while paced, from
 * the steady clock through syncLocked(); dueLocked() then compares it with nextScan_, and
 * pushReports() calls push_ that many times with mtx_ released. Where both locks are needed,
 * paceMtx_ is taken before mtx_. A change that run() must notice is made under mtx_ and followed
 * by a notify on cv_.
 */
#include "WifiRadio.h"

namespace zel {
namespace sysfake {

WifiRadio::WifiRadio(PushFn push) : push_(std::move(push)) {}

WifiRadio::~WifiRadio() { pace(false); }

void WifiRadio::switchTo(bool on) {
    {
        std::lock_guard<std::mutex> lk(mtx_);
        // The clock is brought up to date first, so a paced period is measured from the switching,
        // not from the thread's last wake.
        syncLocked();
        on_ = on;
        if (on) nextScan_ = clock_ + kScanPeriod;
    }
    cv_.notify_all();
}

bool WifiRadio::isOn() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return on_;
}

size_t WifiRadio::advance(Duration elapsed) {
    size_t due = 0;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (elapsed > Duration::zero()) clock_ += elapsed;
        due = dueLocked();
    }
    return pushReports(due);
}

void WifiRadio::pace(bool paced) {
    std::lock_guard<std::mutex> ctl(paceMtx_);
    if (paced == pacer_.joinable()) return;
    if (paced) {
        {
            std::lock_guard<std::mutex> lk(mtx_);
            paced_ = true;
            quit_ = false;
            synced_ = std::chrono::steady_clock::now();
        }
        pacer_ = std::thread([this] { run(); });
        return;
    }
    {
        std::lock_guard<std::mutex> lk(mtx_);
        syncLocked();
        paced_ = false;
        quit_ = true;
    }
    cv_.notify_all();
    // Joined with mtx_ free, because run() has to take it again to see quit_.
    pacer_.join();
}

void WifiRadio::syncLocked() {
    if (!paced_) return;
    const auto now = std::chrono::steady_clock::now();
    clock_ += now - synced_;
    synced_ = now;
}

size_t WifiRadio::dueLocked() {
    size_t n = 0;
    if (!on_) return 0;
    // Catches up over several periods: with nextScan_ at 10 s, a clock at 25 s gives 2 and leaves
    // 30 s.
    while (clock_ >= nextScan_) {
        ++n;
        nextScan_ += kScanPeriod;
    }
    return n;
}

size_t WifiRadio::pushReports(size_t n) {
    size_t sent = 0;
    for (size_t i = 0; i < n; ++i)
        if (push_ && push_()) ++sent;
    return sent;
}

void WifiRadio::run() {
    std::unique_lock<std::mutex> lk(mtx_);
    while (!quit_) {
        syncLocked();
        const size_t due = dueLocked();
        if (due > 0) {
            // Sending may wait for room in the socket: not under the lock
            // switchTo() needs.
            lk.unlock();
            pushReports(due);
            lk.lock();
            continue;
        }
        // Woken early (switched, ended, or spuriously): looked at again.
        if (on_)
            cv_.wait_for(lk, nextScan_ - clock_);
        else
            cv_.wait(lk);
    }
}

}  // namespace sysfake
}  // namespace zel
