// test-labels: threads
// The network driver base against a plain listener on 127.0.0.1: where it
// connects (settings and override variables), the port text that must be a
// plain number, the device states, reconnection and its log lines, the
// socket's lifetime, and network devices getting their own drivers and port
// threads through the device manager.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "DvcTestSupport.h"
#include "base/DvcBase.h"
#include "base/IVariable.h"
#include "dvc/NetComDriverBase.h"
#include "support/TestSupport.h"
#include "util/Debug.h"

using namespace zel;
using zel_test::DvcRuntime;
using zel_test::StdoutCapture;

namespace {

// A listening socket on 127.0.0.1 that the test accepts from by hand.
struct Listener {
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
            ADD_FAILURE() << "no listener";
            return;
        }
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() {
        for (int p : peers) close(p);
        close(fd);
    }
    // A connection that has arrived by now. A connect on loopback completes
    // before the connecting call returns, so no waiting is needed.
    bool acceptNow() {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) != 1) return false;
        const int s = accept(fd, nullptr, nullptr);
        if (s >= 0) peers.push_back(s);
        return s >= 0;
    }
    // True once the peer of the last accepted connection has closed it.
    bool lastPeerClosed() {
        char c;
        pollfd p{peers.back(), POLLIN, 0};
        return poll(&p, 1, 0) == 1 && recv(peers.back(), &c, 1, MSG_DONTWAIT) == 0;
    }

    int fd = -1;
    int port = 0;
    std::vector<int> peers;
};

class LocalNetDriver : public NetComDriverBase {
public:
    explicit LocalNetDriver(const std::string& settings) : NetComDriverBase(nullptr, settings) {}
    int64_t currentHandle() const { return handle.load(); }
    void setHandle(int64_t h) { handle.store(h); }
};

std::string netJson(const std::string& addr, const std::string& port) {
    return R"({"issim":"true","if":"ETHNET","addr":")" + addr + R"(","port":")" + port + "\"}";
}

class NetDriver : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(3, false);
        rt_ = std::make_unique<DvcRuntime>();
        rt_->dm->setPluginDir(ZT_PLUGIN_DIR);
    }
    void TearDown() override { rt_.reset(); }

    std::string text(const std::string& name) {
        std::string t;
        rt_->vm->getChar(name, t, false);
        return t;
    }

    std::unique_ptr<DvcRuntime> rt_;
};

TEST_F(NetDriver, ConnectsFromSettingsAndFillsTheOverrideVariables) {
    Listener l;
    const std::string port = std::to_string(l.port);
    IDevice* fresh = rt_->dm->addDevice("n1", netJson("127.0.0.1", port));
    IDevice* enabled = rt_->dm->addDevice("n1b", netJson("127.0.0.1", port));
    enabled->setDevState(1);
    rt_->vm->add("n1_addr", 2, "{}");
    rt_->vm->add("n1_port", 2, "{}");
    {
        LocalNetDriver d(netJson("127.0.0.1", port));
        d.add(fresh);
        d.add(enabled);
        const int64_t s = d.openPort();
        EXPECT_GT(s, 0);
        EXPECT_TRUE(l.acceptNow());
        EXPECT_EQ(text("n1_addr"), "127.0.0.1");
        EXPECT_EQ(text("n1_port"), port);
        EXPECT_EQ(fresh->getDevState(), 0);
        EXPECT_EQ(enabled->getDevState(), 1);
        d.setHandle(s);
    }
    // The driver closes the socket it connected.
    EXPECT_TRUE(zel_test::waitFor([&] { return l.lastPeerClosed(); }));
}

TEST_F(NetDriver, OverrideVariablesWinOverTheSettings) {
    Listener l;
    // The settings point nowhere (nothing listens on 127.0.0.2:502 here); the
    // project's variables point at the listener.
    IDevice* dev = rt_->dm->addDevice("n2", netJson("127.0.0.2", "502"));
    rt_->vm->add("n2_addr", 2, "{}")->set("127.0.0.1");
    rt_->vm->add("n2_port", 2, "{}")->set(std::to_string(l.port));
    LocalNetDriver d(dev->getSettings());
    d.add(dev);
    d.setHandle(d.openPort());
    EXPECT_GT(d.currentHandle(), 0);
    EXPECT_TRUE(l.acceptNow());
    EXPECT_EQ(text("n2_addr"), "127.0.0.1");
    EXPECT_EQ(text("n2_port"), std::to_string(l.port));
}

TEST_F(NetDriver, PortTextsThatAreNotPlainNumbersMakeNoAttempt) {
    Listener l;
    const std::string p = std::to_string(l.port);
    struct Case {
        const char* name;
        std::string addr, port;
    } cases[] = {
        {"leading zero", "127.0.0.1", "0" + p},
        {"zero", "127.0.0.1", "0"},
        {"empty", "127.0.0.1", ""},
        {"sign", "127.0.0.1", "+" + p},
        {"trailing text", "127.0.0.1", p + "x"},
        {"out of range", "127.0.0.1", "70000"},
        {"no address", "", p},
        {"not an address", "localhost", p},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "z" + std::to_string(n++);
        IDevice* fresh = rt_->dm->addDevice(id, netJson(c.addr, c.port));
        IDevice* enabled = rt_->dm->addDevice(id + "e", netJson(c.addr, c.port));
        enabled->setDevState(1);
        LocalNetDriver d(fresh->getSettings());
        d.add(fresh);
        d.add(enabled);
        EXPECT_EQ(d.openPort(), -1) << c.name;
        EXPECT_FALSE(l.acceptNow()) << c.name;
        // The attempt counts as made: the fresh device leaves state 2, an
        // enabled one stays enabled.
        EXPECT_EQ(fresh->getDevState(), 0) << c.name;
        EXPECT_EQ(enabled->getDevState(), 1) << c.name;
    }
    // Without a device there is nothing to connect for.
    LocalNetDriver none(netJson("127.0.0.1", p));
    EXPECT_EQ(none.openPort(), -1);
    EXPECT_FALSE(l.acceptNow());
}

TEST_F(NetDriver, ReconnectClosesConnectsAndLogs) {
    Listener l;
    IDevice* dev = rt_->dm->addDevice("r1", netJson("127.0.0.1", std::to_string(l.port)));
    dev->setDevState(1);
    LocalNetDriver d(dev->getSettings());
    d.add(dev);

    // No socket yet: nothing to close, one connection.
    d.setHandle(-1);
    StdoutCapture out;
    EXPECT_EQ(d.reconnect(), 1);
    const int64_t first = d.currentHandle();
    EXPECT_GT(first, 0);
    EXPECT_TRUE(l.acceptNow());
    std::string log = out.take();
    EXPECT_NE(log.find("NetComDriverBase::reconnect()\n"), std::string::npos) << log;
    EXPECT_NE(log.find("reconnect socket ID=" + std::to_string(first) + "\n"), std::string::npos) << log;

    // Connected: the old connection is closed, a new one is made. The device
    // the project enabled stays enabled.
    EXPECT_EQ(d.reconnect(), 1);
    EXPECT_TRUE(l.acceptNow());
    EXPECT_TRUE(zel_test::waitFor([&] {
        char c;
        return recv(l.peers.front(), &c, 1, MSG_DONTWAIT) == 0;
    }));
    EXPECT_EQ(dev->getDevState(), 1);

    // Nobody listening any more: both lines, no socket, still enabled.
    close(l.fd);
    l.fd = -1;
    StdoutCapture out2;
    EXPECT_EQ(d.reconnect(), 0);
    EXPECT_EQ(d.currentHandle(), -1);
    log = out2.take();
    EXPECT_NE(log.find("NetComDriverBase::reconnect()"), std::string::npos) << log;
    EXPECT_NE(log.find("reconnect socket ID=-1"), std::string::npos) << log;
    EXPECT_EQ(dev->getDevState(), 1);
}

TEST_F(NetDriver, NetworkDevicesGetTheirOwnDriverAndPortThread) {
    Listener l;
    const std::string json = R"({"issim":"true","dll":"zt_modbus","if":"ETHNET","addr":"127.0.0.1","port":")" +
                             std::to_string(l.port) + R"(","period":"20"})";
    rt_->dm->addDevice("e1", json);
    rt_->dm->addDevice("e2", json);
    rt_->dm->run();
    auto driverOf = [&](const char* id) {
        return dynamic_cast<NetComDriverBase*>(static_cast<DvcBase*>(rt_->dm->getDevice(id))->getDriver());
    };
    NetComDriverBase* d1 = driverOf("e1");
    NetComDriverBase* d2 = driverOf("e2");
    ASSERT_TRUE(d1 && d2);
    EXPECT_NE(d1, d2);
    EXPECT_NE(d1->runningThread(), d2->runningThread());
    EXPECT_EQ(d1->getIfName(), "127.0.0.1");
    // Each driver connected once during run().
    EXPECT_TRUE(l.acceptNow());
    EXPECT_TRUE(l.acceptNow());
    EXPECT_EQ(rt_->dm->getDevice("e1")->getDevState(), 0);
    EXPECT_EQ(rt_->dm->getDevice("e2")->getDevState(), 0);
}

}  // namespace
