#include "base/internal/SysLink.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/internal/SndMsgQueue.h"
#include "util/Debug.h"
#include "util/internal/ClockSource.h"
#include "util/internal/LogText.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// A pass never waits longer than this, whatever it waits for.
constexpr int kLinkPassWaitMs = 1000;

// One wake descriptor for the process, never closed: the queue's consumer
// may signal it from any thread at any time, also while no link runs.
int linkWakeFd() {
    static const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

void drainLinkWake() {
    uint64_t n = 0;
    while (::read(linkWakeFd(), &n, sizeof n) > 0) {
    }
}

}  // namespace

SysLink::SysLink(std::string path, SysLinkSink& sink)
    : path_(std::move(path)), sink_(sink), buf_(SysLinkInbound::kMaxPacket) {}

SysLink::~SysLink() { close(); }

bool SysLink::wake() {
    const int fd = linkWakeFd();
    if (fd < 0) return false;
    const uint64_t one = 1;
    // A full counter still wakes the waiter: nothing to do on failure.
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    return true;
}

void SysLink::close() {
    if (sock_ >= 0) {
        ::close(sock_);
        sock_ = -1;
    }
    if (hasPending_) {
        SndMsgQueue::global().pushFront(std::move(pending_));
        pending_.clear();
        hasPending_ = false;
    }
}

SysLink::TimePoint SysLink::now() {
    return TimePoint(std::chrono::nanoseconds(util::internal::ClockSource::monoNowNs()));
}

void SysLink::fault(const std::string& kind, const std::string& message, bool perStep) {
    const bool fresh = kind != lastFault_ || (perStep && waited_ != warnedWait_);
    ZLOG(fresh ? 2 : 1, "system service link: %s", message.c_str());
    lastFault_ = kind;
    if (fresh) warnedWait_ = waited_;
}

void SysLink::backOff(TimePoint from) {
    waited_ = retry_;
    nextTry_ = from + retry_;
    retry_ = std::min(retry_ * 2, kLastRetry);
}

bool SysLink::connectNow() {
    const std::string shownPath = util::internal::escapeControls(path_);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        fault("socket", std::string("cannot make a socket: ") + std::strerror(errno));
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), std::min(path_.size(), sizeof addr.sun_path - 1));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(fd);
        fault("connect", "no system service at " + shownPath + " (" + std::strerror(err) + "); retrying");
        return false;
    }
    // Only a service of the administrator or of this process's own user may
    // set the variables and answer the pages.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        const int err = errno;
        ::close(fd);
        fault("peer", "cannot check the system service at " + shownPath + " (" + std::strerror(err) + "); refused");
        return false;
    }
    if (cred.uid != 0 && cred.uid != ::geteuid()) {
        ::close(fd);
        fault("peer", "the system service at " + shownPath + " runs as uid " + std::to_string(cred.uid) +
                          ", neither root nor this process's user; refused");
        return false;
    }
    sock_ = fd;
    connectedAt_ = now();
    carried_ = false;
    ZLOG(1, "system service link: connected to %s", shownPath.c_str());
    return true;
}

void SysLink::dropConnection(const char* why) {
    if (sock_ >= 0) ::close(sock_);
    sock_ = -1;
    const TimePoint lost = now();
    // Only a connection that stayed up and carried packets shows the
    // service works: then the next attempt comes soon again.
    if (carried_ && lost - connectedAt_ >= kLastRetry) {
        retry_ = kFirstRetry;
        lastFault_.clear();
    }
    backOff(lost);
    fault("lost",
          std::string("connection to the system service lost (") + why + "); reconnecting in " +
              std::to_string(waited_.count()) + " ms",
          true);
    // The held text stays held: it goes first after the reconnection.
}

void SysLink::waitForWake(TimePoint until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now()).count();
    const int ms = static_cast<int>(std::clamp<long long>(left, 0, kLinkPassWaitMs));
    pollfd p{linkWakeFd(), POLLIN, 0};
    if (::poll(&p, 1, ms) > 0) drainLinkWake();
}

void SysLink::pass() {
    if (sock_ < 0) {
        const TimePoint at = now();
        if (at >= nextTry_ && !connectNow()) backOff(at);
        if (sock_ < 0) {
            // Texts written meanwhile wait in the queue; a wake only ends
            // this wait early.
            waitForWake(nextTry_);
            return;
        }
    }
    if (!flushOut()) {
        dropConnection("send failed");
        return;
    }
    pollfd fds[2] = {{sock_, static_cast<short>(POLLIN | (hasPending_ ? POLLOUT : 0)), 0}, {linkWakeFd(), POLLIN, 0}};
    const int n = ::poll(fds, 2, kLinkPassWaitMs);
    if (n <= 0) return;
    if (fds[1].revents & POLLIN) drainLinkWake();
    if (fds[0].revents & POLLIN) {
        if (!receive()) dropConnection("closed by the service");
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        dropConnection("closed by the service");
    }
}

bool SysLink::flushOut() {
    for (;;) {
        if (!hasPending_) {
            if (!SndMsgQueue::global().take(pending_)) return true;
            hasPending_ = true;
            if (pending_.size() > SysLinkInbound::kMaxPacket) {
                ZLOG(2, "system service link: %s is longer than %zu bytes; not sent",
                     SndMsgQueue::describe(pending_).c_str(), SysLinkInbound::kMaxPacket);
                pending_.clear();
                hasPending_ = false;
                continue;
            }
        }
        const ssize_t n = ::send(sock_, pending_.data(), pending_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            carried_ = true;
            pending_.clear();
            hasPending_ = false;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;  // sent when the socket has room
        if (errno == EMSGSIZE || errno == ENOBUFS) {
            ZLOG(2, "system service link: %s could not be sent (%s); dropped",
                 SndMsgQueue::describe(pending_).c_str(), std::strerror(errno));
            pending_.clear();
            hasPending_ = false;
            continue;
        }
        return false;
    }
}

bool SysLink::receive() {
    // More than a pass reads stays for the next pass, after the sends.
    for (int packets = 0; packets < kMaxPacketsPerPass; ++packets) {
        iovec iov{buf_.data(), buf_.size()};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(sock_, &msg, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (n == 0) {
            // The end of the connection, or an empty packet: only the end
            // leaves the peer's side shut.
            pollfd p{sock_, POLLRDHUP, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP))) return false;
            carried_ = true;
            SysLinkInbound::handle(std::string_view(), false, sink_);
            continue;
        }
        carried_ = true;
        const bool truncated = (msg.msg_flags & MSG_TRUNC) != 0;
        SysLinkInbound::handle(std::string_view(buf_.data(), static_cast<size_t>(n)), truncated, sink_);
    }
    return true;
}

}  // namespace internal
}  // namespace base
}  // namespace zel
