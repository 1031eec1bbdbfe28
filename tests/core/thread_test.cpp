// test-labels: threads arm
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/ZelObject.h"
#include "core/ZelThread.h"
#include "support/TestSupport.h"

using namespace zel;
using zel_test::post;
using zel_test::waitFor;

namespace {

// Counts passes; its body can be told to end the loop.
class CountingThread : public ZelThread {
public:
    explicit CountingThread(uint16_t period, int stopAfter = -1) : ZelThread(period), stopAfter_(stopAfter) {}
    ~CountingThread() override { stop(); }
    bool threadRun() override {
        int n = ++passes;
        return stopAfter_ < 0 || n < stopAfter_;
    }
    std::atomic<int> passes{0};

private:
    int stopAfter_;
};

// Records whether it ran and when it was destroyed.
struct Probe {
    std::atomic<bool> ran{false};
    std::atomic<bool> deleted{false};
};
void postProbe(ZelLooper* l, const std::shared_ptr<Probe>& p) {
    struct Tracker {
        std::shared_ptr<Probe> p;
        ~Tracker() { p->deleted = true; }
    };
    auto tracker = std::make_shared<Tracker>(Tracker{p});
    post(l, [tracker] { tracker->p->ran = true; });
}

}  // namespace

TEST(ThreadTest, StartRunsTheLoopAndASecondStartStartsNothing) {
    CountingThread t(200);
    EXPECT_EQ(t.getId(), std::thread::id());
    EXPECT_EQ(t.looper(), nullptr);
    ASSERT_TRUE(t.start());
    std::thread::id id = t.getId();
    EXPECT_NE(id, std::thread::id());
    ASSERT_TRUE(waitFor([&] { return t.passes.load() >= 1; }));
    EXPECT_TRUE(t.start());
    EXPECT_EQ(t.getId(), id);
    EXPECT_EQ(t.looper(), ZelLooper::getLooper(id));
    // Tasks posted to it run on it.
    std::atomic<bool> onIt{false};
    post(t.looper(), [&] { onIt = std::this_thread::get_id() == id; });
    EXPECT_TRUE(waitFor([&] { return onIt.load(); }));
}

TEST(ThreadTest, StopJoinsAndTheEndedThreadsLooperDeletesWhatIsPosted) {
    auto t = std::make_unique<CountingThread>(1000);
    ASSERT_TRUE(t->start());
    ZelLooper* old = t->looper();
    std::thread::id oldId = t->getId();
    t->stop();  // wakes it out of its 1-s wait
    EXPECT_FALSE(t->isRunning());
    EXPECT_TRUE(old->dead()) << "the loop has ended when stop() returns";
    int passes = t->passes.load();

    auto late = std::make_shared<Probe>();
    postProbe(old, late);
    EXPECT_FALSE(late->ran.load());
    EXPECT_TRUE(late->deleted.load());
    EXPECT_EQ(t->passes.load(), passes);

    // The id is free again: whoever gets it next gets a fresh looper.
    EXPECT_NE(ZelLooper::getLooper(oldId), old);
    ZelLooper::retire(oldId);

    // A stopped thread can start again, as a new thread with a new looper.
    ASSERT_TRUE(t->start());
    EXPECT_NE(t->looper(), old);
    ASSERT_TRUE(waitFor([&] { return t->passes.load() > passes; }));
    t.reset();  // the destructor stops and joins
}

TEST(ThreadTest, TasksLeftWhenTheLoopEndsAreDeletedNotRun) {
    CountingThread t(1000);
    ASSERT_TRUE(t.start());
    auto probe = std::make_shared<Probe>();
    std::atomic<bool> release{false};
    // Holds the thread inside a task while the probe is queued behind it.
    post(t.looper(), [&] {
        waitFor([&] { return release.load(); });
    });
    postProbe(t.looper(), probe);
    t._ZelThread();  // flag cleared: the loop ends after this pass
    release = true;
    ASSERT_TRUE(waitFor([&] { return t.looper()->dead(); }));
    EXPECT_FALSE(probe->ran.load());
    EXPECT_TRUE(probe->deleted.load());
    t.stop();
}

TEST(ThreadTest, ABodyReturningFalseEndsTheLoopWithTheFlagStillSet) {
    CountingThread t(5, /*stopAfter=*/3);
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(waitFor([&] { return t.looper()->dead(); }));
    EXPECT_EQ(t.passes.load(), 3);
    EXPECT_TRUE(t.isRunning());
    EXPECT_TRUE(t.start()) << "flag set: starts nothing";
    EXPECT_EQ(t.passes.load(), 3);
    EXPECT_TRUE(t._ZelThread());
    EXPECT_FALSE(t._ZelThread());
}

TEST(ThreadTest, DefaultBodyRunsTheLooperAndStopEndsItsWait) {
    ZelThread t(30);
    ASSERT_TRUE(t.start());
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) post(t.looper(), [&] { ++ran; });
    EXPECT_TRUE(waitFor([&] { return ran.load() == 3; }));
    t.stop();  // the loop sits in exec(-1); stop must wake it
    EXPECT_TRUE(t.looper()->dead());
}

TEST(ThreadTest, StopCalledOnTheThreadItselfEndsTheLoopWithoutJoining) {
    CountingThread t(1000);
    ASSERT_TRUE(t.start());
    post(t.looper(), [&] { t.stop(); });
    EXPECT_TRUE(waitFor([&] { return t.looper()->dead(); }));
    EXPECT_FALSE(t.isRunning());
}

TEST(ThreadTest, ObjectsMovedToAThreadReceiveTheirCallsThere) {
    CountingThread t(50);
    ASSERT_TRUE(t.start());
    ZelObject obj;
    obj.moveToThread(&t);
    EXPECT_EQ(obj.eventLooper(), t.looper());
    std::atomic<bool> onIt{false};
    post(obj.eventLooper(), [&] { onIt = std::this_thread::get_id() == t.getId(); }, &obj);
    EXPECT_TRUE(waitFor([&] { return onIt.load(); }));
    t.stop();
}
