// TCP client and server sockets for the network byte ports and driver bases.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/Debug.h"
#include "util/Util.h"
#include "util/internal/ByteIo.h"

namespace zel {
namespace util {

namespace {

constexpr int kConnectAttempts = 100;
constexpr int kConnectPauseMs = 50;
constexpr int kListenBacklog = 20;

// A new TCP socket. Callers treat 0 as "no socket", so a socket that landed on
// descriptor 0 (standard input closed) is moved to a higher number.
int newTcpSocket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == 0) {
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    return fd;
}

bool setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

int Util::socketConnect(const char* ip, int port) {
    // Five characters cannot hold a dotted IPv4 address; such a text is a
    // placeholder, not an address.
    if (port <= 0 || port > 65535 || !ip || std::strlen(ip) <= 5) {
        ZLOG(1, "socketConnect refused: address \"%s\" port %d", ip ? ip : "(null)", port);
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, ip, &addr.sin_addr) != 1) {
        ZLOG(1, "socketConnect refused: \"%s\" is not a dotted IPv4 address", ip);
        return -1;
    }

    int fd = newTcpSocket();
    if (fd < 0 || !setNonBlocking(fd)) {
        ZLOG(1, "ioctlsocket failed!");
        if (fd >= 0) ::close(fd);
        return -1;
    }

    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
        const int err = errno;
        ZLOG(1, "connection retVal! %d", err);
        if (err == EISCONN) return fd;
        if (err != EINPROGRESS && err != EALREADY && err != EINTR) {
            ZLOG(1, "connection failed! %d", err);
            ::close(fd);
            return -1;
        }
        ZLOG(1, "check connect again!");
        // The handshake finishing makes the socket writable, so the pause ends
        // early on success or refusal; the next connect reports which.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, kConnectPauseMs);
    }
    ::close(fd);
    return -1;
}

int Util::socketCreate(int port, bool blocking) {
    if (port < 0 || port > 65535) {
        ZLOG(3, "bind failed port %d out of range", port);
        return 0;
    }
    int fd = newTcpSocket();
    if (fd < 0) {
        ZLOG(3, "socket failed %s", internal::errnoText(errno).c_str());
        return 0;
    }
    if (!blocking && !setNonBlocking(fd)) {
        std::printf("Error: %u\n", static_cast<unsigned>(errno));
        std::fflush(stdout);
        ::close(fd);
        return 0;
    }
    // Lets a restarted server bind its port while connections of the previous
    // listener still linger in TIME_WAIT; an active listener still blocks it.
    int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        ZLOG(1, "setsockopt failed %s\n", internal::errnoText(errno).c_str());
        ::close(fd);
        return 0;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ZLOG(3, "bind failed %s", internal::errnoText(errno).c_str());
        ::close(fd);
        return 0;
    }
    if (::listen(fd, kListenBacklog) != 0) {
        ZLOG(3, "listen failed %s", internal::errnoText(errno).c_str());
        ::close(fd);
        return 0;
    }
    ZLOG(1, "listen %d success\n", port);
    return fd;
}

int Util::socketAccept(int server) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd;
    do {
        len = sizeof peer;
        fd = ::accept4(server, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ZLOG(3, "accept failed %s", internal::errnoText(errno).c_str());
        return -1;
    }
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    ZLOG(1, "accept by %s\n", text);
    return fd;
}

int Util::socketReadAll(long long socket, char* buffer, unsigned char count, unsigned short timeoutMs,
                        bool /*unused*/) {
    const int fd = internal::handleToFd(socket);
    if (fd < 0 || !buffer) {
        ZLOG(3, "socketReadAll: invalid socket %lld or buffer", socket);
        return -1;
    }
    return internal::readAllWithin(fd, buffer, count, timeoutMs, [fd](char* dst, std::size_t want) {
        for (;;) {
            const ssize_t n = ::recv(fd, dst, want, MSG_DONTWAIT);
            if (n > 0) return static_cast<int>(n);
            if (n == 0) {
                ZLOG(1, "socketReadAll: peer closed socket %d", fd);
                return -1;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            ZLOG(1, "socketReadAll: recv failed %s", internal::errnoText(errno).c_str());
            return -1;
        }
    });
}

int Util::socketWrite(long long socket, const char* data, int length, int flags) {
    const int fd = internal::handleToFd(socket);
    if (fd < 0 || length < 0 || (!data && length > 0)) {
        ZLOG(3, "socketWrite: invalid socket %lld, data or length %d", socket, length);
        return -1;
    }
    // A peer that has gone must give -1 here, not a SIGPIPE that ends the process.
    return static_cast<int>(::send(fd, data, static_cast<std::size_t>(length), flags | MSG_NOSIGNAL));
}

int Util::socketClose(int socket) {
    if (socket <= 0) return 0;
    return ::close(socket);
}

}  // namespace util
}  // namespace zel
