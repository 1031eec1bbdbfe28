// test-labels: threads
// The link to the system service over a real socket: replies delivered as
// copies, malformed packets dropped, state reports limited to their six
// variables, listeners that go away, reconnection, quitting and the peer
// check.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Constants.h"
#include "base/SysMsg.h"
#include "base/SysLinkTestSupport.h"
#include "util/Debug.h"

using namespace zel_test;
using zel::SysMsg;
using zel::sysfake::Action;
using zel::constant::SysVar;

namespace {

std::string reply(const std::string& t, const std::string& result) {
    return R"({"c":"call","p":"4G","t":")" + t + R"(","result":")" + result + R"("})";
}

// Listens for the whole test; detached before the signal outlives it.
class ScopedListener : public ReplyListener {
public:
    ScopedListener() { SysMsg::listen(this, &ReplyListener::onRcvMsg); }
    ~ScopedListener() override { SysMsg::unlisten(this, &ReplyListener::onRcvMsg); }
};

class LinkTest : public SysLinkTest {
protected:
    // Pushes a marker reply and runs the looper until it arrives: every
    // packet pushed before it has been handled by then.
    void sync(ScopedListener& l) {
        const std::string marker = reply("sync" + std::to_string(++syncs_), "success");
        ASSERT_TRUE(fake_->push(marker));
        ASSERT_TRUE(runUntil([&] { return !l.replies.empty() && l.replies.back() == marker; }));
        l.replies.pop_back();
    }
    int syncs_ = 0;
};

}  // namespace

// Replies that arrive together reach the listener as copies of their own,
// in order, a repeated one again; "$rcvmsg" holds the last.
TEST_F(LinkTest, RepliesArriveAsCopiesInOrder) {
    ScopedListener l;
    RepliesEmitted emitted;
    connect();
    const std::string a = reply("up", "success"), b = reply("down", "fail");
    for (const std::string& r : {a, b, b}) ASSERT_TRUE(fake_->push(r));
    // All three handled by the link before the looper runs any of them.
    ASSERT_TRUE(waitFor([&] { return emitted.count >= 3; }));
    EXPECT_EQ(text(SysVar::RcvMsg), b);
    ASSERT_TRUE(runUntil([&] { return l.replies.size() >= 3; }));
    EXPECT_EQ(l.replies, (std::vector<std::string>{a, b, b}));
}

// Packets that are no reply or report are dropped with a WARN naming the
// fault, not the text; the link goes on with the next good reply.
TEST_F(LinkTest, MalformedPacketsAreDroppedAndTheLinkGoesOn) {
    ScopedListener l;
    connect();
    zel::util::DEBUG::set(3, true, false);
    StdoutCapture cap;
    const std::string longReply = R"({"c":"call","p":"4G","t":"up","msg":")" + std::string(70000, 'M') + "MARK\"}";
    struct Bad {
        std::string packet;
        const char* warn;
    };
    const std::vector<Bad> bad = {
        {longReply, "longer than 65536 bytes"},
        {std::string("\x01\xffMARK garbage\0", 15), "not one JSON value"},
        {R"({"c":"call","p":"4G","t":"MARK")", "not one JSON value"},
        {R"({"c":"call","p":"MARK"} trailing)", "not one JSON value"},
        {R"(["MARK"])", "not a JSON object"},
        {R"({"c":"MARK","p":"4G"})", "unknown kind"},
        {R"({"p":"4G","t":"MARK"})", "unknown kind"},
        {"", "empty packet"},
    };
    for (const Bad& b : bad) ASSERT_TRUE(fake_->push(b.packet)) << b.warn;
    sync(l);
    const std::string out = cap.take();
    zel::util::DEBUG::set(2, false, false);
    EXPECT_TRUE(l.replies.empty());
    for (const Bad& b : bad) EXPECT_NE(out.find(b.warn), std::string::npos) << b.warn << "\n" << out;
    EXPECT_EQ(occurrences(out, "WARN:"), static_cast<int>(bad.size())) << out;
    EXPECT_EQ(out.find("MARK"), std::string::npos) << out;
    // The connection stayed.
    EXPECT_EQ(fake_->connections(), 1u);
}

// A state report sets the six state variables, integers given either way;
// any other name is refused by name and keeps its value.
TEST_F(LinkTest, StateReportsSetOnlyTheirSixVariables) {
    ScopedListener l;
    vars_->add("plant_name", 2, "")->set("north");
    vars_->get(SysVar::Language)->set("en_US");
    connect();
    ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$fgip":"10.64.0.2","$fgssid":"ZEL-4G","$wifissid":"lab",)"
                            R"("$otamag":"disk full","$cloudstatus":"4","$otastatus":37}})"));
    sync(l);
    EXPECT_EQ(text(SysVar::FG_IP), "10.64.0.2");
    EXPECT_EQ(text(SysVar::FGSsid), "ZEL-4G");
    EXPECT_EQ(text(SysVar::WifiSsid), "lab");
    EXPECT_EQ(text(SysVar::OTAMsg), "disk full");
    EXPECT_EQ(text(SysVar::CLOUDSTATUS), "4");
    EXPECT_EQ(text(SysVar::OTAStatus), "37");

    struct Case {
        const char* value;
        const char* expect;  // "$otastatus" afterwards
    };
    const std::vector<Case> ints = {{"4", "4"}, {R"("-1")", "-1"}, {R"("5")", "5"}, {"-2", "-2"},
                                    {R"("12a")", "-2"}, {"2147483648", "-2"}, {"3.5", "-2"},
                                    {R"("")", "-2"}, {"null", "-2"}, {R"("-")", "-2"}};
    for (const Case& c : ints) {
        ASSERT_TRUE(fake_->push(std::string(R"({"c":"state","v":{"$otastatus":)") + c.value + "}}"));
        sync(l);
        EXPECT_EQ(text(SysVar::OTAStatus), c.expect) << c.value;
    }

    zel::util::DEBUG::set(3, true, false);
    StdoutCapture cap;
    ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$language":"xx","plant_name":"south","$fgip":5,"$fgssid":"cell"}})"));
    sync(l);
    const std::string out = cap.take();
    zel::util::DEBUG::set(2, false, false);
    EXPECT_EQ(text(SysVar::Language), "en_US");
    EXPECT_EQ(text("plant_name"), "north");
    EXPECT_EQ(text(SysVar::FG_IP), "10.64.0.2");  // not a text: refused
    EXPECT_EQ(text(SysVar::FGSsid), "cell");
    EXPECT_EQ(occurrences(out, "\"$language\""), 1) << out;
    EXPECT_EQ(occurrences(out, "\"plant_name\""), 1) << out;
    EXPECT_EQ(occurrences(out, "WARN:"), 3) << out;
    EXPECT_TRUE(l.replies.empty());
}

// A listener destroyed while a reply waits for it in the looper gets
// nothing, whether it unlistened or not; later replies skip it.
TEST_F(LinkTest, ListenerDestroyedWithADeliveryQueuedReceivesNothing) {
    ScopedListener keeper;
    connect();
    for (bool unlistens : {true, false}) {
        static std::vector<std::string> heard;
        heard.clear();
        struct Gone : zel::ZelObject {
            explicit Gone(bool u) : unlistens(u) { SysMsg::listen(this, &Gone::onRcvMsg); }
            ~Gone() override {
                if (unlistens) SysMsg::unlisten(this, &Gone::onRcvMsg);
            }
            void onRcvMsg(const std::string& r) { heard.push_back(r); }
            bool unlistens;
        };
        auto* gone = new Gone(unlistens);
        RepliesEmitted emitted;
        ASSERT_TRUE(fake_->push(reply("up", "success")));
        // Queued for both listeners, run for neither yet.
        ASSERT_TRUE(waitFor([&] { return emitted.count >= 1; }));
        delete gone;
        sync(keeper);
        EXPECT_TRUE(heard.empty()) << unlistens;
        EXPECT_EQ(keeper.replies.size(), 1u);
        keeper.replies.clear();
    }
    EXPECT_EQ(SysMsg::replies().connectionCount(), 1u);
}

// Without an address nothing starts and texts wait in the queue; an
// address that is no absolute socket path is refused; the environment
// variable gives the address when the parameter does not.
TEST_F(LinkTest, AddressesThatStartNothing) {
    ::unsetenv("ZEL_SYSSERVICE");
    const std::string good = rt_.address;
    for (const std::string& address : {std::string(), std::string("sys.sock"), "/" + std::string(200, 'x')}) {
        rt_.address = address;
        EXPECT_EQ(link_.start(), 0) << address;
        EXPECT_FALSE(link_.isRunning());
    }
    ASSERT_TRUE(SysMsg::send(SysMsg::request("4G", "up")));
    EXPECT_EQ(zel::base::internal::SndMsgQueue::global().size(), 1u);

    rt_.address.clear();
    ::setenv("ZEL_SYSSERVICE", good.c_str(), 1);
    ASSERT_TRUE(fake_->start());
    EXPECT_EQ(link_.start(), 1);
    ::unsetenv("ZEL_SYSSERVICE");
    EXPECT_EQ(link_.address(), good);
    EXPECT_EQ(link_.start(), 1);  // already running
    ASSERT_TRUE(fake_->waitForRequests(1));
    EXPECT_EQ(fake_->requests(), (std::vector<std::string>{SysMsg::request("4G", "up")}));

    // One link per process.
    LinkRuntime other;
    other.address = good;
    zel::UbusHelper second(&other);
    EXPECT_EQ(second.start(), 0);
}

// Requests sent while the service is away wait and arrive once, in order,
// when it is back.
TEST_F(LinkTest, RequestsWaitForTheServiceToComeBack) {
    connect();
    fake_->stop();
    const std::string a = SysMsg::request("4G", "up"), b = SysMsg::request("cloud", "start");
    ASSERT_TRUE(SysMsg::send(a));
    ASSERT_TRUE(SysMsg::send(b));
    fake_->clearRequests();
    ASSERT_TRUE(fake_->start());
    const std::string c = SysMsg::request("wifi", "open");
    ASSERT_TRUE(fake_->waitForRequests(2));
    ASSERT_TRUE(SysMsg::send(c));
    ASSERT_TRUE(fake_->waitForRequests(3));
    EXPECT_EQ(fake_->requests(), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(fake_->connections(), 2u);
}

// quit() ends the link while the service is silent and while it is absent;
// a second quit does nothing.
TEST_F(LinkTest, QuitEndsTheLinkWhateverTheService) {
    fake_->script("4G", "up", {Action::silence()});
    connect();
    ASSERT_TRUE(SysMsg::send(SysMsg::request("4G", "up")));
    ASSERT_TRUE(fake_->waitForRequests(1));
    link_.quit();
    EXPECT_FALSE(link_.isRunning());
    link_.quit();

    fake_->stop();
    ASSERT_EQ(link_.start(), 1);
    ASSERT_TRUE(SysMsg::send(SysMsg::request("4G", "down")));
    link_.quit();
    EXPECT_FALSE(link_.isRunning());
    // The request did not go anywhere: it still waits.
    std::string t;
    ASSERT_TRUE(zel::base::internal::SndMsgQueue::global().take(t));
    EXPECT_EQ(t, SysMsg::request("4G", "down"));
}

// A service running as another user is refused: nothing it sends is
// applied. The service is a forked child that serves as uid 65534 without
// exec, so the test does not depend on the build folder being reachable by
// that user (a fresh clone under a private temporary folder is not).
TEST_F(LinkTest, ServiceOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the service as another user";
    ScopedListener l;
    const std::string home = dir_.file("nobody");
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    rt_.address = home + "/sys.sock";
    // Everything the child needs is made before the fork: after it, only
    // plain system calls.
    const std::string state = "{\"c\":\"state\",\"v\":{\"$fgip\":\"6.6.6.6\"}}";
    const std::string reply = "{\"c\":\"call\",\"p\":\"4G\",\"t\":\"up\",\"result\":\"success\"}";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(rt_.address.size(), sizeof(addr.sun_path));
    std::copy(rt_.address.begin(), rt_.address.end(), addr.sun_path);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        const int srv = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (srv < 0 || ::bind(srv, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(srv, 4) != 0)
            ::_exit(125);
        // Serves each connection the link makes until the parent ends it.
        for (;;) {
            const int c = ::accept(srv, nullptr, nullptr);
            if (c < 0) continue;
            (void)!::send(c, state.data(), state.size(), MSG_NOSIGNAL);
            (void)!::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            char b[256];
            while (::recv(c, b, sizeof(b), 0) > 0) {
            }
            ::close(c);
        }
    }
    zel::util::DEBUG::set(3, false, false);
    // What earlier tests of this program left queued on this thread.
    const size_t queued = zel::ZelLooper::currentLooper()->pending();
    StdoutCapture cap;
    ASSERT_EQ(link_.start(), 1);
    const bool refused = waitFor([&] { return cap.peek().find("runs as uid 65534") != std::string::npos; },
                                 std::chrono::seconds(20));
    link_.quit();
    const std::string out = cap.take();
    zel::util::DEBUG::set(2, false, false);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(refused) << out;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the service ended by itself: " << status;
    EXPECT_EQ(text(SysVar::FG_IP), "");
    EXPECT_EQ(zel::ZelLooper::currentLooper()->pending(), queued);
    EXPECT_TRUE(l.replies.empty());
}
