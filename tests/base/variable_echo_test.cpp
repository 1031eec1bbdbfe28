// test-labels: threads
// Two variables mirrored both ways, each living on its own looper thread,
// wired the way the variable registry mirrors them: each one's change signal
// queued to the other's setWith2.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "base/IVariable.h"
#include "support/TestSupport.h"
#include "type/TFloat.h"
#include "type/TInt.h"

using namespace zel;
using zel::data::TFloat;
using zel::data::TInt;
using zel_test::LooperThread;
using zel_test::waitFor;

namespace {

struct CounterVariableEcho : ZelObject {
    std::atomic<int> n{0};
    void hit(ZelObject*, IVariable*) { n.fetch_add(1); }
};

class EchoGuard : public ::testing::Test {
protected:
    template <class T>
    void makePair() {
        ASSERT_TRUE(ta_.start());
        ASSERT_TRUE(tb_.start());
        ASSERT_TRUE(ta_.call([&] { a_ = new T("a"); }));
        ASSERT_TRUE(tb_.call([&] { b_ = new T("b"); }));
        // The mirror connections first, the counters after them: once a
        // counter has seen an emission, the copy task it caused is queued.
        ASSERT_TRUE(a_->changed.connect(b_, &IVariable::setWith2, CONNECT_QUEUED));
        ASSERT_TRUE(b_->changed.connect(a_, &IVariable::setWith2, CONNECT_QUEUED));
        a_->changed.connect(&ca_, &CounterVariableEcho::hit, CONNECT_DIRECT);
        b_->changed.connect(&cb_, &CounterVariableEcho::hit, CONNECT_DIRECT);
    }

    void TearDown() override {
        // Each variable is destroyed on its own thread, which also drops its
        // queued copies.
        if (a_) ta_.call([&] { delete a_; });
        if (b_) tb_.call([&] { delete b_; });
    }

    // Runs both queues dry: each round lets every copy queued so far run.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(ta_.call([] {}));
            ASSERT_TRUE(tb_.call([] {}));
        }
    }

    LooperThread ta_, tb_;
    IVariable* a_ = nullptr;
    IVariable* b_ = nullptr;
    CounterVariableEcho ca_, cb_;
};

TEST_F(EchoGuard, ChangeReachesTheOtherOnceAndDoesNotComeBack) {
    makePair<TInt>();
    ASSERT_TRUE(ta_.call([&] { a_->set("5"); }));
    ASSERT_TRUE(waitFor([&] { return cb_.n.load() == 1; }));
    settle();
    EXPECT_EQ(b_->toStr(0), "5");
    EXPECT_EQ(ca_.n.load(), 1);
    EXPECT_EQ(cb_.n.load(), 1);

    // The echo cleared the guard: b's own change goes back to a, once.
    ASSERT_TRUE(tb_.call([&] { b_->set("6"); }));
    ASSERT_TRUE(waitFor([&] { return ca_.n.load() == 2; }));
    settle();
    EXPECT_EQ(a_->toStr(0), "6");
    EXPECT_EQ(ca_.n.load(), 2);
    EXPECT_EQ(cb_.n.load(), 2);
}

TEST_F(EchoGuard, CopyThatChangesNothingLeavesNoGuardBehind) {
    makePair<TInt>();
    // b already holds the value a is about to get.
    ASSERT_TRUE(tb_.call([&] {
        b_->setNotifier(false);
        b_->set("7");
        b_->setNotifier(true);
    }));
    ASSERT_TRUE(ta_.call([&] { a_->set("7"); }));
    settle();
    EXPECT_EQ(cb_.n.load(), 0);

    // b's next own change must reach a rather than be taken for an echo.
    ASSERT_TRUE(tb_.call([&] { b_->set("8"); }));
    EXPECT_TRUE(waitFor([&] { return a_->toStr(0) == "8"; }, std::chrono::milliseconds(3000)));
    settle();
    EXPECT_EQ(ca_.n.load(), 2);
    EXPECT_EQ(cb_.n.load(), 1);
}

// 0.1 is not exactly a float, so every copy of it signals; the guard must
// still stop the round trip after one hop.
TEST_F(EchoGuard, AlwaysSignalledFloatStopsAfterOneHop) {
    makePair<TFloat>();
    ASSERT_TRUE(ta_.call([&] { a_->set("0.1"); }));
    ASSERT_TRUE(waitFor([&] { return cb_.n.load() == 1; }));
    settle();
    EXPECT_EQ(b_->toStr(0), "0.1");
    EXPECT_EQ(ca_.n.load(), 1);
    EXPECT_EQ(cb_.n.load(), 1);
}

}  // namespace
