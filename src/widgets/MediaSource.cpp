/*
 * Sorts media source texts by prefix and suffix, probes RTSP servers, and holds the channel
 * records with their screen geometry. A probe runs in a fixed order: split the URL, resolve the
 * host, try each address until one connects, send an OPTIONS request and wait for one receive. The
 * socket helpers use poll to bound the waits for connecting and receiving, with time-outs held in
 * process-wide atomics. The channel records are plain shared data without a lock of their own.
 */
#include "widgets/MediaSource.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "util/StringUtil.h"
#include "widgets/internal/RtspProbeTimeouts.h"

namespace zel {

using util::StringUtil;

// Each record's index equals its array position. If kMediaChannels grew without a new entry here,
// the extra record would be default-built with index 0.
video_para_t video_para[kMediaChannels] = {video_para_t(0), video_para_t(1),
                                                 video_para_t(2), video_para_t(3)};

namespace {

// Atomic, so a time-out can be changed while a probe runs on another thread. A probe reads the
// connect value once, before its first address, and the receive value when it starts waiting for
// the reply.
std::atomic<int> g_connectTimeoutMs{internal::kRtspDefaultTimeoutMs};
std::atomic<int> g_recvTimeoutMs{internal::kRtspDefaultTimeoutMs};

constexpr int kDefaultRtspPort = 554;
constexpr std::size_t kSchemeLength = 7;  // "rtsp://"
constexpr std::size_t kRequestMax = 2047;
constexpr std::size_t kReplyMax = 4095;

bool isStream(const std::string& src) { return isrtsp(src) || ishttp(src) || iscamera(src); }

// The decimal port after a ":"; digits are read up to the first non-digit.
// 0 when there are none or the number leaves 1-65535.
int readPort(const std::string& text) {
    long value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after every digit, so value never exceeds 655359 and cannot overflow however long
        // the text is. "8554" gives 8554, "65536" gives 0.
        if (value > 65535) return 0;
    }
    return i == 0 ? 0 : static_cast<int>(value);
}

// Connects `fd` to `ai`, giving up after `timeoutMs`. The socket is left in
// blocking mode again on success.
bool connectWithin(int fd, const addrinfo* ai, int timeoutMs) {
    const int flags = ::fcntl(fd, F_GETFL);
    // A blocking connect would wait for the system's own, much longer limit. In non-blocking mode
    // it returns at once with EINPROGRESS and the poll below sets the limit.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd p{fd, POLLOUT, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r <= 0) return false;
        int err = 0;
        socklen_t len = sizeof err;
        // A socket also becomes writable when the attempt fails, so only SO_ERROR tells whether
        // the connection was made.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
    }
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

// One receive of at most `size` bytes within `timeoutMs`: the byte count, 0
// when the peer closed, or -1 with errno set (ETIMEDOUT when nothing came).
ssize_t recvWithin(int fd, char* buf, std::size_t size, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) {
        // A poll that runs out of time does not set errno, and the caller reports errno.
        errno = ETIMEDOUT;
        return -1;
    }
    ssize_t n;
    do {
        n = ::recv(fd, buf, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

namespace internal {
int rtspConnectTimeoutMs() { return g_connectTimeoutMs.load(); }
// Passed to poll as it is: 0 does not wait and a negative value waits without limit.
void setRtspConnectTimeoutMs(int ms) { g_connectTimeoutMs.store(ms); }
int rtspRecvTimeoutMs() { return g_recvTimeoutMs.load(); }
void setRtspRecvTimeoutMs(int ms) { g_recvTimeoutMs.store(ms); }
}  // namespace internal

bool isrtsp(const std::string& src) { return StringUtil::startWithNoCase(src, "rtsp://"); }

bool ishttp(const std::string& src) { return StringUtil::startWithNoCase(src, "http://"); }

bool iscamera(const std::string& src) { return StringUtil::startWith(src, "/dev/video"); }

bool isvideo(const std::string& src) { return isStream(src) || StringUtil::endWith(src, ".mp4"); }

bool isaudio(const std::string& src) {
    return !isStream(src) && (StringUtil::endWith(src, ".wav") || StringUtil::endWith(src, ".mp3"));
}

bool ismediafile(const std::string& src) {
    return !isStream(src) && (StringUtil::endWith(src, ".mp4") || StringUtil::endWith(src, ".wav") ||
                              StringUtil::endWith(src, ".mp3"));
}

bool parse_rtsp_url(const std::string& url, std::string& host, int& port, std::string& path) {
    if (url.size() <= kSchemeLength) return false;
    const std::size_t slash = url.find('/', kSchemeLength);
    if (slash == std::string::npos) return false;
    if (url.size() - slash > kRtspPathMax) return false;

    std::string authority = url.substr(kSchemeLength, slash - kSchemeLength);
    // Credentials come before the last "@": the host is what follows it.
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);

    std::string hostPart;
    std::string rest;  // what follows the host: empty or ":" and the port
    if (!authority.empty() && authority[0] == '[') {
        // A bracketed IPv6 address: its colons are not the port separator.
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        // "[::1]:8554" gives host "::1" and rest ":8554"; anything but a colon after the bracket
        // is refused.
        hostPart = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
    } else {
        const std::size_t colon = authority.find(':');
        // Without a colon the position is npos, and substr then takes the whole authority as the
        // host.
        hostPart = authority.substr(0, colon);
        if (colon != std::string::npos) rest = authority.substr(colon);
    }
    if (hostPart.size() > kRtspHostMax) return false;

    int portNumber = kDefaultRtspPort;
    if (!rest.empty()) {
        // A colon with no digits after it yields 0 and is refused, rather than falling back to the
        // default port.
        portNumber = readPort(rest.substr(1));
        if (portNumber == 0) return false;
    }
    host = hostPart;
    port = portNumber;
    path = url.substr(slash);
    return true;
}

bool check_rtsp_availability(const std::string& url) {
    // Linux sockets need no library start-up or clean-up.
    std::string host;
    std::string path;
    int port = 0;
    if (!parse_rtsp_url(url, host, port, path)) {
        std::fprintf(stderr, "Invalid RTSP URL\n");
        return false;
    }

    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted; the loop below tries them in the order returned.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        std::printf("RTSP getaddrinfo failed: %d\n", rc);
        return false;
    }

    const int connectMs = internal::rtspConnectTimeoutMs();
    int fd = -1;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        // Close-on-exec keeps the socket out of programs started meanwhile. A failure here ends
        // the probe, while a failed connect only moves on to the next address.
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            const long err = errno;
            std::printf("RTSP socket failed: %ld\n", err);
            ::freeaddrinfo(list);
            return false;
        }
        if (connectWithin(fd, ai, connectMs)) break;
        ::close(fd);
        // Marks the closed descriptor as gone, so a negative fd after the loop means that no
        // address connected.
        fd = -1;
    }
    ::freeaddrinfo(list);
    if (fd < 0) {
        std::printf("Unable to connect to RTSP server!\n");
        return false;
    }

    char request[kRequestMax + 1];
    int len = std::snprintf(request, sizeof request,
                            "OPTIONS %s RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Windows RTSP Checker\r\n\r\n",
                            path.c_str());
    if (len < 0) len = 0;
    // snprintf returns the length the full text would need, so the clamp keeps send inside the
    // buffer. A path of 1023 bytes plus 64 bytes of fixed text makes 1087, well below the limit.
    if (static_cast<std::size_t>(len) > kRequestMax) len = static_cast<int>(kRequestMax);
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which by
    // default ends the process.
    if (::send(fd, request, static_cast<std::size_t>(len), MSG_NOSIGNAL) < 0) {
        const int err = errno;
        std::printf("RTSP send failed: %d\n", err);
        ::close(fd);
        return false;
    }

    char reply[kReplyMax];
    const ssize_t n = recvWithin(fd, reply, sizeof reply, internal::rtspRecvTimeoutMs());
    // Saved before printing and closing, which may change errno.
    const int err = errno;
    if (n == 0) std::printf("RTSP Connection Test OK.\n");
    if (n < 0) std::printf("RTSP recv failed: %d\n", err);
    ::close(fd);
    // The reply's content is not examined: any bytes at all count as an answer, even an error
    // status.
    return n >= 0;
}

// Turns 1 and 3 swap width and height. With x 10, y 20, width 100, height 50 and a 480, turn 1
// gives areaX 480 - 20 - 50 = 410, areaY 10 and a size of 50 by 100. Only the area fields are
// written, so repeated calls do not add up.
void video_para_t::resetArea(int turn, int a, int b) {
    switch (turn) {
        case 1:
            areaX = a - y - height;
            areaY = x;
            areaWidth = height;
            areaHeight = width;
            break;
        case 2:
            areaX = a - x - width;
            areaY = b - y - height;
            areaWidth = width;
            areaHeight = height;
            break;
        case 3:
            areaX = y;
            areaY = b - x - width;
            areaWidth = height;
            areaHeight = width;
            break;
        default:
            areaX = x;
            areaY = y;
            areaWidth = width;
            areaHeight = height;
            break;
    }
}

}  // namespace zel
