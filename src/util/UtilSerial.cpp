// Serial ports for the serial driver base and the serial byte port.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "util/Debug.h"
#include "util/Util.h"
#include "util/internal/ByteIo.h"
#include "util/internal/SerialLine.h"

namespace zel {
namespace util {

namespace {

constexpr int kChunk = 256;
// A write that the line takes nothing of for this long has failed: a line
// held by flow control or a device that stopped reading must not hold the
// writing thread (the "varop" ticker) for ever.
constexpr int kWriteStallMs = 1000;

bool speedFor(int baud, speed_t& out) {
    static const struct {
        int baud;
        speed_t code;
    } kRates[] = {
        {50, B50},         {75, B75},           {110, B110},         {134, B134},
        {150, B150},       {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& r : kRates) {
        if (r.baud == baud) {
            out = r.code;
            return true;
        }
    }
    return false;
}

// Closes a port whose exclusive hold this process took: the exclusive flag
// lives on the terminal, which may outlive this descriptor (a pseudo-terminal
// while its master is open), so it is dropped explicitly.
int closePort(int fd) {
    ::ioctl(fd, TIOCNXCL);
    return ::close(fd);
}

}  // namespace

namespace internal {

bool applyLineSettings(termios& t, int baud, int dataBits, int parity, int stopBits) {
    speed_t speed;
    if (!speedFor(baud, speed) || ::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return false;
    tcflag_t size;
    switch (dataBits) {
        case 5: size = CS5; break;
        case 6: size = CS6; break;
        case 7: size = CS7; break;
        case 8: size = CS8; break;
        default: return false;
    }
    // Raw bytes as cfmakeraw would set them, but without its forced 8N1: the
    // port keeps its parity when the caller passes no known parity value.
    // No flow control of either kind, whatever an earlier program left on
    // the line: the settings have none, and a line waiting for a CTS or XON
    // that never comes takes no byte.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag = (t.c_cflag & ~(CSIZE | CRTSCTS)) | size | CLOCAL | CREAD;
    switch (parity) {
        case 0:
            t.c_cflag &= ~(PARENB | PARODD);
            t.c_iflag &= ~INPCK;
            break;
        case 1:
            t.c_cflag = (t.c_cflag & ~PARODD) | PARENB;
            t.c_iflag |= INPCK;
            break;
        case 2:
            t.c_cflag |= PARENB | PARODD;
            t.c_iflag |= INPCK;
            break;
        default: break;
    }
    if (stopBits == 1) t.c_cflag &= ~CSTOPB;
    else if (stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

}  // namespace internal

long long Util::openComPort(const char* port, int baud, int dataBits, int parity, int stopBits) {
    if (!port || !*port) {
        ZLOG(1, "openComPort: no port name");
        return -1;
    }
    // Non-blocking so that writes can wait in poll; reads return at once anyway.
    int fd = ::open(port, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ZLOG(1, "error ==%d", errno);
        return -1;
    }
    // The port belongs to one user. TIOCEXCL turns away later opens by other
    // users but not by root; the lock covers root as well.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);  // the exclusive flag, if set, stays with the current holder
        ZLOG(1, "error ==%d", err);
        return -1;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        ZLOG(1, "openComPort %s: cannot read line settings: %s", port, internal::errnoText(errno).c_str());
        closePort(fd);
        return -1;
    }
    if (!internal::applyLineSettings(t, baud, dataBits, parity, stopBits)) {
        ZLOG(1, "openComPort %s: unsupported baud rate %d or data bits %d", port, baud, dataBits);
        closePort(fd);
        return -1;
    }
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ZLOG(1, "openComPort %s: cannot apply line settings: %s", port, internal::errnoText(errno).c_str());
        closePort(fd);
        return -1;
    }
    return fd;
}

int Util::uartRead(long long handle, unsigned char* buffer, int /*unused*/, int size) {
    const int fd = internal::handleToFd(handle);
    if (fd < 0 || !buffer) {
        ZLOG(1, "uartRead: invalid handle %lld or buffer", handle);
        return -1;
    }
    const std::size_t want = size <= 0 ? kChunk : static_cast<std::size_t>(size);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, want);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        ZLOG(1, "uartRead: read failed %s", internal::errnoText(errno).c_str());
        return -1;
    }
}

int Util::uartReadAll(long long handle, char* buffer, unsigned char count, unsigned short timeoutMs,
                      bool /*unused*/) {
    const int fd = internal::handleToFd(handle);
    if (fd < 0 || !buffer) {
        ZLOG(1, "uartReadAll: invalid handle %lld or buffer", handle);
        return -1;
    }
    return internal::readAllWithin(fd, buffer, count, timeoutMs, [handle](char* dst, std::size_t want) {
        return uartRead(handle, reinterpret_cast<unsigned char*>(dst), 0, static_cast<int>(want));
    });
}

int Util::uartWrite(long long handle, const unsigned char* data, int offset, int count) {
    const int fd = internal::handleToFd(handle);
    if (fd < 0 || offset < 0 || count < 0 || (!data && count > 0)) {
        ZLOG(1, "uartWrite: invalid handle %lld, data, offset %d or count %d", handle, offset, count);
        return -1;
    }
    const unsigned char* p = data ? data + offset : nullptr;
    int left = count;
    while (left > 0) {
        int chunkLeft = left < kChunk ? left : kChunk;
        left -= chunkLeft;
        while (chunkLeft > 0) {
            const ssize_t n = ::write(fd, p, static_cast<std::size_t>(chunkLeft));
            if (n > 0) {
                p += n;
                chunkLeft -= static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                ZLOG(1, "uartWrite: write failed %s", internal::errnoText(errno).c_str());
                return -1;
            }
            // Output queue full: wait until the line drains, for a bounded
            // time without progress.
            pollfd w{fd, POLLOUT, 0};
            const int ready = ::poll(&w, 1, kWriteStallMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) {
                ZLOG(1, "uartWrite: waiting for port %d failed %s", fd, internal::errnoText(errno).c_str());
                return -1;
            }
            if (ready == 0) {
                ZLOG(1, "uartWrite: port %d took no byte for %d ms, %d of %d bytes unsent", fd, kWriteStallMs,
                     chunkLeft + left, count);
                return -1;
            }
            if (w.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                ZLOG(1, "uartWrite: port %d hung up", fd);
                return -1;
            }
        }
    }
    return count;
}

int Util::uartAvailable(long long handle) {
    const int fd = internal::handleToFd(handle);
    int n = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0) return -1;
    return n;
}

int Util::uartClose(long long handle) {
    const int fd = internal::handleToFd(handle);
    if (fd < 0) {
        ZLOG(1, "uartClose: invalid handle %lld", handle);
        return -1;
    }
    return closePort(fd);
}

}  // namespace util
}  // namespace zel
