// test-labels: threads
// The fake system service: which answer a request gets, connection and
// restart behaviour, script files, the program form and the host stand-ins.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/SysLinkTestSupport.h"
#include "base/SysMsg.h"
#include "support/TestSupport.h"
#include "misc/EnvVar.h"
#include "misc/EthInf.h"
#include "misc/internal/EnvVarStore.h"
#include "pages/internal/WifiModule.h"
#include "util/SysInfo.h"
#include "base/IDevicePlatform.h"
#include "util/internal/PlatformHook.h"
#include "util/internal/TimeSyncHook.h"
#include "zel_sysservice_fake.h"

using namespace zel_test;
using zel::sysfake::Action;
using zel::sysfake::FakeService;
using zel::sysfake::Request;

namespace {

// A client speaking the transport directly.
class RawClient {
public:
    explicit RawClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool send(const std::string& packet) {
        return ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
    }
    // The next packet; "<closed>" at the end of the connection, "<none>"
    // when nothing came within the bound.
    std::string next(int ms = 10000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return "<none>";
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return "<closed>";
        return std::string(buf, static_cast<size_t>(n));
    }

private:
    int fd_ = -1;
};

std::string call(const std::string& p, const std::string& t) { return zel::SysMsg::request(p, t); }

// The program form, started with `args` (fork and exec at once).
pid_t startProgram(std::vector<std::string> args) {
    const std::string program = std::string(ZEL_TEST_BIN_DIR) + "/bin/zel-sysservice-fake";
    args.insert(args.begin(), program);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A script for the request wins over a handler for it, which wins over
// the area's handler; an unanswered request is still recorded.
TEST(FakeService, AnswersByScriptThenHandlerThenArea) {
    TempDir dir;
    FakeService fake(dir.file("s.sock"));
    fake.script("4G", "up", {Action::reply("4G", "up", "success"), Action::state(R"({"$fgip":"10.64.0.2"})")});
    fake.handle("4G", "up", [](const Request&) { return std::vector<Action>{Action::send("shadowed")}; });
    fake.handle("OTA", "", [](const Request& r) { return std::vector<Action>{Action::reply("OTA", r.t, "area")}; });
    fake.handle("wifi", "connect", [](const Request& r) { return std::vector<Action>{Action::send(r.m)}; });
    fake.script("OTA", "config", {Action::silence()});
    ASSERT_TRUE(fake.start());
    RawClient c(fake.socketPath());
    ASSERT_TRUE(c.ok());

    struct Row {
        std::string request;
        std::vector<std::string> answers;
    };
    const std::vector<Row> rows = {
        {call("4G", "up"),
         {R"({"c":"call","p":"4G","t":"up","result":"success"})", R"({"c":"state","v":{"$fgip":"10.64.0.2"}})"}},
        {call("OTA", "download"), {R"({"c":"call","p":"OTA","t":"download","result":"area"})"}},
        {zel::SysMsg::request("wifi", "connect", {{"ssid", "lab"}}), {R"({"ssid":"lab"})"}},
        {call("OTA", "config"), {}},
        {call("serial", "open"), {}},
        {"not json", {}},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(c.send(r.request));
        for (const std::string& a : r.answers) EXPECT_EQ(c.next(), a) << r.request;
    }
    // Nothing else came: the next packet is the answer to a later request.
    fake.script("4G", "status", {Action::send("after")});
    ASSERT_TRUE(c.send(call("4G", "status")));
    EXPECT_EQ(c.next(), "after");
    std::vector<std::string> sent;
    for (const Row& r : rows) sent.push_back(r.request);
    sent.push_back(call("4G", "status"));
    EXPECT_EQ(fake.requests(), sent);

    // A script replaced, then removed: the handler answers again.
    fake.unscript("4G", "up");
    ASSERT_TRUE(c.send(call("4G", "up")));
    EXPECT_EQ(c.next(), "shadowed");
}

// The setting pages' areas answer by default: 4G comes up with an address
// and goes down; the cloud connects only when the root's settings name a
// server. A script still replaces a default.
TEST(FakeService, FourGAndCloudAnswerByDefault) {
    TempDir dir;
    const std::string root = dir.file("root");
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    FakeService fake(dir.file("s.sock"), root);
    ASSERT_TRUE(fake.start());
    RawClient c(fake.socketPath());
    ASSERT_TRUE(c.ok());
    auto writeServer = [&](const std::string& server) {
        ::mkdir((root + "/customer").c_str(), 0700);
        FILE* f = std::fopen((root + "/customer/ucloud.conf").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "[cloud]\nserver = %s\n", server.c_str());
        std::fclose(f);
    };
    struct Row {
        const char* what;
        std::function<void()> before;
        std::string request;
        std::vector<std::string> answers;
    };
    const std::vector<Row> rows = {
        {"4G up", nullptr, call("4G", "up"),
         {R"({"c":"call","p":"4G","t":"up","result":"success"})",
          R"({"c":"state","v":{"$fgip":"10.64.0.2","$fgssid":"ZEL-4G"}})"}},
        {"4G down", nullptr, call("4G", "down"),
         {R"({"c":"call","p":"4G","t":"down","result":"success"})", R"({"c":"state","v":{"$fgip":"","$fgssid":""}})"}},
        {"cloud start without settings", nullptr, call("cloud", "start"),
         {R"({"c":"state","v":{"$cloudstatus":2}})", R"({"c":"state","v":{"$cloudstatus":5}})"}},
        {"cloud start with a server", [&] { writeServer("mqtt.example.net"); }, call("cloud", "start"),
         {R"({"c":"state","v":{"$cloudstatus":2}})", R"({"c":"state","v":{"$cloudstatus":4}})"}},
        {"cloud start with an empty server", [&] { writeServer(""); }, call("cloud", "start"),
         {R"({"c":"state","v":{"$cloudstatus":2}})", R"({"c":"state","v":{"$cloudstatus":5}})"}},
        {"cloud stop", nullptr, call("cloud", "stop"), {R"({"c":"state","v":{"$cloudstatus":5}})"}},
        {"4G up failing", [&] { fake.script("4G", "up", {Action::reply("4G", "up", "fail", "no SIM")}); },
         call("4G", "up"), {R"({"c":"call","p":"4G","t":"up","result":"fail","msg":"no SIM"})"}},
        {"cloud start silent", [&] { fake.script("cloud", "start", {Action::silence()}); }, call("cloud", "start"), {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.before) r.before();
        ASSERT_TRUE(c.send(r.request));
        for (const std::string& a : r.answers) EXPECT_EQ(c.next(), a);
    }
    fake.script("4G", "status", {Action::send("after")});
    ASSERT_TRUE(c.send(call("4G", "status")));
    EXPECT_EQ(c.next(), "after") << "nothing more came";
}

// Actions on connection run first; a close action ends the connection; a
// push reaches the connected client; stop and start again on the same path.
TEST(FakeService, ConnectionsPushesAndRestarts) {
    TempDir dir;
    FakeService fake(dir.file("s.sock"));
    EXPECT_FALSE(fake.push("nobody"));
    fake.onConnect({Action::state(R"({"$cloudstatus":5})")});
    fake.script("cloud", "stop", {Action::reply("cloud", "stop", "success"), Action::close()});
    ASSERT_TRUE(fake.start());
    EXPECT_TRUE(fake.start());
    {
        RawClient c(fake.socketPath());
        EXPECT_EQ(c.next(), R"({"c":"state","v":{"$cloudstatus":5}})");
        ASSERT_TRUE(fake.waitForClient());
        EXPECT_TRUE(fake.push("unasked"));
        EXPECT_EQ(c.next(), "unasked");
        ASSERT_TRUE(c.send(call("cloud", "stop")));
        EXPECT_EQ(c.next(), R"({"c":"call","p":"cloud","t":"stop","result":"success"})");
        EXPECT_EQ(c.next(), "<closed>");
    }
    fake.stop();
    EXPECT_FALSE(fake.running());
    EXPECT_FALSE(RawClient(fake.socketPath()).ok());
    ASSERT_TRUE(fake.start());
    RawClient again(fake.socketPath());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.next(), R"({"c":"state","v":{"$cloudstatus":5}})");
    EXPECT_EQ(fake.connections(), 2u);
    ASSERT_TRUE(again.send(call("cloud", "stop")));
    ASSERT_TRUE(fake.waitForRequests(2));
}

// A socket file left behind is replaced; any other file at the path is
// left as it was and the fake does not start.
TEST(FakeService, StartsOnlyOverASocket) {
    TempDir dir;
    const std::string path = dir.file("s.sock");
    {
        // A socket file its process left behind.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
    FakeService fake(path);
    ASSERT_TRUE(fake.start());
    EXPECT_TRUE(RawClient(path).ok());
    fake.stop();
    writeFile(path, "kept");
    EXPECT_FALSE(fake.start());
    EXPECT_EQ(readFile(path), "kept");
    EXPECT_FALSE(FakeService("s.sock").start());
}

// Script lines are "p t packet-json"; anything else is refused by number.
TEST(FakeService, ScriptLinesAreReadStrictly) {
    struct Case {
        const char* line;
        bool ok;
        const char* p;
        const char* t;
        const char* packet;
    };
    const std::vector<Case> cases = {
        {"", true, "", "", ""},
        {"   # a comment", true, "", "", ""},
        {"4G up {\"c\":\"call\",\"result\":\"success\"}  ", true, "4G", "up", "{\"c\":\"call\",\"result\":\"success\"}"},
        {"\t4G\tup\t{ \"a\" : 1 }", true, "4G", "up", "{ \"a\" : 1 }"},
        {"* connect {\"c\":\"state\",\"v\":{}}", true, "*", "connect", "{\"c\":\"state\",\"v\":{}}"},
        {"4G up", false, "", "", ""},
        {"4G", false, "", "", ""},
        {"4G up [1]", false, "", "", ""},
        {"4G up {\"a\":1} extra", false, "", "", ""},
        {"4G up not-json", false, "", "", ""},
        {"* up {}", false, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string p, t, packet, error;
        EXPECT_EQ(zel::sysfake::parseScriptLine(c.line, p, t, packet, error), c.ok) << c.line;
        EXPECT_EQ(p, c.p) << c.line;
        if (c.ok) {
            EXPECT_EQ(t, c.t) << c.line;
            EXPECT_EQ(packet, c.packet) << c.line;
        } else {
            EXPECT_FALSE(error.empty()) << c.line;
        }
    }
    TempDir dir;
    writeFile(dir.file("good"), "4G up {\"n\":1}\n# two answers\n4G up {\"n\":2}\n");
    writeFile(dir.file("bad"), "OTA download {\"n\":1}\n\n4G up {oops}\n");
    FakeService fake(dir.file("s.sock"));
    std::string error;
    EXPECT_FALSE(fake.loadScript(dir.file("bad"), error));
    EXPECT_NE(error.find("bad:3:"), std::string::npos) << error;
    EXPECT_FALSE(fake.loadScript(dir.file("missing"), error));
    ASSERT_TRUE(fake.loadScript(dir.file("good"), error)) << error;
    ASSERT_TRUE(fake.start());
    RawClient c(fake.socketPath());
    ASSERT_TRUE(c.send(call("OTA", "download")));  // the bad file added nothing
    ASSERT_TRUE(c.send(call("4G", "up")));
    EXPECT_EQ(c.next(), "{\"n\":1}");
    EXPECT_EQ(c.next(), "{\"n\":2}");
}

// The program answers from its script file over the real link, ends on
// SIGTERM with 0, and refuses bad arguments and bad scripts with 2.
TEST_F(SysLinkTest, ProgramAnswersFromItsScriptFile) {
    const auto run = startProgram;
    const auto exitCode = exitCodeOf;
    writeFile(dir_.file("bad"), "4G up {\"c\":\"call\"\n");
    {
        StdoutCapture err(2);
        EXPECT_EQ(exitCode(run({"--socket", rt_.address, "--script", dir_.file("bad")})), 2);
        EXPECT_EQ(exitCode(run({"--root", dir_.path()})), 2);
        EXPECT_EQ(exitCode(run({"--socket"})), 2);
        EXPECT_EQ(exitCode(run({"--socket", rt_.address, "--bogus", "x"})), 2);
        EXPECT_NE(err.take().find("bad:1:"), std::string::npos);
    }

    writeFile(dir_.file("script"), "4G up {\"c\":\"call\",\"p\":\"4G\",\"t\":\"up\",\"result\":\"success\"}\n");
    const pid_t pid = run({"--socket", rt_.address, "--root", dir_.path(), "--script", dir_.file("script")});
    ASSERT_GT(pid, 0);
    ReplyListener l;
    zel::SysMsg::listen(&l, &ReplyListener::onRcvMsg);
    ASSERT_EQ(link_.start(), 1);
    ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("4G", "up")));
    const bool answered = runUntil([&] { return !l.replies.empty(); }, std::chrono::seconds(20));
    zel::SysMsg::unlisten(&l, &ReplyListener::onRcvMsg);
    link_.quit();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(exitCode(pid), 0);
    ASSERT_TRUE(answered);
    EXPECT_EQ(l.replies[0], R"({"c":"call","p":"4G","t":"up","result":"success"})");
}

// The program serves only a client of root or of its own user: another is
// closed at once, before anything is sent to it or read from it.
TEST_F(SysLinkTest, ProgramRefusesAClientOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    const std::string hello = R"({"c":"state","v":{"$fgip":"10.64.0.2"}})";
    writeFile(dir_.file("script"), "* connect " + hello + "\n");
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    StdoutCapture out;
    const pid_t pid = startProgram({"--socket", rt_.address, "--script", dir_.file("script")});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] {
        struct stat st {};
        return ::stat(rt_.address.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }, std::chrono::seconds(20)));
    ASSERT_EQ(::chmod(rt_.address.c_str(), 0777), 0);
    // Everything the child needs is made before the fork: after it, only
    // plain system calls. Exit 0: closed without a packet.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::copy(rt_.address.begin(), rt_.address.end(), addr.sun_path);
    const std::string request = call("4G", "up");
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) ::_exit(125);
        (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) ::_exit(124);
        char b[256];
        // Closed with the request unread: the end, or a reset.
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 1);
    }
    const int refused = exitCodeOf(other);
    std::string hi, answer;
    {
        RawClient root(rt_.address);
        hi = root.next();
        root.send(call("4G", "down"));
        answer = root.next();
    }
    ::kill(pid, SIGTERM);
    const int code = exitCodeOf(pid);
    const std::string printed = out.take();
    EXPECT_EQ(refused, 0) << "the other user's client was served";
    EXPECT_EQ(hi, hello);
    EXPECT_NE(answer, "<closed>");
    EXPECT_EQ(code, 0);
    EXPECT_NE(printed.find("after 1 packets"), std::string::npos) << "the other user's request was read:\n" << printed;
}

// A record limit keeps the newest packets; the count covers them all.
TEST(FakeService, ARecordLimitKeepsTheNewestPackets) {
    TempDir dir;
    FakeService fake(dir.file("s.sock"));
    fake.limitRecord(2);
    ASSERT_TRUE(fake.start());
    RawClient c(fake.socketPath());
    for (const char* t : {"a", "b", "c"}) ASSERT_TRUE(c.send(call("x", t)));
    ASSERT_TRUE(fake.waitForRequests(3));
    EXPECT_EQ(fake.requests(), (std::vector<std::string>{call("x", "b"), call("x", "c")}));
    EXPECT_EQ(fake.received(), 3u);
    fake.clearRequests();
    EXPECT_EQ(fake.received(), 0u);
    EXPECT_TRUE(fake.requests().empty());
}

// The host stand-ins answer for the device, in this process, until the fake
// stops: device-only requests are recorded, the device information is a
// simulated panel's.
TEST(FakeService, HostStandInsAnswerUntilStopped) {
    using zel::util::SysInfo;
    using zel::devicePlatform;
    using zel::util::internal::platformHook;
    TempDir dir;
    FakeService fake(dir.file("s.sock"));
    zel::util::internal::PlatformHook* before = &platformHook();
    zel::IDevicePlatform* platformBefore = &devicePlatform();
    EXPECT_EQ(SysInfo::getHMIModel(), "");
    fake.installHostStandIns();
    fake.installHostStandIns();
    EXPECT_NE(&platformHook(), before);
    EXPECT_NE(&devicePlatform(), platformBefore);
    const std::vector<std::string> info = {SysInfo::getHMIModel(), SysInfo::getSerialNumber(),
                                           SysInfo::getSysVersion(), SysInfo::getSysDay(), SysInfo::getOS(),
                                           SysInfo::getFwVersion(), SysInfo::getFwDay()};
    EXPECT_EQ(info[0], "ZEL-SIM");
    for (const std::string& v : info) EXPECT_FALSE(v.empty());
    EXPECT_EQ(devicePlatform().reboot(), 0);
    EXPECT_EQ(devicePlatform().setTimezone(8), 0);
    EXPECT_EQ(platformHook().perform(zel::util::internal::PlatformHook::kBeep, "50"), 0);
    EXPECT_TRUE(zel::util::internal::syncClockFromTimeSource());
    fake.stop();
    EXPECT_EQ(&platformHook(), before);
    EXPECT_EQ(&devicePlatform(), platformBefore);
    EXPECT_FALSE(zel::util::internal::syncClockFromTimeSource()) << "the default source again";
    EXPECT_EQ(SysInfo::getHMIModel(), "");
    EXPECT_EQ(fake.platformRequests(), (std::vector<std::string>{"reboot ", "timezone 8", "beep 50"}));
}

TEST(FakeServiceStandInsTest, SimulatedInterfacesTakeChangesAndNothingReachesTheHost) {
    using zel::misc::EthInf;
    TempDir dir;
    FakeService fake(dir.file("s.sock"));
    fake.installHostStandIns();
    struct Read {
        const char* name;
        const char* ip;
        const char* mask;
        const char* gw;
    } table[] = {
        {"eth0", "192.168.1.50", "255.255.255.0", "192.168.1.1"},
        {"eth1", "10.0.0.50", "255.0.0.0", nullptr},
        {"wlan0", nullptr, nullptr, nullptr},
        {"lo", nullptr, nullptr, nullptr},  // the host's own are not seen
    };
    for (const Read& r : table) {
        std::string ip = "-", mask = "-", gw = "-";
        EXPECT_EQ(EthInf::getLocalIP(r.name, ip), r.ip ? 0 : -1) << r.name;
        EXPECT_EQ(EthInf::getLocalNetmask(r.name, mask), r.mask ? 0 : -1) << r.name;
        EXPECT_EQ(EthInf::getLocalGateway(r.name, gw), r.gw ? 0 : -1) << r.name;
        EXPECT_EQ(ip, r.ip ? r.ip : "-") << r.name;
        EXPECT_EQ(mask, r.mask ? r.mask : "-") << r.name;
        EXPECT_EQ(gw, r.gw ? r.gw : "-") << r.name;
    }
    EXPECT_EQ(EthInf::isUp("wlan0"), 1);
    EXPECT_EQ(EthInf::isUp("lo"), -1);

    EXPECT_EQ(EthInf::setLocalIP("eth1", "10.0.0.7"), 0);
    EXPECT_EQ(EthInf::setLocalGateway("eth1", "10.0.0.1"), 0);
    EXPECT_EQ(EthInf::setLocalIP("eth0", ""), 0);  // cleared
    EXPECT_EQ(EthInf::setLocalIP("lo", "10.9.9.9"), -1);
    EXPECT_EQ(EthInf::callDHCP("wlan0"), 0);
    std::string ip, gw, mask = "-";
    EXPECT_EQ(EthInf::getLocalIP("eth1", ip), 0);
    EXPECT_EQ(ip, "10.0.0.7");
    EXPECT_EQ(EthInf::getLocalGateway("eth1", gw), 0);
    EXPECT_EQ(gw, "10.0.0.1");
    EXPECT_EQ(EthInf::getLocalIP("eth0", ip), -1);
    EXPECT_EQ(EthInf::getLocalNetmask("eth0", mask), -1);
    EXPECT_EQ(EthInf::getLocalIP("wlan0", ip), 0);  // leased by the fake
    EXPECT_EQ(ip.rfind("192.168.1.", 0), 0u) << ip;
    const std::vector<std::string> calls = fake.ethCalls();
    for (const char* c : {"setLocalIP eth1 10.0.0.7", "setLocalGateway eth1 10.0.0.1", "setLocalIP eth0",
                          "setLocalIP lo 10.9.9.9", "callDHCP wlan0"})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), c), 1) << c;

    fake.stop();
    // Back on the build's own interfaces. The desktop build never changes
    // the host; the device build would carry the changes out (the tests of
    // its tools run in a network namespace of their own).
    EXPECT_EQ(EthInf::getLocalIP("lo", ip), 0);
    EXPECT_EQ(ip, "127.0.0.1");
    if (zel::isDeviceBuild()) return;
    EXPECT_EQ(EthInf::setLocalIP("eth1", "10.0.0.8"), -1);
    EXPECT_EQ(EthInf::callDHCP("wlan0"), -1);
}

// The Wi-Fi area's default answers and its switches, over the real link:
// replies, status and scan reports reach the reply signal, "$wifissid" is emptied
// on "close", the hotspot state lands in the environment store, and the
// module probe follows the switch while the stand-ins are installed.
TEST_F(SysLinkTest, WifiAreaAnswersAndSwitches) {
    using zel::pages::internal::WifiModule;
    const std::string oldEnv = zel::misc::internal::setEnvVarPath(dir_.file("env.json"));
    ReplyListener l;
    zel::SysMsg::listen(&l, &ReplyListener::onRcvMsg);
    connect();
    auto ask = [&](const char* t, size_t replies) {
        l.replies.clear();
        const size_t before = fake_->requests().size();
        EXPECT_TRUE(zel::SysMsg::send(zel::SysMsg::request("wifi", t)));
        EXPECT_TRUE(fake_->waitForRequests(before + 1));
        if (replies) {
            EXPECT_TRUE(runUntil([&] { return l.replies.size() >= replies; }, std::chrono::seconds(10)));
        }
        return l.replies;
    };
    // The radio scans as it comes on.
    EXPECT_EQ(ask("open", 3), (std::vector<std::string>{R"({"c":"call","p":"wifi","t":"open","result":"success"})",
                                                         R"({"c":"call","p":"wifi","t":"status","status":"3"})",
                                                         fake_->wifiScanReport()}));
    vars_->setChar("$wifissid", "lab", false);
    EXPECT_EQ(ask("close", 2), (std::vector<std::string>{R"({"c":"call","p":"wifi","t":"close","result":"success"})",
                                                          R"({"c":"call","p":"wifi","t":"status","status":"2"})"}));
    EXPECT_TRUE(runUntil([&] { return text("$wifissid").empty(); }, std::chrono::seconds(10)));

    zel::sysfake::FakeService::WifiSettings s;
    s.openFailure = "no radio";
    fake_->setWifi(s);
    EXPECT_EQ(ask("open", 1),
              std::vector<std::string>{R"({"c":"call","p":"wifi","t":"open","result":"fail","msg":"no radio"})"});

    // The fake handles requests in order: once a later request is
    // answered, the earlier ones are done.
    fake_->script("wifi", "probe", {Action::reply("wifi", "probe", "success")});
    const std::vector<std::string> probed{R"({"c":"call","p":"wifi","t":"probe","result":"success"})"};
    auto apswitch = [&] {
        std::string v = "(none)";
        zel::misc::EnvVar::readVar("wifi_apswitch", v);
        return v;
    };
    ask("apopen", 0);
    EXPECT_EQ(ask("probe", 1), probed) << "no reply to apopen";
    EXPECT_EQ(apswitch(), "1");
    ask("apclose", 0);
    EXPECT_EQ(ask("probe", 1), probed);
    EXPECT_EQ(apswitch(), "0");

    s.silent = true;
    fake_->setWifi(s);
    ask("apopen", 0);
    ask("open", 0);
    EXPECT_EQ(ask("probe", 1), probed) << "no answer to the silent ones";
    EXPECT_EQ(apswitch(), "0");
    zel::SysMsg::unlisten(&l, &ReplyListener::onRcvMsg);

    fake_->installHostStandIns();
    EXPECT_TRUE(WifiModule::present());
    s.modulePresent = false;
    fake_->setWifi(s);
    EXPECT_FALSE(WifiModule::present());
    s.modulePresent = true;
    fake_->setWifi(s);
    fake_->stop();
    EXPECT_EQ(WifiModule::installProbe(nullptr), nullptr) << "the default probe again";
    zel::misc::internal::setEnvVarPath(oldEnv);
}
