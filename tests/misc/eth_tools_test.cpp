// test-labels: threads
// The device's network backend, reached through the device build's platform:
// which tool runs with which arguments, what its exit status means, what
// never reaches a tool, and the lease request that is started but not
// awaited and stops the one before it on the same interface. The tools
// themselves never run: a recording runner stands in for them. (Their real
// runs, in a network namespace of their own, are in eth_namespace_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/IDevicePlatform.h"
#include "misc/EthInf.h"
#include "misc/internal/EthTools.h"
#include "support/InertLinuxPlatform.h"
#include "support/TestSupport.h"
#include "util/internal/RunProgram.h"

using namespace zel::misc;
using namespace zel::misc::internal;

namespace {

struct Recorder {
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> runs;
    std::vector<int> limits;
    int status = 0;
    bool hold = false;  // a run waits until released or stopped
    int running = 0;
    std::vector<std::string> ended;  // "<interface> stopped|released", in order
};
Recorder g_rec;

int recordingRunner(const std::vector<std::string>& argv, int timeoutMs, const zel::util::internal::ProgramStop* stop) {
    std::unique_lock<std::mutex> lk(g_rec.mtx);
    g_rec.runs.push_back(argv);
    g_rec.limits.push_back(timeoutMs);
    ++g_rec.running;
    g_rec.cv.notify_all();
    const std::string iface = argv.size() > 3 ? argv[3] : "";
    bool stopped = false;
    while (g_rec.hold && !stopped) {
        if (!stop) {
            g_rec.cv.wait(lk);
            continue;
        }
        // The stop is a pipe: waited for outside the lock, a little at a time.
        lk.unlock();
        stopped = stop->wait(20);
        lk.lock();
    }
    g_rec.ended.push_back(iface + (stopped ? " stopped" : " released"));
    --g_rec.running;
    g_rec.cv.notify_all();
    return stopped ? -1 : g_rec.status;
}

// No interface of the host: the routing table has no route of it.
constexpr const char* kIf = "zelnone0";

class EthToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear();
        runnerBefore_ = installEthToolRunner(&recordingRunner);
        platformBefore_ = zel::installDevicePlatform(&device_);
    }
    void TearDown() override {
        release();
        joinEthToolWorkers();
        zel::installDevicePlatform(platformBefore_);
        installEthToolRunner(runnerBefore_);
    }
    static void clear() {
        std::lock_guard<std::mutex> lk(g_rec.mtx);
        g_rec.runs.clear();
        g_rec.limits.clear();
        g_rec.status = 0;
        g_rec.hold = false;
        g_rec.ended.clear();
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
    // Its network half only is used here; the rest could not act.
    zel_test::TempDir dir_;
    zel_test::InertLinuxPlatform device_{dir_.path()};
    zel::IDevicePlatform* platformBefore_ = nullptr;
};

using Argv = std::vector<std::string>;

TEST_F(EthToolsTest, EachSetterRunsItsToolWithAnArgumentVector) {
    struct Case {
        int (*set)(const std::string&, const std::string&);
        const char* value;
        Argv argv;
        int answer;
    } cases[] = {
        {&EthInf::setLocalIP, "192.168.1.10", {"ifconfig", kIf, "192.168.1.10"}, 0},
        {&EthInf::setLocalIP, "", {"ifconfig", kIf, "0.0.0.0"}, 0},
        {&EthInf::setLocalNetmask, "255.255.255.0", {"ifconfig", kIf, "netmask", "255.255.255.0"}, 0},
        // No default route to replace: only the new one is added. The table
        // is read back, and the stand-in for the tool added nothing.
        {&EthInf::setLocalGateway, "192.168.1.1",
         {"ip", "route", "prepend", "default", "via", "192.168.1.1", "dev", kIf, "metric", "0"}, -1},
    };
    for (const Case& c : cases) {
        clear();
        EXPECT_EQ(c.set(kIf, c.value), c.answer) << c.value;
        ASSERT_EQ(runs().size(), 1u) << c.value;
        EXPECT_EQ(runs()[0], c.argv) << c.value;
        std::lock_guard<std::mutex> lk(g_rec.mtx);
        EXPECT_EQ(g_rec.limits[0], 5000) << c.value;
    }
}

TEST_F(EthToolsTest, NoGatewayToRemoveIsDoneWithoutATool) {
    EXPECT_EQ(EthInf::setLocalGateway(kIf, ""), 0);
    EXPECT_TRUE(runs().empty());
}

TEST_F(EthToolsTest, AFailingToolIsAFailure) {
    g_rec.status = 1;
    EXPECT_EQ(EthInf::setLocalIP(kIf, "10.0.0.1"), -1);
    g_rec.status = -1;  // could not run, or killed at the limit
    EXPECT_EQ(EthInf::setLocalNetmask(kIf, "255.0.0.0"), -1);
    g_rec.status = 137;
    EXPECT_EQ(EthInf::setLocalGateway(kIf, "10.0.0.254"), -1);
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

TEST_F(EthToolsTest, ASecondLeaseRequestStopsTheClientOfTheFirst) {
    {
        std::lock_guard<std::mutex> lk(g_rec.mtx);
        g_rec.hold = true;
    }
    EXPECT_EQ(EthInf::callDHCP("eth1"), 0);
    EXPECT_EQ(EthInf::callDHCP("eth0"), 0);
    {
        std::unique_lock<std::mutex> lk(g_rec.mtx);
        ASSERT_TRUE(g_rec.cv.wait_for(lk, std::chrono::seconds(10), [] { return g_rec.running == 2; }));
    }
    // Asked again for eth1: its first client is stopped before the second
    // one starts; eth0's goes on.
    EXPECT_EQ(EthInf::callDHCP("eth1"), 0);
    {
        std::unique_lock<std::mutex> lk(g_rec.mtx);
        ASSERT_TRUE(g_rec.cv.wait_for(lk, std::chrono::seconds(10), [] { return g_rec.runs.size() == 3; }));
        EXPECT_EQ(g_rec.ended, std::vector<std::string>{"eth1 stopped"});
        EXPECT_EQ(g_rec.runs[2][3], "eth1");
        EXPECT_EQ(g_rec.running, 2);
    }
    release();
    joinEthToolWorkers();
    std::vector<std::string> ended = g_rec.ended;
    std::sort(ended.begin() + 1, ended.end());
    EXPECT_EQ(ended, (std::vector<std::string>{"eth1 stopped", "eth0 released", "eth1 released"}));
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

TEST(DevicePlatformTest, InstallReturnsThePreviousAndNullRestoresTheBuildsOwn) {
    zel_test::TempDir dir;
    zel_test::InertLinuxPlatform device(dir.path());
    EXPECT_EQ(&zel::devicePlatform(), &zel::defaultDevicePlatform());
    EXPECT_EQ(zel::installDevicePlatform(&device), nullptr);
    EXPECT_EQ(&zel::devicePlatform(), &device);
    EXPECT_EQ(zel::installDevicePlatform(nullptr), &device);
    EXPECT_EQ(&zel::devicePlatform(), &zel::defaultDevicePlatform());
    if (!zel::isDeviceBuild()) {
        EXPECT_EQ(EthInf::setLocalIP("lo", "10.0.0.1"), -1) << "the desktop's is the host's";
    }
}

}  // namespace
