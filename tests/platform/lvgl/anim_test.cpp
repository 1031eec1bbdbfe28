/*
 * Drives the animation calls of the graphics library with a fake clock and checks what the
 * callbacks report. A record built by make() is started, at() jumps the clock to a moment counted
 * from t0 (or advance() walks there in small steps), and the timer handler then runs the
 * callbacks, which append to the global vectors that the tests compare. SetUp empties these
 * vectors after the base fixture has started the library, and t0 is taken last so that times in
 * the tests are relative. Later tests cover restarting, deletion from inside callbacks, library
 * shutdown, the easing paths and null records.
 */
#include "platform/lvgl/LvFixture.h"

#include <functional>

using namespace zel::lvtest;

namespace {

struct Call {
    void* var;
    int32_t value;
};
// The library takes plain function pointers, which cannot capture a test object, so the callbacks
// leave their traces in globals.
std::vector<Call> g_exec;
std::vector<Call> g_exec2;
std::vector<void*> g_readyVars;
std::vector<void*> g_deletedVars;

void exec(void* var, int32_t v) { g_exec.push_back({var, v}); }
void exec2(void* var, int32_t v) { g_exec2.push_back({var, v}); }
void ready(lv_anim_t* a) { g_readyVars.push_back(a->var); }
// Reads the animated variable the way the widget layer does: the record's
// first member.
void deleted(lv_anim_t* a) { g_deletedVars.push_back(*reinterpret_cast<void**>(a)); }

// Just the addresses matter, as the keys under which animations are found and deleted; the exec
// callbacks here never write through var.
int g_var = 0, g_var2 = 0;

class Anim : public LvTest {
protected:
    void SetUp() override {
        LvTest::SetUp();
        g_exec.clear();
        g_exec2.clear();
        g_readyVars.clear();
        g_deletedVars.clear();
        // Must follow the base SetUp, which sets the tick to 1000; taken earlier, t0 would hold
        // the tick of the preceding test.
        t0 = g_tick;
    }
    // Returns the record by value. Starting it copies it into the library's own list, so the
    // caller's local may be changed, reused or go out of scope while the animation runs.
    lv_anim_t make(void* var, int32_t from, int32_t to, uint32_t time, lv_anim_exec_xcb_t cb = exec) {
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, var);
        lv_anim_set_exec_cb(&a, cb);
        lv_anim_set_values(&a, from, to);
        lv_anim_set_time(&a, time);
        lv_anim_set_ready_cb(&a, ready);
        lv_anim_set_deleted_cb(&a, deleted);
        return a;
    }
    // Jumps the tick to t0 + ms and runs the handler once.
    void at(uint32_t ms) {
        // The time is absolute from t0, not added to the last call: at(100) followed by at(200)
        // moves the clock by 100 ms the second time.
        g_tick = t0 + ms;
        lv_timer_handler();
    }
    // INT32_MIN stands for "no call yet", so a missing call fails a comparison instead of reading
    // an empty vector.
    int32_t last() const { return g_exec.empty() ? INT32_MIN : g_exec.back().value; }
    int reachedEnd(int32_t end) const {
        int n = 0;
        for (const auto& c : g_exec) n += c.value == end;
        return n;
    }
    uint32_t t0 = 0;
};

TEST_F(Anim, LinearValuesFollowTheTick) {
    lv_anim_t a = make(&g_var, 0, 100, 1000);
    lv_anim_t* running = lv_anim_start(&a);
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(g_exec.size(), 1u) << "the start value is applied at once";
    EXPECT_EQ(g_exec[0].var, &g_var);
    EXPECT_EQ(g_exec[0].value, 0);
    const struct {
        uint32_t ms;
        int32_t value;
    } steps[] = {{250, 25}, {500, 50}, {1000, 100}};
    for (const auto& s : steps) {
        // One jump with one handler run per step, so the value has to come from elapsed time and
        // not from the number of runs: 250 of 1000 ms gives 25.
        at(s.ms);
        EXPECT_EQ(last(), s.value) << s.ms;
        EXPECT_EQ(g_exec.back().var, &g_var);
    }
    EXPECT_EQ(g_readyVars.size(), 1u);
    EXPECT_EQ(lv_anim_get(&g_var, nullptr), nullptr);
}

TEST_F(Anim, TruncatesTowardsTheStartAndHandlesFallingRanges) {
    // The range is -30 over 300 ms. At 100 ms the offset is -10, giving 0; at 299 ms it is -29.9,
    // cut to -29, giving -19.
    lv_anim_t a = make(&g_var, 10, -20, 300);
    lv_anim_start(&a);
    at(100);
    EXPECT_EQ(last(), 0);
    at(200);
    EXPECT_EQ(last(), -10);
    at(299);
    EXPECT_EQ(last(), -19);  // -19.9 truncated
}

TEST_F(Anim, DelayHoldsTheStartValue) {
    lv_anim_t a = make(&g_var, 10, 110, 500);
    lv_anim_set_delay(&a, 200);
    lv_anim_start(&a);
    EXPECT_EQ(last(), 10);
    at(150);
    EXPECT_EQ(last(), 10);
    // The delay is taken off first: 450 - 200 leaves 250 of 500 ms, half of the range of 100, so
    // 10 + 50 = 60.
    at(450);
    EXPECT_EQ(last(), 60);
}

TEST_F(Anim, TimeBeforeTheStartDoesNotCount) {
    lv_timer_handler();
    // If the idle time were charged to the new animation, its first run would see more than 5000
    // ms and jump straight to 100 instead of 25.
    g_tick += 5000;  // no handler call for a long time
    // Moves the origin to the new start, so that at(250) means 250 ms into this animation.
    t0 = g_tick;
    lv_anim_t a = make(&g_var, 0, 100, 1000);
    lv_anim_start(&a);
    at(250);
    EXPECT_EQ(last(), 25);
}

TEST_F(Anim, RepeatsAndPlayback) {
    const struct {
        const char* name;
        uint16_t repeat;
        uint32_t playbackDelay, playbackTime;
        uint32_t runFor;
        int endsReached;   // times the value hit 100
        // Stays 0 for the repeating cases too: at 10 ms steps a new round is not expected to
        // report 0 again, and just the playback run comes back to it.
        int startsAgain;   // times it came back to 0 after the start
        bool finished;
    } cases[] = {
        {"repeat 0", 0, 0, 0, 2000, 1, 0, true},
        {"repeat 1", 1, 0, 0, 2000, 1, 0, true},
        {"repeat 3", 3, 0, 0, 2000, 3, 0, true},
        {"playback delay without playback time", 1, 300, 0, 2000, 1, 0, true},
        {"playback returns to the start", 1, 50, 100, 2000, 1, 1, true},
        {"endless", LV_ANIM_REPEAT_INFINITE, 0, 0, 20000, 20000 / 130, 0, false},
    };
    for (const auto& tc : cases) {
        g_exec.clear();
        g_readyVars.clear();
        g_deletedVars.clear();
        lv_anim_t a = make(&g_var, 0, 100, 100);
        lv_anim_set_repeat_count(&a, tc.repeat);
        lv_anim_set_playback_delay(&a, tc.playbackDelay);
        lv_anim_set_playback_time(&a, tc.playbackTime);
        lv_anim_start(&a);
        advance(tc.runFor);
        int backAtStart = 0;
        // Starts at 1 because entry 0 is the start value applied by lv_anim_start itself.
        for (size_t i = 1; i < g_exec.size(); ++i) backAtStart += g_exec[i].value == 0;
        if (tc.finished) {
            EXPECT_EQ(reachedEnd(100), tc.endsReached) << tc.name;
        } else {
            // A lower bound, as the exact length of an endless round is left open: 20000 / 130 =
            // 153 rounds allows up to 130 ms for a round of nominally 100 ms.
            EXPECT_GE(reachedEnd(100), tc.endsReached) << tc.name;
        }
        EXPECT_EQ(backAtStart, tc.startsAgain) << tc.name;
        EXPECT_EQ(g_readyVars.size(), tc.finished ? 1u : 0u) << tc.name;
        EXPECT_EQ(g_deletedVars.size(), tc.finished ? 1u : 0u) << tc.name;
        EXPECT_EQ(lv_anim_get(&g_var, exec) == nullptr, tc.finished) << tc.name;
        // Stops the endless case; after a finished case there is nothing left to delete.
        lv_anim_del(&g_var, nullptr);
    }
}

// Timeline: up until 100 ms, hold until 400, down until 600. At 500 ms half of the 200 ms playback
// is over, hence 50. The ready callback belongs to the end of the whole run, not to the first
// arrival at 100.
TEST_F(Anim, PlaybackGoesDownAfterItsDelay) {
    lv_anim_t a = make(&g_var, 0, 100, 100);
    lv_anim_set_playback_delay(&a, 300);
    lv_anim_set_playback_time(&a, 200);
    lv_anim_start(&a);
    at(100);
    EXPECT_EQ(last(), 100);
    at(390);
    EXPECT_EQ(last(), 100) << "still in the playback delay";
    EXPECT_TRUE(g_readyVars.empty());
    at(500);
    EXPECT_EQ(last(), 50);
    at(600);
    EXPECT_EQ(last(), 0);
    EXPECT_EQ(g_readyVars.size(), 1u);
}

TEST_F(Anim, ReadyOnceAtTheEndAndDeletedWithTheRecord) {
    lv_anim_t a = make(&g_var, 0, 10, 100);
    lv_anim_start(&a);
    at(60);
    EXPECT_TRUE(g_readyVars.empty());
    EXPECT_TRUE(g_deletedVars.empty());
    at(100);
    // Two more runs after the end show that neither callback fires a second time.
    at(200);
    at(300);
    EXPECT_EQ(g_readyVars, std::vector<void*>{&g_var});
    EXPECT_EQ(g_deletedVars, std::vector<void*>{&g_var});

    // Deleted before its end: deleted_cb, no ready_cb.
    lv_anim_t b = make(&g_var2, 0, 10, 100);
    lv_anim_start(&b);
    // A null callback matches any animation of the variable. The ready count stays at 1, from the
    // first animation.
    EXPECT_TRUE(lv_anim_del(&g_var2, nullptr));
    EXPECT_EQ(g_readyVars.size(), 1u);
    EXPECT_EQ(g_deletedVars.back(), &g_var2);
}

// Two animations may share a variable as long as their exec callbacks differ; the pair of both
// identifies one.
TEST_F(Anim, GetAndDeleteByVarAndCallback) {
    lv_anim_t a = make(&g_var, 0, 100, 1000, exec);
    lv_anim_t b = make(&g_var, 0, 360, 1000, exec2);
    lv_anim_t* first = lv_anim_start(&a);
    lv_anim_t* second = lv_anim_start(&b);
    EXPECT_EQ(lv_anim_get(&g_var, nullptr), second) << "the one started last";
    EXPECT_EQ(lv_anim_get(&g_var, exec), first);
    EXPECT_EQ(lv_anim_get(&g_var2, nullptr), nullptr);

    EXPECT_TRUE(lv_anim_del(&g_var, exec));
    EXPECT_EQ(lv_anim_get(&g_var, exec), nullptr);
    EXPECT_EQ(lv_anim_get(&g_var, nullptr), second);
    lv_anim_start(&a);
    EXPECT_TRUE(lv_anim_del(&g_var, nullptr));
    // One deletion by callback, then two at once by the null callback: the restarted one and the
    // exec2 one.
    EXPECT_EQ(g_deletedVars.size(), 3u);
    EXPECT_FALSE(lv_anim_del(&g_var, nullptr));
    EXPECT_EQ(lv_anim_get(&g_var, nullptr), nullptr);
}

TEST_F(Anim, RestartReplacesTheRunningOne) {
    lv_anim_t a = make(&g_var, 0, 100, 1000);
    lv_anim_start(&a);
    at(500);
    EXPECT_EQ(last(), 50);
    // Changes the caller's record, not the running animation, which is replaced when the same
    // variable and callback are started again.
    lv_anim_set_values(&a, 200, 300);
    lv_anim_t* again = lv_anim_start(&a);
    EXPECT_EQ(g_deletedVars.size(), 1u) << "the first one was deleted";
    EXPECT_EQ(lv_anim_get(&g_var, nullptr), again);
    EXPECT_EQ(again->current_value, 200);
    // The second run began at 500 ms, so it is halfway here: 200 + 50 = 250.
    at(1000);
    EXPECT_EQ(last(), 250);
    EXPECT_TRUE(lv_anim_del(&g_var, nullptr));
    EXPECT_FALSE(lv_anim_del(&g_var, nullptr));
}

TEST_F(Anim, DeletingTheObjectEndsItsAnimations) {
    lv_obj_t* o = lv_obj_create(scr);
    lv_anim_t a = make(o, 0, 100, 1000);
    lv_anim_start(&a);
    lv_anim_t b = make(o, 0, 100, 1000, exec2);
    lv_anim_start(&b);
    at(100);
    // Remembered before the deletion; any later growth would mean that a callback still ran with
    // the pointer of a deleted object.
    size_t calls = g_exec.size();
    lv_obj_del(o);
    EXPECT_EQ(g_deletedVars, (std::vector<void*>{o, o}));
    at(500);
    at(2000);
    EXPECT_EQ(g_exec.size(), calls);
    EXPECT_TRUE(g_readyVars.empty());
}

// Callbacks that start and delete animations while the list is walked.
void selfDeletingExec(void* var, int32_t v) {
    g_exec.push_back({var, v});
    // Removes the very animation whose callback is running, so the library must not go on using
    // that record after the call returns.
    if (v >= 50) lv_anim_del(var, selfDeletingExec);
}
void restartOnReady(lv_anim_t* a) {
    g_readyVars.push_back(a->var);
    // The first two ready calls leave a size of 1 and 2 and restart; the third makes it 3 and ends
    // the chain.
    if (g_readyVars.size() < 3) {
        lv_anim_t copy = *a;
        lv_anim_set_values(&copy, 0, 100);
        lv_anim_start(&copy);
    }
}
void deleteAllOnDeleted(lv_anim_t* a) {
    g_deletedVars.push_back(a->var);
    // Deletes a second animation while the first deletion is still in progress. It cannot recurse
    // without end, because the animation on g_var2 carries the plain deleted callback.
    lv_anim_del(&g_var2, nullptr);
}

TEST_F(Anim, CallbacksMayStartAndDeleteAnimations) {
    lv_anim_t a = make(&g_var, 0, 100, 100, selfDeletingExec);
    lv_anim_start(&a);
    lv_anim_t r = make(&g_var2, 0, 100, 100, exec2);
    lv_anim_set_ready_cb(&r, restartOnReady);
    lv_anim_start(&r);
    advance(1000);
    EXPECT_EQ(lv_anim_get(&g_var, nullptr), nullptr);
    EXPECT_EQ(g_readyVars.size(), 3u) << "restarted twice from its ready callback";

    lv_anim_t c = make(&g_var, 0, 100, 100);
    lv_anim_set_deleted_cb(&c, deleteAllOnDeleted);
    lv_anim_start(&c);
    lv_anim_t d = make(&g_var2, 0, 100, 100);
    lv_anim_start(&d);
    g_deletedVars.clear();
    EXPECT_TRUE(lv_anim_del(&g_var, nullptr));
    EXPECT_EQ(lv_anim_get(&g_var2, nullptr), nullptr);
    // The order shows the nesting: g_var is recorded before its callback goes on to delete g_var2.
    EXPECT_EQ(g_deletedVars, (std::vector<void*>{&g_var, &g_var2}));
}

TEST_F(Anim, DeinitEndsEveryAnimation) {
    lv_anim_t a = make(&g_var, 0, 100, 100000);
    lv_anim_start(&a);
    lv_deinit();
    EXPECT_EQ(g_deletedVars, std::vector<void*>{&g_var});
    // The library has to be up again, with a display, both for the restart below and for the
    // lv_deinit in TearDown.
    lv_init();
    zel_lv_headless_display_create(100, 100);
    EXPECT_EQ(lv_anim_get(&g_var, nullptr), nullptr);
    lv_anim_start(&a);  // the animation timer comes back
    at(50000);
    EXPECT_EQ(last(), 50);
}

TEST_F(Anim, PathEndpointsAndShapes) {
    const struct {
        const char* name;
        lv_anim_path_cb_t path;
    } paths[] = {
        {"linear", lv_anim_path_linear},       {"ease_in", lv_anim_path_ease_in},
        {"ease_out", lv_anim_path_ease_out},   {"ease_in_out", lv_anim_path_ease_in_out},
        {"overshoot", lv_anim_path_overshoot}, {"bounce", lv_anim_path_bounce},
        {"step", lv_anim_path_step},
    };
    for (const auto& p : paths) {
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_values(&a, -50, 1000);
        lv_anim_set_time(&a, 1000);
        std::vector<int32_t> v;
        // The paths are called directly, without starting anything. This takes 101 samples, one
        // per 10 ms, so v[50] is the value at half time.
        for (a.act_time = 0; a.act_time <= 1000; a.act_time += 10) v.push_back(p.path(&a));
        EXPECT_EQ(v.front(), -50) << p.name;
        EXPECT_EQ(v.back(), 1000) << p.name;
        bool monotonic = std::is_sorted(v.begin(), v.end());
        int32_t peak = *std::max_element(v.begin(), v.end());
        std::string name = p.name;
        if (name.rfind("ease", 0) == 0 || name == "linear") {
            EXPECT_TRUE(monotonic) << p.name;
        }
        if (name == "overshoot") {
            EXPECT_GT(peak, 1000) << p.name;
        }
        if (name == "bounce") {
            // 990 counts as having arrived, since samples 10 ms apart need not hit 1000 exactly
            // before the bounce back.
            auto firstEnd = std::find_if(v.begin(), v.end(), [](int32_t x) { return x >= 990; });
            ASSERT_NE(firstEnd, v.end());
            EXPECT_LT(*std::min_element(firstEnd, v.end()), 990) << "comes back after reaching the end";
        }
        if (name == "step") {
            // The last sample is left out, as it is the one where the path jumps to the end value.
            EXPECT_TRUE(std::all_of(v.begin(), v.end() - 1, [](int32_t x) { return x == -50; })) << p.name;
        }
        if (name == "ease_in") {
            // 475 is the linear value at half time: -50 + 1050 / 2.
            EXPECT_LT(v[50], 475) << "slow start";
        }
        if (name == "ease_out") {
            EXPECT_GT(v[50], 475) << "fast start";
        }
    }
}

TEST_F(Anim, NullRecordsAreLogged) {
    const std::function<void()> calls[] = {
        [] { lv_anim_init(nullptr); },
        [] { lv_anim_set_time(nullptr, 1); },
        [] { lv_anim_set_values(nullptr, 0, 1); },
        [] { EXPECT_EQ(lv_anim_start(nullptr), nullptr); },
        [] { EXPECT_EQ(lv_anim_path_linear(nullptr), 0); },
    };
    for (const auto& call : calls) {
        size_t before = warnings();
        call();
        // Exactly one more warning per call, so neither silence nor a repeated message passes.
        EXPECT_EQ(warnings(), before + 1);
    }
}

}  // namespace
