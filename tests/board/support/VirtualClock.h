#pragma once
// A virtual monotonic clock behind the board library's clock and sleep seam
// (and the fake SDK's paced audio out). Tests move it; the board's sleeps
// are recorded and either advance it at once (Advance), stay real (Real), or
// block until the test has moved the clock past their end (Hold).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "board_seams.h"

namespace zel_board_test {

class VirtualClock {
public:
    enum class Sleeps { Advance, Real, Hold };

    explicit VirtualClock(Sleeps mode = Sleeps::Advance);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    void install();
    void uninstall();

    uint64_t nowUs() const { return now_.load(); }
    void advanceUs(uint64_t us);
    void advanceMs(uint64_t ms) { advanceUs(ms * 1000); }
    void setSleeps(Sleeps mode);
    // Hold mode: waits (bounded, real time) until `n` sleeps are held.
    bool waitHeld(int n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    // The sleeps the board asked for, in microseconds, in order.
    std::vector<uint64_t> sleeps() const;
    uint64_t sleptUs() const;
    void clearSleeps();

private:
    static uint64_t now(void* ctx);
    static void sleep(void* ctx, uint64_t us);
    static uint64_t fakeSdkNow();

    std::atomic<uint64_t> now_;
    std::atomic<Sleeps> mode_;
    mutable std::mutex mtx_;
    std::condition_variable cv_;
    int held_ = 0;
    bool released_ = false;
    std::vector<uint64_t> sleeps_;
    zel_clock_ops ops_{};
    const zel_clock_ops* previous_ = nullptr;
    bool installed_ = false;
};

}  // namespace zel_board_test
