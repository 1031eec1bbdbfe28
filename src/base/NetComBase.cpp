#include "base/NetComBase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "base/internal/PortSettings.h"
#include "base/internal/PrintSpooler.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/PlainNumber.h"

namespace zel {

using util::KVUtil;
using util::StringUtil;
using util::Util;

namespace {

const char* const kKeys = "p,b,s,r,o,m,h,t,d,l,f,c,e";
constexpr int kReconnectBoundMs = 100;
constexpr uint64_t kReconnectSpacingMs = 1000;
// A block whose sending makes no progress for this long has failed.
constexpr int kSendStallMs = 1000;

// One connection attempt that waits at most `boundMs` for the handshake. The
// socket is left non-blocking, as the opening connect leaves it.
int connectWithin(const std::string& ip, int port, int boundMs) {
    if (port <= 0 || port > 65535) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd == 0) {  // 0 means "no socket" to the ports
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (errno != EINPROGRESS && errno != EINTR) {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (::poll(&p, 1, boundMs) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the whole block; false when the connection fails or stops taking
// bytes for kSendStallMs.
bool sendAll(int64_t socket, const std::vector<uint8_t>& block) {
    const char* p = reinterpret_cast<const char*>(block.data());
    std::size_t left = block.size();
    while (left > 0) {
        const int n = Util::socketWrite(socket, p, static_cast<int>(std::min<std::size_t>(left, 1 << 20)),
                                        MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd w{static_cast<int>(socket), POLLOUT, 0};
        const int pr = ::poll(&w, 1, kSendStallMs);
        if (pr < 0 && errno == EINTR) continue;
        if (pr <= 0 || (w.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

}  // namespace

// ---- network port ----

NetComBase::~NetComBase() { shutDown(); }

int NetComBase::set(const std::string& json) {
    if (json.empty()) return 0;
    if (status() > 0) {
        ZLOG(1, "network port settings refused: the port is open, close it first");
        return 0;
    }
    std::vector<KV_Str_Str> kv;
    KVUtil::build(kv, kKeys, "");
    if (!Util::getValsFromJsonc(json, kv)) return 0;
    Settings c = cfg_;
    c.path = KVUtil::getVal(kv, "p");
    if (c.path.empty()) {
        ZLOG(1, "network port settings: no address \"p\"");
        return 0;
    }
    const std::string b = KVUtil::getVal(kv, "b");
    if (!util::internal::isPlainNumber(b)) {
        ZLOG(1, "network port settings: port \"b\" is \"%s\", not a number", b.c_str());
        return 0;
    }
    c.baud = StringUtil::safeStoi(b);
    if (!base::internal::readFraming(kv, false, c)) return 0;
    if (KVUtil::isOn(kv, "e")) c.sendEnable = true;
    cfg_ = c;
    statusChange(0);
    return 1;
}

int64_t NetComBase::openPort() {
    if (cfg_.path.empty() || cfg_.baud <= 0) return -1;
    return Util::socketConnect(cfg_.path.c_str(), cfg_.baud);
}

void NetComBase::closePort() {
    const int64_t h = handle_.load();
    if (h > 0) Util::socketClose(static_cast<int>(h));
}

void NetComBase::dropConnection() {
    closePort();
    handle_.store(-1);
}

int NetComBase::reconnect() {
    if (handle_.load() <= 0) {
        const uint64_t now = util::DateUtil::getMsTimeStamp();
        if (attempted_ && now - lastAttemptMs_ < kReconnectSpacingMs) return 0;
        attempted_ = true;
        lastAttemptMs_ = now;
        const int fd = connectWithin(cfg_.path, cfg_.baud, kReconnectBoundMs);
        handle_.store(fd);
        ZLOG(1, "reconnect socket ID=%d", fd);
        if (fd <= 0) return 0;
    }
    // Back to 1 after a block was sent or frames came, announced; a pause
    // stays until resume().
    std::lock_guard<std::recursive_mutex> lk(statusMtx_);
    const int s = status();
    if (s == 10 || s == 11) statusChange(1);
    return 1;
}

void NetComBase::writeToDevice() {
    const int64_t h = handle_.load();
    if (!cfg_.sendEnable || h <= 0) return;
    std::vector<uint8_t> block;
    if (!takeBlock(block)) return;
    if (!sendAll(h, block)) {
        ZLOG(1, "network port %s:%d: sending a block of %zu bytes failed", cfg_.path.c_str(), cfg_.baud,
             block.size());
        statusChange(3);
        return;
    }
    statusAfterSuccess(10);
}

void NetComBase::readFromDevice() {
    const int64_t h = handle_.load();
    if (h <= 0) return;
    // Without send enable, writers wait while the port reads.
    std::unique_lock<std::mutex> wl(writeMtx_, std::defer_lock);
    if (!cfg_.sendEnable) wl.lock();
    const int fd = static_cast<int>(h);
    const int threshold = bufferSize() / 4 * 3;
    bool got = false;
    bool lost = false;
    // The whole read of one tick ends within the read window from its start,
    // however the peer spaces its bytes: a peer trickling a byte now and
    // then must not hold the shared ticker (and writers waiting on the write
    // lock). A frame not complete by then stays buffered for the next tick.
    const uint64_t start = util::DateUtil::getMsTimeStamp();
    for (;;) {
        const int room = readRoom();
        if (room <= 0) break;
        const ssize_t n = ::recv(fd, chunk_.data(), static_cast<std::size_t>(room), MSG_DONTWAIT);
        if (n > 0) {
            got = true;
            if (appendReceived(chunk_.data(), static_cast<int>(n)) > threshold) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            lost = true;
            break;
        }
        if (!got) return;
        const int64_t elapsed = static_cast<int64_t>(util::DateUtil::getMsTimeStamp() - start);
        if (elapsed >= cfg_.readWindowMs) break;
        // Wait for more within the read window instead of spinning.
        pollfd r{fd, POLLIN, 0};
        ::poll(&r, 1, static_cast<int>(cfg_.readWindowMs - elapsed));
    }
    if (got) parseData();
    if (lost) {
        // The peer closed the connection or it broke: a later tick connects
        // again. What arrived before is parsed above.
        ZLOG(1, "network port %s:%d: connection closed, reconnecting", cfg_.path.c_str(), cfg_.baud);
        dropConnection();
    }
}

// ---- print-spooler port ----

USBPrinterBase::~USBPrinterBase() { shutDown(); }

int USBPrinterBase::set(const std::string& json) {
    if (json.empty()) return 0;
    if (status() > 0) {
        ZLOG(1, "printer port settings refused: the port is open, close it first");
        return 0;
    }
    std::vector<KV_Str_Str> kv;
    KVUtil::build(kv, kKeys, "");
    if (!Util::getValsFromJsonc(json, kv)) return 0;
    const std::string p = KVUtil::getVal(kv, "p");
    if (p.empty()) {
        ZLOG(1, "printer port settings: no printer name \"p\"");
        return 0;
    }
    Settings c;
    c.path = p;
    c.sendEnable = cfg_.sendEnable || KVUtil::isOn(kv, "e");
    c.format.mode = 0;
    c.readWindowMs = 100;
    cfg_ = c;
    statusChange(0);
    return 1;
}

int USBPrinterBase::rd(std::vector<uint8_t>&) { return 0; }

void USBPrinterBase::readFromDevice() {}

int64_t USBPrinterBase::openPort() { return 1; }

void USBPrinterBase::closePort() {}

void USBPrinterBase::writeToDevice() {
    std::vector<uint8_t> block;
    if (!takeBlock(block)) return;
    // Held for this job, so a spooler installed meanwhile takes the next one.
    const std::shared_ptr<base::internal::PrintSpooler> spooler = base::internal::printSpooler();
    std::vector<std::string> printers;
    if (!spooler->listPrinters(printers)) {
        ZLOG(1, "Failed to enumerate printers.");
        statusChange(3);
        return;
    }
    std::string name = cfg_.path;
    if (name == "USB1" && !spooler->defaultPrinter(name)) {
        ZLOG(1, "获取默认失败.");
        statusChange(3);
        return;
    }
    if (std::find(printers.begin(), printers.end(), name) == printers.end()) {
        ZLOG(1, "Failed to Found printer.");
        statusChange(3);
        return;
    }
    if (!spooler->printRaw(name, "Test Document", block)) {
        statusChange(3);
        return;
    }
    statusAfterSuccess(1);
}

}  // namespace zel
