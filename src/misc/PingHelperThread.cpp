/*
 * Pings one host from a worker thread and turns each matching echo reply into a line of text.
 * open() prepares the socket and the per-run fields and then starts the loop that calls
 * threadRun(). The atomic state_ links the two sides: 0 finished, 1 running, 2 paused. pause(),
 * resume() and finish() only change that number, and the worker acts on it at its next pass. The
 * send time travels inside the packet, so no table of outstanding requests is kept.
 */
#include "misc/PingHelperThread.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "misc/internal/IcmpEcho.h"
#include "type/TVchar.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/ClockSource.h"

namespace zel {
namespace misc {

namespace {

constexpr uint64_t kSendIntervalMs = 1000;
// How long one pass waits for a reply, and how many datagrams it reads at
// most (a raw socket sees every ICMP message the host receives).
constexpr int kPollMs = 20;
// The cap lets a pass end under heavy ICMP traffic, so that the state and the send interval are
// still checked.
constexpr int kMaxReadsPerPass = 16;

void wallNow(uint32_t& sec, uint32_t& usec) {
    const int64_t ns = util::internal::ClockSource::wallNowNs();
    // The packet carries 32-bit fields; both ends truncate alike.
    sec = static_cast<uint32_t>(ns / 1000000000LL);
    // The remainder below one second, in microseconds: 1500000000 ns gives 1 s and 500000 us.
    usec = static_cast<uint32_t>((ns % 1000000000LL) / 1000);
}

// Identifiers differ between workers, so two runs side by side (or another
// ping on the host) do not take each other's replies.
uint16_t nextIdent() {
    // Atomic because workers may be opened from different threads. The sum is cut to 16 bits:
    // process 3000 with counter 0 gives 93000, which becomes 27464, and the next worker gets
    // 27465.
    static std::atomic<uint16_t> counter{0};
    return static_cast<uint16_t>(static_cast<unsigned>(getpid()) * 31u + counter.fetch_add(1));
}

}  // namespace

namespace internal {

// One's complement sum over big-endian 16-bit words. The carry is folded back after each addition,
// so the sum stays within 16 bits. An odd last byte counts as the high half of a word: 08 00 01
// sums to 0x0800 + 0x0100 = 0x0900 and yields 0xF6FF.
uint16_t internetChecksum(const uint8_t* data, size_t len) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < len; i += 2) {
        sum += (static_cast<uint32_t>(data[i]) << 8) | data[i + 1];
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    if (i < len) {
        sum += static_cast<uint32_t>(data[i]) << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

// `p` must have room for kEchoRequestSize bytes. Identifier and sequence go high byte first as
// ICMP requires; the two times stay in host byte order, since the reply brings them back unchanged
// and recv_echo_reply() copies them out the same way.
void buildEchoRequest(uint8_t* p, int id, int seq, uint32_t sec, uint32_t usec) {
    memset(p, 0, kEchoRequestSize);
    p[0] = 8;
    p[1] = 0;
    p[4] = static_cast<uint8_t>((id >> 8) & 0xFF);
    p[5] = static_cast<uint8_t>(id & 0xFF);
    p[6] = static_cast<uint8_t>((seq >> 8) & 0xFF);
    p[7] = static_cast<uint8_t>(seq & 0xFF);
    memcpy(p + 8, &sec, 4);
    memcpy(p + 12, &usec, 4);
    memcpy(p + 16, "12345678", 8);
    const uint16_t tail = 12345;
    memcpy(p + 24, &tail, 2);
    p[26] = 0;
    // Computed last, while bytes 2 and 3 are still zero from the memset: the checksum covers the
    // whole message with its own field taken as zero.
    const uint16_t cs = internetChecksum(p, kEchoRequestSize);
    p[2] = static_cast<uint8_t>(cs >> 8);
    p[3] = static_cast<uint8_t>(cs & 0xFF);
}

}  // namespace internal

PingHelperThread::PingHelperThread(std::string const& host, zel::data::TVchar* out)
    : ZelThread(30), host_(host), out_(out) {}

PingHelperThread::~PingHelperThread() {
    // State 0 makes the worker's next pass return false, so the loop is already on its way out
    // when stop() is called.
    finish();
    // The loop calls threadRun(), which uses this class's members.
    stop();
    closeSocket();
}

void PingHelperThread::closeSocket() {
    // The exchange hands the descriptor to exactly one caller. The worker and the owner may both
    // get here, and a second close could hit a descriptor number that has been reused meanwhile.
    const int s = sock_.exchange(-1);
    if (s >= 0) ::close(s);
}

bool PingHelperThread::open() {
    // A paused run counts as going too; it must be finished before open() works again.
    if (state_.load() != 0) {
        ZLOG(2, "ping %s: already running", host_.c_str());
        return false;
    }
    // A finished run's thread may still be in its last pass.
    stop();
    closeSocket();

    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_protocol = IPPROTO_ICMP;
    addrinfo* res = nullptr;
    const int gai = host_.empty() ? EAI_NONAME : getaddrinfo(host_.c_str(), nullptr, &hints, &res);
    if (gai != 0 || !res) {
        ZLOG(2, "ping %s: host not found (%s)", host_.c_str(), gai_strerror(gai != 0 ? gai : EAI_NONAME));
        if (res) freeaddrinfo(res);
        return false;
    }
    // Only the first address is used. The AF_INET hint guarantees that it is a sockaddr_in.
    memcpy(&target_, res->ai_addr, sizeof target_);
    freeaddrinfo(res);

    // Non-blocking, so a receive cannot hang the pass if the datagram poll() announced is gone.
    const int s = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s < 0) {
        ZLOG(2, "ping %s: cannot open a raw ICMP socket: %s", host_.c_str(), strerror(errno));
        return false;
    }
    // All fields the worker reads are set before start(). state_ must already be 1 by then, or the
    // first pass would see 0, close the socket and end the thread.
    sock_.store(s);
    ident_ = nextIdent();
    seq_ = 0;
    sentOnce_ = false;
    sendFailLogged_ = false;
    recvFailLogged_ = false;
    state_.store(1);
    if (!start()) {
        state_.store(0);
        closeSocket();
        ZLOG(3, "ping %s: worker thread not started", host_.c_str());
        return false;
    }
    return true;
}

bool PingHelperThread::pause() {
    // The compare-and-exchange changes the state only from running, so a late pause() cannot bring
    // a finished run back to life.
    int expected = 1;
    return state_.compare_exchange_strong(expected, 2);
}

bool PingHelperThread::resume() {
    int expected = 2;
    return state_.compare_exchange_strong(expected, 1);
}

bool PingHelperThread::finish() { return state_.exchange(0) != 0; }

bool PingHelperThread::threadRun() {
    const int st = state_.load();
    const int sock = sock_.load();
    // The worker closes the socket itself when the run is finished; returning false ends the loop.
    if (st == 0 || sock < 0) {
        closeSocket();
        return false;
    }
    // A paused pass skips the sending but still reads, so replies to earlier requests are
    // reported.
    if (st == 1) {
        const uint64_t now = util::DateUtil::getMsTimeStamp();
        // sentOnce_ makes the first pass send at once, with sequence number 1.
        if (!sentOnce_ || now - lastSendMs_ >= kSendIntervalMs) {
            ++seq_;
            if (send_echo_request(sock, &target_, ident_, seq_) != 0 && !sendFailLogged_) {
                sendFailLogged_ = true;
                ZLOG(2, "ping %s: send failed: %s", host_.c_str(), strerror(errno));
            }
            // Recorded after a failed send as well, so failures are retried once per interval and
            // not on every pass.
            sentOnce_ = true;
            lastSendMs_ = now;
        }
    }
    for (int i = 0; i < kMaxReadsPerPass; ++i) {
        pollfd p{sock, POLLIN, 0};
        // Only the first poll waits; the later ones just drain what has already arrived.
        if (poll(&p, 1, i == 0 ? kPollMs : 0) <= 0 || !(p.revents & POLLIN)) break;
        if (recv_echo_reply(sock, ident_) != 0) {
            if (!recvFailLogged_) {
                recvFailLogged_ = true;
                ZLOG(3, "ping %s: receive failed: %s", host_.c_str(), strerror(errno));
            }
            break;
        }
    }
    return true;
}

int PingHelperThread::send_echo_request(int sock, sockaddr_in* addr, int id, int seq) {
    if (!addr) return -1;
    uint8_t packet[internal::kEchoRequestSize];
    uint32_t sec, usec;
    wallNow(sec, usec);
    internal::buildEchoRequest(packet, id, seq, sec, usec);
    const ssize_t n = sendto(sock, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(addr),
                             static_cast<socklen_t>(sizeof(sockaddr_in)));
    return n == static_cast<ssize_t>(sizeof packet) ? 0 : -1;
}

int PingHelperThread::recv_echo_reply(int sock, int id) {
    // Holds the largest possible IPv4 datagram, 65535 bytes.
    static constexpr size_t kBufSize = 65536;
    std::vector<uint8_t> buf(kBufSize);
    sockaddr_in from;
    memset(&from, 0, sizeof from);
    socklen_t fromLen = sizeof from;
    const ssize_t n =
        recvfrom(sock, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;

    // The datagram starts with the IP header; whatever is too short to hold
    // it, or the ICMP header and the send time, is not a reply of ours.
    const size_t len = static_cast<size_t>(n);
    if (len < 20) return 0;
    // The low four bits give the header length in 32-bit words: 0x45 means 5 * 4 = 20 bytes.
    const size_t ihl = static_cast<size_t>(buf[0] & 0x0F) * 4;
    // The 16 bytes are the 8-byte ICMP header and the two 4-byte times.
    if (ihl < 20 || len < ihl + 16) return 0;
    const uint8_t* icmp = buf.data() + ihl;
    // Type 0, code 0 is an echo reply. Pinging this host also delivers the request itself (type
    // 8), which is skipped here.
    if (icmp[0] != 0 || icmp[1] != 0) return 0;
    const uint16_t rid = static_cast<uint16_t>((icmp[4] << 8) | icmp[5]);
    if (rid != static_cast<uint16_t>(id)) return 0;
    const uint16_t seq = static_cast<uint16_t>((icmp[6] << 8) | icmp[7]);

    uint32_t sentSec, sentUsec, nowSec, nowUsec;
    memcpy(&sentSec, icmp + 8, 4);
    memcpy(&sentUsec, icmp + 12, 4);
    wallNow(nowSec, nowUsec);
    // The microsecond difference may be negative until the seconds are added: sent at 10.900000
    // and received at 11.100000 gives -800000 + 1000000 = 200000 us, or 200.00 ms.
    int64_t elapsedUs = static_cast<int64_t>(nowUsec) - static_cast<int64_t>(sentUsec);
    const int64_t secs = static_cast<int64_t>(nowSec) - static_cast<int64_t>(sentSec);
    if (secs > 0) elapsedUs += secs * 1000000;
    const double ms = static_cast<double>(elapsedUs) / 1000.0;

    char addr[INET_ADDRSTRLEN] = "?";
    if (fromLen >= sizeof(sockaddr_in) && from.sin_family == AF_INET)
        inet_ntop(AF_INET, &from.sin_addr, addr, sizeof addr);
    if (out_) out_->set(util::StringUtil::snprintf("ping %s seq=%-5d %8.2fms\n", addr, static_cast<int>(seq), ms));
    return 0;
}

}  // namespace misc
}  // namespace zel
