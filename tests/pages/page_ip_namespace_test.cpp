// test-labels: threads
// The Ethernet page applying port 1 on the device build's platform with the
// machine's own ip, ifconfig and route, on a tap interface "eth0" in a
// network namespace of the test's own: the host's network is never touched.
// Also what the page and the platform refuse because it would cut the
// panel off, and a failed gateway change that leaves the routes as they
// were. Needs root (to make the namespace); skipped with a message
// otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PageTestSupport.h"
#include "base/IDevicePlatform.h"
#include "misc/EthInf.h"
#include "misc/internal/EthTools.h"
#include "misc/internal/LinkRecord.h"
#include "pages/PageIP.h"
#include "support/InertLinuxPlatform.h"
#include "util/Debug.h"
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
    if (argv.size() >= 4 && argv[0] == "ifconfig" && argv[2] == "netmask" && argv[3] == "255.255.0.0") return 1;
    return net::runEthTool(argv, timeoutMs, stop);
}

// Counts what reaches a tool and passes it on.
int g_toolRuns = 0;
int counted(const std::vector<std::string>& argv, int timeoutMs, const zel::util::internal::ProgramStop* stop) {
    ++g_toolRuns;
    return net::runEthTool(argv, timeoutMs, stop);
}

// Whether `argv` adds a route through `gateway`.
bool addsRouteVia(const std::vector<std::string>& argv, const std::string& gateway) {
    const bool adds = argv.size() > 2 && ((argv[0] == "route" && argv[1] == "add") ||
                                          (argv[0] == "ip" && argv[1] == "route" && argv[2] != "del"));
    return adds && std::find(argv.begin(), argv.end(), gateway) != argv.end();
}

// Passes every tool on, except the new default route through .254, which
// the kernel refuses as a gateway it cannot reach.
int unreachable254(const std::vector<std::string>& argv, int timeoutMs, const zel::util::internal::ProgramStop* stop) {
    std::vector<std::string> run = argv;
    if (addsRouteVia(argv, "192.168.50.254")) std::replace(run.begin(), run.end(), std::string("192.168.50.254"), std::string("10.9.9.9"));
    return net::runEthTool(run, timeoutMs, stop);
}

// What the tool runner lets do half-way and what the kernel refuses of a
// putting back (halfDone and refusedRequest, below).
const char* g_halfDone = "";
const char* g_refused = "";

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
        net::installKernelRequestCheck(nullptr);
        PageTest::TearDown();
        if (hostNs_ >= 0) {
            // The namespace and its interface go with the last reference.
            EXPECT_EQ(::setns(hostNs_, CLONE_NEWNET), 0);
            ::close(hostNs_);
        }
    }

    // The interface and the routes as ip prints them.
    static std::string ipShow() {
        std::string addr, routes;
        zel::util::internal::runProgram("test", {"ip", "-4", "addr", "show", "dev", "eth0"}, {}, nullptr, 10000, addr);
        zel::util::internal::runProgram("test", {"ip", "route"}, {}, nullptr, 10000, routes);
        return addr + routes;
    }
    // eth0's address as ip shows it, up to its scope ("inet 10.0.0.5/30 brd
    // 10.0.0.7").
    static std::string inet() {
        std::string addr;
        zel::util::internal::runProgram("test", {"ip", "-4", "addr", "show", "dev", "eth0"}, {}, nullptr, 10000, addr);
        const size_t at = addr.find("inet ");
        if (at == std::string::npos) return "(none)";
        return addr.substr(at, addr.find(" scope", at) - at);
    }
    // The gateways of eth0's default routes of the main table, in order.
    static std::vector<std::string> defaultRoutes() {
        std::string shown;
        zel::util::internal::runProgram("test", {"ip", "-4", "route", "show", "default", "dev", "eth0"}, {}, nullptr,
                                        10000, shown);
        std::vector<std::string> out;
        std::istringstream words(shown);
        for (std::string w; words >> w;)
            if (w == "via" && words >> w) out.push_back(w);
        return out;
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

    // The same, with what was printed meanwhile into `log`.
    std::string apply(PageIP* page, const char* address, const char* netmask, const char* gateway, std::string& log) {
        StdoutCapture out;
        const std::string shown = apply(page, address, netmask, gateway);
        log = out.take();
        return shown;
    }

    // Port 1 given 192.168.50.9/24 via .254 with the address step failing
    // after it did its work and the kernel refusing what begins with
    // `refused` of what is put back: the page's message, and in `line` the
    // failure's log line after "eth0: the address was not set; " (empty
    // when there is none).
    std::string failAtTheAddress(PageIP* page, const char* refused, std::string& line) {
        g_halfDone = "address";
        g_refused = refused;
        std::string log;
        const std::string shown = apply(page, "192.168.50.9", "255.255.255.0", "192.168.50.254", log);
        g_refused = "";
        g_halfDone = "";
        const std::string head = "eth0: the address was not set; ";
        const size_t at = log.find(head);
        line = at == std::string::npos ? std::string()
                                       : log.substr(at + head.size(), log.find('\n', at) + 1 - at - head.size());
        return shown;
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

namespace {

// eth0 at 192.168.50.7/24 (the broadcast address of 192.168.50.4/30, with
// its subnet's broadcast address) with two default routes of their own
// metrics.
void addressedWithTwoRoutes() {
    ASSERT_EQ(run({"ip", "addr", "add", "192.168.50.7/24", "brd", "+", "dev", "eth0"}), 0);
    ASSERT_EQ(run({"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "metric", "10"}), 0);
    ASSERT_EQ(run({"ip", "route", "add", "default", "via", "192.168.50.2", "dev", "eth0", "metric", "50"}), 0);
}

TEST_F(EthernetOnTheDevice, AddressesThatCutThePanelOffAreRefusedAndNothingRuns) {
    ASSERT_NO_FATAL_FAILURE(addressedWithTwoRoutes());
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    using Set = int (*)(const std::string&, const std::string&);
    struct Row {
        const char* address;
        const char* netmask;
        const char* gateway;
        const char* message;  // the page's
        Set set;              // the platform's setter given the field's value
    } const rows[] = {
        {"192.168.50.255", "255.255.255.0", "192.168.50.1", "[网口1]IP地址不可用", &EthInf::setLocalIP},
        {"192.168.50.0", "255.255.255.0", "192.168.50.1", "[网口1]IP地址不可用", &EthInf::setLocalIP},
        {"127.0.0.5", "255.0.0.0", "127.0.0.1", "[网口1]IP地址不可用", &EthInf::setLocalIP},
        {"224.0.0.5", "255.255.255.0", "224.0.0.1", "[网口1]IP地址不可用", &EthInf::setLocalIP},
        {"0.0.0.0", "255.255.255.0", "192.168.50.1", "[网口1]IP地址不可用", &EthInf::setLocalIP},
        {"255.255.255.255", "255.255.255.0", "192.168.50.1", "[网口1]IP地址不可用", &EthInf::setLocalIP},
        // The subnet of the netmask typed: .7 is 192.168.50.4/30's broadcast.
        {"192.168.50.7", "255.255.255.252", "192.168.50.5", "[网口1]IP地址不可用", nullptr},
        {"192.168.50.7", "255.255.255.0", "192.168.50.7", "[网口1]网关格式错误", &EthInf::setLocalGateway},
        {"192.168.50.7", "255.255.255.0", "192.168.50.255", "[网口1]网关格式错误", &EthInf::setLocalGateway},
        {"192.168.50.7", "255.255.255.0", "192.168.50.0", "[网口1]网关格式错误", &EthInf::setLocalGateway},
        {"192.168.50.7", "255.255.255.0", "127.0.0.1", "[网口1]网关格式错误", &EthInf::setLocalGateway},
        {"192.168.50.7", "255.255.255.0", "224.0.0.1", "[网口1]网关格式错误", &EthInf::setLocalGateway},
        {"192.168.50.7", "255.255.255.0", "0.0.0.0", "[网口1]网关格式错误", &EthInf::setLocalGateway},
        {"192.168.50.7", "255.255.255.0", "255.255.255.255", "[网口1]网关格式错误", &EthInf::setLocalGateway},
        {"192.168.50.7", "255.255.255.0", "10.9.9.9", "[网口1]网关格式错误", &EthInf::setLocalGateway},
    };
    const std::string before = ipShow();
    ASSERT_NE(before.find("192.168.50.7/24"), std::string::npos) << before;
    net::installEthToolRunner(&counted);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.address) + "/" + r.netmask + " via " + r.gateway);
        g_toolRuns = 0;
        EXPECT_EQ(apply(page, r.address, r.netmask, r.gateway), r.message);
        if (r.set) {
            const bool address = r.set == &EthInf::setLocalIP;
            EXPECT_EQ(r.set("eth0", address ? r.address : r.gateway), -1);
        }
        EXPECT_EQ(g_toolRuns, 0);
        EXPECT_EQ(ipShow(), before);
    }
    // A netmask that makes the address its subnet's broadcast address.
    g_toolRuns = 0;
    EXPECT_EQ(EthInf::setLocalNetmask("eth0", "255.255.255.252"), -1);
    EXPECT_EQ(g_toolRuns, 0);
    EXPECT_EQ(ipShow(), before);
}

TEST_F(EthernetOnTheDevice, AFailedGatewayChangePutsEachRouteBackAsItWas) {
    ASSERT_NO_FATAL_FAILURE(addressedWithTwoRoutes());
    // A third of the second one's metric, tried after it.
    ASSERT_EQ(run({"ip", "route", "append", "default", "via", "192.168.50.3", "dev", "eth0", "metric", "50"}), 0);
    const std::string before = ipShow();
    ASSERT_LT(before.find("via 192.168.50.2"), before.find("via 192.168.50.3")) << before;
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    net::installEthToolRunner(&unreachable254);
    zel::util::DEBUG::set(2, true, false);
    std::string log;
    {
        StdoutCapture out;
        EXPECT_EQ(apply(page, "192.168.50.7", "255.255.255.0", "192.168.50.254"), "设置失败");
        EXPECT_EQ(ipShow(), before) << "through the page";
        EXPECT_EQ(zel::devicePlatform().setLocalGateway("eth0", "192.168.50.254"), -1);
        EXPECT_EQ(ipShow(), before) << "through the platform";
        log = out.take();
    }
    zel::util::DEBUG::set(0, false, false);
    // The tool's own words are in the line of the failed request.
    EXPECT_EQ(occurrences(log, "setLocalGateway of eth0 to \"192.168.50.254\" failed: Error: Nexthop has invalid "
                               "gateway.; the earlier default routes are back as they were"),
              2)
        << log;
}

// A route that cannot be put back is named in the line of the failed
// request (the kernel refuses it, as one that holds it already would).
TEST_F(EthernetOnTheDevice, AFailedGatewayChangeNamesTheRoutesNotPutBack) {
    ASSERT_NO_FATAL_FAILURE(addressedWithTwoRoutes());
    net::installEthToolRunner(&unreachable254);
    net::installKernelRequestCheck([](const std::string& request) {
        return request.find("add route default via 192.168.50.2") == 0 ? EEXIST : 0;
    });
    zel::util::DEBUG::set(2, true, false);
    std::string log;
    {
        StdoutCapture out;
        EXPECT_EQ(zel::devicePlatform().setLocalGateway("eth0", "192.168.50.254"), -1);
        log = out.take();
    }
    zel::util::DEBUG::set(0, false, false);
    EXPECT_EQ(defaultRoutes(), std::vector<std::string>{"192.168.50.1"});
    EXPECT_EQ(occurrences(log, "the earlier default routes are not all back: route default via 192.168.50.2 metric "
                               "50 linkdown (gone)\n"),
              1)
        << log;
}

// Fails what `g_failingStep` names, as a tool that refuses it would; passes
// every other tool on to the machine's: "address" the address
// 192.168.51.0, "netmask" the netmask 255.255.0.0 (set alone or with an
// address), "gateway" a route through 192.168.50.254.
const char* g_failingStep = "";
int failingStep(const std::vector<std::string>& argv, int timeoutMs, const zel::util::internal::ProgramStop* stop) {
    const std::string step = g_failingStep;
    const bool ifconfig = argv.size() >= 3 && argv[0] == "ifconfig";
    if (step == "address" && ifconfig && argv[2] == "192.168.51.0") return 1;
    const auto netmask = std::find(argv.begin(), argv.end(), std::string("netmask"));
    if (step == "netmask" && ifconfig && netmask != argv.end() && netmask + 1 != argv.end() &&
        netmask[1] == "255.255.0.0")
        return 1;
    if (step == "gateway" && addsRouteVia(argv, "192.168.50.254")) return 1;
    return net::runEthTool(argv, timeoutMs, stop);
}

// A new address takes the interface's routes away with the old one: a step
// that fails after it puts the address back and every default route with
// its metric, in its order.
TEST_F(EthernetOnTheDevice, AFailedApplyPutsBackEveryDefaultRouteWithItsMetric) {
    ASSERT_NO_FATAL_FAILURE(addressedWithTwoRoutes());
    const std::string before = ipShow();
    ASSERT_NE(before.find("via 192.168.50.2 dev eth0 metric 50"), std::string::npos) << before;
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    struct Row {
        const char* failing;  // what the tools refuse
        const char* step;     // the step that fails
        const char* address;
        const char* netmask;
    } const rows[] = {
        // .51.0 is the network address of the old subnet: it goes with its
        // netmask in one step.
        {"address", "address", "192.168.51.0", "255.255.0.0"},
        {"netmask", "netmask", "192.168.50.9", "255.255.0.0"},
        {"netmask", "address", "192.168.51.0", "255.255.0.0"},
        {"gateway", "gateway", "192.168.50.9", "255.255.255.0"},
        {"gateway", "gateway", "192.168.51.0", "255.255.0.0"},
    };
    net::installEthToolRunner(&failingStep);
    zel::util::DEBUG::set(2, true, false);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("failing at the ") + r.failing + " of " + r.address + "/" + r.netmask);
        g_failingStep = r.failing;
        std::string log;
        EXPECT_EQ(apply(page, r.address, r.netmask, "192.168.50.254", log), "设置失败");
        EXPECT_EQ(ipShow(), before);
        EXPECT_EQ(occurrences(log, std::string("eth0: the ") + r.step +
                                       " was not set; back as before: 192.168.50.7/255.255.255.0, default routes "
                                       "via 192.168.50.1 metric 10, via 192.168.50.2 metric 50"),
                  1)
            << log;
    }
    zel::util::DEBUG::set(0, false, false);
    g_failingStep = "";
}

// The platform checks an address against the interface's netmask and sets
// it with that netmask: the mask of its class would make some of them a
// network or broadcast address.
TEST_F(EthernetOnTheDevice, AnAddressIsSetWithTheNetmaskItWasCheckedWith) {
    struct Row {
        const char* before;
        const char* address;
        int answer;
        const char* after;
    } const rows[] = {
        {"192.168.1.7/16", "192.168.50.255", 0, "inet 192.168.50.255/16 brd 192.168.255.255"},
        {"192.168.1.7/16", "192.168.50.0", 0, "inet 192.168.50.0/16 brd 192.168.255.255"},
        {"172.16.1.7/12", "172.17.0.0", 0, "inet 172.17.0.0/12 brd 172.31.255.255"},
        {"10.1.2.7/23", "10.1.3.0", 0, "inet 10.1.3.0/23 brd 10.1.3.255"},
        // A host of its class, but the broadcast address of the subnet:
        // refused, and nothing changes.
        {"10.0.0.7/24", "10.0.1.255", -1, "inet 10.0.0.7/24 brd 10.0.0.255"},
        // Without an address the system gives one its class's netmask:
        // checked against that one.
        {nullptr, "192.168.50.255", -1, "(none)"},
        {nullptr, "192.168.50.0", -1, "(none)"},
        {nullptr, "10.0.0.0", -1, "(none)"},
        {nullptr, "172.16.255.255", -1, "(none)"},
        {nullptr, "192.168.50.7", 0, "inet 192.168.50.7/24 brd 192.168.50.255"},
        {nullptr, "10.0.1.255", 0, "inet 10.0.1.255/8 brd 10.255.255.255"},
        {nullptr, "172.16.1.0", 0, "inet 172.16.1.0/16 brd 172.16.255.255"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.before ? r.before : "no address") + " to " + r.address);
        ASSERT_EQ(run({"ip", "addr", "flush", "dev", "eth0"}), 0);
        if (r.before) {
            ASSERT_EQ(run({"ip", "addr", "add", r.before, "brd", "+", "dev", "eth0"}), 0);
        }
        EXPECT_EQ(zel::devicePlatform().setLocalIP("eth0", r.address), r.answer);
        EXPECT_EQ(inet(), r.after);
    }
}

// The broadcast address follows the netmask set: a /31 (two hosts of one
// link) and a /32 have none.
TEST_F(EthernetOnTheDevice, ThirtyOneAndThirtyTwoBitNetmasksHaveNoBroadcastAddress) {
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    struct Row {
        const char* address;
        const char* netmask;
        const char* gateway;  // through the page; null: through the platform
        const char* after;
    } const rows[] = {
        {"10.0.0.0", "255.255.255.254", "10.0.0.1", "inet 10.0.0.0/31"},
        {"10.0.0.1", "255.255.255.254", "10.0.0.0", "inet 10.0.0.1/31"},
        {"10.0.0.5", "255.255.255.255", nullptr, "inet 10.0.0.5/32"},
        {"192.168.7.9", "255.255.255.254", nullptr, "inet 192.168.7.9/31"},
        {"10.0.0.5", "255.255.255.252", "10.0.0.6", "inet 10.0.0.5/30 brd 10.0.0.7"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.address) + "/" + r.netmask);
        ASSERT_EQ(run({"ip", "addr", "flush", "dev", "eth0"}), 0);
        if (r.gateway) {
            EXPECT_EQ(apply(page, r.address, r.netmask, r.gateway), "设置成功");
        } else {
            EXPECT_EQ(EthInf::setLocalIP("eth0", r.address), 0);
            EXPECT_EQ(EthInf::setLocalNetmask("eth0", r.netmask), 0);
        }
        EXPECT_EQ(inet(), r.after);
    }
}

// ---- what a failed apply takes away and puts back ----------------------------------

// Whether the kernel's link watch has caught up with the links' states:
// the operational state of each end of a pair follows, a moment after a
// change, whether it is up and whether its peer is (and a route shows
// "linkdown" by it).
bool linksSettled() {
    std::string links;
    zel::util::internal::runProgram("test", {"ip", "-o", "link", "show"}, {}, nullptr, 10000, links);
    std::map<std::string, bool> up;
    std::map<std::string, std::string> peer, state;
    std::istringstream lines(links);
    for (std::string l; std::getline(lines, l);) {
        const size_t at = l.find(": "), pair = l.find('@'), colon = l.find(':', at + 2);
        if (at == std::string::npos || pair == std::string::npos || pair > colon) continue;
        const std::string name = l.substr(at + 2, pair - at - 2);
        peer[name] = l.substr(pair + 1, colon - pair - 1);
        const std::string flags = l.substr(l.find('<'), l.find('>') - l.find('<') + 1);
        up[name] = flags.find(",UP") != std::string::npos || flags.find("<UP") != std::string::npos;
        const size_t st = l.find(" state ");
        state[name] = st == std::string::npos ? "" : l.substr(st + 7, l.find(' ', st + 7) - st - 7);
    }
    for (const auto& p : peer) {
        const std::string& name = p.first;
        const std::string wanted = !up[name] ? "DOWN" : up[p.second] ? "UP" : "LOWERLAYERDOWN";
        if (state[name] != wanted) return false;
    }
    return true;
}

// Everything the kernel holds of the namespace's interfaces, as ip shows
// it with all it knows: every address (with the links' flags), every route
// of every table, every next-hop object; read once the links' states have
// caught up (bounded).
std::string everything() {
    for (int i = 0; i < 500 && !linksSettled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string addr, routes, nexthops;
    zel::util::internal::runProgram("test", {"ip", "-d", "addr", "show"}, {}, nullptr, 10000, addr);
    zel::util::internal::runProgram("test", {"ip", "-d", "route", "show", "table", "all"}, {}, nullptr, 10000, routes);
    zel::util::internal::runProgram("test", {"ip", "-d", "nexthop", "show"}, {}, nullptr, 10000, nexthops);
    return addr + routes + nexthops;
}

// Lets the tool named by `g_halfDone` do its work and then answers a
// failure, as a tool that stops half-way would: "address" the address
// 192.168.50.9, "netmask" the netmask 255.255.0.0 set alone, "with netmask"
// the address 192.168.51.0 with its netmask, "gateway" a route through
// 192.168.50.254. Passes every other tool on to the machine's.
int halfDone(const std::vector<std::string>& argv, int timeoutMs, const zel::util::internal::ProgramStop* stop) {
    const std::string step = g_halfDone;
    const bool ifconfig = argv.size() >= 4 && argv[0] == "ifconfig";
    const bool fails = (step == "address" && ifconfig && argv[2] == "192.168.50.9") ||
                       (step == "netmask" && ifconfig && argv[2] == "netmask" && argv[3] == "255.255.0.0") ||
                       (step == "with netmask" && ifconfig && argv[2] == "192.168.51.0") ||
                       (step == "gateway" && addsRouteVia(argv, "192.168.50.254"));
    const int status = net::runEthTool(argv, timeoutMs, stop);
    return fails && status == 0 ? 1 : status;
}

// Refuses what the restore asks of the kernel when it begins with
// `g_refused` ("link down", "add route default via 10.9.9.9"), as a kernel
// that cannot take it would: "File exists".
int refusedRequest(const std::string& request) {
    const std::string refused = g_refused;
    return !refused.empty() && request.compare(0, refused.size(), refused) == 0 ? EEXIST : 0;
}

// What eth0 has besides its address 192.168.50.7/24, made with ip.
struct Held {
    const char* what;
    std::vector<std::vector<std::string>> commands;
    const char* said;          // how the log line names what is back as before
    bool eth1 = false;         // a second interface at 10.99.0.7/24 is there first
};

const Held kHeld[] = {
    {"a route at metric 32767",
     {{"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "metric", "32767"}},
     "192.168.50.7/255.255.255.0, default routes via 192.168.50.1 metric 32767"},
    {"a backup route at metric 65535",
     {{"ip", "route", "add", "default", "via", "192.168.50.2", "dev", "eth0", "metric", "10"},
      {"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "metric", "65535"}},
     "192.168.50.7/255.255.255.0, default routes via 192.168.50.2 metric 10, via 192.168.50.1 metric 65535"},
    {"a route at metric 100000",
     {{"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "metric", "100000"}},
     "192.168.50.7/255.255.255.0, default routes via 192.168.50.1 metric 100000"},
    {"a route at the highest metric",
     {{"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "metric", "4294967295"}},
     "192.168.50.7/255.255.255.0, default routes via 192.168.50.1 metric 4294967295"},
    {"a gateway on the link outside the subnet",
     {{"ip", "route", "add", "default", "via", "10.9.9.9", "dev", "eth0", "onlink"}},
     "192.168.50.7/255.255.255.0, default routes via 10.9.9.9 metric 0 onlink"},
    {"a route in table 100 beside one of the main table",
     {{"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "table", "100"},
      {"ip", "route", "add", "default", "via", "192.168.50.2", "dev", "eth0", "metric", "10"}},
     "192.168.50.7/255.255.255.0, default routes via 192.168.50.1 metric 0 table 100, via 192.168.50.2 metric 10"},
    {"a default route without a gateway",
     {{"ip", "route", "add", "default", "dev", "eth0", "metric", "5"}},
     "192.168.50.7/255.255.255.0, default routes on the link metric 5"},
    {"a route to another network",
     {{"ip", "route", "add", "10.1.0.0/16", "via", "192.168.50.1", "dev", "eth0", "proto", "static"}},
     "192.168.50.7/255.255.255.0, no default route, routes to 10.1.0.0/16 via 192.168.50.1 metric 0"},
    {"an administratively down interface", {{"ip", "link", "set", "dev", "eth0", "down"}},
     "192.168.50.7/255.255.255.0, no default route, the link down"},
    {"the only default route through two next hops",
     {{"ip", "route", "add", "default", "metric", "20", "nexthop", "via", "192.168.50.1", "dev", "eth0", "nexthop",
       "via", "192.168.50.2", "dev", "eth0"}},
     "192.168.50.7/255.255.255.0, default routes nexthop via 192.168.50.1 nexthop via 192.168.50.2 metric 20"},
    {"a route of the kernel's protocol",
     {{"ip", "route", "add", "10.11.0.0/16", "via", "192.168.50.1", "dev", "eth0", "proto", "kernel", "metric",
       "100"}},
     "192.168.50.7/255.255.255.0, no default route, routes to 10.11.0.0/16 via 192.168.50.1 metric 100 proto kernel"},
    {"a default route with mtu and initcwnd",
     {{"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "metric", "10", "mtu", "1400",
       "initcwnd", "10"}},
     "192.168.50.7/255.255.255.0, default routes via 192.168.50.1 metric 10 mtu 1400 initcwnd 10"},
    {"a route with a locked mtu, advmss and a realm",
     {{"ip", "route", "add", "10.12.0.0/16", "via", "192.168.50.1", "dev", "eth0", "mtu", "lock", "1300", "advmss",
       "1200", "realm", "5"}},
     "192.168.50.7/255.255.255.0, no default route, routes to 10.12.0.0/16 via 192.168.50.1 metric 0 mtu lock 1300 "
     "advmss 1200 realm 5"},
    {"a second address in the subnet",
     {{"ip", "addr", "add", "192.168.50.8/24", "dev", "eth0"},
      {"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0"}},
     "192.168.50.7/255.255.255.0, 192.168.50.8/255.255.255.0, default routes via 192.168.50.1 metric 0"},
    {"addresses of another subnet and a labelled /32",
     {{"ip", "addr", "add", "10.5.0.7/16", "dev", "eth0"},
      {"ip", "addr", "add", "192.168.60.1/32", "dev", "eth0", "label", "eth0:1"},
      {"ip", "route", "add", "10.6.0.0/16", "via", "10.5.0.1", "dev", "eth0"}},
     "192.168.50.7/255.255.255.0, 10.5.0.7/255.255.0.0, 192.168.60.1/255.255.255.255, no default route, routes to "
     "10.6.0.0/16 via 10.5.0.1 metric 0"},
    {"a route through a next-hop object",
     {{"ip", "nexthop", "add", "id", "7", "via", "192.168.50.3", "dev", "eth0"},
      {"ip", "route", "add", "10.13.0.0/16", "nhid", "7"}},
     "192.168.50.7/255.255.255.0, no default route, routes to 10.13.0.0/16 nhid 7 metric 0"},
    {"IPv6 addresses and routes, two next hops among them",
     {{"ip", "-6", "addr", "add", "2001:db8::7/64", "dev", "eth0"},
      {"ip", "-6", "addr", "add", "2001:db8::8/64", "dev", "eth0"},
      {"ip", "-6", "route", "add", "2001:db8:1::/48", "via", "2001:db8::1", "dev", "eth0", "metric", "50"},
      {"ip", "-6", "route", "add", "default", "metric", "60", "nexthop", "via", "2001:db8::1", "dev", "eth0",
       "nexthop", "via", "2001:db8::2", "dev", "eth0"}},
     "192.168.50.7/255.255.255.0, 2001:db8::8/64, 2001:db8::7/64, default routes nexthop via 2001:db8::1 nexthop "
     "via 2001:db8::2 metric 60, routes to 2001:db8:1::/48 via 2001:db8::1 metric 50"},
    {"default routes of one metric through it and another interface, its own first",
     {{"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "metric", "10"},
      {"ip", "route", "append", "default", "via", "10.99.0.1", "dev", "eth1", "metric", "10"}},
     "192.168.50.7/255.255.255.0, default routes via 192.168.50.1 metric 10", true},
    {"a link down with a route through it and another interface",
     {{"ip", "route", "add", "10.43.0.0/16", "nexthop", "via", "192.168.50.1", "dev", "eth0", "weight", "3",
       "nexthop", "via", "10.99.0.1", "dev", "eth1"},
      {"ip", "link", "set", "dev", "eth0", "down"}},
     "192.168.50.7/255.255.255.0, no default route, routes to 10.43.0.0/16 nexthop via 192.168.50.1 weight 3 "
     "nexthop via 10.99.0.1 dev eth1 metric 0, the link down", true},
    {"a link down holding an IPv6 address",
     {{"ip", "link", "set", "dev", "eth0", "down"}, {"ip", "-6", "addr", "add", "2001:db8::7/64", "dev", "eth0"}},
     "192.168.50.7/255.255.255.0, 2001:db8::7/64, no default route, the link down"},
};

// eth0 made again at 192.168.50.7/24, up, with what `held` adds: one end of
// a pair whose other end is up, so it has a carrier as a cabled port has.
// IPv6 addresses skip their duplicate check (off for all interfaces of the
// namespace, as it is only when it is off for all): it would run on, or be
// held on a link that is down, while the state is read.
void makeEth0(const Held& held) {
    run({"ip", "link", "del", "eth0"});
    run({"ip", "link", "del", "eth1"});
    ASSERT_EQ(run({"sysctl", "-qw", "net.ipv6.conf.all.accept_dad=0", "net.ipv6.conf.default.accept_dad=0"}), 0);
    ASSERT_EQ(run({"ip", "link", "add", "eth0", "type", "veth", "peer", "name", "peer0"}), 0);
    ASSERT_EQ(run({"ip", "link", "set", "peer0", "up"}), 0);
    ASSERT_EQ(run({"ip", "link", "set", "eth0", "up"}), 0);
    ASSERT_EQ(run({"ip", "addr", "add", "192.168.50.7/24", "brd", "+", "dev", "eth0"}), 0);
    if (held.eth1) {
        ASSERT_EQ(run({"ip", "link", "add", "eth1", "type", "veth", "peer", "name", "peer1"}), 0);
        ASSERT_EQ(run({"ip", "link", "set", "peer1", "up"}), 0);
        ASSERT_EQ(run({"ip", "link", "set", "eth1", "up"}), 0);
        ASSERT_EQ(run({"ip", "addr", "add", "10.99.0.7/24", "dev", "eth1"}), 0);
    }
    for (const auto& c : held.commands) ASSERT_EQ(run(c), 0) << c[2];
}

// A failed apply, whatever step fails, puts back what the interface had,
// as the kernel held it: every address, every route through it in every
// table with all it holds, the next-hop objects, and the link down when it
// was. The log line says so only when that is what it reads.
TEST_F(EthernetOnTheDevice, AFailedApplyPutsBackEveryRouteAndTheLinkAtEveryStep) {
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    struct Step {
        const char* halfDone;
        const char* step;  // as the log line names it
        const char* address;
        const char* netmask;
    } const steps[] = {
        {"address", "address", "192.168.50.9", "255.255.255.0"},
        {"netmask", "netmask", "192.168.50.9", "255.255.0.0"},
        // No host of the old subnet: it goes with its netmask.
        {"with netmask", "address", "192.168.51.0", "255.255.0.0"},
        {"gateway", "gateway", "192.168.50.9", "255.255.255.0"},
    };
    net::installEthToolRunner(&halfDone);
    zel::util::DEBUG::set(2, true, false);
    for (const Held& held : kHeld) {
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(held.what) + ", failing at the " + s.halfDone);
            ASSERT_NO_FATAL_FAILURE(makeEth0(held));
            const std::string before = everything();
            g_halfDone = s.halfDone;
            std::string log;
            EXPECT_EQ(apply(page, s.address, s.netmask, "192.168.50.254", log), "设置失败");
            EXPECT_EQ(everything(), before);
            EXPECT_EQ(occurrences(log, std::string("eth0: the ") + s.step + " was not set; back as before: " +
                                           held.said + "\n"),
                      1)
                << log;
        }
    }
    zel::util::DEBUG::set(0, false, false);
    g_halfDone = "";
}

// What cannot be put back is named in the log line, one difference after
// the other (the first few, then a count), with what is there instead;
// what was put back is still said to be.
TEST_F(EthernetOnTheDevice, WhatAFailedApplyCannotPutBackIsNamed) {
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    struct Row {
        const Held& held;
        const char* refused;
        const char* said;
    } const rows[] = {
        {kHeld[4], "add route default via 10.9.9.9",
         "back as before: 192.168.50.7/255.255.255.0; not put back: route default via 10.9.9.9 metric 0 onlink "
         "(gone)\n"},
        {kHeld[11], "add route default via 192.168.50.1",
         "back as before: 192.168.50.7/255.255.255.0; not put back: route default via 192.168.50.1 metric 10 mtu "
         "1400 initcwnd 10 (gone)\n"},
        {kHeld[13], "add address 192.168.50.8",
         "back as before: default routes via 192.168.50.1 metric 0; not put back: address "
         "192.168.50.8/255.255.255.0 secondary (gone)\n"},
        {kHeld[8], "link down",
         "back as before: 192.168.50.7/255.255.255.0, no default route; not put back: the link down (now the link "
         "up)\n"},
    };
    net::installEthToolRunner(&halfDone);
    net::installKernelRequestCheck(&refusedRequest);
    zel::util::DEBUG::set(2, true, false);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.held.what);
        ASSERT_NO_FATAL_FAILURE(makeEth0(r.held));
        const std::string before = everything();
        std::string line;
        EXPECT_EQ(failAtTheAddress(page, r.refused, line), "设置失败");
        EXPECT_NE(everything(), before);
        EXPECT_EQ(inet(), "inet 192.168.50.7/24 brd 192.168.50.255");
        EXPECT_EQ(line, r.said);
    }
    zel::util::DEBUG::set(0, false, false);
}

// A thousand routes through the interface come back whole after a failed
// apply, and its log line stays short, whether they came back (the first
// few named, the others counted) or not (the first few differences, the
// others counted).
TEST_F(EthernetOnTheDevice, AThousandRoutesComeBackAndTheLogLineStaysShort) {
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    struct Row {
        const char* refused;  // what the kernel refuses of the restore
        const char* said;     // how the log line begins and ends after "was not set; "
        const char* end;
    } const rows[] = {
        {"",
         "back as before: 192.168.50.7/255.255.255.0, no default route, routes to 10.0.0.0/24 via 192.168.50.1 "
         "metric 0, to 10.0.1.0/24 via 192.168.50.1 metric 1, ",
         ", and 992 more routes\n"},
        {"add route 10.",
         "back as before: 192.168.50.7/255.255.255.0; not put back: route 10.0.0.0/24 via 192.168.50.1 metric 0 "
         "(gone), route 10.0.1.0/24 via 192.168.50.1 metric 1 (gone), ",
         ", and 995 more\n"},
    };
    std::string batch;
    for (int i = 0; i < 1000; ++i)
        batch += "route add 10." + std::to_string(i / 250) + "." + std::to_string(i % 250) +
                 ".0/24 via 192.168.50.1 dev eth0 metric " + std::to_string(i) + "\n";
    net::installEthToolRunner(&halfDone);
    net::installKernelRequestCheck(&refusedRequest);
    zel::util::DEBUG::set(2, true, false);
    for (const Row& r : rows) {
        SCOPED_TRACE(*r.refused ? "every route refused" : "every route put back");
        ASSERT_NO_FATAL_FAILURE(makeEth0(Held{"", {}, ""}));
        std::string out;
        ASSERT_EQ(zel::util::internal::runProgram("test", {"ip", "-batch", "-"},
                                                  std::vector<uint8_t>(batch.begin(), batch.end()), nullptr, 20000, out),
                  0)
            << out;
        const std::string before = everything();
        std::string line;
        EXPECT_EQ(failAtTheAddress(page, r.refused, line), "设置失败");
        if (*r.refused)
            EXPECT_NE(everything(), before);
        else
            EXPECT_EQ(everything(), before);
        EXPECT_EQ(line.substr(0, std::strlen(r.said)), r.said);
        EXPECT_GE(line.size(), std::strlen(r.end));
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), std::strlen(r.end))), r.end);
        EXPECT_LT(line.size(), 1000u) << line;
    }
    zel::util::DEBUG::set(0, false, false);
}

// Two changes of one interface's default routes at once, from two threads:
// each is made whole, one after the other, so the table is one request's,
// and each call answers 0 only when its own table stood when it returned.
TEST_F(EthernetOnTheDevice, TwoChangesAtOnceLeaveOneRequestsTable) {
    using Route = zel::IDevicePlatform::DefaultRoute;
    ASSERT_EQ(run({"ip", "addr", "add", "192.168.50.7/24", "brd", "+", "dev", "eth0"}), 0);
    const int ns = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ns, 0);
    const std::vector<Route> one{{"192.168.50.1", 10}, {"192.168.50.2", 20}}, other{{"192.168.50.3", 5}};
    const auto text = [](const std::vector<Route>& routes) {
        std::string t;
        for (const Route& r : routes) t += r.gateway + " metric " + std::to_string(r.metric) + "; ";
        return t;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int first = -2, second = -2;
        bool moved = false;
        // The other thread changes the table of the test's namespace too.
        std::thread t([&] {
            moved = ::setns(ns, CLONE_NEWNET) == 0;
            if (moved) first = zel::devicePlatform().setDefaultRoutes("eth0", round % 2 ? one : other);
        });
        second = zel::devicePlatform().setDefaultRoutes("eth0", round % 2 ? other : one);
        t.join();
        ASSERT_TRUE(moved);
        std::vector<Route> now;
        ASSERT_EQ(zel::devicePlatform().getDefaultRoutes("eth0", now), 0);
        EXPECT_TRUE(text(now) == text(one) || text(now) == text(other)) << text(now);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 0);
        if (HasFailure()) break;
    }
    ::close(ns);
}

// Default routes keep their 32-bit metrics through the platform; a metric
// beyond them is refused and changes nothing. A route at a metric beyond 16
// bits stands in the way of no gateway change.
TEST_F(EthernetOnTheDevice, DefaultRoutesKeepTheirMetrics) {
    using Route = zel::IDevicePlatform::DefaultRoute;
    ASSERT_EQ(run({"ip", "addr", "add", "192.168.50.7/24", "brd", "+", "dev", "eth0"}), 0);
    const bool wide = ULONG_MAX > 4294967295ul;
    struct Row {
        unsigned long metric;
        int answer;
        const char* shown;  // eth0's default routes after it, as ip shows them
    } const rows[] = {
        {32767, 0, "default via 192.168.50.1 dev eth0 metric 32767"},
        {65535, 0, "default via 192.168.50.1 dev eth0 metric 65535"},
        {100000, 0, "default via 192.168.50.1 dev eth0 metric 100000"},
        {4294967295ul, 0, "default via 192.168.50.1 dev eth0 metric 4294967295"},
        // Where unsigned long has 32 bits ULONG_MAX is the highest metric.
        {ULONG_MAX, wide ? -1 : 0, "default via 192.168.50.1 dev eth0 metric 4294967295"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.metric);
        EXPECT_EQ(zel::devicePlatform().setDefaultRoutes("eth0", {Route{"192.168.50.1", r.metric}}), r.answer);
        std::string shown;
        zel::util::internal::runProgram("test", {"ip", "-4", "route", "show", "default"}, {}, nullptr, 10000, shown);
        EXPECT_EQ(shown.substr(0, shown.find(" linkdown")), r.shown);
        std::vector<Route> read;
        EXPECT_EQ(zel::devicePlatform().getDefaultRoutes("eth0", read), 0);
        EXPECT_EQ(read.size(), 1u);
        if (!read.empty()) {
            EXPECT_EQ(read[0].metric, r.answer == 0 ? r.metric : 4294967295ul);
        }
    }
    ASSERT_EQ(run({"ip", "route", "flush", "exact", "0.0.0.0/0", "dev", "eth0"}), 0);
    ASSERT_EQ(run({"ip", "route", "add", "default", "via", "192.168.50.1", "dev", "eth0", "metric", "40000"}), 0);
    EXPECT_EQ(EthInf::setLocalGateway("eth0", "192.168.50.254"), 0);
    EXPECT_EQ(defaultRoutes(), std::vector<std::string>{"192.168.50.254"});
}

// On an interface without an address, an address that is no host of its
// class's subnet, only of the one asked for, is set with its netmask.
TEST_F(EthernetOnTheDevice, AnInterfaceWithoutAnAddressTakesOneWithItsNetmask) {
    PageIP* page = open<PageIP>("$PageIP");
    ASSERT_NE(page, nullptr);
    struct Row {
        const char* address;
        const char* netmask;
        const char* gateway;
        const char* after;
    } const rows[] = {
        {"192.168.51.0", "255.255.0.0", "192.168.50.1", "inet 192.168.51.0/16 brd 192.168.255.255"},
        {"192.168.50.255", "255.255.254.0", "192.168.50.1", "inet 192.168.50.255/23 brd 192.168.51.255"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.address) + "/" + r.netmask);
        ASSERT_EQ(run({"ip", "addr", "flush", "dev", "eth0"}), 0);
        EXPECT_EQ(apply(page, r.address, r.netmask, r.gateway), "设置成功");
        EXPECT_EQ(inet(), r.after);
        EXPECT_EQ(defaultRoutes(), std::vector<std::string>{r.gateway});
    }
}

}  // namespace
