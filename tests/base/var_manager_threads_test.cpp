// test-labels: threads
// The registry across threads: mirrored variables on two looper threads,
// triggers delivered on the registering thread, the worker id counter, and
// lookups made from inside a recipe factory or under a database lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "VarMgrTestSupport.h"
#include "base/GlobalStatic.h"
#include "base/IVariable.h"
#include "base/VarTriHelper.h"
#include "base/internal/VarMgrBase.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "support/TestSupport.h"
#include "type/TInt.h"
#include "util/Debug.h"
#include "widgets/HistoryTrendAlive.h"

using namespace zel;
using base::internal::Wiring;
using zel_test::LooperThread;
using zel_test::TestRuntime;
using zel_test::waitFor;

namespace {

struct Counter : ZelObject {
    std::atomic<int> n{0};
    void hit(ZelObject*, IVariable*) { n.fetch_add(1); }
};

struct RecorderVarManagerThreads : ZelObject {
    struct Call {
        uint16_t code;
        LvEvent event;
        std::thread::id thread;
    };
    std::vector<Call> calls;
    void onEvent(uint16_t code, LvEvent e) { calls.push_back({code, e, std::this_thread::get_id()}); }
    void onVar(ZelObject*, IVariable*) {}
};

const LvEventHandler kRecord = static_cast<LvEventHandler>(&RecorderVarManagerThreads::onEvent);

class Threads : public ::testing::Test {
protected:
    void SetUp() override { vm_ = new VarMgrBase(&rt_); }
    void TearDown() override {
        delete vm_;
        Wiring::installRecipeFactory(nullptr);
    }
    // Runs the calling thread's looper until every task posted so far ran.
    static void drain() {
        bool marker = false;
        zel_test::post(ZelLooper::currentLooper(), [&] { marker = true; });
        ASSERT_TRUE(zel_test::runUntil([&] { return marker; }));
    }

    TestRuntime rt_;
    VarMgrBase* vm_ = nullptr;
};

TEST_F(Threads, ConnectVarMirrorsOnceWithoutEcho) {
    LooperThread ta, tb;
    ASSERT_TRUE(ta.start());
    ASSERT_TRUE(tb.start());
    IVariable* a = nullptr;
    IVariable* b = nullptr;
    ASSERT_TRUE(ta.call([&] { a = vm_->add("a", 0, "{}"); }));
    ASSERT_TRUE(tb.call([&] { b = vm_->add("b", 0, "{}"); }));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(vm_->connectVar("a", "b", true), 0);
    Counter ca, cb;
    a->changed.connect(&ca, &Counter::hit, CONNECT_DIRECT);
    b->changed.connect(&cb, &Counter::hit, CONNECT_DIRECT);

    ASSERT_TRUE(ta.call([&] { a->set("5"); }));
    ASSERT_TRUE(waitFor([&] { return b->toStr(0) == "5"; }));
    // Let any echo that might come back run on both threads.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tb.call([] {}));
        ASSERT_TRUE(ta.call([] {}));
    }
    EXPECT_EQ(ca.n.load(), 1);
    EXPECT_EQ(cb.n.load(), 1);

    // Unknown names connect nothing.
    EXPECT_EQ(vm_->connectVar("a", "nope", true), 0);
    EXPECT_EQ(vm_->get("nope")->changed.connectionCount(), 0u);

    // Each variable dies on its own thread.
    ASSERT_TRUE(ta.call([&] { vm_->remove("a"); }));
    ASSERT_TRUE(tb.call([&] { vm_->remove("b"); }));
}

TEST_F(Threads, TriggerCallsTheHandlerOnTheRegisteringThreadWithCode31) {
    IVariable* v = vm_->add("v", 0, "{}");
    RecorderVarManagerThreads r;
    v->onTriHandler(7, &r, kRecord);  // any code registers as 31

    LooperThread other;
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(other.call([&] {
        v->set("1");
        v->set("2");
        v->set("3");
    }));
    EXPECT_TRUE(r.calls.empty());  // nothing runs before this thread's looper does
    drain();
    ASSERT_EQ(r.calls.size(), 3u);
    for (const RecorderVarManagerThreads::Call& c : r.calls) {
        EXPECT_EQ(c.code, 31);
        EXPECT_EQ(c.event.code, 31);
        EXPECT_EQ(c.event.param, v);
        EXPECT_EQ(c.event.target, nullptr);
        EXPECT_EQ(c.thread, std::this_thread::get_id());
    }
}

TEST_F(Threads, TriggerEdges) {
    data::TInt v("v");
    RecorderVarManagerThreads r;

    // Deleted with calls queued: none of them runs.
    auto* t = new VarTriHelper(1, &v);
    t->onTriHandler(31, &r, kRecord);
    v.set(1);
    v.set(2);
    delete t;
    drain();
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(v.changed.connectionCount(), 0u);

    // Another stored code: changes arrive and are ignored.
    {
        VarTriHelper other(1, &v);
        other.onTriHandler(5, &r, kRecord);
        v.set(3);
        drain();
        EXPECT_TRUE(r.calls.empty());
    }

    // A null variable connects nothing and disconnects nothing.
    { VarTriHelper none(1, nullptr); }

    // The registry keeps triggers of its own variables only.
    util::DEBUG::set(2, false);
    zel_test::StdoutCapture cap;
    v.onTriHandler(31, &r, kRecord);
    vm_->onTriHandler(vm_->get("$time"), 31, nullptr, kRecord);
    const std::string out = cap.take();
    util::DEBUG::set(0, false);
    EXPECT_NE(out.find("trigger on [v] ignored"), std::string::npos) << out;
    EXPECT_EQ(v.changed.connectionCount(), 0u);
    EXPECT_EQ(vm_->get("$time")->changed.connectionCount(), 0u);
}

// A trigger goes with its receiver: deleted with changes queued, deleted by
// its own handler, or taken back explicitly; the handler is never called on
// a receiver that is gone (AddressSanitizer would see it).
TEST_F(Threads, TriggerGoesWithItsReceiver) {
    IVariable* v = vm_->add("v", 0, "{}");
    ASSERT_NE(v, nullptr);
    const size_t base = v->changed.connectionCount();

    // Deleted while two calls are queued.
    auto* gone = new RecorderVarManagerThreads;
    v->onTriHandler(31, gone, kRecord);
    EXPECT_EQ(v->changed.connectionCount(), base + 1);
    v->set("1");
    v->set("2");
    delete gone;
    EXPECT_EQ(v->changed.connectionCount(), base);
    drain();

    // Deletes itself in its handler: the second queued change finds no trigger.
    struct SelfDeleting : ZelObject {
        int* calls = nullptr;
        void onEvent(uint16_t, LvEvent) {
            ++*calls;
            delete this;
        }
    };
    int selfCalls = 0;
    auto* self = new SelfDeleting;
    self->calls = &selfCalls;
    v->onTriHandler(31, self, static_cast<LvEventHandler>(&SelfDeleting::onEvent));
    v->set("3");
    v->set("4");
    drain();
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(v->changed.connectionCount(), base);

    // Taken back explicitly: only that receiver's registration goes.
    RecorderVarManagerThreads kept, dropped;
    v->onTriHandler(31, &kept, kRecord);
    v->onTriHandler(31, &dropped, kRecord);
    EXPECT_EQ(v->offTriHandler(&dropped, kRecord), 1);
    EXPECT_EQ(v->offTriHandler(&dropped, kRecord), 0);
    v->set("5");
    drain();
    EXPECT_EQ(kept.calls.size(), 1u);
    EXPECT_TRUE(dropped.calls.empty());

    // A receiver that outlives the registry is not told about it afterwards.
    auto* late = new RecorderVarManagerThreads;
    v->onTriHandler(31, late, kRecord);
    delete vm_;
    vm_ = new VarMgrBase(&rt_);
    delete late;
}

// remove() of either end of a connectVar pair, with copies still queued in
// both directions: the survivor keeps working, nothing touches the removed
// variable (AddressSanitizer would see it), and a new variable that may
// reuse its memory is mirrored normally.
TEST_F(Threads, RemoveUndoesConnectVarLinksBothWays) {
    struct Case {
        const char* name;
        bool both;
        const char* removed;
    };
    const std::vector<Case> cases = {
        {"source of a one-way link", false, "a"},
        {"target of a one-way link", false, "b"},
        {"first end of a two-way link", true, "a"},
        {"second end of a two-way link", true, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IVariable* a = vm_->add("a", 0, "{}");
        IVariable* b = vm_->add("b", 0, "{}");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        const size_t baseA = a->changed.connectionCount(), baseB = b->changed.connectionCount();
        EXPECT_EQ(vm_->connectVar("a", "b", c.both), 0);
        a->set("1");  // a copy into b queued
        b->set("2");  // with both: a copy into a queued
        IVariable* survivor = std::string(c.removed) == "a" ? b : a;
        EXPECT_EQ(vm_->remove(c.removed), 1);
        EXPECT_EQ(survivor->changed.connectionCount(), survivor == a ? baseA : baseB);
        drain();
        survivor->set("3");
        drain();
        EXPECT_EQ(survivor->toStr(0), "3");

        // The name again, linked to the survivor: copies flow as usual.
        IVariable* again = vm_->add(c.removed, 0, "{}");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(vm_->connectVar("a", "b", true), 0);
        survivor->set("4");
        drain();
        EXPECT_EQ(again->toStr(0), "4");
        again->set("5");
        drain();
        EXPECT_EQ(survivor->toStr(0), "5");
        EXPECT_EQ(vm_->remove("a"), 1);
        EXPECT_EQ(vm_->remove("b"), 1);
    }
}

TEST_F(Threads, SameNameAddedConcurrentlyRegistersOnce) {
    std::vector<std::thread> threads;
    std::vector<IVariable*> got(8, nullptr);
    util::DEBUG::set(0, false);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { got[i] = vm_->add("same", 0, R"({"i":"4"})"); });
    }
    for (auto& t : threads) t.join();
    for (IVariable* v : got) EXPECT_EQ(v, got[0]);
    EXPECT_EQ(vm_->get("same"), got[0]);
    EXPECT_EQ(got[0]->toStr(0), "4");
    EXPECT_EQ(vm_->count(), 41u);
}

TEST(GlobalStaticIds, DistinctFromEightThreads) {
    constexpr int kPerThread = 2000;
    std::vector<std::vector<uint32_t>> ids(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < kPerThread; ++k) ids[i].push_back(GlobalStatic::mRnd());
        });
    }
    for (auto& t : threads) t.join();
    std::set<uint32_t> all;
    for (const auto& v : ids) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), 8u * kPerThread);
    EXPECT_EQ(all.count(0u), 0u);
}

// ---------------------------------------------------------------- deadlock guards

// Reads variables through the registry while it is being asked to add.
struct LookingRecipes : base::internal::IRecipeFactory {
    IVariable* get(const std::string& name) override {
        VarMgrBase* vm = VarMgrBase::getInstance();
        if (vm->get("$time")->type() != 3 || vm->get("r_col")->type() != 0) return nullptr;
        return new data::TInt(name);
    }
};

TEST_F(Threads, RecipeFactoryMayLookVariablesUp) {
    LookingRecipes recipes;
    Wiring::installRecipeFactory(&recipes);
    vm_->add("r_col", 0, "{}");
    LooperThread worker;
    ASSERT_TRUE(worker.start());
    IVariable* r = nullptr;
    // Fails after 5 s when the registry is still locked around the factory.
    ASSERT_TRUE(worker.call([&] { r = vm_->add("recipe", 4, "{}"); }, std::chrono::seconds(5)));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(vm_->get("recipe"), r);
    ASSERT_TRUE(worker.call([&] { vm_->remove("recipe"); }));
}

// A receiver with a trigger and a connection on a variable goes on one
// thread, over and over, while another thread keeps connecting a receiver
// of its own to the same variable, changing it and disconnecting: the
// receiver's going (which deletes its trigger) and the other thread's
// connections never wait for each other for ever. Both threads run apart
// from the test's, which gives up after a bound.
TEST_F(Threads, AReceiverWithATriggerGoesWhileAnotherThreadConnectsToItsVariable) {
    IVariable* v = vm_->add("v", 0, "{}");
    ASSERT_NE(v, nullptr);
    constexpr int kRounds = 20000;
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    auto* going = new std::thread([&] {
        for (int i = 0; i < kRounds && !stop.load(); ++i) {
            auto* r = new RecorderVarManagerThreads;
            v->changed.connect(r, &RecorderVarManagerThreads::onVar, CONNECT_QUEUED);
            v->onTriHandler(31, r, kRecord);
            delete r;
        }
        stop.store(true);
        done.fetch_add(1);
    });
    auto* connecting = new std::thread([&] {
        Counter c;
        for (int i = 0; !stop.load(); ++i) {
            v->changed.connect(&c, &Counter::hit, CONNECT_DIRECT);
            v->set(std::to_string(i));
            v->changed.disconnect(&c, &Counter::hit);
        }
        done.fetch_add(1);
    });
    const bool ended = waitFor([&] { return done.load() == 2; }, std::chrono::seconds(60));
    if (!ended) {
        // Two threads wait for each other: nothing joins them.
        ADD_FAILURE() << "the threads still wait for each other";
        std::fflush(stdout);
        std::_Exit(1);
    }
    going->join();
    connecting->join();
    delete going;
    delete connecting;
}

TEST_F(Threads, SaveAllWhileAnotherThreadHoldsTheConnection) {
    zel_test::TempCwd cwd;
    ASSERT_EQ(::mkdir("data", 0755), 0);
    db::DBMgr::restore(false);
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    vm_->get("$language")->set("fr_FR");

    std::atomic<bool> locked{false}, saverStarted{false}, looked{false}, saved{false};
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(db->connectionLock());
        locked = true;
        waitFor([&] { return saverStarted.load(); });
        // Gives the saver time to reach the connection's lock; the test
        // passes without it, it only makes a regression show.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        vm_->get("$language");
        looked = true;
    });
    ASSERT_TRUE(waitFor([&] { return locked.load(); }));
    std::thread saver([&] {
        saverStarted = true;
        EXPECT_EQ(vm_->saveAll(), 1);
        saved = true;
    });
    const bool ok = waitFor([&] { return looked.load() && saved.load(); }, std::chrono::seconds(5));
    if (!ok) {
        holder.detach();
        saver.detach();
        FAIL() << "saveAll and a lookup under the connection's lock deadlocked";
    }
    holder.join();
    saver.join();
    data::TTable t("", "", "");
    db->query("SELECT V FROM S_CFG WHERE K='$language'", &t);
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t.getValue(0, 0), "fr_FR");
    db::DBMgr::remove(db);
}

}  // namespace

namespace {

struct MessageRx : ZelObject {
    std::vector<int> got;
    void onMessage(std::shared_ptr<AnyMessage> m) { got.push_back(m->cast<int>()); }
};

}  // namespace

// Named message signals: one per name, at a fixed place, made on first
// lookup; lookups of new names from worker threads while the user-interface
// thread emits on an existing one.
TEST_F(Threads, MessageSignalsOnePerNameLookedUpFromAnyThread) {
    VarMgrBase::MessageSignal& a = vm_->messageSignals("rl_nm_1");
    EXPECT_EQ(&vm_->messageSignals("rl_nm_1"), &a);
    EXPECT_NE(&vm_->messageSignals("rl_nm_2"), &a);

    MessageRx rx;
    ASSERT_TRUE(a.connect(&rx, &MessageRx::onMessage, CONNECT_QUEUED));
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    std::vector<VarMgrBase::MessageSignal*> seen(4 * 50);
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 50; ++i)
                seen[static_cast<size_t>(t * 50 + i)] = &vm_->messageSignals("w" + std::to_string(i));
        });
    }
    go = true;
    for (int i = 0; i < 100; ++i) a.emit(std::make_shared<AnyMessage>(i));
    for (auto& w : workers) w.join();
    for (int i = 0; i < 50; ++i)
        for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[static_cast<size_t>(t * 50 + i)], seen[static_cast<size_t>(i)]);
    EXPECT_EQ(&vm_->messageSignals("rl_nm_1"), &a) << "still where it was";
    drain();
    ASSERT_EQ(rx.got.size(), 100u);
    EXPECT_EQ(rx.got.front(), 0);
    EXPECT_EQ(rx.got.back(), 99);
    a.disconnect(&rx, &MessageRx::onMessage);
}

// The registry of living history trends: work runs only for a registered
// name, under the registry's lock, so a name taken out on another thread
// waits for a running call to end.
TEST(HistoryTrendAlive, RunsOnlyForRegisteredNames) {
    int runs = 0;
    EXPECT_FALSE(runHistoryTrendIfAlive("rl_nm_test", [&] { ++runs; }));
    setHistoryTrendAlive("rl_nm_test", true);
    EXPECT_TRUE(runHistoryTrendIfAlive("rl_nm_test", [&] { ++runs; }));
    EXPECT_FALSE(runHistoryTrendIfAlive("rl_nm_test", std::function<void()>()));
    EXPECT_FALSE(runHistoryTrendIfAlive("rl_nm_other", [&] { ++runs; }));

    std::atomic<bool> inside{false}, release{false};
    std::thread runner([&] {
        runHistoryTrendIfAlive("rl_nm_test", [&] {
            inside = true;
            while (!release.load()) std::this_thread::yield();
            ++runs;
        });
    });
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        setHistoryTrendAlive("rl_nm_test", false);
        removed = true;
    });
    EXPECT_FALSE(removed.load()) << "waits for the running call";
    release = true;
    runner.join();
    remover.join();
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(runHistoryTrendIfAlive("rl_nm_test", [&] { ++runs; }));
}
