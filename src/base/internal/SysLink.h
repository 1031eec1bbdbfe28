#pragma once
// The connection of the system-service link and the work of one pass of its
// thread (UbusHelperThread): connect when due, check the peer, send what the
// outgoing queue holds, wait for packets, new texts or quit, and hand each
// packet to SysLinkInbound. Lives longer than the thread that runs it.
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

    // `sink` receives what the service's packets carry.
    SysLink(std::string path, SysLinkSink& sink);
    // close().
    ~SysLink();
    SysLink(const SysLink&) = delete;
    SysLink& operator=(const SysLink&) = delete;

    // One pass; returns within about a second. Link thread only.
    void pass();
    // Closes the connection; a text taken but not sent goes back to the
    // front of the queue. After the thread has ended.
    void close();

    const std::string& path() const { return path_; }

    // Ends a wait of pass() (new texts, quit). Any thread; safe as a plain
    // function for the outgoing queue's consumer slot. False when the wake
    // descriptor could not be made.
    static bool wake();

private:
    bool connectNow();
    void dropConnection(const char* why);
    // Sends the held text and then the queue's, until the socket is full or
    // the queue is empty; false when the connection failed.
    bool flushOut();
    // Reads every packet waiting; false when the connection ended.
    bool receive();
    void waitForWake(std::chrono::steady_clock::time_point until);
    // A WARN the first time a fault of this kind follows another state,
    // level 1 while it repeats.
    void fault(const std::string& kind, const std::string& message);

    const std::string path_;
    SysLinkSink& sink_;
    int sock_ = -1;
    // Taken from the queue, not yet sent whole.
    std::string pending_;
    bool hasPending_ = false;
    std::chrono::steady_clock::time_point nextTry_{};
    std::chrono::milliseconds retry_ = kFirstRetry;
    std::string lastFault_;
    std::vector<char> buf_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
