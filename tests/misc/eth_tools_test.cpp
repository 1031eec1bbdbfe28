// test-labels: threads
// The device's network backend: which tool runs with which arguments, what
// its exit status means, what never reaches a tool, and the lease request
// that is started but not awaited. The tools themselves never run: a
// recording runner stands in for them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "misc/EthInf.h"
#include "misc/internal/EthTools.h"

using namespace zel::misc;
using namespace zel::misc::internal;

namespace {

struct Recorder {
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> runs;
    std::vector<int> limits;
    int status = 0;
    bool hold = false;  // a run waits until released
    int running = 0;
};
Recorder g_rec;

int recordingRunner(const std::vector<std::string>& argv, int timeoutMs) {
    std::unique_lock<std::mutex> lk(g_rec.mtx);
    g_rec.runs.push_back(argv);
    g_rec.limits.push_back(timeoutMs);
    ++g_rec.running;
    g_rec.cv.notify_all();
    g_rec.cv.wait(lk, [] { return !g_rec.hold; });
    --g_rec.running;
    return g_rec.status;
}

class EthToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear();
        runnerBefore_ = installEthToolRunner(&recordingRunner);
        backendBefore_ = installEthBackend(&ethToolsBackend());
    }
    void TearDown() override {
        release();
        joinEthToolWorkers();
        installEthBackend(backendBefore_);
        installEthToolRunner(runnerBefore_);
    }
    static void clear() {
        std::lock_guard<std::mutex> lk(g_rec.mtx);
        g_rec.runs.clear();
        g_rec.limits.clear();
        g_rec.status = 0;
        g_rec.hold = false;
    }
    void release() {
        std::lock_guard<std::mutex> lk(g_rec.mtx);
        g_rec.hold = false;
        g_rec.cv.notify_all();
    }
    std::vector<std::vector<std::string>> runs() {
        std::lock_guard<std::mutex> lk(g_rec.mtx);
        return g_rec.runs;
    }

    EthToolRunner runnerBefore_ = nullptr;
    EthBackend* backendBefore_ = nullptr;
};

using Argv = std::vector<std::string>;

TEST_F(EthToolsTest, EachSetterRunsItsToolWithAnArgumentVector) {
    struct Case {
        int (*set)(const std::string&, const std::string&);
        const char* value;
        Argv argv;
    } cases[] = {
        {&EthInf::setLocalIP, "192.168.1.10", {"ifconfig", "eth0", "192.168.1.10"}},
        {&EthInf::setLocalIP, "", {"ifconfig", "eth0", "0.0.0.0"}},
        {&EthInf::setLocalNetmask, "255.255.255.0", {"ifconfig", "eth0", "netmask", "255.255.255.0"}},
        {&EthInf::setLocalGateway, "192.168.1.1", {"route", "add", "default", "gw", "192.168.1.1", "dev", "eth0"}},
        {&EthInf::setLocalGateway, "", {"route", "del", "default", "dev", "eth0"}},
    };
    for (const Case& c : cases) {
        clear();
        EXPECT_EQ(c.set("eth0", c.value), 0) << c.value;
        ASSERT_EQ(runs().size(), 1u) << c.value;
        EXPECT_EQ(runs()[0], c.argv) << c.value;
        std::lock_guard<std::mutex> lk(g_rec.mtx);
        EXPECT_EQ(g_rec.limits[0], 5000) << c.value;
    }
}

TEST_F(EthToolsTest, AFailingToolIsAFailure) {
    g_rec.status = 1;
    EXPECT_EQ(EthInf::setLocalIP("eth0", "10.0.0.1"), -1);
    g_rec.status = -1;  // could not run, or killed at the limit
    EXPECT_EQ(EthInf::setLocalNetmask("eth0", "255.0.0.0"), -1);
    g_rec.status = 137;
    EXPECT_EQ(EthInf::setLocalGateway("eth0", "10.0.0.254"), -1);
    EXPECT_EQ(runs().size(), 3u);
}

TEST_F(EthToolsTest, OddNamesAndValuesRunNothing) {
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"eth0/../x", "10.0.0.1"},
        {"eth0;reboot", "10.0.0.1"},
        {"eth 0", "10.0.0.1"},
        {"-a", "10.0.0.1"},
        {"", "10.0.0.1"},
        {"averyveryverylongname0", "10.0.0.1"},
        {"eth0", "10.0.0.1; reboot"},
        {"eth0", "-a"},
        {"eth0", "010.0.0.1"},  // the tools would read 010 as octal 8
        {"eth0", "10.0.0.256"},
        {"eth0", "10.0.1"},
        {"eth0", "host.example"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EthInf::setLocalIP(c.name, c.value), -1) << c.name << " " << c.value;
        EXPECT_EQ(EthInf::setLocalNetmask(c.name, c.value), -1) << c.name << " " << c.value;
        EXPECT_EQ(EthInf::setLocalGateway(c.name, c.value), -1) << c.name << " " << c.value;
    }
    for (const char* name : {"eth0;reboot", "eth0/x", "", "-q"}) EXPECT_EQ(EthInf::callDHCP(name), -1) << name;
    EXPECT_EQ(EthInf::setLocalNetmask("eth0", ""), -1);  // no mask to clear to
    EXPECT_TRUE(runs().empty());
}

TEST_F(EthToolsTest, LeaseRequestIsStartedNotAwaited) {
    {
        std::lock_guard<std::mutex> lk(g_rec.mtx);
        g_rec.hold = true;
    }
    // The runner blocks until released: callDHCP answering at all shows it
    // did not wait for the client.
    EXPECT_EQ(EthInf::callDHCP("eth1"), 0);
    {
        std::unique_lock<std::mutex> lk(g_rec.mtx);
        ASSERT_TRUE(g_rec.cv.wait_for(lk, std::chrono::seconds(10), [] { return g_rec.running == 1; }));
        EXPECT_EQ(g_rec.runs[0], (Argv{"udhcpc", "-q", "-i", "eth1", "-s", "/etc/init.d/udhcpc.script"}));
        EXPECT_EQ(g_rec.limits[0], 60000);
    }
    // A second request while the first still runs gets its own worker.
    EXPECT_EQ(EthInf::callDHCP("eth0"), 0);
    {
        std::unique_lock<std::mutex> lk(g_rec.mtx);
        ASSERT_TRUE(g_rec.cv.wait_for(lk, std::chrono::seconds(10), [] { return g_rec.running == 2; }));
    }
    release();
    joinEthToolWorkers();
    EXPECT_EQ(g_rec.running, 0);
}

TEST_F(EthToolsTest, GettersStillReadTheHost) {
    std::string ip;
    EXPECT_EQ(EthInf::getLocalIP("lo", ip), 0);
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_EQ(EthInf::isUp("lo"), 1);
    EXPECT_TRUE(runs().empty());
}

TEST(EthBackendTest, InstallReturnsThePreviousAndNullRestoresTheDefault) {
    EXPECT_EQ(&ethBackend(), &defaultEthBackend());
    EXPECT_EQ(installEthBackend(&ethToolsBackend()), nullptr);
    EXPECT_EQ(&ethBackend(), &ethToolsBackend());
    EXPECT_EQ(installEthBackend(nullptr), &ethToolsBackend());
    EXPECT_EQ(&ethBackend(), &defaultEthBackend());
    EXPECT_EQ(EthInf::setLocalIP("lo", "10.0.0.1"), -1);
}

}  // namespace
