#pragma once
// The fake system service's Wi-Fi radio: on from an "open" the fake grants
// to the next "close" it grants. While it is on, the radio reports a scan
// every 10 s of its own clock, as the device's service reports what the
// radio keeps finding. The clock stands still unless it is moved on
// (advance(), the tests) or paced by the steady clock on a thread of its
// own (the program).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace zel {
namespace sysfake {

class WifiRadio {
public:
    // Pushes one scan report; false when it could not be sent.
    using PushFn = std::function<bool()>;
    using Duration = std::chrono::steady_clock::duration;

    static constexpr std::chrono::seconds kScanPeriod{10};

    explicit WifiRadio(PushFn push);
    // pace(false).
    ~WifiRadio();
    WifiRadio(const WifiRadio&) = delete;
    WifiRadio& operator=(const WifiRadio&) = delete;

    // Switching on starts a new period: the next report is due one period
    // later (the caller reports the scan of the switching itself).
    void switchTo(bool on);
    bool isOn() const;

    // Moves the clock on by `elapsed` (a negative span counts as none) and
    // pushes one report for each period that ends with the radio on; how
    // many were sent.
    size_t advance(Duration elapsed);

    // true: the steady clock moves the clock on, on a thread; false: that
    // thread ends (joined). Repeating the current state changes nothing.
    void pace(bool paced);

private:
    // Brings the clock up to the steady clock while paced.
    void syncLocked();
    // The reports that fell due, each counted once.
    size_t dueLocked();
    size_t pushReports(size_t n);
    void run();

    const PushFn push_;

    mutable std::mutex mtx_;
    std::condition_variable cv_;
    bool on_ = false;
    Duration clock_{0};
    Duration nextScan_{0};
    bool paced_ = false;
    bool quit_ = false;
    std::chrono::steady_clock::time_point synced_{};

    std::mutex paceMtx_;  // starting and ending the thread
    std::thread pacer_;
};

}  // namespace sysfake
}  // namespace zel
