// test-labels: threads
// The runtime's message overlay with a display and no overlay factory: a
// full-screen page with one label, deleted label first with the runtime.
// Each runtime lives in a child process of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "LvTestKit.h"
#include "support/TestSupport.h"
#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "db/DBMgr.h"
#include "util/Debug.h"
#include "widgets/ZELLabel.h"

using namespace zel_test;

namespace {

// Heap allocated and never freed, so a delete callback that runs late, even during process exit,
// still finds a live vector.
std::vector<std::string>& deletions() {
    static auto* d = new std::vector<std::string>();
    return *d;
}

// The user data must be a C string that outlives the widget; its text is copied into the list.
void recordDelete(lv_event_t* e) { deletions().push_back(static_cast<const char*>(lv_event_get_user_data(e))); }

// The label on the overlay page: the page's only child widget object.
lv_obj_t* overlayLabel(lv_obj_t* page) {
    // Returns the first label found, or null when the page has none, so the caller must check
    // before using it.
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(page); ++i) {
        lv_obj_t* c = lv_obj_get_child(page, static_cast<int32_t>(i));
        if (lv_obj_check_type(c, &lv_label_class)) return c;
    }
    return nullptr;
}

}  // namespace

TEST(LabelOverlay, ShowsMessagesOnAFullScreenPage) {
    runInChild([] {
        TempCwd cwd;
        ::mkdir("data", 0755);
        zel::db::DBMgr::restore(false);
        zel::lvkit::Harness kit(800, 480);
        zel::util::DEBUG::set(3, false);
        // Capturing starts before the runtime is fetched, so the log check at the end covers its
        // creation as well.
        StdoutCapture out;
        auto* rt = static_cast<zel::AppRuntime*>(zel::getRuntime());
        CHILD_CHECK(rt != nullptr);
        if (!rt) return;
        lv_obj_t* screen = lv_scr_act();
        // The baseline count doubles as an index: LVGL appends new children, so the overlay page
        // lands at position `before`.
        const uint32_t before = lv_obj_get_child_cnt(screen);

        rt->onUNetworkOTA("UPPRM");  // a keyword: nothing shown
        CHILD_CHECK_EQ(lv_obj_get_child_cnt(screen), before);

        rt->onUNetworkOTA("first");
        CHILD_CHECK_EQ(lv_obj_get_child_cnt(screen), before + 1);
        lv_obj_t* page = lv_obj_get_child(screen, static_cast<int32_t>(before));
        // LVGL computes layout lazily; without this call the size and position getters could
        // return stale values.
        lv_obj_update_layout(page);
        CHILD_CHECK_EQ(lv_obj_get_width(page), 800);
        CHILD_CHECK_EQ(lv_obj_get_height(page), 480);
        CHILD_CHECK_EQ(lv_obj_get_x(page), 0);
        CHILD_CHECK_EQ(lv_obj_get_y(page), 0);
        CHILD_CHECK_EQ(lv_obj_get_style_bg_opa(page, LV_PART_MAIN), 255);
        lv_obj_t* label = overlayLabel(page);
        CHILD_CHECK(label != nullptr);
        if (!label) return;
        // The first message that is not a keyword opens the page with a fixed text, not with
        // "first"; from the second message on, the message itself is shown.
        CHILD_CHECK_EQ(std::string(lv_label_get_text(label)), std::string("Downloading..."));
        // 200 on the left plus a width of 400 leaves 200 on the right of the 800 pixel screen.
        CHILD_CHECK_EQ(lv_obj_get_x(label), 200);
        CHILD_CHECK_EQ(lv_obj_get_y(label), 200);
        CHILD_CHECK_EQ(lv_obj_get_width(label), 400);
        CHILD_CHECK_EQ(lv_obj_get_style_text_color(label, LV_PART_MAIN).full & 0xFFFFFFu, 0xFFFFFFu);

        rt->onUNetworkOTA("second");
        CHILD_CHECK_EQ(std::string(lv_label_get_text(label)), std::string("second"));
        CHILD_CHECK_EQ(lv_obj_get_child_cnt(screen), before + 1);
        // A keyword also leaves an overlay that is already open untouched.
        rt->onUNetworkOTA("CFGSCR");
        CHILD_CHECK_EQ(std::string(lv_label_get_text(label)), std::string("second"));

        lv_obj_add_event_cb(label, recordDelete, LV_EVENT_DELETE, const_cast<char*>("label"));
        lv_obj_add_event_cb(page, recordDelete, LV_EVENT_DELETE, const_cast<char*>("page"));
        delete rt;
        // LVGL sends a parent's delete event before it deletes the children, so deleting just the
        // page would give "page", "label". This order shows that the label went by itself first.
        CHILD_CHECK(deletions() == (std::vector<std::string>{"label", "page"}));
        CHILD_CHECK_EQ(lv_obj_get_child_cnt(screen), before);
        const std::string log = out.take();
        CHILD_CHECK_EQ(log.find("getRuntime"), std::string::npos);
        zel::util::DEBUG::set(0, false);
    });
}

// Without a display the messages only go to the log, as before.
TEST(LabelOverlay, HeadlessRuntimeLogsMessages) {
    runInChild([] {
        TempCwd cwd;
        zel::util::DEBUG::set(3, false);
        StdoutCapture out;
        auto* rt = static_cast<zel::AppRuntime*>(zel::getRuntime());
        CHILD_CHECK(rt != nullptr);
        if (!rt) return;
        rt->onUNetworkOTA("hello");
        rt->onUNetworkOTA("again");
        delete rt;
        const std::string log = out.take();
        // "hello" is logged as the fixed opening text, and the second message under its own text,
        // the same sequence as with a display.
        CHILD_CHECK(log.find("overlay: Downloading...") != std::string::npos);
        CHILD_CHECK(log.find("overlay: again") != std::string::npos);
        zel::util::DEBUG::set(0, false);
    });
}
