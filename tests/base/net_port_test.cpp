// test-labels: threads
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/NetComBase.h"
#include "base/PortTestSupport.h"
#include "support/TestSupport.h"
#include "util/Debug.h"

using namespace zel;
using zel_test::StatusRecorder;
using zel_test::waitFor;

namespace {

// A loopback TCP server on a thread of the test: counts connections and
// keeps what each one received.
class TcpServer {
public:
    struct Options {
        bool read = true;            // false: never read (the sender stalls)
        bool closeFirst = false;     // close the first connection at once
        bool closeAfterRead = false; // close each connection once it read something
        int receiveBuffer = 0;       // SO_RCVBUF of the listener, 0: default
    };
    static Options closingFirst() {
        Options o;
        o.closeFirst = true;
        return o;
    }
    static Options closingAfterRead() {
        Options o;
        o.closeAfterRead = true;
        return o;
    }
    static Options notReading() {
        Options o;
        o.read = false;
        o.receiveBuffer = 4096;
        return o;
    }
    explicit TcpServer(Options o) : opt_(o) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (opt_.receiveBuffer > 0)
            setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &opt_.receiveBuffer, sizeof opt_.receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 8);
        thread_ = std::thread([this] { loop(); });
    }
    ~TcpServer() {
        stop_ = true;
        thread_.join();
        for (int fd : conns_)
            if (fd >= 0) close(fd);
        close(listen_);
    }
    int port() const { return port_; }
    int accepts() const { return accepts_.load(); }
    int closes() const { return closes_.load(); }
    std::string receivedAll() {
        std::lock_guard<std::mutex> lk(m_);
        std::string all;
        for (const std::string& d : data_) all += d;
        return all;
    }
    std::string received(std::size_t conn) {
        std::lock_guard<std::mutex> lk(m_);
        return conn < data_.size() ? data_[conn] : std::string();
    }
    void sendToLast(const std::string& bytes) {
        std::lock_guard<std::mutex> lk(m_);
        (void)!send(conns_.back(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

private:
    void loop() {
        while (!stop_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> lk(m_);
                for (int fd : conns_) fds.push_back({fd, static_cast<short>(opt_.read ? POLLIN : 0), 0});
            }
            // The bound only lets the loop notice stop_.
            if (poll(fds.data(), fds.size(), 10) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard<std::mutex> lk(m_);
                if (opt_.closeFirst && accepts_.load() == 0) {
                    close(c);
                    conns_.push_back(-1);
                    closes_.fetch_add(1);
                } else {
                    conns_.push_back(c);
                }
                data_.emplace_back();
                accepts_.fetch_add(1);
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                char buf[4096];
                const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
                std::lock_guard<std::mutex> lk(m_);
                if (n > 0) data_[i - 1].append(buf, static_cast<std::size_t>(n));
                if (n > 0 && opt_.closeAfterRead) {
                    close(conns_[i - 1]);
                    conns_[i - 1] = -1;
                    closes_.fetch_add(1);
                }
            }
        }
    }

    Options opt_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepts_{0};
    std::atomic<int> closes_{0};
    std::mutex m_;
    std::vector<int> conns_;
    std::vector<std::string> data_;
    std::thread thread_;
};

class NetPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(0, false);
        ticker_ = zel_test::stoppedTicker();
    }
    std::string settings(int port, const std::string& extra) {
        return R"({"p":"127.0.0.1","b":")" + std::to_string(port) + R"(","m":"0","d":"20")" + extra + "}";
    }
    void openPort(NetComBase& port, int tcpPort, const std::string& extra) {
        port.setTicker(ticker_.get());
        ASSERT_EQ(port.set(settings(tcpPort, extra)), 1);
        ASSERT_EQ(port.open(), 1);
    }
    std::unique_ptr<op::_RTThread_VarOpHelper> ticker_;
};

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST_F(NetPortTest, BlocksArriveInOrderOnOneConnection) {
    TcpServer server(TcpServer::Options{});
    NetComBase port;
    StatusRecorder rec(port.statusVar);
    openPort(port, server.port(), R"(,"e":"1")");
    for (const char* b : {"one;", "two;", "three;"}) ASSERT_GT(port.wr(bytes(b)), 0);
    port.sendTick(0);
    EXPECT_EQ(port.status(), 10);
    port.sendTick(0);
    port.sendTick(0);
    EXPECT_TRUE(waitFor([&] { return server.received(0) == "one;two;three;"; }));
    EXPECT_EQ(server.accepts(), 1);
    // Each tick after a send announces the way back to 1.
    port.sendTick(0);
    EXPECT_EQ(port.status(), 1);
    EXPECT_EQ(rec.seen(), (std::vector<int>{0, 1, 10, 1, 10, 1, 10, 1}));
}

TEST_F(NetPortTest, RepliesComeBackAsFrames) {
    TcpServer server(TcpServer::Options{});
    NetComBase port;
    openPort(port, server.port(), R"(,"e":"1","m":"2","h":"02","t":"03")");
    ASSERT_TRUE(waitFor([&] { return server.accepts() == 1; }));
    server.sendToLast("\x02ok\x03\x02" "no");
    std::vector<uint8_t> frame;
    ASSERT_TRUE(waitFor([&] {
        port.sendTick(0);
        return port.rd(frame) > 0;
    }));
    EXPECT_EQ(frame, bytes("\x02ok\x03"));
}

TEST_F(NetPortTest, WithoutSendEnableNothingLeaves) {
    TcpServer server(TcpServer::Options{});
    NetComBase port;
    openPort(port, server.port(), "");
    for (int i = 1; i <= 256; ++i) {
        ASSERT_EQ(port.wr({static_cast<uint8_t>(i)}), i);
        if (i % 64 == 0) port.sendTick(0);
    }
    EXPECT_EQ(port.wr({0}), -1);
    EXPECT_EQ(port.status(), 1);
    EXPECT_EQ(server.received(0), "");
}

// The peer closed the kept connection while the port was idle: the next
// block notices before it is written and goes out on a new connection.
TEST_F(NetPortTest, IdleConnectionClosedByPeerIsMadeAgain) {
    TcpServer server(TcpServer::closingFirst());
    NetComBase port;
    openPort(port, server.port(), R"(,"e":"1")");
    ASSERT_TRUE(waitFor([&] { return server.closes() == 1; }));
    ASSERT_GT(port.wr(bytes("again")), 0);
    port.sendTick(0);
    EXPECT_EQ(port.status(), 10);
    EXPECT_TRUE(waitFor([&] { return server.received(1) == "again"; }));
    EXPECT_EQ(server.accepts(), 2);
}

// A printer that takes one block per connection and closes it: every block
// after the first finds its connection closed and is sent on a new one.
TEST_F(NetPortTest, EveryBlockArrivesWhenThePeerClosesAfterEach) {
    TcpServer server(TcpServer::closingAfterRead());
    NetComBase port;
    openPort(port, server.port(), R"(,"e":"1")");
    std::string sent;
    for (int i = 0; i <= 20; ++i) {
        ASSERT_TRUE(waitFor([&] { return server.closes() == i; })) << "block " << i;
        const std::string b = "block" + std::to_string(i) + ";";
        ASSERT_EQ(port.wr(bytes(b)), 1);
        port.sendTick(0);
        sent += b;
        ASSERT_TRUE(waitFor([&] { return server.receivedAll() == sent; })) << server.receivedAll();
        EXPECT_NE(port.status(), 3);
    }
    EXPECT_EQ(server.accepts(), 21);
}

// A subscriber connected directly to the status closes the port inside the
// tick that announced a reply: no tick follows, deleting the port is safe.
TEST_F(NetPortTest, CloseFromASubscriberInsideTheTick) {
    TcpServer server(TcpServer::Options{});
    op::_RTThread_VarOpHelper ticker("net-self-close", 5);
    auto* port = new zel_test::SelfClosingPort<NetComBase>(11);
    port->setTicker(&ticker);
    ASSERT_EQ(port->set(settings(server.port(), "")), 1);  // no "e": reads hold the write lock
    ASSERT_EQ(port->open(), 1);
    ASSERT_TRUE(waitFor([&] { return server.accepts() == 1; }));
    server.sendToLast("reply");
    ASSERT_TRUE(waitFor([&] { return port->closedFromTick(); }));
    EXPECT_EQ(port->closeResult(), 1);
    EXPECT_EQ(port->status(), 0);
    zel_test::TickCounter witness;
    ticker.put(&witness);
    EXPECT_TRUE(waitFor([&] { return witness.ticks.load() >= 3; }));
    ticker.remove(&witness);
    EXPECT_EQ(port->ticksAfterClose.load(), 0);
    EXPECT_EQ(ticker.remove(port), 0) << "the closed port is still registered";
    delete port;
}

TEST_F(NetPortTest, FailedSendHoldsStatus3) {
    TcpServer server(TcpServer::notReading());
    NetComBase port;
    openPort(port, server.port(), R"(,"e":"1")");
    // Far more than the socket buffers hold while the peer reads nothing.
    ASSERT_EQ(port.wr(std::vector<uint8_t>(16 << 20, 0x55)), 1);
    port.sendTick(0);
    EXPECT_EQ(port.status(), 3);
    EXPECT_EQ(port.wr({1}), -10);
    port.sendTick(0);
    EXPECT_EQ(port.status(), 3);
    EXPECT_EQ(port.close(), 1);
    EXPECT_EQ(port.status(), 0);
}

TEST_F(NetPortTest, NoServerNoOpen) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    close(probe);  // a port nobody listens on
    NetComBase port;
    port.setTicker(ticker_.get());
    ASSERT_EQ(port.set(settings(ntohs(a.sin_port), "")), 1);
    EXPECT_EQ(port.open(), 0);
    EXPECT_EQ(port.status(), 0);
}

TEST_F(NetPortTest, TricklingPeerHoldsATickOnlyForTheReadWindow) {
    TcpServer server(TcpServer::Options{});
    NetComBase port;
    // Frames from 02 to 03; the read window is 50 ms.
    openPort(port, server.port(), R"(,"m":"2","h":"02","t":"03")");
    ASSERT_TRUE(waitFor([&] { return server.accepts() == 1; }));
    // One byte every 5 ms, well inside the window, of a frame that does not
    // end while the ticks run: a read that ended only at a silent gap held
    // the shared ticker for as long as the peer went on.
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread trickle([&] {
        server.sendToLast("\x02");
        while (!stop) {
            server.sendToLast("x");
            sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int ticks = 0;
    while (ticks < 5) {
        const auto start = std::chrono::steady_clock::now();
        port.sendTick(0);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(2)) << "tick " << ticks;
        ticks += sent.load() > 0;
    }
    stop = true;
    trickle.join();
    server.sendToLast("\x03");
    // Nothing was dropped: the frame holds every byte of the trickle.
    std::vector<uint8_t> frame;
    ASSERT_TRUE(waitFor([&] {
        port.sendTick(0);
        return port.rd(frame) > 0;
    }));
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(sent.load()) + 2);
    EXPECT_EQ(frame.front(), 0x02);
    EXPECT_EQ(frame.back(), 0x03);
}

// Ticks on their own thread while the user's thread writes, reads and cleans.
TEST_F(NetPortTest, UserThreadAgainstTicks) {
    TcpServer server(TcpServer::Options{});
    op::_RTThread_VarOpHelper ticker("net-live", 5);
    NetComBase port;
    port.setTicker(&ticker);
    ASSERT_EQ(port.set(settings(server.port(), R"(,"e":"1")")), 1);
    ASSERT_EQ(port.open(), 1);
    std::string sent;
    for (int i = 0; i < 50; ++i) {
        const std::string b = "b" + std::to_string(i) + ";";
        while (port.wr(bytes(b)) == -1) std::this_thread::yield();
        sent += b;
        std::vector<uint8_t> frame;
        port.rd(frame);
        if (i % 10 == 0) port.clean(0);
    }
    EXPECT_TRUE(waitFor([&] { return server.received(0) == sent; }));
    EXPECT_EQ(port.close(), 1);
}

}  // namespace
