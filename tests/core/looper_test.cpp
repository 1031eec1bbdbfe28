// test-labels: threads arm
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "core/ZelQueue.h"
#include "core/ZelTask.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/internal/ClockSource.h"

using namespace zel;
using zel_test::post;

namespace {

// Runs `fn` on a new thread with a looper of its own, retired afterwards so
// that a later thread handed the same id starts clean.
void onFreshThread(const std::function<void()>& fn) {
    std::thread t([&] {
        fn();
        ZelLooper::retire(std::this_thread::get_id());
    });
    t.join();
}

// A task of a type no looper knows; records its destruction.
class OddTask : public ZelTaskBase {
public:
    OddTask(bool* ran, bool* deleted) : ran_(ran), deleted_(deleted) {}
    ~OddTask() override { *deleted_ = true; }
    void run() override { *ran_ = true; }
    int64_t ttl() override { return 0; }
    int type() override { return 7; }
    void setTtl(int) override {}
    void* getObj() override { return nullptr; }

private:
    bool* ran_;
    bool* deleted_;
};

}  // namespace

TEST(QueueTest, DequeueTakesTheHeadOrWaitsOnceAndReportsEmpty) {
    ZelQueue q;
    ZelTaskBase* out = reinterpret_cast<ZelTaskBase*>(0x1);
    EXPECT_FALSE(q.dequeue(out, 0));
    EXPECT_EQ(out, reinterpret_cast<ZelTaskBase*>(0x1)) << "out must be left as the caller set it";

    ZelTaskBase* a = makeZelTask(nullptr, [] {});
    ZelTaskBase* b = makeZelTask(nullptr, [] {});
    q.enqueue(a);
    q.enqueue(b);
    ASSERT_TRUE(q.dequeue(out, 0));
    EXPECT_EQ(out, a);
    delete out;
    ASSERT_TRUE(q.dequeue(out, -1));
    EXPECT_EQ(out, b);
    delete out;

    ZelTaskBase* none = nullptr;
    q.enqueue(none);  // refused with an error line
    EXPECT_EQ(q.size(), 0u);
}

TEST(QueueTest, ATaskArrivingDuringTheWaitStaysForTheNextCall) {
    ZelQueue q;
    // The post may land before the wait begins; then the head is simply taken
    // and the attempt is repeated until a post ended a wait.
    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
        std::atomic<bool> waiting{false};
        std::thread poster([&] {
            zel_test::waitFor([&] { return waiting.load(); });
            std::this_thread::yield();
            ZelTaskBase* t = makeZelTask(nullptr, [] {});
            q.enqueue(t);
        });
        ZelTaskBase* out = nullptr;
        waiting = true;
        bool got = q.dequeue(out, -1);
        poster.join();
        if (got) {
            delete out;
            continue;
        }
        seen = true;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(q.size(), 1u);
        ASSERT_TRUE(q.dequeue(out, 0));
        delete out;
    }
    EXPECT_TRUE(seen);
}

TEST(QueueTest, RemoveDeletesExactlyThatOwnersTasksAndKeepsTheOthersOrder) {
    ZelQueue q;
    int ownerA = 0, ownerB = 0, ownerC = 0;
    auto payload = std::make_shared<int>(7);
    std::vector<std::string> ran;
    struct Entry {
        void* owner;
        const char* name;
    } entries[] = {{&ownerA, "a1"}, {&ownerB, "b1"}, {&ownerA, "a2"}, {&ownerC, "c1"}, {&ownerB, "b2"}};
    for (auto& e : entries) {
        ZelTaskBase* t = makeZelTask(e.owner, [payload, &ran, name = std::string(e.name)] { ran.push_back(name); });
        q.enqueue(t);
    }
    EXPECT_EQ(payload.use_count(), 6);
    q.remove(&ownerA);
    EXPECT_EQ(payload.use_count(), 4) << "the removed tasks' argument copies are released";

    int nobody = 0;
    q.remove(&nobody);
    ZelTaskBase* t = nullptr;
    while (q.dequeue(t, 0)) {
        t->run();
        delete t;
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"b1", "c1", "b2"}));
    EXPECT_EQ(payload.use_count(), 1);
}

// takeFrom unlinks the deliveries of one signal (their source), whoever
// receives them, and keeps the rest in order.
TEST(QueueTest, TakeFromUnlinksExactlyOneSourcesTasks) {
    ZelQueue q;
    int owner = 0, sourceA = 0, sourceB = 0;
    std::vector<std::string> ran;
    struct Entry {
        const void* source;
        const char* name;
    } entries[] = {{&sourceA, "a1"}, {&sourceB, "b1"}, {nullptr, "n1"}, {&sourceA, "a2"}};
    for (auto& e : entries) {
        ZelTaskBase* t = makeZelTask(&owner, [&ran, name = std::string(e.name)] { ran.push_back(name); });
        t->setSource(e.source);
        q.enqueue(t);
    }
    std::vector<ZelTaskBase*> taken;
    q.takeFrom(&sourceA, taken);
    EXPECT_EQ(taken.size(), 2u);
    deleteTasks(taken);
    ZelTaskBase* t = nullptr;
    while (q.dequeue(t, 0)) {
        t->run();
        delete t;
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"b1", "n1"}));
}

// A queue whose thread has ended drops what is posted to it, and says so
// once per receiver (per queue), not once per call.
TEST(QueueTest, DroppedCallsAreReportedOncePerReceiver) {
    zel::util::DEBUG::set(2, false);
    int a = 0, b = 0;
    std::string log;
    {
        zel_test::StdoutCapture cap;
        ZelQueue q1, q2;
        q1.close();
        q2.close();
        for (void* owner : {static_cast<void*>(&a), static_cast<void*>(&a), static_cast<void*>(&b),
                            static_cast<void*>(&a)}) {
            ZelTaskBase* t = makeZelTask(owner, [] {});
            q1.enqueue(t);
            EXPECT_EQ(t, nullptr) << "deleted, not queued";
        }
        ZelTaskBase* t = makeZelTask(&a, [] {});
        q2.enqueue(t);
        log = cap.take();
    }
    zel::util::DEBUG::set(0, false);
    auto count = [&log](const std::string& what) { return zel_test::occurrences(log, what); };
    char aText[32], bText[32];
    std::snprintf(aText, sizeof aText, "calls to %p", static_cast<void*>(&a));
    std::snprintf(bText, sizeof bText, "calls to %p", static_cast<void*>(&b));
    EXPECT_EQ(count("has stopped"), 3) << log;
    EXPECT_EQ(count(aText), 2) << log;  // once for each queue
    EXPECT_EQ(count(bText), 1) << log;
}

TEST(QueueTest, RemoveWakesWaitersEvenWhenNothingMatched) {
    ZelQueue q;
    std::atomic<bool> started{false}, returned{false};
    std::thread waiter([&] {
        ZelTaskBase* out = nullptr;
        started = true;
        q.dequeue(out, -1);
        returned = true;
    });
    ASSERT_TRUE(zel_test::waitFor([&] { return started.load(); }));
    int nobody = 0;
    // A remove sent before the waiter is inside its wait is lost; keep sending.
    bool woke = zel_test::waitFor([&] {
        q.remove(&nobody);
        return returned.load();
    });
    EXPECT_TRUE(woke);
    if (!woke) q.wakeup();
    waiter.join();
}

TEST(LooperTest, GetLooperIsStablePerIdAndTheEmptyIdsLooperIsNeverRun) {
    std::thread::id none;
    ZelLooper* l1 = ZelLooper::getLooper(none);
    EXPECT_EQ(l1, ZelLooper::getLooper(none));
    EXPECT_EQ(ZelLooper::currentLooper(), ZelLooper::getLooper(std::this_thread::get_id()));
    EXPECT_NE(ZelLooper::currentLooper(), l1);

    int owner = 0;
    std::atomic<bool> ran{false};
    post(l1, [&] { ran = true; }, &owner);
    // Busy loopers elsewhere do not touch it.
    zel_test::LooperThread lt;
    ASSERT_TRUE(lt.start());
    ASSERT_TRUE(lt.call([] {}));
    zel_test::runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(ran.load());
    EXPECT_GE(l1->pending(), 1u);
    l1->remove(&owner);
}

TEST(LooperTest, ExecRunsEverythingQueuedAndPostedMeanwhileThenWaitsOnce) {
    onFreshThread([] {
        ZelLooper* l = ZelLooper::currentLooper();
        std::vector<int> order;
        post(l, [&] {
            order.push_back(1);
            post(l, [&] {
                order.push_back(3);
                post(l, [&] { order.push_back(4); });
            });
        });
        post(l, [&] { order.push_back(2); });
        EXPECT_EQ(l->exec(0), 1);
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(l->pending(), 0u);

        // exec_once: one task per call, and nothing more.
        order.clear();
        post(l, [&] { order.push_back(5); });
        post(l, [&] { order.push_back(6); });
        l->exec_once(0);
        EXPECT_EQ(order, (std::vector<int>{5}));
        l->exec_once(0);
        l->exec_once(0);
        EXPECT_EQ(order, (std::vector<int>{5, 6}));

        // After exit() exec returns without touching the queue; exec_once
        // does not look at the flag.
        l->exit();
        post(l, [&] { order.push_back(7); });
        EXPECT_EQ(l->exec(0), 1);
        EXPECT_EQ(l->pending(), 1u);
        l->exec_once(0);
        EXPECT_EQ(order, (std::vector<int>{5, 6, 7}));
    });
}

TEST(LooperTest, ExecMinusOneReturnsAtTheFirstWakeUpAndLeavesThatTaskForTheNextCall) {
    onFreshThread([] {
        ZelLooper* l = ZelLooper::currentLooper();
        std::atomic<int> runs{0};
        bool seen = false;
        for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
            std::atomic<bool> waiting{false};
            std::thread poster([&] {
                zel_test::waitFor([&] { return waiting.load(); });
                post(l, [&] { ++runs; });
                // Posted before the wait began: the task ran in this call, which
                // is now waiting again; release it.
                if (zel_test::waitFor([&] { return runs.load() > 0; }, std::chrono::milliseconds(200))) l->wakeup();
            });
            waiting = true;
            l->exec(-1);
            poster.join();
            if (runs.load() == 0) {
                seen = true;
                EXPECT_EQ(l->pending(), 1u);
            }
            l->exec(0);
            runs = 0;
        }
        EXPECT_TRUE(seen);
    });
}

TEST(LooperTest, DelayedTaskRunsAfterTheCommonOneAndNotBeforeItsDueTime) {
    onFreshThread([] {
        ZelLooper* l = ZelLooper::currentLooper();
        using Clock = std::chrono::steady_clock;
        std::vector<std::string> order;
        Clock::time_point delayedRanAt{};
        auto* delayed = makeZelTask<ZelDelayTaskPolicy>(nullptr, [&] {
            delayedRanAt = Clock::now();
            order.push_back("delayed");
        });
        EXPECT_EQ(delayed->type(), 2);
        // Less than 1 ms left counts as due.
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(59);
        delayed->setTtl(60);
        l->enqueue(delayed);
        post(l, [&] { order.push_back("common"); });
        l->exec(0);
        EXPECT_EQ(order, (std::vector<std::string>{"common", "delayed"}));
        EXPECT_GE(delayedRanAt, due);
    });
}

// The bounded run returns each time although a delayed task is queued (the
// clock is pinned: it never comes due by itself), runs the due tasks in
// order, and runs the delayed one once, when the clock reaches it.
TEST(LooperTest, BoundedExecPassesOverADelayedTaskUntilItIsDue) {
    onFreshThread([] {
        using util::internal::ClockSource;
        const int64_t t0 = 1000LL * 1000000000LL;
        ClockSource::pin(t0, t0);
        ZelLooper* l = ZelLooper::currentLooper();
        std::vector<std::string> order;
        auto* delayed = makeZelTask<ZelDelayTaskPolicy>(nullptr, [&] { order.push_back("delayed"); });
        delayed->setTtl(2000);
        l->enqueue(delayed);
        post(l, [&] { order.push_back("a"); });
        post(l, [&] { order.push_back("b"); });
        const struct {
            int64_t atMs;
            std::vector<std::string> order;
        } steps[] = {
            {0, {"a", "b"}}, {20, {"a", "b"}}, {1999, {"a", "b"}}, {2000, {"a", "b", "delayed"}},
            {4000, {"a", "b", "delayed"}},
        };
        for (const auto& s : steps) {
            ClockSource::pin(t0 + s.atMs * 1000000, t0 + s.atMs * 1000000);
            EXPECT_EQ(l->exec_for(20), 1);
            EXPECT_EQ(order, s.order) << s.atMs;
        }
        EXPECT_EQ(l->pending(), 0u);
        ClockSource::unpin();
    });
}

TEST(LooperTest, DelayPolicyTtlTruncatesToWholeMillisecondsAndIsZeroOncePastDue) {
    struct Case {
        int setMs;
        int64_t lo, hi;
    } cases[] = {{0, 0, 0}, {-50, 0, 0}, {10000, 9000, 9999}};
    for (const auto& c : cases) {
        ZelDelayTaskPolicy p;
        p.setTtl(std::chrono::milliseconds(c.setMs));
        int64_t t = p.ttl();
        EXPECT_GE(t, c.lo) << c.setMs;
        EXPECT_LE(t, c.hi) << c.setMs;
    }
    ZelCommonTaskPolicy common;
    common.setTtl(std::chrono::milliseconds(5000));
    EXPECT_EQ(common.ttl(), 0);
    EXPECT_EQ(common.type(), 1);
}

TEST(LooperTest, TaskOfUnknownTypeIsDiscardedAndDeleted) {
    onFreshThread([] {
        ZelLooper* l = ZelLooper::currentLooper();
        bool ran = false, deleted = false;
        bool ran2 = false, deleted2 = false;
        l->enqueue(new OddTask(&ran, &deleted));
        l->exec(0);
        l->enqueue(new OddTask(&ran2, &deleted2));
        l->exec_once(0);
        EXPECT_FALSE(ran || ran2);
        EXPECT_TRUE(deleted && deleted2);
    });
}

// What a task throws ends that task: it is logged, and the next task runs,
// with exec and with exec_once.
TEST(LooperTest, ATaskThatThrowsIsLoggedAndTheNextOneRuns) {
    onFreshThread([] {
        ZelLooper* l = ZelLooper::currentLooper();
        std::vector<int> order;
        zel::util::DEBUG::set(3, false, false);
        zel_test::StdoutCapture cap;
        post(l, [&] {
            order.push_back(1);
            throw std::runtime_error("statement failed");
        });
        post(l, [&] { order.push_back(2); });
        post(l, [&] { throw 42; });
        post(l, [&] { order.push_back(3); });
        l->exec(0);
        post(l, [] { throw std::runtime_error("once"); });
        post(l, [&] { order.push_back(4); });
        l->exec_once(0);
        l->exec_once(0);
        const std::string log = cap.take();
        zel::util::DEBUG::set(0, false, false);
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(l->pending(), 0u);
        EXPECT_NE(log.find("statement failed"), std::string::npos) << log;
        EXPECT_NE(log.find("once"), std::string::npos) << log;
    });
}

TEST(LooperTest, FourProducersTenThousandTasksEachRunOnceInProducerOrder) {
    constexpr int kProducers = 4, kTasks = 10000;
    ZelLooper* l = ZelLooper::currentLooper();
    std::vector<std::vector<int>> seen(kProducers);  // touched by this thread only
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kTasks; ++i) post(l, [&seen, p, i] { seen[p].push_back(i); });
        });
    }
    bool done = zel_test::runUntil([&] {
        size_t n = 0;
        for (auto& s : seen) n += s.size();
        return n == size_t(kProducers) * kTasks;
    }, std::chrono::seconds(30));
    for (auto& t : producers) t.join();
    l->exec(0);
    ASSERT_TRUE(done);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), size_t(kTasks));
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
    }
}

// The looper takes every ready task in one piece and runs them from there;
// a task of that piece that destroys a receiver, or purges another sender's
// deliveries, still removes the later tasks of the same piece.
TEST(LooperTest, TasksAlreadyTakenByTheLooperAreStillPurged) {
    onFreshThread([] {
        ZelLooper* l = ZelLooper::currentLooper();
        struct Receiver : ZelObject {};
        auto* r = new Receiver();
        int other = 0;
        std::vector<std::string> ran;
        post(l, [&] {
            ran.push_back("destroy");
            delete r;
        });
        post(l, [&] { ran.push_back("after destroy"); }, r);
        post(l, [&] {
            ran.push_back("remove other");
            l->remove(&other);
        });
        post(l, [&] { ran.push_back("other"); }, &other);
        post(l, [&] { ran.push_back("last"); });
        EXPECT_EQ(l->pending(), 5u);
        l->exec(0);
        EXPECT_EQ(ran, (std::vector<std::string>{"destroy", "remove other", "last"}));
        EXPECT_EQ(l->pending(), 0u);
    });
}

// A consumer working through what it took while other threads post and
// purge: every task is either run or deleted unrun, exactly once, and the
// tasks of one producer that run keep their order.
TEST(LooperTest, PurgesRacingTheLoopersBatchLoseNothingAndRunNothingTwice) {
    constexpr int kProducers = 2, kTasks = 20000;
    struct Tally {
        std::atomic<int> ran{0}, deleted{0};
    };
    Tally tally;
    zel_test::LooperThread consumer;
    ASSERT_TRUE(consumer.start());
    ZelLooper* l = consumer.looper();
    ASSERT_NE(l, nullptr);
    int owners[kProducers] = {};
    std::vector<std::vector<int>> order(kProducers);  // consumer thread only
    std::atomic<bool> producing{true};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kTasks; ++i) {
                // The guard's destructor counts the task's deletion, run or not.
                auto guard = std::shared_ptr<Tally>(&tally, [](Tally* t) { t->deleted.fetch_add(1); });
                l->enqueue(makeZelTask(&owners[p], [&order, &tally, guard, p, i] {
                    tally.ran.fetch_add(1);
                    order[p].push_back(i);
                }));
            }
        });
    }
    std::thread purger([&] {
        while (producing.load()) {
            for (int p = 0; p < kProducers; ++p) l->remove(&owners[p]);
            std::this_thread::yield();
        }
    });
    for (auto& t : producers) t.join();
    producing = false;
    purger.join();
    ASSERT_TRUE(consumer.call([] {}));  // everything still queued has run
    consumer.stop();
    EXPECT_EQ(tally.deleted.load(), kProducers * kTasks);
    EXPECT_LE(tally.ran.load(), kProducers * kTasks);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_TRUE(std::is_sorted(order[p].begin(), order[p].end())) << "producer " << p;
}

// A post from the looper's own thread keeps the queue's order: it runs after
// everything queued before it, whichever thread queued that, and a purge
// finds it like any other.
// Work handed to another thread with its answer keyed to an object of this
// one (the answer posted there by mistake, or left behind when the object
// moved to another thread): the object's destruction takes it along.
TEST(LooperTest, AnObjectsTaskOnAnotherThreadsLooperGoesWithTheObject) {
    std::mutex m;
    std::condition_variable cv;
    ZelLooper* other = nullptr;
    bool go = false;
    std::thread worker([&] {
        ZelLooper* l = ZelLooper::currentLooper();
        {
            std::unique_lock<std::mutex> lk(m);
            other = l;
            cv.notify_all();
            cv.wait(lk, [&] { return go; });
        }
        l->exec(0);
        ZelLooper::retire(std::this_thread::get_id());
    });
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return other != nullptr; }));
    }
    struct Counter : ZelObject {
        int hits = 0;
    };
    auto* obj = new Counter();
    std::atomic<int> ran{0};
    other->enqueue(makeZelTask(zelOwnerOf(obj), [obj, &ran] {
        ++obj->hits;
        ++ran;
    }));
    other->enqueue(makeZelTask(nullptr, [&ran] { ran += 100; }));
    delete obj;
    EXPECT_EQ(other->pending(), 1u);
    {
        std::lock_guard<std::mutex> lk(m);
        go = true;
    }
    cv.notify_all();
    worker.join();
    EXPECT_EQ(ran.load(), 100);
}

TEST(LooperTest, PostsFromTheLoopersOwnThreadKeepTheOrderWithOtherThreadsPosts) {
    onFreshThread([] {
        ZelLooper* l = ZelLooper::currentLooper();
        std::vector<std::string> ran;
        int purged = 0;
        auto fromOtherThread = [&](const char* name) {
            std::thread t([&, name] { post(l, [&ran, name] { ran.push_back(name); }); });
            t.join();
        };
        post(l, [&] {
            ran.push_back("own 1");
            post(l, [&] { ran.push_back("child of own 1"); });
        });
        fromOtherThread("other 1");
        post(l, [&] { ran.push_back("own 2"); });
        post(l, [&] { ran.push_back("purged"); }, &purged);
        l->remove(&purged);
        l->exec(0);
        // Queued while the looper works through what it took at once.
        post(l, [&] {
            ran.push_back("own 3");
            post(l, [&] { ran.push_back("child of own 3"); });
        });
        post(l, [&] { ran.push_back("own 4"); });
        post(l, [&] { ran.push_back("purged"); }, &purged);
        l->remove(&purged);
        fromOtherThread("other 2");
        l->exec(0);
        EXPECT_EQ(ran, (std::vector<std::string>{"own 1", "other 1", "own 2", "child of own 1", "own 3", "own 4",
                                                 "other 2", "child of own 3"}));
        EXPECT_EQ(l->pending(), 0u);
    });
}

// The looper's thread posting to itself from its own tasks while other
// threads post and purge: each poster's tasks run in order, none twice, and
// every one is run or deleted.
TEST(LooperTest, OwnPostsRacingOtherThreadsPostsAndPurgesStayInOrder) {
    constexpr int kProducers = 2, kTasks = 5000, kOwn = 5000;
    std::atomic<int> deleted{0};
    int owners[kProducers + 1] = {};
    std::vector<std::vector<int>> order(kProducers + 1);  // the looper's thread only
    onFreshThread([&] {
        ZelLooper* l = ZelLooper::currentLooper();
        auto guarded = [&](int p, int i) {
            auto guard = std::shared_ptr<int>(&owners[p], [&deleted](int*) { deleted.fetch_add(1); });
            return makeZelTask(&owners[p], [&order, guard, p, i] { order[p].push_back(i); });
        };
        std::atomic<bool> producing{true};
        std::vector<std::thread> threads;
        for (int p = 0; p < kProducers; ++p)
            threads.emplace_back([&, p] {
                for (int i = 0; i < kTasks; ++i) l->enqueue(guarded(p, i));
            });
        threads.emplace_back([&] {
            while (producing.load()) {
                for (int p = 0; p <= kProducers; ++p) l->remove(&owners[p]);
                std::this_thread::yield();
            }
        });
        // Each own task posts the next from inside the loop.
        std::function<void(int)> ownStep = [&](int i) {
            l->enqueue(guarded(kProducers, i));
            if (i + 1 < kOwn) l->enqueue(makeZelTask(nullptr, [&ownStep, i] { ownStep(i + 1); }));
        };
        l->enqueue(makeZelTask(nullptr, [&ownStep] { ownStep(0); }));
        for (int p = 0; p < kProducers; ++p) threads[size_t(p)].join();
        while (l->pending() > 0) l->exec(0);
        producing = false;
        threads.back().join();
        l->exec(0);
    });
    EXPECT_EQ(deleted.load(), kProducers * kTasks + kOwn);
    for (int p = 0; p <= kProducers; ++p)
        EXPECT_TRUE(std::is_sorted(order[size_t(p)].begin(), order[size_t(p)].end())) << "poster " << p;
}
