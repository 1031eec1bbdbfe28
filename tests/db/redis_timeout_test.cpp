// test-labels: arm
// The Redis client library takes its connect time-out in the layout of its
// own build, which on the device is not this build's (a 32-bit time_t):
// against a loopback server that never completes a connection, the connect
// gives up after the time-out given, not at once. No server needed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "db/internal/DBRedis.h"

using zel::db::DBRedis;

namespace {

// A listener whose queue of completed connections is full: the kernel drops
// every further connection request, so a connect hangs until its time-out.
class FullListener {
public:
    FullListener() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 0) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // Fills the queue (a backlog of 0 holds one); never accepted.
        for (int& fd : filler_) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~FullListener() {
        for (int fd : filler_)
            if (fd >= 0) ::close(fd);
        if (listen_ >= 0) ::close(listen_);
    }
    int port() const { return port_; }

private:
    int listen_ = -1;
    int port_ = 0;
    int filler_[2] = {-1, -1};
};

TEST(RedisTimeout, AConnectThatCannotCompleteWaitsItsTimeOut) {
    FullListener server;
    ASSERT_GT(server.port(), 0);
    DBRedis db;
    db.setTimeout(400, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(db.connect("127.0.0.1", "", "", "", server.port()));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(db.errMsg.rfind("Connection error:", 0), 0u) << db.errMsg;
    EXPECT_NE(db.errMsg, "Connection error:client library missing");
    // The library's clock may end the wait a little early.
    EXPECT_GE(waited, std::chrono::milliseconds(360)) << db.errMsg;
}

}  // namespace
