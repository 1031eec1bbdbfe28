// test-labels: threads
// The link's connection driven pass by pass on this thread, which thereby
// stands for a user-interface thread that is held: reconnection against a
// service that accepts and closes at once (time through the pinned clock),
// a service that floods, and how much one pass reads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/Constants.h"
#include "base/IVariable.h"
#include "base/SysLinkTestSupport.h"
#include "base/SysMsg.h"
#include "base/internal/ReplyMailbox.h"
#include "base/internal/RuntimeSink.h"
#include "base/internal/SysLink.h"
#include "core/ZelLooper.h"
#include "util/Debug.h"
#include "util/internal/ClockSource.h"

using namespace zel_test;
using zel::SysMsg;
using zel::base::internal::RuntimeSink;
using zel::base::internal::SysLink;
using zel::constant::SysVar;
using zel::sysfake::Action;
using zel::util::internal::ClockSource;

namespace {

// Counts what the link hands on and passes it to the runtime's sink.
class Tap : public zel::base::internal::SysLinkSink {
public:
    explicit Tap(SysLinkSink& inner) : inner_(inner) {}
    void setText(const std::string& name, const std::string& value) override {
        ++handled;
        inner_.setText(name, value);
    }
    void setInt(const std::string& name, int value) override {
        ++handled;
        inner_.setInt(name, value);
    }
    void reply(const std::string& text) override {
        ++handled;
        last = text;
        inner_.reply(text);
    }
    size_t handled = 0;
    std::string last;

private:
    SysLinkSink& inner_;
};

// Hears every change of a variable, queued, and what it read then.
struct ChangeCounter : zel::ZelObject {
    void onChange(zel::ZelObject*, zel::IVariable* v) {
        ++count;
        last = v->toStr(0);
    }
    int count = 0;
    std::string last;
};

std::string bigReply(int n) {
    return R"({"c":"call","p":"4G","t":"up","result":"fail","msg":")" + std::string(32 * 1024, 'x') +
           std::to_string(n) + "\"}";
}

class DirectLink : public SysLinkTest {
protected:
    void SetUp() override {
        SysLinkTest::SetUp();
        sink_ = std::make_unique<RuntimeSink>(&rt_, zel::ZelLooper::currentLooper());
        tap_ = std::make_unique<Tap>(*sink_);
        direct_ = std::make_unique<SysLink>(rt_.address, *tap_);
    }
    void TearDown() override {
        direct_.reset();
        ClockSource::unpin();
        // Whatever the sink queued for this thread goes before it does.
        runUntil([] { return zel::ZelLooper::currentLooper()->pending() == 0; });
        tap_.reset();
        sink_.reset();
        SysLinkTest::TearDown();
    }
    // Both clocks at `ms` after a start far from zero.
    static void at(int64_t ms) {
        const int64_t ns = (kStartMs + ms) * 1000000;
        ClockSource::pin(ns, ns);
    }
    // A pass that does not wait for anything.
    void quickPass() {
        SysLink::wake();
        direct_->pass();
    }
    // Passes until the service has closed the connection.
    void untilClosed() {
        for (int i = 0; i < 30 && direct_->connected(); ++i) direct_->pass();
        ASSERT_FALSE(direct_->connected());
    }
    void connectLink() {
        for (int i = 0; i < 30 && !direct_->connected(); ++i) direct_->pass();
        ASSERT_TRUE(direct_->connected());
        ASSERT_TRUE(fake_->waitForClient());
    }

    static constexpr int64_t kStartMs = 1000000;
    std::unique_ptr<RuntimeSink> sink_;
    std::unique_ptr<Tap> tap_;
    std::unique_ptr<SysLink> direct_;
};

}  // namespace

// Against a service that accepts and closes at once the attempts follow
// 0.5 s, 1 s, 2 s, 4 s and then 5 s, with one WARN per step. A connection
// that stayed up and carried a packet starts the sequence again.
TEST_F(DirectLink, ReconnectsBackOffUntilAConnectionHasProvedItself) {
    fake_->onConnect({Action::close()});
    ASSERT_TRUE(fake_->start());
    zel::util::DEBUG::set(2, true, false);
    StdoutCapture cap;
    size_t attempts = 0;
    // Nothing just before `ms`, one attempt at `ms`, which the service ends.
    auto attemptAt = [&](int64_t ms) {
        SCOPED_TRACE(ms);
        if (ms > 0) {
            at(ms - 1);
            quickPass();
            EXPECT_FALSE(direct_->connected());
            EXPECT_EQ(fake_->connections(), attempts) << "too early";
        }
        at(ms);
        quickPass();
        untilClosed();
        EXPECT_EQ(fake_->connections(), ++attempts);
    };
    for (int64_t ms : {0, 500, 1500, 3500, 7500, 12500, 17500, 22500}) attemptAt(ms);
    const std::string backingOff = cap.peek();
    EXPECT_EQ(occurrences(backingOff, "WARN:"), 5) << backingOff;
    EXPECT_EQ(occurrences(backingOff, "LOG: system service link: connection to the system service lost"), 3)
        << "the repeats at the last step at level 1\n" << backingOff;

    // Up for the longest wait, with a packet: the next loss is retried soon.
    fake_->onConnect({Action::state(R"({"$fgssid":"up"})")});
    at(27500);
    quickPass();
    connectLink();
    for (int i = 0; i < 30 && tap_->handled == 0; ++i) direct_->pass();
    ASSERT_EQ(tap_->handled, 1u);
    at(32500);
    quickPass();
    fake_->stop();
    untilClosed();
    fake_->onConnect({Action::close()});
    ASSERT_TRUE(fake_->start());
    attempts = fake_->connections();
    attemptAt(33000);
    const std::string all = cap.take();
    EXPECT_EQ(occurrences(all, "reconnecting in 500 ms\n"), 2) << all;
    EXPECT_EQ(occurrences(all, "WARN:"), 7) << all;
}

// A service that floods while the user-interface thread does not run: what
// waits for it stays within the stated bounds (the newest replies for each
// listener, the newest value of each variable), and once it runs it sees the
// last reply and the last value.
TEST_F(DirectLink, AFloodWhileTheUserInterfaceIsHeldStaysWithinTheBounds) {
    ASSERT_TRUE(fake_->start());
    ReplyListener listener;
    ASSERT_TRUE(SysMsg::listen(&listener, &ReplyListener::onRcvMsg));
    ChangeCounter status;
    zel::IVariable* otaStatus = vars_->get(SysVar::OTAStatus);
    ASSERT_TRUE(otaStatus->changed.connect(&status, &ChangeCounter::onChange, zel::CONNECT_QUEUED));
    connectLink();

    constexpr int kFlood = 300;
    const std::string marker = R"({"c":"call","p":"4G","t":"up","result":"success","msg":"last"})";
    std::thread pusher([&] {
        for (int i = 0; i < kFlood; ++i) {
            fake_->push(bigReply(i));
            fake_->push(R"({"c":"state","v":{"$otastatus":)" + std::to_string(i) + "}}");
        }
        fake_->push(marker);
    });
    zel::util::DEBUG::set(2, true, false);
    StdoutCapture cap;
    for (int i = 0; i < 100000 && tap_->last != marker; ++i) direct_->pass();
    pusher.join();
    ASSERT_EQ(tap_->last, marker);
    EXPECT_EQ(tap_->handled, 2u * kFlood + 1);
    // Queued for this thread: one task per waiting reply, the changes made
    // at once and a check.
    EXPECT_LE(zel::ZelLooper::currentLooper()->pending(), SysMsg::kMaxWaitingReplies + 2 * RuntimeSink::kMaxUnseen + 2);

    ASSERT_TRUE(runUntil([&] { return !listener.replies.empty() && listener.replies.back() == marker; }));
    runUntil([] { return zel::ZelLooper::currentLooper()->pending() == 0; });
    const std::string log = cap.take();
    EXPECT_LE(listener.replies.size(), SysMsg::kMaxWaitingReplies);
    size_t bytes = 0;
    for (const std::string& r : listener.replies) bytes += r.size();
    EXPECT_LE(bytes, SysMsg::kMaxWaitingBytes);
    EXPECT_EQ(listener.replies.end()[-2], bigReply(kFlood - 1)) << "the newest are kept";
    EXPECT_EQ(status.last, std::to_string(kFlood - 1));
    EXPECT_LE(status.count, 2 * static_cast<int>(RuntimeSink::kMaxUnseen) + 2);
    EXPECT_EQ(text(SysVar::RcvMsg), marker);
    EXPECT_EQ(occurrences(log, "WARN:"), 1) << log;
    otaStatus->changed.disconnect(&status, &ChangeCounter::onChange);
    SysMsg::unlisten(&listener, &ReplyListener::onRcvMsg);
}

// What a flood leaves for a held listener: first the answers to calls the
// application sent and still waits for, one answer per request; every
// other reply (reports, a second answer, an answer nobody asked for) gives
// way before them. Answers alone stay within the bound too.
TEST_F(DirectLink, AFloodDropsTheAnswersToWaitingCallsLast) {
    for (const char* t : {"open", "connect"}) fake_->script("wifi", t, {});
    fake_->script("4G", "up", {});
    ASSERT_TRUE(fake_->start());
    ReplyListener listener;
    ASSERT_TRUE(SysMsg::listen(&listener, &ReplyListener::onRcvMsg));
    connectLink();
    auto reply = [](const std::string& p, const std::string& t, const std::string& rest, int n) {
        return R"({"c":"call","p":")" + p + R"(","t":")" + t + "\"," + rest + R"(,"n":)" + std::to_string(n) + "}";
    };
    // Pushed by another thread; this one runs the link until the last one
    // is handed on, and only then lets the listener take what waits.
    auto flood = [&](const std::vector<std::string>& packets) {
        const size_t before = tap_->handled;
        std::thread pusher([&] {
            for (const std::string& p : packets) fake_->push(p);
        });
        for (int i = 0; i < 100000 && tap_->handled < before + packets.size(); ++i) direct_->pass();
        pusher.join();
        ASSERT_EQ(tap_->handled, before + packets.size());
        EXPECT_LE(zel::base::internal::repliesWaitingFor(&listener).replies, SysMsg::kMaxWaitingReplies);
        listener.replies.clear();
        runUntil([] { return zel::ZelLooper::currentLooper()->pending() == 0; });
    };

    ASSERT_TRUE(SysMsg::send(SysMsg::request("wifi", "open")));
    ASSERT_TRUE(SysMsg::send(SysMsg::request("4G", "up")));
    std::vector<std::string> packets = {reply("wifi", "open", R"("result":"success")", 0),
                                        reply("4G", "up", R"("result":"fail")", 0)};
    for (int i = 0; i < 70; ++i) packets.push_back(reply("wifi", "status", R"("status":"3")", i));
    packets.push_back(reply("wifi", "open", R"("result":"success")", 1));
    packets.push_back(reply("4G", "down", R"("result":"success")", 0));
    for (int i = 70; i < 140; ++i) packets.push_back(reply("wifi", "status", R"("status":"3")", i));
    flood(packets);
    std::vector<std::string> kept = {packets[0], packets[1]};
    for (int i = 78; i < 140; ++i) kept.push_back(reply("wifi", "status", R"("status":"3")", i));
    EXPECT_EQ(listener.replies, kept);

    // More answers than the bound, each to a request of its own.
    for (int i = 0; i < 70; ++i) ASSERT_TRUE(SysMsg::send(SysMsg::request("wifi", "connect")));
    packets.clear();
    for (int i = 0; i < 70; ++i) packets.push_back(reply("wifi", "connect", R"("result":"success")", i));
    flood(packets);
    EXPECT_EQ(listener.replies, std::vector<std::string>(packets.begin(), packets.begin() + 64));
    SysMsg::unlisten(&listener, &ReplyListener::onRcvMsg);
}

// While packets keep coming, one pass reads a bounded number of them, so
// sends and quit get their turn.
TEST_F(DirectLink, APassReadsABoundedNumberOfPackets) {
    ASSERT_TRUE(fake_->start());
    connectLink();
    std::atomic<int> pushed{0};
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        for (int i = 0; !stop && i < 5000; ++i)
            if (fake_->push(R"({"c":"state","v":{"$fgip":")" + std::to_string(i) + "\"}}")) ++pushed;
    });
    ASSERT_TRUE(waitFor([&] { return pushed.load() > 2 * SysLink::kMaxPacketsPerPass; }));
    direct_->pass();
    EXPECT_GT(tap_->handled, 0u);
    EXPECT_LE(tap_->handled, static_cast<size_t>(SysLink::kMaxPacketsPerPass));
    stop = true;
    for (int i = 0; i < 100000 && pushed.load() > static_cast<int>(tap_->handled); ++i) direct_->pass();
    pusher.join();
    for (int i = 0; i < 100000 && static_cast<int>(tap_->handled) < pushed.load(); ++i) direct_->pass();
    EXPECT_EQ(static_cast<int>(tap_->handled), pushed.load());
}

// A listener that stops listening, or is destroyed, in its own handler
// while more replies wait for it gets no more of them; another listener
// gets them all.
TEST_F(DirectLink, AListenerThatGoesInItsHandlerGetsNoMore) {
    ASSERT_TRUE(fake_->start());
    connectLink();
    struct Leaving : zel::ZelObject {
        explicit Leaving(bool d) : destroys(d) { SysMsg::listen(this, &Leaving::onRcvMsg); }
        void onRcvMsg(const std::string& r) {
            heard.push_back(r);
            if (destroys)
                delete this;
            else
                SysMsg::unlisten(this, &Leaving::onRcvMsg);
        }
        bool destroys;
        std::vector<std::string> heard;
    };
    for (bool destroys : {false, true}) {
        SCOPED_TRACE(destroys);
        ReplyListener keeper;
        ASSERT_TRUE(SysMsg::listen(&keeper, &ReplyListener::onRcvMsg));
        auto* leaving = new Leaving(destroys);
        const std::vector<std::string>* heard = &leaving->heard;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(fake_->push(bigReply(i)));
        for (int i = 0; i < 100 && tap_->handled < 3; ++i) direct_->pass();
        ASSERT_EQ(tap_->handled, 3u);
        tap_->handled = 0;
        // Destroyed with two replies still waiting: nothing more reaches it
        // (AddressSanitizer sees any call on the freed object).
        ASSERT_TRUE(runUntil([&] { return keeper.replies.size() == 3; }));
        if (!destroys) {
            EXPECT_EQ(*heard, std::vector<std::string>{bigReply(0)});
            delete leaving;
        }
        EXPECT_EQ(keeper.replies.back(), bigReply(2));
        SysMsg::unlisten(&keeper, &ReplyListener::onRcvMsg);
    }
    EXPECT_EQ(SysMsg::replies().connectionCount(), 0u);
}
