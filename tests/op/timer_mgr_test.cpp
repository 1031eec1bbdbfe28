// test-labels: threads
// Project timers: which settings make a timer, the timers firing on the real
// "varop" ticker driven through the pinned clock, removal and re-use of a
// name, and the runtime's destructor removing every timer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "core/ZelLooper.h"
#include "op/TimerMgr.h"
#include "op/kit/OpKit.h"
#include "support/TestSupport.h"
#include "support/TickerClock.h"
#include "util/Debug.h"
#include "widgets/ZELTimer.h"

using zel::LvEvent;
using zel::ZELTimer;
using zel::op::TimerMgr;

namespace {

// 2024-01-01 00:00:00 UTC.
constexpr int64_t kBase = 1704067200000LL;

// Receiver for the timer events. It keeps the code and time of each delivery in two vectors that
// grow together, so entry i of both belongs to the same event.
class Rx : public zel::ZelObject {
public:
    // The time is read through the pointer and copied here, so nothing depends on userData once
    // the handler returns. An event without data is stored as -1, which cannot be mistaken for a
    // time near kBase.
    void on(uint16_t code, LvEvent ev) {
        codes.push_back(code);
        times.push_back(ev.userData ? *static_cast<int64_t*>(ev.userData) : -1);
    }
    std::vector<uint16_t> codes;
    std::vector<int64_t> times;
};

// Turns the Rx member pointer into the general handler type. The cast is valid, but the handler
// may then only be called on an Rx object, so each use here pairs H() with an Rx as receiver.
zel::LvEventHandler H() { return static_cast<zel::LvEventHandler>(&Rx::on); }

class Timers : public zel_test::OpTest {
protected:
    // The timers point at rx_, so they are removed first, while rx_ and the base fixture still
    // exist. The looper then gets a turn before OpTest takes its own set-up down.
    void TearDown() override {
        TimerMgr::getInstance()->removeAll();
        zel::ZelLooper::currentLooper()->exec(0);
        OpTest::TearDown();
    }
    int add(const std::string& name, const std::string& settings) {
        return TimerMgr::getInstance()->add(name, settings, &rx_, H());
    }
    // A fixture member rather than a local of the test body, because the timers still refer to it
    // until TearDown has removed them.
    Rx rx_;
};

TEST_F(Timers, WhichSettingsMakeATimer) {
    addVar("trig", 0);
    addVar("limit", 0);
    // The answer and the presence of a timer are separate columns because they can differ: trigger
    // mode answers kAdded while get() finds nothing.
    struct Case {
        const char* settings;
        int result;
        bool timer;
    } const cases[] = {
        {R"({"tmod":0,"tmcy":99})", TimerMgr::kRefused, false},
        {R"({"tmod":0,"tmcy":100})", TimerMgr::kAdded, true},
        {R"({"tmod":0,"tmcy":86400000})", TimerMgr::kAdded, true},
        {R"({"tmod":0,"tmcy":86400001})", TimerMgr::kRefused, false},
        {R"({"tmcy":"1000"})", TimerMgr::kAdded, true},  // no mode: periodic
        {R"({"tmod":0,"tmcy":0,"dynv":"*/5 * * * * *"})", TimerMgr::kAdded, true},
        {R"({"tmod":2,"tmcy":1000})", TimerMgr::kRefused, false},
        {R"({"tmod":-1,"tmcy":1000})", TimerMgr::kRefused, false},
        {R"({"tmod":0,"tmcy":1000,"udyn":2})", TimerMgr::kRefused, false},
        {"not json", TimerMgr::kRefused, false},
        // Trigger mode: checked, no timer.
        {R"({"tmod":1,"triv":"trig","tmcy":3,"dynv":"5","inbg":1})", TimerMgr::kAdded, false},
        {R"({"tmod":1,"triv":"trig","tmcy":3,"udyn":1,"dynv":"limit"})", TimerMgr::kAdded, false},
        {R"({"tmod":1,"triv":"trig","tmcy":3,"udyn":1,"dynv":"nolimit"})", TimerMgr::kRefused, false},
        {R"({"tmod":1,"triv":"trig","tmcy":3})", TimerMgr::kRefused, false},
        {R"({"tmod":1,"triv":"trig","tmcy":7})", TimerMgr::kAdded, false},
        {R"({"tmod":1,"triv":"trig","tmcy":9,"dynv":"5"})", TimerMgr::kRefused, false},
        {R"({"tmod":1,"triv":"trig","tmcy":-1,"dynv":"5"})", TimerMgr::kRefused, false},
        {R"({"tmod":1,"triv":"nobody","tmcy":7})", TimerMgr::kRefused, false},
        {R"({"tmod":1,"tmcy":7})", TimerMgr::kRefused, false},
    };
    TimerMgr* m = TimerMgr::getInstance();
    int n = 0;
    for (const Case& c : cases) {
        // Each row gets its own name from its index, so no row meets kNameTaken. The checks after
        // the loop rely on this numbering: t1 is the 100 ms row and t5 the cron row, so a row
        // inserted before them shifts both.
        const std::string name = "t" + std::to_string(n++);
        EXPECT_EQ(add(name, c.settings), c.result) << c.settings;
        ZELTimer* t = m->get(name);
        EXPECT_EQ(t != nullptr, c.timer) << c.settings;
        if (t) {
            EXPECT_TRUE(t->status()) << c.settings;
        }
    }
    // The settings are valid in both calls, so the refusal can only come from the missing handler
    // or the missing receiver.
    EXPECT_EQ(m->add("x", R"({"tmcy":1000})", &rx_, nullptr), TimerMgr::kRefused);
    EXPECT_EQ(m->add("x", R"({"tmcy":1000})", nullptr, H()), TimerMgr::kRefused);
    EXPECT_EQ(m->get("x"), nullptr);

    // A taken name keeps its timer whatever the new settings.
    ZELTimer* first = m->get("t1");
    EXPECT_EQ(add("t1", R"({"tmod":0,"tmcy":5000})"), TimerMgr::kNameTaken);
    // Settings that cannot even be parsed still answer kNameTaken, not kRefused: the taken name
    // decides the answer.
    EXPECT_EQ(add("t1", "bad"), TimerMgr::kNameTaken);
    EXPECT_EQ(m->get("t1"), first);
    // Still the 100 ms of the first add, not the 5000 asked for above.
    EXPECT_EQ(first->getPeriod(), 100);
    EXPECT_TRUE(m->get("t5") != nullptr && !m->get("t5")->isBackground());
}

TEST_F(Timers, PeriodicAndCronTimersFireAndRemovedNamesComeBack) {
    // The clock is pinned before the timers are added, so their first due times count from kBase:
    // 100 ms later for "fast", and second 30 of the minute, kBase + 30000, for "cron".
    zel_test::TickerClock clock(kBase);
    TimerMgr* m = TimerMgr::getInstance();
    ASSERT_EQ(add("fast", R"({"tmod":0,"tmcy":100})"), TimerMgr::kAdded);
    ASSERT_EQ(add("cron", R"({"tmod":0,"dynv":"30 * * * * *"})"), TimerMgr::kAdded);
    clock.arm();
    clock.at(kBase + 99);
    EXPECT_TRUE(rx_.codes.empty());
    clock.at(kBase + 100);
    EXPECT_EQ(rx_.codes, (std::vector<uint16_t>{31}));
    EXPECT_EQ(rx_.times, (std::vector<int64_t>{kBase + 100}));

    // remove() answers 0 when it removed a timer and 1 when the name is unknown.
    EXPECT_EQ(m->remove("fast"), 0);
    EXPECT_EQ(m->remove("fast"), 1);
    EXPECT_EQ(m->get("fast"), nullptr);
    // A "fast" still alive would have come due many times between 100 and 29000; the count staying
    // at 1 shows that its removal holds.
    clock.at(kBase + 29000);
    EXPECT_EQ(rx_.codes.size(), 1u);
    clock.at(kBase + 30000);
    EXPECT_EQ(rx_.times, (std::vector<int64_t>{kBase + 100, kBase + 30000}));

    // The name is free again; a background timer ticks on the ticker thread
    // and still reaches the handler here.
    ASSERT_EQ(add("fast", R"({"tmod":0,"tmcy":"200","inbg":1})"), TimerMgr::kAdded);
    ASSERT_TRUE(m->get("fast")->isBackground());
    // The ticker was armed before this timer existed, so it is armed again before time moves on.
    // The clock stands at kBase + 30000, which puts the first tick at kBase + 30200.
    clock.rearm();
    clock.at(kBase + 30200);
    EXPECT_EQ(rx_.times, (std::vector<int64_t>{kBase + 100, kBase + 30000, kBase + 30200}));
    m->removeAll();
    EXPECT_EQ(m->get("fast"), nullptr);
    EXPECT_EQ(m->get("cron"), nullptr);
    // By now "fast" would have fired again, at kBase + 30400. "cron" is next due only at kBase +
    // 90000, so for that one the get() above is the proof of removal.
    clock.at(kBase + 60000);
    EXPECT_EQ(rx_.times.size(), 3u);
}

// The registry belongs to the thread that filled it: another thread's calls
// are refused, one WARN line each, with the call's error answer, and change
// nothing. Once empty it goes to whichever thread uses it next.
TEST_F(Timers, CallsFromAnotherThreadAreRefused) {
    TimerMgr* m = TimerMgr::getInstance();
    ASSERT_EQ(add("mine", R"({"tmod":0,"tmcy":1000})"), TimerMgr::kAdded);
    ZELTimer* mine = m->get("mine");
    ASSERT_NE(mine, nullptr);
    zel::util::DEBUG::set(2, false, false);
    int added = -1, removed = -1;
    // Starts as the real timer, so the null found afterwards must have come from the refused
    // get().
    ZELTimer* got = mine;
    std::string out;
    {
        zel_test::StdoutCapture cap;
        // The join ends the thread within this statement, so the variables it fills by reference
        // can be read without a lock and its output is complete before take().
        std::thread([&] {
            added = add("theirs", R"({"tmod":0,"tmcy":1000})");
            got = m->get("mine");
            removed = m->remove("mine");
            m->removeAll();
        }).join();
        out = cap.take();
    }
    EXPECT_EQ(added, TimerMgr::kRefused);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(removed, 1);
    // One line each for add, get, remove and removeAll.
    EXPECT_EQ(zel_test::occurrences(out, "called outside the thread that owns the timers"), 4) << out;
    EXPECT_EQ(m->get("mine"), mine);
    EXPECT_EQ(m->get("theirs"), nullptr);

    // The owner can still remove its timer after the refused calls, and this leaves the registry
    // empty for the next part.
    EXPECT_EQ(m->remove("mine"), 0);
    {
        // With no timers there is no owner to protect, so the same call from another thread finds
        // nothing and prints no warning.
        zel_test::StdoutCapture cap;
        std::thread([&] { got = m->get("mine"); }).join();
        EXPECT_EQ(cap.take(), "");
    }
    EXPECT_EQ(got, nullptr);
    // A look-up alone does not tie the empty registry to the thread that asked: this thread can
    // fill it again.
    EXPECT_EQ(add("mine", R"({"tmod":0,"tmcy":1000})"), TimerMgr::kAdded);
}

// The runtime's destructor deletes every timer before the databases close.
TEST(TimersAtShutdown, TheRuntimeRemovesThem) {
    // Done in a child process, since deleting the runtime here would take it from the rest of the
    // test program.
    zel_test::runInChild([] {
        zel_test::TempCwd cwd;
        zel::IRuntime* rt = zel::getRuntime();
        CHILD_CHECK(rt != nullptr);
        // A failed CHILD_CHECK does not leave the function, so the null case has to return by
        // itself.
        if (!rt) return;
        // Lives until the end of the lambda, so the receiver is still there while the runtime's
        // destructor removes the timers.
        Rx rx;
        TimerMgr* m = TimerMgr::getInstance();
        CHILD_CHECK_EQ(m->add("a", R"({"tmcy":1000})", &rx, H()), 0);
        CHILD_CHECK_EQ(m->add("b", R"({"tmcy":1000,"inbg":1})", &rx, H()), 0);
        delete static_cast<zel::AppRuntime*>(rt);
        // The manager is used after the runtime is gone, so it must not be owned by the runtime.
        CHILD_CHECK(m->get("a") == nullptr);
        CHILD_CHECK(m->get("b") == nullptr);
    });
}

}  // namespace
