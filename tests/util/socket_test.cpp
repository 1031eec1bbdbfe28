// test-labels: threads
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/Util.h"

using namespace zel::util;
using namespace std::chrono;

namespace {

// Runs the socket functions of Util over real loopback TCP connections, and compares return
// values, captured log text, timings and open descriptors. Most of the connection tests get a
// listener, client and accepted peer from Pair, then write on one end and read on the other. Where
// a test depends on what the kernel or another thread has done, it polls with waitFor instead of
// sleeping for a fixed time.
class SocketTest : public ::testing::Test {
protected:
    void SetUp() override { DEBUG::set(3, false, false); }
    void TearDown() override { DEBUG::set(0, false, false); }
};

// Port 0 lets the kernel choose a free port, and getsockname is how a test learns which. The
// number comes in network byte order, hence ntohs; if the call fails, the zeroed address gives 0.
int localPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A listener on a free port with one connected client and its accepted peer.
// The backlog completes the handshake, so no second thread is needed here.
struct Pair {
    // The starting values follow the functions' own failure values: socketCreate returns 0,
    // connect and accept return -1. That is why ok() asks for more than 0 from all three.
    int server = 0, client = -1, peer = -1;
    int port = 0;
    Pair() {
        server = Util::socketCreate(0, true);
        port = localPort(server);
        client = Util::socketConnect("127.0.0.1", port);
        peer = Util::socketAccept(server);
    }
    // A test that closes one end itself must set the member to -1 or 0 afterwards, which
    // socketClose accepts as nothing to do. Otherwise the same number would be closed twice, and
    // by then it could belong to another descriptor.
    ~Pair() {
        Util::socketClose(client);
        Util::socketClose(peer);
        Util::socketClose(server);
    }
    bool ok() const { return server > 0 && client > 0 && peer > 0; }
};

// FIONREAD counts the bytes waiting without taking them. If ioctl fails, n stays -1 and matches no
// count a test waits for.
int pendingBytes(int fd) {
    int n = -1;
    ioctl(fd, FIONREAD, &n);
    return n;
}

// dup takes the lowest free number, so a socket left open between two calls takes that number and
// the second call returns a higher one. Other descriptors must not come or go in between.
int openFdCount() {
    int probe = dup(0);
    close(probe);
    return probe;  // the lowest free descriptor number
}

}  // namespace

TEST_F(SocketTest, ConnectAcceptWriteAndReadAllRoundTrip) {
    zel_test::StdoutCapture cap;
    int server = Util::socketCreate(0, true);
    ASSERT_GT(server, 0);
    const int port = localPort(server);

    // Written by the server thread and read only after join, so it needs no lock.
    std::string serverGot;
    std::thread serverSide([&] {
        int peer = Util::socketAccept(server);
        char buf[8] = {};
        int n = Util::socketReadAll(peer, buf, 5, 5000, false);
        if (n == 5) {
            serverGot.assign(buf, 5);
            char reply[] = "world!";
            Util::socketWrite(peer, reply, 6, 0);
        }
        Util::socketClose(peer);
    });

    int client = Util::socketConnect("127.0.0.1", port);
    ASSERT_GT(client, 0);
    char hello[] = "hello";
    EXPECT_EQ(Util::socketWrite(client, hello, 5, 0), 5);
    char buf[8] = {};
    EXPECT_EQ(Util::socketReadAll(client, buf, 6, 5000, false), 6);
    // The join comes before the log is taken, so that the lines from the server thread are in it.
    serverSide.join();
    std::string log = cap.take();

    EXPECT_EQ(serverGot, "hello");
    EXPECT_EQ(std::string(buf, 6), "world!");
    EXPECT_NE(log.find("listen 0 success\n"), std::string::npos) << log;
    EXPECT_NE(log.find("accept by 127.0.0.1\n"), std::string::npos) << log;
    EXPECT_EQ(Util::socketClose(client), 0);
    EXPECT_EQ(Util::socketClose(server), 0);
}

TEST_F(SocketTest, ConnectToClosedPortFails) {
    // Opening and closing a listener yields a port that was free a moment ago and has nobody
    // listening, so the connection is refused.
    int probe = Util::socketCreate(0, true);
    ASSERT_GT(probe, 0);
    const int port = localPort(probe);
    Util::socketClose(probe);

    const int freeFd = openFdCount();
    zel_test::StdoutCapture cap;
    auto t0 = steady_clock::now();
    EXPECT_EQ(Util::socketConnect("127.0.0.1", port), -1);
    std::string log = cap.take();
    // A refusal ends the attempts at once instead of using up all of them.
    EXPECT_LT(steady_clock::now() - t0, seconds(4));
    // 111 is ECONNREFUSED on Linux.
    EXPECT_NE(log.find("connection failed! 111"), std::string::npos) << log;
    EXPECT_EQ(openFdCount(), freeFd) << "the socket was not closed";
}

TEST_F(SocketTest, ConnectRefusesBadArgumentsWithoutASocket) {
    // Ports just outside 1 to 65535 and addresses that are not four numbers of at most 255.
    // "1.2.3" is there because inet_aton would accept such a short form, and "localhost" because
    // names are not looked up.
    struct Case {
        const char* ip;
        int port;
    } cases[] = {
        {"127.0.0.1", 0},  {"127.0.0.1", -1}, {"127.0.0.1", 65536}, {"1.2.3", 80},
        {"", 80},          {nullptr, 80},     {"localhost", 80},    {"300.1.1.1", 80},
    };
    for (const auto& c : cases) {
        // A std::string cannot be built from a null pointer, so the null address gets a printable
        // name.
        SCOPED_TRACE(std::string(c.ip ? c.ip : "(null)") + ":" + std::to_string(c.port));
        const int freeFd = openFdCount();
        zel_test::StdoutCapture cap;
        EXPECT_EQ(Util::socketConnect(c.ip, c.port), -1);
        std::string log = cap.take();
        EXPECT_NE(log.find("socketConnect refused"), std::string::npos) << log;
        EXPECT_EQ(log.find("connection retVal!"), std::string::npos) << log;
        EXPECT_EQ(openFdCount(), freeFd);
    }
}

TEST_F(SocketTest, ReadAllTimesOutOnAShortMessageAndKeepsItsBytes) {
    Pair p;
    ASSERT_TRUE(p.ok());
    char four[] = "abcd";
    ASSERT_EQ(Util::socketWrite(p.peer, four, 4, 0), 4);

    char buf[16] = {};
    auto t0 = steady_clock::now();
    // Six of the ten bytes never come: the call waits the full 200 ms and returns -1, yet the four
    // that came stay in the buffer.
    EXPECT_EQ(Util::socketReadAll(p.client, buf, 10, 200, false), -1);
    EXPECT_GE(steady_clock::now() - t0, milliseconds(200));
    EXPECT_EQ(std::string(buf, 4), "abcd");
}

TEST_F(SocketTest, ReadAllEndsAtOnceWhenThePeerCloses) {
    Pair p;
    ASSERT_TRUE(p.ok());
    const int client = p.client;
    char two[] = "hi";
    ASSERT_EQ(Util::socketWrite(p.peer, two, 2, 0), 2);
    // Both bytes must have arrived before the reader starts. Otherwise a count of 0 further down
    // could mean not yet there instead of already taken.
    ASSERT_TRUE(zel_test::waitFor([&] { return pendingBytes(client) == 2; }));

    char buf[16] = {};
    auto result = std::async(std::launch::async,
                             [&] { return Util::socketReadAll(client, buf, 10, 65535, false); });
    // Once the reader has taken the two bytes it is inside the read call.
    EXPECT_TRUE(zel_test::waitFor([&] { return pendingBytes(client) == 0; }));
    Util::socketClose(p.peer);
    // Keeps the destructor of Pair from closing this number again.
    p.peer = -1;
    // Ten seconds is well under the reader's time-out of 65535 ms, so a reader that misses the
    // close is caught.
    const bool done = result.wait_for(seconds(10)) == std::future_status::ready;
    if (!done) shutdown(client, SHUT_RDWR);  // lets the reader out so the test can end
    ASSERT_TRUE(done) << "the read waited for its time-out after the peer closed";
    EXPECT_EQ(result.get(), -1);
    EXPECT_EQ(std::string(buf, 2), "hi");
}

TEST_F(SocketTest, ReadAllWithCountZeroReturnsTheFirstData) {
    Pair p;
    ASSERT_TRUE(p.ok());
    char buf[256];
    // With count 0 and no time to wait, an empty connection gives -1, not 0.
    EXPECT_EQ(Util::socketReadAll(p.client, buf, 0, 0, false), -1);

    char three[] = "xyz";
    Util::socketWrite(p.peer, three, 3, 0);
    // Count 0 returns the first data it finds, so all three bytes have to be there for the result
    // to be 3.
    ASSERT_TRUE(zel_test::waitFor([&] { return pendingBytes(p.client) == 3; }));
    EXPECT_EQ(Util::socketReadAll(p.client, buf, 0, 0, false), 3);
    EXPECT_EQ(std::string(buf, 3), "xyz");
}

TEST_F(SocketTest, ReadAllNeverWritesPastCount) {
    Pair p;
    ASSERT_TRUE(p.ok());
    std::string sent(300, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(Util::socketWrite(p.peer, sent.data(), 300, 0), 300);
    // With all 300 bytes waiting, a read that asks for too much would really get it and spill over
    // the guard.
    ASSERT_TRUE(zel_test::waitFor([&] { return pendingBytes(p.client) == 300; }));

    // Guard bytes right after `count` must stay as they were; a read that
    // asks for more than the room left also runs off the heap block, which
    // AddressSanitizer reports.
    for (unsigned count : {10u, 255u}) {
        SCOPED_TRACE(count);
        std::vector<char> buf(count + 8, '#');
        // The count is an unsigned char, so 255 is the largest that can be asked for and 0 is free
        // to mean whatever has come.
        EXPECT_EQ(Util::socketReadAll(p.client, buf.data(), static_cast<unsigned char>(count), 1000, false),
                  static_cast<int>(count));
        EXPECT_EQ(std::string(buf.data() + count, 8), std::string(8, '#'));
    }
    // Count 0 takes at most 256 bytes: a block of exactly that size.
    std::unique_ptr<char[]> exact(new char[256]);
    // The two reads above took 10 + 255 = 265 bytes, so 35 are left and they start at sent[265].
    EXPECT_EQ(Util::socketReadAll(p.client, exact.get(), 0, 1000, false), 300 - 265);
    EXPECT_EQ(std::string(exact.get(), 35), sent.substr(265));
}

TEST_F(SocketTest, CreateOnAPortInUseFailsAndAClosedPortIsReusable) {
    Pair p;
    ASSERT_TRUE(p.ok());
    zel_test::StdoutCapture cap;
    // Failure to create is reported as 0, not -1.
    EXPECT_EQ(Util::socketCreate(p.port, true), 0);
    std::string log = cap.take();
    EXPECT_NE(log.find("bind failed Address already in use"), std::string::npos) << log;

    // The accepted connection, closed from this side first, lingers in
    // TIME_WAIT on the port; a new listener must still get it.
    Util::socketClose(p.peer);
    p.peer = -1;
    Util::socketClose(p.server);
    p.server = 0;
    // The second argument false makes the listener non-blocking; with true the accept below would
    // wait for a client.
    int again = Util::socketCreate(p.port, false);
    EXPECT_GT(again, 0);
    // The non-blocking listener reports an empty queue instead of waiting.
    zel_test::StdoutCapture cap2;
    EXPECT_EQ(Util::socketAccept(again), -1);
    EXPECT_NE(cap2.take().find("accept failed"), std::string::npos);
    Util::socketClose(again);
}

TEST_F(SocketTest, BadHandlesGiveErrors) {
    zel_test::StdoutCapture cap;
    // Closing a handle that is zero or negative counts as success, which the destructor of Pair
    // relies on.
    EXPECT_EQ(Util::socketClose(0), 0);
    EXPECT_EQ(Util::socketClose(-5), 0);
    // 70000 is above the highest port, 65535; cut to 16 bits it would become 4464 and open the
    // wrong port.
    EXPECT_EQ(Util::socketCreate(70000, true), 0);
    EXPECT_EQ(Util::socketAccept(-1), -1);
    char buf[4];
    EXPECT_EQ(Util::socketReadAll(-1, buf, 4, 10, false), -1);
    // Cut to 32 bits this handle would be 0, a valid descriptor number, so the range has to be
    // checked at full width.
    EXPECT_EQ(Util::socketReadAll(1LL << 40, buf, 4, 10, false), -1);
    EXPECT_EQ(Util::socketWrite(-1, buf, 4, 0), -1);
    EXPECT_EQ(Util::socketWrite(3, nullptr, 4, 0), -1);
    std::string log = cap.take();
    EXPECT_NE(log.find("socketReadAll: invalid socket"), std::string::npos) << log;
    EXPECT_NE(log.find("socketWrite: invalid socket"), std::string::npos) << log;
}

TEST_F(SocketTest, WriteToAClosedPeerFailsWithoutEndingTheProcess) {
    Pair p;
    ASSERT_TRUE(p.ok());
    Util::socketClose(p.peer);
    p.peer = -1;
    char data[] = "ping";
    // The first send may still be accepted; once the reset arrives the next
    // one fails with -1 instead of raising SIGPIPE.
    EXPECT_TRUE(zel_test::waitFor([&] { return Util::socketWrite(p.client, data, 4, 0) == -1; }));
}

namespace {
// The handler runs on the accepting thread while the test thread polls, so the counter is atomic;
// a lock would not be allowed in a signal handler.
std::atomic<int> g_signals{0};
void countSignal(int) { g_signals.fetch_add(1); }

// The second field of stat is the thread's name in parentheses, which may itself hold spaces or a
// ')'. The search therefore goes from the end: in "7 (a) b) S 1" the last ')' is followed by a
// space and then the state, S. Without a state to read the result is '?'.
char threadState(pid_t tid) {
    std::string stat = zel_test::readFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}
}  // namespace

TEST_F(SocketTest, AcceptInterruptedByASignalIsRetried) {
    struct sigaction sa {}, old{};
    sa.sa_handler = countSignal;  // no SA_RESTART: the kernel ends accept with EINTR
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

    int server = Util::socketCreate(0, true);
    ASSERT_GT(server, 0);
    std::atomic<pid_t> tid{0};
    std::atomic<int> accepted{0};
    std::thread acceptor([&] {
        tid = gettid();
        accepted = Util::socketAccept(server);
    });
    // State S is a sleep that a signal can interrupt. Sent before the thread sleeps in accept, the
    // signal would be handled too early and test nothing.
    ASSERT_TRUE(zel_test::waitFor([&] { return tid != 0 && threadState(tid) == 'S'; }));
    const int before = g_signals.load();
    // pthread_kill aims at the accepting thread; a signal to the whole process could be handled by
    // the test thread and leave accept undisturbed.
    pthread_kill(acceptor.native_handle(), SIGUSR1);
    // The handler must have run before the client connects, or accept could end with a connection
    // without having been interrupted.
    EXPECT_TRUE(zel_test::waitFor([&] { return g_signals.load() > before; }));

    int client = Util::socketConnect("127.0.0.1", localPort(server));
    EXPECT_GT(client, 0);
    acceptor.join();
    // Without the retry, accept would have returned -1 before the client came.
    EXPECT_GT(accepted.load(), 0);
    Util::socketClose(accepted);
    Util::socketClose(client);
    Util::socketClose(server);
    // The old handler comes back only after the join, when no thread of this test can still get
    // the signal.
    sigaction(SIGUSR1, &old, nullptr);
}
