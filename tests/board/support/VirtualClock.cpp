/*
 * Puts one settable time behind the board's clock and sleep calls and behind the fake SDK's clock.
 * The board's callbacks reach the object through their context pointer, the SDK's through g_clock
 * because it takes no argument. Held sleepers and waitHeld share cv_, so whatever changes the
 * time, the mode or the held count must notify all.
 */
#include "board/support/VirtualClock.h"

#include <thread>

#include "mi_fake.h"

namespace zel_board_test {

namespace {
std::atomic<VirtualClock*> g_clock{nullptr};
}

// Far from 0, so that no code mistakes the start for "never".
VirtualClock::VirtualClock(Sleeps mode) : now_(1000ull * 1000000ull), mode_(mode) {}

VirtualClock::~VirtualClock() { uninstall(); }

void VirtualClock::install() {
    {
        std::lock_guard<std::mutex> lk(mtx_);
        // Lets a clock that was uninstalled hold sleepers again.
        released_ = false;
    }
    ops_ = {&VirtualClock::now, &VirtualClock::sleep, this};
    g_clock.store(this);
    previous_ = zel_clock_install(&ops_);
    mi_fake_set_clock(&VirtualClock::fakeSdkNow);
    installed_ = true;
}

void VirtualClock::uninstall() {
    {
        // Held sleepers go on: nothing may wait on a clock that is gone.
        std::lock_guard<std::mutex> lk(mtx_);
        released_ = true;
    }
    cv_.notify_all();
    // A second call, such as the destructor's after an explicit uninstall, must not restore
    // previous_ again.
    if (!installed_) return;
    zel_clock_install(previous_);
    mi_fake_set_clock(nullptr);
    g_clock.store(nullptr);
    installed_ = false;
}

uint64_t VirtualClock::now(void* ctx) { return static_cast<VirtualClock*>(ctx)->now_.load(); }

void VirtualClock::sleep(void* ctx, uint64_t us) {
    auto* c = static_cast<VirtualClock*>(ctx);
    std::unique_lock<std::mutex> lk(c->mtx_);
    c->sleeps_.push_back(us);
    switch (c->mode_.load()) {
    case Sleeps::Advance:
        c->now_.fetch_add(us);
        break;
    case Sleeps::Real:
        // Sleeping with the mutex held would block the other sleepers and the test's own calls.
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        break;
    case Sleeps::Hold: {
        // From 1,000,000,000 a sleep of 500 ends at 1,000,000,500: advancing 499 keeps it held,
        // one more frees it.
        const uint64_t end = c->now_.load() + us;
        c->held_++;
        c->cv_.notify_all();
        c->cv_.wait(lk, [&] { return c->released_ || c->now_.load() >= end || c->mode_.load() != Sleeps::Hold; });
        c->held_--;
        break;
    }
    }
}

void VirtualClock::advanceUs(uint64_t us) {
    {
        std::lock_guard<std::mutex> lk(mtx_);
        // Although now_ is atomic, the lock matters: without it a sleeper could test the old time,
        // then miss the notify before it starts waiting.
        now_.fetch_add(us);
    }
    cv_.notify_all();
}

void VirtualClock::setSleeps(Sleeps mode) {
    {
        std::lock_guard<std::mutex> lk(mtx_);
        mode_.store(mode);
    }
    cv_.notify_all();
}

bool VirtualClock::waitHeld(int n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lk(mtx_);
    return cv_.wait_for(lk, timeout, [&] { return held_ >= n; });
}

uint64_t VirtualClock::fakeSdkNow() {
    VirtualClock* c = g_clock.load();
    return c ? c->now_.load() : 0;
}

std::vector<uint64_t> VirtualClock::sleeps() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return sleeps_;
}

uint64_t VirtualClock::sleptUs() const {
    std::lock_guard<std::mutex> lk(mtx_);
    uint64_t total = 0;
    for (uint64_t s : sleeps_) total += s;
    return total;
}

void VirtualClock::clearSleeps() {
    std::lock_guard<std::mutex> lk(mtx_);
    sleeps_.clear();
}

}  // namespace zel_board_test
