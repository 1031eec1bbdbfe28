// test-labels: threads
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/ZelObject.h"
#include "core/ZelSignal.h"
#include "support/TestSupport.h"

using namespace zel;
using Clock = std::chrono::steady_clock;

namespace {

// The counters are plain fields, so slots must run on one thread at a time, and whoever reads sum
// or calls must do so on that thread or after the slots have ended.
class Counter : public ZelObject {
public:
    void onValue(int v) {
        // A slot run on a freed receiver reads a dead canary (and ASan fails).
        EXPECT_EQ(canary, 0x5a5a5a5a);
        sum += v;
        ++calls;
    }
    int canary = 0x5a5a5a5a;
    long sum = 0;
    int calls = 0;
    ~Counter() override { canary = 0; }
};

constexpr auto kBudget = std::chrono::milliseconds(700);

}  // namespace

TEST(SignalStressTest, OwnerCreatesConnectsDisconnectsDestroysWhileAnotherThreadEmits) {
    ZelSignal<int> sig;
    std::atomic<bool> stop{false};
    std::atomic<long> emitted{0};
    std::thread emitter([&] {
        while (!stop.load()) {
            sig.emit(1);
            ++emitted;
        }
    });
    // The receivers below are built on this thread and connected with the default queued kind, so
    // their slots run only inside the exec calls made here.
    ZelLooper* here = ZelLooper::currentLooper();
    long delivered = 0;
    int rounds = 0;
    auto end = Clock::now() + kBudget;
    while (Clock::now() < end) {
        auto* r = new Counter();
        ASSERT_TRUE(sig.connect(r, &Counter::onValue));
        here->exec(0);
        here->exec(0);
        // Disconnecting also purges the deliveries still queued for r, which is why r can be read
        // and deleted below while the emitter keeps going.
        ASSERT_TRUE(sig.disconnect(r, &Counter::onValue));
        here->exec(0);  // nothing of r is left to run
        delivered += r->calls;
        delete r;
        ++rounds;
    }
    stop = true;
    emitter.join();
    here->exec(0);
    EXPECT_GT(rounds, 0);
    EXPECT_GT(emitted.load(), 0);
    // Recorded rather than checked, because how many emissions fall between a connect and its
    // disconnect depends on scheduling.
    RecordProperty("delivered", static_cast<int>(delivered));
}

TEST(SignalStressTest, SeveralThreadsConnectDisconnectAndEmitOnOneSignal) {
    zel_test::LooperThread worker;
    ASSERT_TRUE(worker.start());
    ZelSignal<int> sig;
    constexpr int kThreads = 4;
    std::vector<Counter*> receivers;
    for (int i = 0; i < kThreads; ++i) {
        receivers.push_back(new Counter());
        // Moved before any connect, since a connection keeps the looper its receiver had at that
        // moment.
        receivers.back()->moveToThread(&worker);
    }
    // One receiver stays connected throughout and sees every emission.
    auto* steady = new Counter();
    steady->moveToThread(&worker);
    ASSERT_TRUE(sig.connect(steady, &Counter::onValue));

    std::atomic<long> emitted{0};
    std::vector<std::thread> threads;
    auto end = Clock::now() + kBudget;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            Counter* mine = receivers[i];
            while (Clock::now() < end) {
                EXPECT_TRUE(sig.connect(mine, &Counter::onValue));
                // Each thread uses its own receiver, so the pair is certain to be connected here
                // and the duplicate must be refused, whatever the other threads do to the signal.
                EXPECT_FALSE(sig.connect(mine, &Counter::onValue));
                for (int k = 0; k < 10; ++k) {
                    sig.emit(1);
                    ++emitted;
                }
                EXPECT_TRUE(sig.disconnect(mine, &Counter::onValue));
            }
        });
    }
    for (auto& t : threads) t.join();
    // Each emission carries 1, so steady's sum must reach the emission count: 4 threads making 5
    // passes of 10 emissions give 200. The sum is read on the worker, the thread that writes it.
    ASSERT_TRUE(zel_test::waitFor([&] {
        long seen = 0;
        worker.call([&] { seen = steady->sum; });
        return seen == emitted.load();
    }, std::chrono::seconds(20)));
    ASSERT_TRUE(sig.disconnect(steady, &Counter::onValue));
    // Receivers are destroyed on their own thread, where none of their slots
    // can be running.
    ASSERT_TRUE(worker.call([&] {
        for (Counter* c : receivers) delete c;
        delete steady;
    }));
    worker.stop();
}
