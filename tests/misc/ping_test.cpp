// test-labels: threads
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "misc/PingHelperThread.h"
#include "misc/internal/IcmpEcho.h"
#include "support/TestSupport.h"
#include "type/TVchar.h"
#include "util/internal/ClockSource.h"

using zel::data::TVchar;
using zel::misc::PingHelperThread;
using zel::misc::internal::internetChecksum;
using zel::misc::internal::kEchoRequestSize;
using zel::util::internal::ClockSource;
using zel_test::waitFor;

namespace {

constexpr int64_t kNsPerUs = 1000;
// 64 bits are needed: 1700000000 s is 1.7e18 ns, below the int64_t limit of about 9.2e18.
constexpr int64_t kNsPerSec = 1000000000;

// The pin is global, so the destructor lifts it even when a failed ASSERT leaves the test early.
struct PinnedClock {
    PinnedClock(int64_t wallNs, int64_t monoNs) { ClockSource::pin(wallNs, monoNs); }
    ~PinnedClock() { ClockSource::unpin(); }
};

// A UDP socket bound to 127.0.0.1 on a free port, non-blocking, so a missing
// datagram makes a test fail instead of hang.
struct UdpPort {
    int fd = -1;
    sockaddr_in addr{};
    UdpPort() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // The port stays 0, which lets the kernel choose a free one; getsockname() then writes the
        // chosen port into addr, where senders find it.
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    }
    ~UdpPort() {
        if (fd >= 0) close(fd);
    }
    void send(const std::vector<uint8_t>& bytes) const {
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(s, 0);
        ASSERT_EQ(sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr),
                  static_cast<ssize_t>(bytes.size()));
        close(s);
    }
};

// internetChecksum() returns the complement of the sum, and this undoes it. A message that
// includes its own correct checksum sums to 0xFFFF, since a value plus its complement has all bits
// set.
uint16_t foldedSum(const uint8_t* data, size_t len) { return static_cast<uint16_t>(~internetChecksum(data, len)); }

TEST(PingChecksum, MatchesKnownSums) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Traced for the last case: FFFF + FFFF + FF00 (the odd byte padded low) is 2FEFE; folding
        // the carry gives FEFE + 2 = FF00, whose complement is 00FF.
        uint16_t checksum;
    } cases[] = {
        {"empty", {}, 0xFFFF},
        {"odd single byte is a high byte", {0x01}, 0xFEFF},
        {"carry folded back", {0xFF, 0xFF, 0x00, 0x01}, 0xFFFE},
        {"worked example of RFC 1071", {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0x220D},
        {"IPv4 header",
         {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11, 0x00, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8,
          0x00, 0xC7},
         0xB861},
        {"odd length with carries", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x00FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(internetChecksum(c.bytes.data(), c.bytes.size()), c.checksum) << c.what;
    }
}

TEST(PingRequest, CarriesIdSequenceTimeAndAChecksumThatFoldsToFFFF) {
    const int64_t sec = 1700000000;
    // The extra 789 ns must vanish when the time is cut to microseconds, leaving 123456.
    PinnedClock clock(sec * kNsPerSec + 123456 * kNsPerUs + 789, 0);
    UdpPort port;
    ASSERT_GE(port.fd, 0);
    // A plain UDP socket carries the ICMP bytes as payload, so the request can be inspected
    // without raw socket rights.
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sender, 0);

    struct Case {
        int id, seq;
        // Identifier and sequence in network byte order: 0x12345 keeps 0x2345 and is sent as 23
        // 45.
        uint8_t expect[4];
    } cases[] = {
        {1, 1, {0x00, 0x01, 0x00, 0x01}},
        {0x12345, 0xABCDE, {0x23, 0x45, 0xBC, 0xDE}},  // low 16 bits only
    };
    for (const Case& c : cases) {
        ASSERT_EQ(PingHelperThread::send_echo_request(sender, &port.addr, c.id, c.seq), 0);
        uint8_t p[64];
        ASSERT_EQ(recv(port.fd, p, sizeof p, 0), static_cast<ssize_t>(kEchoRequestSize));
        // Type 8 with code 0 is an ICMP echo request.
        EXPECT_EQ(p[0], 8);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(0, memcmp(p + 4, c.expect, 4));
        EXPECT_EQ(foldedSum(p, kEchoRequestSize), 0xFFFF);
        // Seconds and microseconds lie in host byte order, unlike the identifier. An echo returns
        // the data unchanged to the same machine, so no conversion is needed. memcpy avoids a
        // misaligned read.
        uint32_t s, us;
        memcpy(&s, p + 8, 4);
        memcpy(&us, p + 12, 4);
        EXPECT_EQ(s, static_cast<uint32_t>(sec));
        EXPECT_EQ(us, 123456u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 16), 8), "12345678");
        uint16_t tail;
        memcpy(&tail, p + 24, 2);
        EXPECT_EQ(tail, 12345);
        EXPECT_EQ(p[26], 0);
    }
    close(sender);
    // A bad socket is reported as -1.
    EXPECT_EQ(PingHelperThread::send_echo_request(-1, &port.addr, 1, 1), -1);
}

// An IP header of `ihl` words followed by an ICMP message with the given
// type, identifier, sequence and send time.
std::vector<uint8_t> datagram(int ihl, uint8_t type, uint16_t id, uint16_t seq, uint32_t sec, uint32_t usec) {
    std::vector<uint8_t> d(static_cast<size_t>(ihl) * 4, 0);
    // The high half of the byte is IP version 4, the low half the header length in 32-bit words: 5
    // gives 0x45, a header of 20 bytes.
    d[0] = static_cast<uint8_t>(0x40 | ihl);
    std::vector<uint8_t> icmp(kEchoRequestSize, 0);
    icmp[0] = type;
    icmp[4] = static_cast<uint8_t>(id >> 8);
    icmp[5] = static_cast<uint8_t>(id);
    icmp[6] = static_cast<uint8_t>(seq >> 8);
    icmp[7] = static_cast<uint8_t>(seq);
    // Copied in host order, matching how send_echo_request() lays out the time.
    memcpy(icmp.data() + 8, &sec, 4);
    memcpy(icmp.data() + 12, &usec, 4);
    d.insert(d.end(), icmp.begin(), icmp.end());
    return d;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

TEST(PingReply, ReportsOnlyEchoRepliesForItsIdentifier) {
    const uint32_t sec = 1700000000;
    // 1.5 ms after a request sent at sec + 0.100000.
    PinnedClock clock(int64_t(sec) * kNsPerSec + 101500 * kNsPerUs, 0);
    // The label is padded to 24 columns and the time right-aligned in 8. The clock stands at 101.5
    // ms past the second and the request left at 100 ms, which gives 1.50; a second earlier gives
    // 1001.50.
    const std::string line1 = std::string("ping 127.0.0.1 seq=1    ") + " " + "    1.50ms\n";
    // Not empty, so an ignored datagram can be told from one that cleared the text.
    const std::string untouched = "before";

    struct Case {
        const char* what;
        // The 24-byte header shows that the ICMP part is found by the length field and not at a
        // fixed 20. Length 15 claims 60 bytes where 47 arrived, length 4 claims 16, and 30 bytes
        // end inside the send time, which occupies bytes 28 to 35.
        std::vector<uint8_t> bytes;
        std::string expect;
    } cases[] = {
        {"20-byte IP header", datagram(5, 0, 7, 1, sec, 100000), line1},
        {"24-byte IP header", datagram(6, 0, 7, 1, sec, 100000), line1},
        {"one second earlier", datagram(5, 0, 7, 300, sec - 1, 100000),
         std::string("ping 127.0.0.1 seq=300  ") + " " + " 1001.50ms\n"},
        {"another identifier", datagram(5, 0, 8, 1, sec, 100000), untouched},
        {"echo request, not reply", datagram(5, 8, 7, 1, sec, 100000), untouched},
        {"shorter than an IP header", std::vector<uint8_t>(12, 0x45), untouched},
        {"header longer than the datagram", cut(datagram(15, 0, 7, 1, sec, 100000), 47), untouched},
        {"header length below 20", datagram(4, 0, 7, 1, sec, 100000), untouched},
        {"cut before the send time", cut(datagram(5, 0, 7, 1, sec, 100000), 30), untouched},
    };
    UdpPort port;
    ASSERT_GE(port.fd, 0);
    for (const Case& c : cases) {
        TVchar out("", "");
        out.set(untouched);
        PingHelperThread ping("127.0.0.1", &out);
        port.send(c.bytes);
        // Ignored datagrams return 0 just like accepted ones, so only the text below tells them
        // apart.
        EXPECT_EQ(ping.recv_echo_reply(port.fd, 7), 0) << c.what;
        EXPECT_EQ(out.toStr(0), c.expect) << c.what;
    }
}

TEST(PingReply, NoDataIsZeroOtherErrorsMinusOne) {
    TVchar out("", "");
    PingHelperThread ping("127.0.0.1", &out);
    UdpPort port;
    ASSERT_GE(port.fd, 0);
    // Nothing is queued on the non-blocking socket, which counts as no reply yet and not as an
    // error.
    EXPECT_EQ(ping.recv_echo_reply(port.fd, 7), 0);
    EXPECT_EQ(ping.recv_echo_reply(-1, 7), -1);
    EXPECT_EQ(out.toStr(0), "");
}

TEST(PingState, FinishedWorkerRefusesPauseResumeFinishAndAnEmptyHost) {
    TVchar out("", "");
    PingHelperThread ping("", &out);
    // Before a successful open() there is no running worker to pause, resume or finish.
    EXPECT_FALSE(ping.pause());
    EXPECT_FALSE(ping.resume());
    EXPECT_FALSE(ping.finish());
    EXPECT_FALSE(ping.open());
    // The refused open() has left the object in the same idle state.
    EXPECT_FALSE(ping.pause());
}

bool rawIcmpPermitted() {
    const int s = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s < 0) return false;
    close(s);
    return true;
}

// Returns once the worker has run at least one whole pass after the call:
// each task runs after a pass, and one task at most per pass.
void passFence(PingHelperThread& ping) {
    // The first task may run at the end of a pass that had already begun before the call. The
    // second needs a further pass, and that one lies wholly after the call.
    for (int i = 0; i < 2; ++i) {
        std::atomic<bool> ran{false};
        zel_test::post(ping.looper(), [&ran] { ran.store(true); });
        ASSERT_TRUE(waitFor([&] { return ran.load(); }));
    }
}

// compare() limits the count to the length of s, so a shorter string simply differs.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

TEST(PingRun, RepliesFromLoopbackPauseResumeAndFinish) {
    if (!rawIcmpPermitted()) GTEST_SKIP() << "no permission for raw ICMP sockets (CAP_NET_RAW)";
    // The monotonic clock decides when the next request is due; pinned, it
    // sends one only when the test moves it on.
    const int64_t wall = 1700000000LL * kNsPerSec;
    const int64_t mono = 5000 * kNsPerSec;
    PinnedClock clock(wall, mono);

    TVchar out("", "");
    PingHelperThread ping("127.0.0.1", &out);
    ASSERT_TRUE(ping.open());
    // A second open() is refused while the worker runs.
    EXPECT_FALSE(ping.open());
    // The space after the number keeps seq=1 from matching seq=10.
    ASSERT_TRUE(waitFor([&] { return startsWith(out.toStr(0), "ping 127.0.0.1 seq=1 "); }));

    EXPECT_TRUE(ping.pause());
    EXPECT_FALSE(ping.pause());
    // Lets a pass that began before the pause finish. Otherwise it could see the moved clock and
    // still send request 2.
    passFence(ping);
    // Two seconds on, the next request is overdue; the fences then give the paused worker whole
    // passes in which it must not send.
    ClockSource::pin(wall + 2 * kNsPerSec, mono + 2 * kNsPerSec);
    passFence(ping);
    passFence(ping);
    EXPECT_TRUE(startsWith(out.toStr(0), "ping 127.0.0.1 seq=1 ")) << out.toStr(0);

    EXPECT_TRUE(ping.resume());
    EXPECT_FALSE(ping.resume());
    // The clock is not moved again: the overdue request goes out on resuming, and its number is 2
    // because the pause used none up.
    ASSERT_TRUE(waitFor([&] { return startsWith(out.toStr(0), "ping 127.0.0.1 seq=2 "); }));

    EXPECT_TRUE(ping.finish());
    EXPECT_FALSE(ping.finish());
    zel::ZelLooper* looper = ping.looper();
    ASSERT_NE(looper, nullptr);
    // finish() is followed by a wait because the looper may still be winding down when it returns.
    EXPECT_TRUE(waitFor([&] { return looper->dead(); }));
}

TEST(PingRun, DestroyedWhileRunning) {
    if (!rawIcmpPermitted()) GTEST_SKIP() << "no permission for raw ICMP sockets (CAP_NET_RAW)";
    TVchar out("", "");
    auto* ping = new PingHelperThread("127.0.0.1", &out);
    ASSERT_TRUE(ping->open());
    ASSERT_TRUE(waitFor([&] { return !out.toStr(0).empty(); }));
    delete ping;  // finishes and joins; the variable outlives it
    // The clock is not pinned here, so more than one request may have gone out and the number is
    // left open.
    EXPECT_TRUE(startsWith(out.toStr(0), "ping 127.0.0.1 seq="));
}

}  // namespace
