// test-labels: threads
// The Ethernet page applying port 1 on the device build's platform with the
// machine's own ip, ifconfig and route, on a tap interface "eth0" in a
// network namespace of the test's own: the host's network is never touched.
// Needs root (to make the namespace); skipped with a message otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "base/IDevicePlatform.h"
#include "misc/EthInf.h"
#include "misc/internal/EthTools.h"
#include "misc/internal/RouteTable.h"
#include "pages/PageIP.h"
#include "support/InertLinuxPlatform.h"
#include "util/internal/RunProgram.h"
#include "widgets/ZELTextArea.h"

using namespace zel_test;
using zel::misc::EthInf;
namespace net = zel::misc::internal;

namespace {

ino_t namespaceOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

int run(const std::vector<std::string>& argv) {
    std::string out;
    return zel::util::internal::runProgram("test", argv, {}, nullptr, 10000, out);
}

// Passes every tool on to the machine's, except the netmask 255.255.0.0,
// which fails as a tool that refuses it would.
int netmaskRefused(const std::vector<std::string>& argv, int timeoutMs, const zel::util::internal::ProgramStop* stop) {
    if (argv.size() == 4 && argv[0] == "ifconfig" && argv[2] == "netmask" && argv[3] == "255.255.0.0") return 1;
    return net::runEthTool(argv, timeoutMs, stop);
}

class EthernetOnTheDevice : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace of its own";
        hostNs_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(hostNs_, 0);
        // This thread (the screen's, which runs the tools) moves; the
        // process's other threads stay where they are.
        if (::unshare(CLONE_NEWNET) != 0) {
            const int err = errno;
            ::close(hostNs_);
            hostNs_ = -1;
            GTEST_SKIP() << "no network namespace of its own: " << std::strerror(err);
        }
        const int now = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(now, 0);
        const bool moved = namespaceOf(now) != namespaceOf(hostNs_);
        ::close(now);
        ASSERT_TRUE(moved) << "still in the host's namespace: nothing is run";
        ASSERT_EQ(run({"ip", "tuntap", "add", "dev", "eth0", "mode", "tap"}), 0);
        ASSERT_EQ(run({"ip", "link", "set", "eth0", "up"}), 0);
        device_.reset(new InertLinuxPlatform(folder().path()));
        before_ = zel::installDevicePlatform(device_.get());
    }
    void TearDown() override {
        if (device_) zel::installDevicePlatform(before_);
        net::installEthToolRunner(nullptr);
        PageTest::TearDown();
        if (hostNs_ >= 0) {
            // The namespace and its interface go with the last reference.
            EXPECT_EQ(::setns(hostNs_, CLONE_NEWNET), 0);
            ::close(hostNs_);
        }
    }

    static std::vector<std::string> defaultRoutes() {
        std::string table;
        EXPECT_TRUE(net::readRouteTable(table));
        return net::defaultGateways(table, "eth0");
    }
    static std::string get(int (*read)(const std::string&, std::string&)) {
        std::string v = "(none)";
        read("eth0", v);
        return v;
    }
    // Port 1's fields, then its OK; the message shown (and closed).
    std::string apply(PageIP* page, const char* address, const char* netmask, const char* gateway) {
        page->wMText1->setTextValue(address);
        page->wMText2->setTextValue(netmask);
        page->wMText3->setTextValue(gateway);
        click(page->wMButton4);
        const std::vector<std::string> shown = messages();
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        pump();
        return shown.size() == 1 ? shown[0] : "(" + std::to_string(shown.size()) + " messages)";
    }

    int hostNs_ = -1;
    std::unique_ptr<InertLinuxPlatform> device_;
    zel::IDevicePlatform* before_ = nullptr;
};

TEST_F(EthernetOnTheDevice, TheSameValuesTwiceAndANewGatewayLeaveOneDefaultRoute) {
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    struct Step {
        const char* address;
        const char* netmask;
        const char* gateway;
        const char* route;  // the one default route of eth0 after it
    } const steps[] = {
        {"192.168.50.10", "255.255.255.0", "192.168.50.1", "192.168.50.1"},
        {"192.168.50.10", "255.255.255.0", "192.168.50.1", "192.168.50.1"},
        {"192.168.050.010", "255.255.255.0", "192.168.50.254", "192.168.50.254"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.address) + " via " + s.gateway);
        EXPECT_EQ(apply(page, s.address, s.netmask, s.gateway), "设置成功");
        EXPECT_EQ(defaultRoutes(), std::vector<std::string>{s.route});
        EXPECT_EQ(get(&EthInf::getLocalIP), "192.168.50.10");
        EXPECT_EQ(get(&EthInf::getLocalNetmask), "255.255.255.0");
    }
}

TEST_F(EthernetOnTheDevice, AFailingNetmaskPutsTheEarlierAddressBack) {
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(apply(page, "192.168.50.10", "255.255.255.0", "192.168.50.1"), "设置成功");
    net::installEthToolRunner(&netmaskRefused);
    EXPECT_EQ(apply(page, "10.20.0.5", "255.255.0.0", "10.20.0.1"), "设置失败");
    EXPECT_EQ(get(&EthInf::getLocalIP), "192.168.50.10");
    EXPECT_EQ(get(&EthInf::getLocalNetmask), "255.255.255.0");
    EXPECT_EQ(defaultRoutes(), std::vector<std::string>{"192.168.50.1"});
}

}  // namespace
