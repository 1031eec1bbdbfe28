// test-labels: threads arm
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/AnyMessage.h"
#include "core/ZelObject.h"
#include "core/ZelSignal.h"
#include "support/TestSupport.h"

using namespace zel;
using zel_test::runUntil;

namespace {

// Records every slot call: which member, the value, and the thread it ran on.
class Recv : public ZelObject {
public:
    struct Call {
        std::string member;
        int value;
        std::thread::id thread;
    };
    void onA(int v) { record("a", v); }
    void onB(int v) { record("b", v); }
    void onAgain(int v) { sig->emit(v + 1); }
    void onCount(int) { seenCount = sig->connectionCount(); }

    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lk(mtx);
        return calls_;
    }
    size_t count() {
        std::lock_guard<std::mutex> lk(mtx);
        return calls_.size();
    }
    ZelSignal<int>* sig = nullptr;
    size_t seenCount = 0;

private:
    void record(const char* m, int v) {
        std::lock_guard<std::mutex> lk(mtx);
        calls_.push_back({m, v, std::this_thread::get_id()});
    }
    std::mutex mtx;
    std::vector<Call> calls_;
};

// A receiver whose ZelObject part does not sit at the start of the object.
class Other {
public:
    virtual ~Other() = default;
    int pad[4] = {};
};
class MixedRecv : public Other, public Recv {};

void drainHere() { ZelLooper::currentLooper()->exec(0); }

std::vector<std::string> members(const std::vector<Recv::Call>& calls) {
    std::vector<std::string> out;
    for (auto& c : calls) out.push_back(c.member + std::to_string(c.value));
    return out;
}

}  // namespace

class SignalTest : public ::testing::Test {
protected:
    void SetUp() override { drainHere(); }
    void TearDown() override { drainHere(); }
};

TEST_F(SignalTest, DuplicateConnectionIsRefusedAndEveryEmissionIsDeliveredOnce) {
    Recv r;
    ZelSignal<int> sig;
    EXPECT_TRUE(sig.connect(&r, &Recv::onA, CONNECT_QUEUED));
    EXPECT_FALSE(sig.connect(&r, &Recv::onA, CONNECT_QUEUED));
    EXPECT_FALSE(sig.connect(&r, &Recv::onA, CONNECT_DIRECT)) << "the kind does not make it a new pair";
    EXPECT_FALSE(sig.connect(static_cast<Recv*>(nullptr), &Recv::onA));
    EXPECT_EQ(sig.connectionCount(), 1u);
    // Several emissions before the receiver runs: nothing is coalesced.
    sig.emit(1);
    sig.emit(2);
    sig.emit(3);
    EXPECT_EQ(r.count(), 0u) << "a queued slot never runs inside emit, even on the same thread";
    drainHere();
    EXPECT_EQ(members(r.calls()), (std::vector<std::string>{"a1", "a2", "a3"}));
    EXPECT_TRUE(sig.disconnect(&r, &Recv::onA));
}

TEST_F(SignalTest, TwoMembersOfOneReceiverAreDeliveredInConnectOrder) {
    Recv r;
    ZelSignal<int> sig;
    ASSERT_TRUE(sig.connect(&r, &Recv::onB));
    ASSERT_TRUE(sig.connect(&r, &Recv::onA));
    sig.emit(1);
    sig.emit(2);
    drainHere();
    EXPECT_EQ(members(r.calls()), (std::vector<std::string>{"b1", "a1", "b2", "a2"}));
    sig.disconnect(&r, &Recv::onA);
    sig.disconnect(&r, &Recv::onB);
}

TEST_F(SignalTest, DisconnectOfAnUnknownPairReturnsFalseAndPurgesNothing) {
    Recv r, stranger;
    ZelSignal<int> sig;
    ASSERT_TRUE(sig.connect(&r, &Recv::onA));
    sig.emit(1);
    EXPECT_FALSE(sig.disconnect(&r, &Recv::onB));
    EXPECT_FALSE(sig.disconnect(&stranger, &Recv::onA));
    EXPECT_EQ(r.eventLooper()->pending(), 1u);
    drainHere();
    EXPECT_EQ(r.count(), 1u);
    EXPECT_TRUE(sig.disconnect(&r, &Recv::onA));
    EXPECT_FALSE(sig.disconnect(&r, &Recv::onA));
    sig.emit(2);  // no connections: nothing happens
    drainHere();
    EXPECT_EQ(r.count(), 1u);
}

TEST_F(SignalTest, DisconnectPurgesTheReceiversTasksPostedByAnotherSignal) {
    // Also with a receiver whose ZelObject part is not at its start address.
    MixedRecv r;
    Recv bystander;
    ZelSignal<int> s1, s2;
    ASSERT_TRUE(s1.connect(&r, &Recv::onA));
    ASSERT_TRUE(s2.connect(static_cast<Recv*>(&r), &Recv::onB));
    ASSERT_TRUE(s2.connect(&bystander, &Recv::onB));
    s1.emit(1);
    s2.emit(2);
    s1.emit(3);
    EXPECT_TRUE(s1.disconnect(&r, &Recv::onA));
    drainHere();
    EXPECT_EQ(r.count(), 0u) << "every task of the receiver is gone, s2's included";
    EXPECT_EQ(members(bystander.calls()), (std::vector<std::string>{"b2"}));
    // s2 stays connected.
    s2.emit(4);
    drainHere();
    EXPECT_EQ(members(r.calls()), (std::vector<std::string>{"b4"}));
    s2.disconnect(static_cast<Recv*>(&r), &Recv::onB);
    s2.disconnect(&bystander, &Recv::onB);
}

TEST_F(SignalTest, QueuedSlotRunsOnTheReceiversThreadAndMovingLaterDoesNotRedirect) {
    zel_test::LooperThread worker;
    ASSERT_TRUE(worker.start());
    Recv onWorker, movedLate;
    onWorker.moveToThread(&worker);
    ZelSignal<int> sig;
    ASSERT_TRUE(sig.connect(&onWorker, &Recv::onA));
    ASSERT_TRUE(sig.connect(&movedLate, &Recv::onB));
    movedLate.moveToThread(&worker);  // after connecting: the connection keeps this thread's looper
    sig.emit(1);
    ASSERT_TRUE(runUntil([&] { return onWorker.count() == 1 && movedLate.count() == 1; }));
    EXPECT_EQ(onWorker.calls()[0].thread, worker.getId());
    EXPECT_EQ(movedLate.calls()[0].thread, std::this_thread::get_id());
    sig.disconnect(&onWorker, &Recv::onA);
    sig.disconnect(&movedLate, &Recv::onB);
    worker.stop();
}

TEST_F(SignalTest, AutoAndDirectConnections) {
    zel_test::LooperThread worker;
    ASSERT_TRUE(worker.start());
    Recv local, remote, direct;
    remote.moveToThread(&worker);
    direct.moveToThread(&worker);
    ZelSignal<int> sig;
    ASSERT_TRUE(sig.connect(&local, &Recv::onA, CONNECT_AUTO));
    ASSERT_TRUE(sig.connect(&remote, &Recv::onA, CONNECT_AUTO));
    ASSERT_TRUE(sig.connect(&direct, &Recv::onA, CONNECT_DIRECT));
    sig.emit(5);
    // Same thread: ran before emit returned. Direct: ran on the emitting
    // thread although the receiver lives elsewhere.
    ASSERT_EQ(local.count(), 1u);
    EXPECT_EQ(local.calls()[0].thread, std::this_thread::get_id());
    ASSERT_EQ(direct.count(), 1u);
    EXPECT_EQ(direct.calls()[0].thread, std::this_thread::get_id());
    // Other thread: queued to it.
    ASSERT_TRUE(zel_test::waitFor([&] { return remote.count() == 1; }));
    EXPECT_EQ(remote.calls()[0].thread, worker.getId());
    // The same AUTO connection emitted from the receiver's thread runs at once.
    ASSERT_TRUE(worker.call([&] {
        sig.emit(6);
        EXPECT_EQ(remote.count(), 2u);
    }));
    drainHere();
    EXPECT_EQ(local.count(), 2u);
    EXPECT_EQ(local.calls()[1].thread, std::this_thread::get_id()) << "emitted on the worker: queued to this thread";
    sig.disconnect(&local, &Recv::onA);
    sig.disconnect(&remote, &Recv::onA);
    sig.disconnect(&direct, &Recv::onA);
    worker.stop();
}

TEST_F(SignalTest, DirectSlotReenteringItsSignalIsRefusedInsteadOfDeadlocking) {
    Recv r;
    ZelSignal<int> sig;
    r.sig = &sig;
    ASSERT_TRUE(sig.connect(&r, &Recv::onAgain, CONNECT_DIRECT));
    sig.emit(1);  // onAgain emits again from inside: an error line, no deadlock
    EXPECT_TRUE(sig.disconnect(&r, &Recv::onAgain));
}

TEST_F(SignalTest, ConnectionCountFollowsConnectsAndIsReadableFromADirectSlot) {
    Recv r, other;
    ZelSignal<int> sig;
    r.sig = &sig;
    EXPECT_EQ(sig.connectionCount(), 0u);
    ASSERT_TRUE(sig.connect(&r, &Recv::onCount, CONNECT_DIRECT));
    ASSERT_TRUE(sig.connect(&other, &Recv::onA));
    sig.emit(1);  // reads the count under the emission: must not wait for the signal's lock
    EXPECT_EQ(r.seenCount, 2u);
    EXPECT_TRUE(sig.disconnect(&other, &Recv::onA));
    EXPECT_EQ(sig.connectionCount(), 1u);
}

TEST_F(SignalTest, ConnectionTypeNamesTheDeliveryKindOfOnePair) {
    Recv r, other;
    ZelSignal<int> sig;
    ASSERT_TRUE(sig.connect(&r, &Recv::onA, CONNECT_DIRECT));
    ASSERT_TRUE(sig.connect(&r, &Recv::onB));
    ASSERT_TRUE(sig.connect(&other, &Recv::onA, CONNECT_AUTO));
    struct Case {
        Recv* receiver;
        void (Recv::*fn)(int);
        int type;
    } const cases[] = {{&r, &Recv::onA, CONNECT_DIRECT},
                       {&r, &Recv::onB, CONNECT_QUEUED},
                       {&other, &Recv::onA, CONNECT_AUTO},
                       {&other, &Recv::onB, -1},
                       {&r, &Recv::onCount, -1}};
    for (const Case& c : cases) EXPECT_EQ(sig.connectionType(c.receiver, c.fn), c.type);
    EXPECT_TRUE(sig.disconnect(&r, &Recv::onB));
    EXPECT_EQ(sig.connectionType(&r, &Recv::onB), -1);
    EXPECT_TRUE(sig.disconnect(&r, &Recv::onA));
    EXPECT_TRUE(sig.disconnect(&other, &Recv::onA));
}

TEST_F(SignalTest, AnyMessageCarriesAPayloadAndRefusesTheWrongType) {
    struct Sink : ZelObject {
        std::vector<int> got;
        void onMsg(std::shared_ptr<AnyMessage> m) { got = m->cast<std::vector<int>>(); }
    } sink;
    ZelSignal<std::shared_ptr<AnyMessage>> sig;
    ASSERT_TRUE(sig.connect(&sink, &Sink::onMsg));
    auto msg = std::make_shared<AnyMessage>(std::vector<int>{1, 2, 3});
    sig.emit(msg);
    EXPECT_EQ(msg.use_count(), 2) << "the queued task holds a copy of the shared pointer";
    drainHere();
    EXPECT_EQ(sink.got, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(msg.use_count(), 1);
    try {
        msg->cast<std::string>();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Bad any cast");
    }
    EXPECT_THROW(AnyMessage().cast<int>(), std::runtime_error);
    sig.disconnect(&sink, &Sink::onMsg);
}

TEST_F(SignalTest, ReceiverDestroyedOnItsThreadWithoutDisconnectingGetsNoQueuedSlot) {
    ZelSignal<int> sig;
    auto* r = new MixedRecv();
    auto* plain = new Recv();
    ASSERT_TRUE(sig.connect(static_cast<Recv*>(r), &Recv::onA));
    ASSERT_TRUE(sig.connect(plain, &Recv::onA));
    sig.emit(1);
    sig.emit(2);
    ZelLooper* l = r->eventLooper();
    EXPECT_EQ(l->pending(), 4u);
    delete r;  // ASan reports any slot run on it afterwards
    delete plain;
    EXPECT_EQ(l->pending(), 0u);
    drainHere();
}

TEST(ObjectTest, ParentsAndChildren) {
    auto* parent = new ZelObject();
    auto* a = new ZelObject(parent);
    auto* b = new ZelObject(parent);
    parent->addChild(a);  // already a child: no duplicate
    EXPECT_EQ(parent->children(), (std::vector<ZelObject*>{a, b}));
    EXPECT_EQ(a->parent(), parent);

    parent->removeAchild(a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(parent->children(), (std::vector<ZelObject*>{b}));

    // A child destroyed first leaves its parent's list.
    auto* c = new ZelObject(parent);
    delete c;
    EXPECT_EQ(parent->children(), (std::vector<ZelObject*>{b}));

    // Re-parenting moves the child out of its old parent's list.
    auto* other = new ZelObject();
    other->addChild(b);
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(b->parent(), other);

    // Destroying a parent detaches its children without deleting them.
    delete other;
    EXPECT_EQ(b->parent(), nullptr);

    // clearChildren deletes them (ASan sees a leak or a double delete).
    parent->addChild(a);
    parent->addChild(b);
    parent->addChild(nullptr);
    parent->addChild(parent);
    parent->clearChildren();
    EXPECT_TRUE(parent->children().empty());
    delete parent;
}

TEST(ObjectTest, AnObjectBelongsToItsConstructingThreadUntilMoved) {
    ZelObject here;
    EXPECT_EQ(here.eventLooper(), ZelLooper::currentLooper());
    zel_test::LooperThread worker;
    ZelObject* made = nullptr;
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(worker.call([&] { made = new ZelObject(); }));
    EXPECT_EQ(made->eventLooper(), worker.looper());
    here.moveToThread(&worker);
    EXPECT_EQ(here.eventLooper(), worker.looper());
    here.moveToThread(nullptr);  // refused with an error line
    EXPECT_EQ(here.eventLooper(), worker.looper());
    ASSERT_TRUE(worker.call([&] { delete made; }));
    worker.stop();
}

// Receivers written carelessly: connected and never disconnected, then
// destroyed. Nothing reaches them afterwards, by any delivery kind, also a
// delivery queued before (on a looper the receiver no longer belongs to),
// and the signal forgets their connections, so a new object at the same
// address connects anew. Under AddressSanitizer a call into one of them is
// a heap-use-after-free.
TEST_F(SignalTest, AReceiverDestroyedWithoutDisconnectingIsNeverCalledAgain) {
    struct Row {
        const char* what;
        CONNECT_TYPE type;
        bool emitBefore;  // a delivery is queued before the receiver goes
        bool movedAway;   // moved to another thread after connecting
    };
    const Row rows[] = {
        {"queued, emitted after", CONNECT_QUEUED, false, false},
        {"queued, a delivery waiting when it goes", CONNECT_QUEUED, true, false},
        {"queued, waiting on the looper it left", CONNECT_QUEUED, true, true},
        {"direct", CONNECT_DIRECT, false, false},
        {"auto", CONNECT_AUTO, false, false},
    };
    zel_test::LooperThread other;
    ASSERT_TRUE(other.start());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ZelSignal<int> sig;
        Recv bystander;
        ASSERT_TRUE(sig.connect(&bystander, &Recv::onA, row.type));
        auto* r = new Recv();
        ASSERT_TRUE(sig.connect(r, &Recv::onA, row.type));
        if (row.movedAway) r->moveToThread(&other);
        if (row.emitBefore) sig.emit(1);
        void* const address = r;
        // Made and destroyed on the other thread when it was moved there:
        // an object goes on its own thread.
        if (row.movedAway) {
            ASSERT_TRUE(other.call([r] { delete r; }));
        } else {
            delete r;
        }
        sig.emit(2);
        drainHere();
        EXPECT_EQ(sig.connectionCount(), 1u) << "the destroyed receiver's connection stays";
        EXPECT_EQ(members(bystander.calls()), row.emitBefore ? (std::vector<std::string>{"a1", "a2"})
                                                             : (std::vector<std::string>{"a2"}));
        // Whatever lands at the same address is a receiver of its own.
        auto* again = new Recv();
        if (static_cast<void*>(again) == address) {
            EXPECT_TRUE(sig.connect(again, &Recv::onA, row.type));
        }
        delete again;
        sig.disconnect(&bystander, &Recv::onA);
    }
    other.stop();
}

// A receiver on this thread is destroyed and made again over and over
// (never disconnecting) while another thread emits to it queued as fast as
// it can: no delivery reaches a destroyed receiver, whether it was queued
// before or after the destruction.
TEST_F(SignalTest, EmissionsFromAnotherThreadRaceTheReceiversDestruction) {
    ZelSignal<int> sig;
    std::atomic<bool> stop{false};
    std::thread emitter([&] {
        while (!stop.load()) sig.emit(1);
    });
    size_t delivered = 0;
    for (int round = 0; round < 2000; ++round) {
        auto* r = new Recv();
        sig.connect(r, &Recv::onA, CONNECT_QUEUED);
        for (int k = 0; k < 3; ++k) ZelLooper::currentLooper()->exec_once(1);
        delivered += r->count();
        delete r;
        drainHere();
    }
    stop.store(true);
    emitter.join();
    sig.emit(2);  // finds the last receiver gone
    drainHere();
    EXPECT_GT(delivered, 0u);
    EXPECT_EQ(sig.connectionCount(), 0u);
}

// Short-lived signals, each connected queued to two receivers and
// destroyed with a delivery still queued to both: one receiver outlives
// every delivery, the other goes before they run. The first gets each
// delivery, the second none; once the deliveries have run nothing of the
// connections stays behind (no watch, no life cell), however many signals
// came and went.
TEST_F(SignalTest, SignalsDestroyedWithDeliveriesQueuedLeaveNothingBehind) {
    constexpr int kSignals = 1000;
    const size_t cellsBefore = ZelLife::inUse();
    Recv kept;
    auto* gone = new Recv();
    for (int i = 0; i < kSignals; ++i) {
        ZelSignal<int> sig;
        sig.connect(&kept, &Recv::onA, CONNECT_QUEUED);
        sig.connect(gone, &Recv::onA, CONNECT_QUEUED);
        sig.emit(i);
    }
    delete gone;
    drainHere();
    EXPECT_EQ(kept.count(), static_cast<size_t>(kSignals));
    EXPECT_EQ(ZelLife::inUse(), cellsBefore);
}
