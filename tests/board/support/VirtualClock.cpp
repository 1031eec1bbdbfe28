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
    ops_ = {&VirtualClock::now, &VirtualClock::sleep, this};
    g_clock.store(this);
    previous_ = zel_clock_install(&ops_);
    mi_fake_set_clock(&VirtualClock::fakeSdkNow);
    installed_ = true;
}

void VirtualClock::uninstall() {
    if (!installed_) return;
    zel_clock_install(previous_);
    mi_fake_set_clock(nullptr);
    g_clock.store(nullptr);
    installed_ = false;
}

uint64_t VirtualClock::now(void* ctx) { return static_cast<VirtualClock*>(ctx)->now_.load(); }

void VirtualClock::sleep(void* ctx, uint64_t us) {
    auto* c = static_cast<VirtualClock*>(ctx);
    {
        std::lock_guard<std::mutex> lk(c->mtx_);
        c->sleeps_.push_back(us);
    }
    if (c->mode_.load() == Sleeps::Advance)
        c->now_.fetch_add(us);
    else
        std::this_thread::sleep_for(std::chrono::microseconds(us));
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
