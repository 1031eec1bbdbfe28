/*
 * Checks at which ticks timers run, and that pausing, deleting or creating them, even from inside
 * a callback, leaves the rest in order. Callbacks append ticks or marker numbers to the shared
 * g_runs, which the fixture empties before each test, and the tests compare that list with the
 * expected one. Time is the shared g_tick: advance() moves it where only the run times matter,
 * while tests that look at single handler calls raise it by hand and call lv_timer_handler()
 * themselves.
 */
#include "platform/lvgl/LvFixture.h"
#include "lv_internal.h"

#include <functional>

using namespace zel::lvtest;

namespace {

// Ticks at which the timers ran.
std::vector<uint32_t> g_runs;
void recordRun(lv_timer_t*) { g_runs.push_back(g_tick); }

class Timers : public LvTest {
protected:
    void SetUp() override {
        LvTest::SetUp();
        // The list is global and outlives a test, so runs of an earlier test would otherwise be
        // left in it.
        g_runs.clear();
    }
    // Run ticks relative to `start`.
    std::vector<uint32_t> relative(uint32_t start) const {
        std::vector<uint32_t> v;
        // Unsigned subtraction stays right across the tick wrap: with start 0xFFFFFFE6 and a run
        // at tick 24 it gives 50.
        for (uint32_t t : g_runs) v.push_back(t - start);
        return v;
    }
};

TEST_F(Timers, PausedAtCreationThenResumed) {
    // The widget layer's timer: period 50, endless, paused until started.
    lv_timer_t* t = lv_timer_create(recordRun, 50, nullptr);
    lv_timer_set_repeat_count(t, -1);
    lv_timer_pause(t);
    advance(200);
    EXPECT_TRUE(g_runs.empty());
    // After the resume a full period has to pass before the first run, although 200 ticks have
    // gone by since creation.
    uint32_t start = g_tick;
    lv_timer_resume(t);
    advance(150);
    EXPECT_EQ(relative(start), (std::vector<uint32_t>{50, 100, 150}));
}

TEST_F(Timers, RepeatCountEndsTheTimer) {
    lv_timer_t* t = lv_timer_create(recordRun, 20, nullptr);
    lv_timer_set_repeat_count(t, 3);
    uint32_t start = g_tick;
    advance(200);
    EXPECT_EQ(relative(start), (std::vector<uint32_t>{20, 40, 60}));
    size_t w = warnings();
    lv_timer_pause(t);  // gone: refused, not dereferenced
    EXPECT_EQ(warnings(), w + 1);
}

TEST_F(Timers, ControlCalls) {
    // Each timer has a period of 50 and is watched for 190 ticks. A reset at 30 gives 30 + 50 =
    // 80, and so does a resume at 130 with 180. A new period counts from creation, so 100 is the
    // only run before 190.
    const struct {
        const char* what;
        std::function<void(lv_timer_t*)> at30;
        std::function<void(lv_timer_t*)> at130;
        std::vector<uint32_t> runs;
    } cases[] = {
        {"untouched", nullptr, nullptr, {50, 100, 150}},
        {"reset restarts the period", lv_timer_reset, nullptr, {80, 130, 180}},
        {"ready runs at the next call", lv_timer_ready, nullptr, {40, 90, 140, 190}},
        {"longer period", [](lv_timer_t* t) { lv_timer_set_period(t, 100); }, nullptr, {100}},
        {"paused, then resumed", lv_timer_pause, lv_timer_resume, {180}},
        {"repeat count 0 never runs", [](lv_timer_t* t) { lv_timer_set_repeat_count(t, 0); }, nullptr, {}},
    };
    for (const auto& tc : cases) {
        g_runs.clear();
        uint32_t start = g_tick;
        lv_timer_t* t = lv_timer_create(recordRun, 50, nullptr);
        advance(30);
        if (tc.at30) tc.at30(t);
        advance(100);
        if (tc.at130) tc.at130(t);
        advance(60);
        EXPECT_EQ(relative(start), tc.runs) << tc.what;
        // The timer with repeat count 0 is the one case with a hook and no runs. It is removed
        // without being deleted here, so a second deletion is skipped.
        if (tc.runs.size() || !tc.at30) lv_timer_del(t);
    }
}

lv_timer_t* g_other = nullptr;
void delSelf(lv_timer_t* t) {
    g_runs.push_back(1);
    lv_timer_del(t);
}
void delOther(lv_timer_t*) {
    g_runs.push_back(2);
    lv_timer_del(g_other);
}
void neverRuns(lv_timer_t*) { g_runs.push_back(3); }

TEST_F(Timers, DeletingTimersFromCallbacks) {
    lv_timer_create(delSelf, 10, nullptr);
    // All three timers fall due together and run in creation order, so the third is deleted just
    // before its turn. The repeat count of 1 keeps delOther from running again with g_other
    // already deleted.
    lv_timer_set_repeat_count(lv_timer_create(delOther, 10, nullptr), 1);
    g_other = lv_timer_create(neverRuns, 10, nullptr);
    advance(100);
    EXPECT_EQ(g_runs, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(zel::lv::timerCount(), 1u);  // none left but the display's refresh timer
}

void createOne(lv_timer_t* t) {
    g_runs.push_back(g_tick);
    // Period 0 makes the new timer due at once, so only the handler's own rule can hold it back
    // until the next call.
    lv_timer_create(recordRun, 0, nullptr);
    lv_timer_del(t);
}

TEST_F(Timers, TimerCreatedInACallbackWaitsForTheNextCall) {
    lv_timer_create(createOne, 10, nullptr);
    // The tick is moved by hand so that each handler call can be checked alone; the second one
    // runs at the same tick.
    g_tick += 10;
    lv_timer_handler();
    EXPECT_EQ(g_runs.size(), 1u);
    lv_timer_handler();
    EXPECT_EQ(g_runs.size(), 2u);
}

TEST_F(Timers, TickWrapDoesNotStopTimers) {
    // The tick starts 26 short of wrapping to 0, so the first period of 50 crosses the wrap.
    g_tick = 0xFFFFFFFFu - 25;
    lv_timer_t* t = lv_timer_create(recordRun, 50, nullptr);
    uint32_t start = g_tick;
    advance(120);
    EXPECT_EQ(relative(start), (std::vector<uint32_t>{50, 100}));
    EXPECT_LT(g_runs[0], start);  // the first run was already past the wrap
    lv_timer_del(t);
}

bool g_running = true;
int g_loops = 0;
void stopLoop(lv_timer_t* t) {
    EXPECT_EQ(t->user_data, &g_running);
    *static_cast<bool*>(t->user_data) = false;
    // A nested handler call returns at once.
    lv_timer_handler();
}

TEST_F(Timers, CallbackEndingTheLoopReturnsNormally) {
    g_running = true;
    g_loops = 0;
    lv_timer_create(stopLoop, 50, &g_running);
    // The limit of 1000 keeps a failing test from looping for good. Steps of 10 reach the period
    // of 50 in the fifth round.
    while (g_running && g_loops < 1000) {
        g_tick += 10;
        lv_timer_handler();
        ++g_loops;
    }
    EXPECT_FALSE(g_running);
    EXPECT_EQ(g_loops, 5);
}

TEST_F(Timers, HandlerReportsTimeToTheNextTimer) {
    lv_timer_pause(disp->refr_timer);  // the display's refresh would come first
    lv_timer_t* a = lv_timer_create(recordRun, 50, nullptr);
    lv_timer_create(recordRun, 80, nullptr);
    g_tick += 20;
    // Nothing is due at tick 20, so the answer is the shorter wait, 50 - 20 = 30. With that timer
    // paused it is 80 - 20 = 60.
    EXPECT_EQ(lv_timer_handler(), 30u);
    lv_timer_pause(a);
    EXPECT_EQ(lv_timer_handler(), 60u);
}

}  // namespace
