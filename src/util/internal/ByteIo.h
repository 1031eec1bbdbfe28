#pragma once
// Shared by the socket and serial bodies of Util: the clock their time-outs
// are measured on, descriptor checks, error texts and the counted read loop.
#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

#include "util/DateUtil.h"

namespace zel {
namespace util {
namespace internal {

// Monotonic milliseconds: setting the wall clock must not stretch or cut a
// time-out short.
inline long long ioNowMs() { return static_cast<long long>(DateUtil::getMsTimeStamp()); }

// The descriptor a 64-bit handle carries, or -1 when it cannot be one.
inline int handleToFd(long long handle) {
    return (handle < 0 || handle > INT_MAX) ? -1 : static_cast<int>(handle);
}

// Thread-safe error text (port threads log failures concurrently).
inline std::string errnoText(int e) {
    char buf[128];
    return std::string(strerror_r(e, buf, sizeof buf));
}

// Collects `count` bytes (or, for `count` 0, the first bytes that arrive) from
// `fd` within `timeoutMs` milliseconds. `readOnce(dst, want)` returns the
// bytes read, 0 when nothing is waiting, or -1 when the peer is gone or the
// descriptor failed. Each read asks for no more than the room left up to
// `count` (256 for `count` 0), so the caller's buffer never overflows. Between
// reads the thread sleeps in poll until data arrives or the time is up.
// Returns the byte count, or -1 on time-out (bytes already received stay in
// the buffer) or as soon as the peer is gone.
template <class ReadOnce>
int readAllWithin(int fd, char* buffer, unsigned count, unsigned timeoutMs, ReadOnce readOnce) {
    const long long start = ioNowMs();
    unsigned total = 0;
    bool hungUp = false;
    for (;;) {
        const std::size_t want = count == 0 ? 256 : count - total;
        const int n = readOnce(buffer + total, want);
        if (n < 0) return -1;
        if (n > 0) {
            total += static_cast<unsigned>(n);
            if (total >= count) return static_cast<int>(total);
            hungUp = false;
            continue;
        }
        // Nothing to read although poll reported a hang-up: the line is dead,
        // waiting out the time-out would only delay the caller.
        if (hungUp) return -1;
        const long long elapsed = ioNowMs() - start;
        if (elapsed > static_cast<long long>(timeoutMs)) return -1;
        // Wake on data, or at the first millisecond past the time-out.
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(timeoutMs - elapsed + 1));
        if (r < 0 && errno != EINTR) return -1;
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp = true;
    }
}

}  // namespace internal
}  // namespace util
}  // namespace zel
