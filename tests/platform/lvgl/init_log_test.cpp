/*
 * Takes the library through a repeated init, a full deinit and a new start, then makes requests it
 * has to refuse and checks what reaches the log callback. The log tests share g_log and clear it
 * right before the call they examine, so the entries found belong to that call. Deletions are
 * counted by an event callback in g_deleted, and a smoke function written in C covers use from
 * that language.
 */
#include "platform/lvgl/LvFixture.h"

#include "lv_internal.h"

using namespace zel::lvtest;

extern "C" int zel_lvgl_c_smoke(void);

namespace {

class InitLog : public LvTest {};

int g_deleted = 0;
void countDelete(lv_event_t*) { ++g_deleted; }
void noop(lv_timer_t*) {}

TEST_F(InitLog, SecondInitKeepsEverything) {
    lv_obj_t* o = lv_obj_create(scr);
    lv_init();
    EXPECT_TRUE(lv_is_initialized());
    EXPECT_TRUE(lv_obj_is_valid(o));
    EXPECT_EQ(lv_disp_get_default(), disp);
}

TEST_F(InitLog, DeinitDeletesEverythingAndInitStartsClean) {
    g_deleted = 0;
    std::vector<lv_obj_t*> objs;
    lv_obj_t* parent = scr;
    for (int i = 0; i < 100; ++i) {
        // Builds ten chains of ten nested objects: indexes 0, 10, 20 and so on hang on the screen,
        // the others on the object made just before. Deinit therefore has to delete deep trees,
        // not just a flat list.
        lv_obj_t* o = lv_obj_create(i % 10 == 0 ? scr : parent);
        lv_obj_add_event_cb(o, countDelete, LV_EVENT_DELETE, nullptr);
        parent = o;
        objs.push_back(o);
    }
    lv_obj_add_event_cb(lv_layer_top(), countDelete, LV_EVENT_DELETE, nullptr);
    for (int i = 0; i < 5; ++i) lv_timer_create(noop, 10 * (i + 1), nullptr);
    lv_deinit();
    EXPECT_FALSE(lv_is_initialized());
    // The 100 objects plus the top layer, which carries the same callback.
    EXPECT_EQ(g_deleted, 101);
    // These pointers dangle after deinit and may only be compared, which is why nothing but the
    // validity check uses them.
    for (lv_obj_t* o : objs) EXPECT_FALSE(lv_obj_is_valid(o));
    EXPECT_EQ(lv_disp_get_default(), nullptr);

    lv_init();
    // Asked before the new display is created, since a display can bring a timer of its own and
    // hide the answer.
    EXPECT_EQ(lv_timer_handler(), 0xFFFFFFFFu);  // no timer survived
    disp = zel_lv_headless_display_create(640, 480);
    EXPECT_EQ(lv_obj_get_child_cnt(lv_scr_act()), 0u);
    EXPECT_EQ(lv_obj_get_width(lv_scr_act()), 640);
}

TEST_F(InitLog, RefusedRequestsWarnAndChangeNothing) {
    lv_obj_t* a = lv_obj_create(scr);
    lv_obj_t* child = lv_obj_create(a);
    lv_obj_t* gone = lv_obj_create(scr);
    lv_obj_del(gone);
    // Counted after gone was deleted, so it is the number that the refused calls must leave
    // unchanged.
    uint32_t count = lv_obj_get_child_cnt(scr);

    const struct {
        const char* what;
        void (*call)(lv_obj_t* a, lv_obj_t* child, lv_obj_t* gone);
    } cases[] = {
        {"delete NULL", [](lv_obj_t*, lv_obj_t*, lv_obj_t*) { lv_obj_del(nullptr); }},
        {"delete a deleted object", [](lv_obj_t*, lv_obj_t*, lv_obj_t* g) { lv_obj_del(g); }},
        {"clean a deleted object", [](lv_obj_t*, lv_obj_t*, lv_obj_t* g) { lv_obj_clean(g); }},
        {"delete the top layer", [](lv_obj_t*, lv_obj_t*, lv_obj_t*) { lv_obj_del(lv_layer_top()); }},
        {"delete the system layer", [](lv_obj_t*, lv_obj_t*, lv_obj_t*) { lv_obj_del(lv_layer_sys()); }},
        {"parent onto own child", [](lv_obj_t* x, lv_obj_t* c, lv_obj_t*) { lv_obj_set_parent(x, c); }},
        {"parent onto itself", [](lv_obj_t* x, lv_obj_t*, lv_obj_t*) { lv_obj_set_parent(x, x); }},
        {"size of NULL", [](lv_obj_t*, lv_obj_t*, lv_obj_t*) { lv_obj_set_size(nullptr, 1, 1); }},
        {"event to NULL", [](lv_obj_t*, lv_obj_t*, lv_obj_t*) { lv_event_send(nullptr, LV_EVENT_CLICKED, nullptr); }},
        {"delete a NULL timer", [](lv_obj_t*, lv_obj_t*, lv_obj_t*) { lv_timer_del(nullptr); }},
    };
    for (const auto& tc : cases) {
        g_log.clear();
        tc.call(a, child, gone);
        // An assertion that stops the test, because the next lines read g_log[0] and need an entry
        // there.
        ASSERT_EQ(g_log.size(), 1u) << tc.what;
        EXPECT_EQ(g_log[0].level, LV_LOG_LEVEL_WARN) << tc.what;
        EXPECT_FALSE(g_log[0].text.empty()) << tc.what;
    }
    EXPECT_EQ(lv_obj_get_parent(child), a);
    EXPECT_EQ(lv_obj_get_parent(a), scr);
    EXPECT_EQ(lv_obj_get_child_cnt(scr), count);
    EXPECT_TRUE(lv_obj_is_valid(lv_layer_top()));
    EXPECT_TRUE(lv_obj_is_valid(lv_layer_sys()));
}

TEST_F(InitLog, LogCallbackGetsFinishedTextWithItsSource) {
    lv_obj_t* a = lv_obj_create(scr);
    lv_obj_t* child = lv_obj_create(a);
    g_log.clear();
    // A refused request is the simplest way to get a warning: child lies inside a, so a cannot
    // move into it.
    lv_obj_set_parent(a, child);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].level, 2);
    EXPECT_NE(g_log[0].file.find("lv_obj.cpp"), std::string::npos);
    EXPECT_GT(g_log[0].line, 0u);
    EXPECT_EQ(g_log[0].func, "lv_obj_set_parent");
    EXPECT_NE(g_log[0].text.find("descendant"), std::string::npos);

    // Text is never used as a format on its way to the callback.
    g_log.clear();
    // The percent signs arrive as an argument. If the finished text were formatted again, %d and
    // %s would read arguments that do not exist.
    ZEL_LV_LOG_ERROR("%s", "50%d of %s");
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].level, LV_LOG_LEVEL_ERROR);
    EXPECT_EQ(g_log[0].text, "50%d of %s");

    // With no callback registered, the same refused call must leave g_log empty.
    lv_log_register_print_cb(nullptr);
    g_log.clear();
    lv_obj_set_parent(a, child);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(InitLog, CApiFromPlainC) {
    EXPECT_EQ(zel_lvgl_c_smoke(), 10000 + 512);
}

}  // namespace
