#pragma once
// The connection of the system-service link and the work of one pass of its
// thread (UbusHelperThread): connect when due, check the peer, send what the
// outgoing queue holds, wait for packets, new texts or quit, and hand each
// packet to SysLinkInbound. Lives longer than the thread that runs it.
//
// Attempts back off: the first at once, then after each failed attempt or
// lost connection 0.5 s, 1 s, 2 s, 4 s and then every 5 s. Only a
// connection that stayed up for the longest wait and carried a packet
// starts the sequence again, so a service that accepts and closes at once
// is tried every 5 s, with one WARN per step of the sequence. Time is the
// monotonic clock of ClockSource, which tests pin.
#include <chrono>
#include <string>
#include <vector>

#include "base/internal/SysLinkInbound.h"

namespace zel {

class IRuntime;

namespace base {
namespace internal {

class SysLink {
public:
    // Waits before the next attempt: the first, doubled after each failed
    // attempt up to the last.
    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLastRetry{5000};
    // Packets one pass reads at most: sends and quit come between.
    static constexpr int kMaxPacketsPerPass = 64;

    // `sink` receives what the service's packets carry.
    SysLink(std::string path, SysLinkSink& sink);
    // close().
    ~SysLink();
    SysLink(const SysLink&) = delete;
    SysLink& operator=(const SysLink&) = delete;

    // One pass; returns within about a second, having read at most
    // kMaxPacketsPerPass packets. Link thread only.
    void pass();
    // Closes the connection; a text taken but not sent goes back to the
    // front of the queue. After the thread has ended.
    void close();

    const std::string& path() const { return path_; }
    // Whether a connection is up. Link thread only.
    bool connected() const { return sock_ >= 0; }

    // Ends a wait of pass() (new texts, quit). Any thread; safe as a plain
    // function for the outgoing queue's consumer slot. False when the wake
    // descriptor could not be made.
    static bool wake();

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    static TimePoint now();
    bool connectNow();
    void dropConnection(const char* why);
    // The next attempt after `from`, one step further back.
    void backOff(TimePoint from);
    // Sends the held text and then the queue's, until the socket is full or
    // the queue is empty; false when the connection failed.
    bool flushOut();
    // Reads the packets waiting, at most kMaxPacketsPerPass; false when the
    // connection ended.
    bool receive();
    void waitForWake(TimePoint until);
    // A WARN the first time a fault of this kind follows another state (for
    // `perStep`, also when the wait before the next attempt grew), level 1
    // while it repeats.
    void fault(const std::string& kind, const std::string& message, bool perStep = false);

    const std::string path_;
    SysLinkSink& sink_;
    int sock_ = -1;
    // Taken from the queue, not yet sent whole.
    std::string pending_;
    bool hasPending_ = false;
    TimePoint nextTry_{};
    // The wait before the next attempt, and the one before the current.
    std::chrono::milliseconds retry_ = kFirstRetry;
    std::chrono::milliseconds waited_{0};
    // The connection: since when it is up, whether it carried a packet.
    TimePoint connectedAt_{};
    bool carried_ = false;
    std::string lastFault_;
    std::chrono::milliseconds warnedWait_{0};
    std::vector<char> buf_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
