// test-labels: threads
// Pages and panels: where a page lives, what its click handler sees, its
// main style and background panel, resident variables, dispose callbacks,
// closing, resident pages kept through their panel; and the layout,
// scrolling and animation operations of the style facade.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/GlobalStatic.h"
#include "base/IVarManager.h"
#include "support/TestSupport.h"
#include "type/DInt.h"
#include "type/TInt.h"
#include "util/Debug.h"
#include "widgets/LvDrawDsc.h"
#include "widgets/ZELLayout.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"

using namespace zel_test;
using zel::GlobalStatic;
using zel::LvEvent;
using zel::ZELPage;
using zel::ZELPanel;
using zel::ZELWidget;

namespace {

// Event receiver for the handler tests: a test hands over its address together with &Sink::on, and
// the codes stay in order of arrival, so a whole sequence can be compared and not just a count.
class Sink : public zel::ZelObject {
public:
    void on(uint16_t code, LvEvent) { codes.push_back(code); }
    std::vector<uint16_t> codes;
};

// A project page: records its life.
class Page : public ZELPage {
public:
    Page(ZELWidget* parent, const std::string& id) : ZELPage(kitRuntime(), parent, id, "") {}
    // An int selects a layer. A literal 0 lands here too, because int is an exact match while the
    // parent overload would need a pointer conversion; a null parent has to be passed as a typed
    // pointer.
    Page(int layer, const std::string& id) : ZELPage(kitRuntime(), layer, id, "") {}
    // This body runs before the ZELPage destructor, so the line appears ahead of anything the base
    // does while it tears down, and getId() still works here.
    ~Page() override {
        if (log) log->push_back(getId() + " gone");
    }
    // Null means nothing is recorded. The vector is borrowed and must outlive the page, which
    // writes to it in its destructor.
    std::vector<std::string>* log = nullptr;
};

// The page cache and the set of resident ids are global, so one test could see pages or ids left
// by another. The fixture empties both before each test and drops the cached pages afterwards.
class Pages : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        GlobalStatic::cachedPages.clear();
        GlobalStatic::residentPageIds.clear();
    }
    // Cached pages are dropped first, while the base fixture is still up; they are real widgets
    // and their destructors still need it.
    void TearDown() override {
        dropCachedPages();
        WidgetTest::TearDown();
    }
};

// Tells a property set on the object itself from one that merely reads as its default or comes
// from the theme. Selector 0 is the main part in its default state.
bool hasLocal(lv_obj_t* obj, lv_style_prop_t prop) {
    return lv_obj_get_local_style_prop(obj, prop, nullptr, 0) == LV_RES_OK;
}

}  // namespace

TEST_F(Pages, APageLivesOnItsLayerOrInItsParentAsABareBox) {
    struct Row {
        int layer;
        lv_obj_t* (*where)();
    };
    // Layers 0 and 1 have their own LVGL layer; 5 and -1 check that a number on either side of
    // those falls back to the active screen.
    for (const Row& r : {Row{0, &lv_layer_top}, Row{1, &lv_layer_sys}, Row{5, &lv_scr_act}, Row{-1, &lv_scr_act}}) {
        Page p(r.layer, "p");
        EXPECT_EQ(p.getParent(), r.where()) << r.layer;
        EXPECT_EQ(p.widgetType(), zel::WidgetType::Page);
        EXPECT_EQ(p.getId(), "p");
        EXPECT_EQ(p.getUserData(), static_cast<void*>(&p));
    }
    Page outer(5, "outer");
    Page inner(&outer, "inner");
    EXPECT_EQ(inner.getParent(), outer.getObj());
    EXPECT_EQ(inner.getParentWidget(), &outer);
    // Explicit zeros matter because a plain LVGL object may get a radius, padding and border from
    // the theme.
    EXPECT_EQ(lv_obj_get_style_radius(inner.getObj(), 0), 0);
    EXPECT_EQ(lv_obj_get_style_pad_left(inner.getObj(), 0), 0);
    EXPECT_EQ(lv_obj_get_style_border_width(inner.getObj(), 0), 0);
    ZELPanel panel(kitRuntime(), &outer, "panel");
    EXPECT_EQ(panel.widgetType(), zel::WidgetType::Panel);
    EXPECT_EQ(lv_obj_get_style_pad_top(panel.getObj(), 0), 0);
}

TEST_F(Pages, APageHearsPressCodesAPanelOnlyClicks) {
    Page page(5, "page");
    // Page and panel lie side by side: the page covers x from 0 to 400 and the panel from 400 to
    // 800. The press at x 100 therefore reaches only the page and the one at 500 only the panel.
    page.setMainArg(0, 0, 400, 480, 0);
    ZELPanel panel(kitRuntime(), nullptr, "panel");
    panel.setMainArg(400, 0, 400, 480, 0);
    Sink onPage, onPanel;
    // Both widgets get a handler for the same eight codes, so a difference in what arrives comes
    // from the widgets and not from the registration.
    for (uint16_t code = 1; code <= 8; ++code) {
        page.onEventHandler(code, &onPage, static_cast<zel::LvEventHandler>(&Sink::on));
        panel.onEventHandler(code, &onPanel, static_cast<zel::LvEventHandler>(&Sink::on));
    }
    pointer().long_press(100, 100, 700);
    pointer().long_press(500, 100, 700);
    auto count = [](const std::vector<uint16_t>& v, uint16_t c) { return std::count(v.begin(), v.end(), c); };
    // At least one, not exactly one: a code may repeat while the pointer is held down.
    for (uint16_t c : {1, 5, 6, 7, 8}) EXPECT_GE(count(onPage.codes, c), 1) << c;
    for (uint16_t c : {2, 3, 4}) EXPECT_EQ(count(onPage.codes, c), 0) << c;
    // The braces make a list with the single element 7, not seven elements, so this demands
    // exactly one event on the panel.
    EXPECT_EQ(onPanel.codes, std::vector<uint16_t>{7});
}

TEST_F(Pages, MainArgSetsTheScrollbarMode) {
    struct Row {
        int arg;
        lv_scrollbar_mode_t want;
    };
    for (const Row& r : {Row{0, LV_SCROLLBAR_MODE_OFF}, Row{1, LV_SCROLLBAR_MODE_OFF}, Row{2, LV_SCROLLBAR_MODE_ACTIVE},
                         Row{3, LV_SCROLLBAR_MODE_ON}}) {
        Page p(5, "p");
        // Starting from ON makes the rows that expect OFF or ACTIVE meaningful: they pass only if
        // setMainArg really changes the mode.
        lv_obj_set_scrollbar_mode(p.getObj(), LV_SCROLLBAR_MODE_ON);
        p.setMainArg(10, 20, 300, 200, r.arg);
        EXPECT_EQ(lv_obj_get_scrollbar_mode(p.getObj()), r.want) << r.arg;
        // LVGL works out coordinates lazily, so position and size are reliable only after a layout
        // pass.
        lv_obj_update_layout(p.getObj());
        EXPECT_EQ(p.getX(), 10);
        EXPECT_EQ(p.getWidth(), 300);
    }
}

TEST_F(Pages, MainStyleWithAnImageOnlyAddsABackgroundPanel) {
    // The content is no valid image, and the test still expects the panel: setMainStyle needs the
    // file to exist, not to decode.
    writeFile("bg.png", "not decoded here");
    Page p(5, "p");
    p.setSize(300, 200);
    const uint32_t colourBefore = lv_obj_get_style_bg_color(p.getObj(), 0).full;
    p.setMainStyle(9, 0x112233, 0x445566, 1, 200, 4, 0x778899, "missing.png");
    EXPECT_EQ(p.getChildCnt(), 0u) << "a missing file: nothing at all";
    EXPECT_EQ(lv_obj_get_style_bg_color(p.getObj(), 0).full, colourBefore);

    p.setMainStyle(9, 0x112233, 0x445566, 1, 200, 4, 0x778899, "bg.png");
    // A fatal check, since the next lines use child 0.
    ASSERT_EQ(p.getChildCnt(), 1u);
    auto* panel = dynamic_cast<ZELPanel*>(p.getChildWidget(0));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getId(), "mPanel");
    lv_obj_update_layout(panel->getObj());
    EXPECT_EQ(panel->getWidth(), 300);
    EXPECT_EQ(panel->getHeight(), 200);
    EXPECT_EQ(panel->bgImg(), "bg.png");
    // LVGL keeps a file source as a path, so the text is compared and not the pointer.
    EXPECT_STREQ(static_cast<const char*>(lv_obj_get_style_bg_img_src(panel->getObj(), 0)), "bg.png");
    EXPECT_EQ(lv_obj_get_style_bg_opa(panel->getObj(), 0), 0) << "transparent";
    EXPECT_EQ(lv_obj_get_style_bg_color(p.getObj(), 0).full, colourBefore) << "the other arguments are ignored";
    TestWidget later(&p, "later");
    EXPECT_EQ(p.getChildWidget(1), &later) << "later children draw over it";

    // A fresh page, so that nothing set on p can hide a missing property here.
    Page q(5, "q");
    q.setMainStyle(9, 0x112233, 0x445566, 1, 200, 4, 0x778899, "");
    EXPECT_EQ(lv_obj_get_style_radius(q.getObj(), 0), 9);
    // The colour was given as 0x112233; the stored value has the top byte filled with 0xFF.
    EXPECT_EQ(lv_obj_get_style_bg_color(q.getObj(), 0).full, 0xFF112233u);
    EXPECT_EQ(lv_obj_get_style_bg_grad_color(q.getObj(), 0).full, 0xFF445566u);
    EXPECT_EQ(lv_obj_get_style_bg_opa(q.getObj(), 0), 200);
    EXPECT_EQ(lv_obj_get_style_border_width(q.getObj(), 0), 4);
    // The one opacity argument, 200, serves both the background and the border.
    EXPECT_EQ(lv_obj_get_style_border_opa(q.getObj(), 0), 200);
    // The padding is minus the border width. LVGL insets children by padding plus border, here -4
    // + 4 = 0, so they start at the outer edge of the page.
    EXPECT_EQ(lv_obj_get_style_pad_top(q.getObj(), 0), -4);
    EXPECT_FALSE(lv_obj_get_style_border_post(q.getObj(), 0));
    // False is also what an unset property reads as, so the check above cannot show that the style
    // was written; this one does.
    EXPECT_TRUE(hasLocal(q.getObj(), LV_STYLE_BORDER_POST));
}

TEST_F(Pages, APanelBackgroundFollowsItsSize) {
    writeFile("bg.png", "x");
    ZELPanel panel(kitRuntime(), nullptr, "panel");
    panel.setBgImg("bg.png", 0);
    const void* src = lv_obj_get_style_bg_img_src(panel.getObj(), 0);
    EXPECT_STREQ(static_cast<const char*>(src), "bg.png");
    // Resizing must leave the image source in place, which is read again after the call.
    panel.setSize(120, 80);
    EXPECT_STREQ(static_cast<const char*>(lv_obj_get_style_bg_img_src(panel.getObj(), 0)), "bg.png");
    lv_obj_update_layout(panel.getObj());
    EXPECT_EQ(panel.getWidth(), 120);
    panel.setBgImg("missing.png", 0);
    EXPECT_EQ(panel.bgImg(), "bg.png") << "a missing file changes nothing";
    panel.setBgImg("", 0);
    EXPECT_EQ(panel.bgImg(), "");
    EXPECT_EQ(lv_obj_get_style_bg_img_src(panel.getObj(), 0), nullptr);
}

TEST_F(Pages, ResidentVariablesStayWithThePageThatMadeThemResident) {
    auto* a = new zel::data::DInt(10, "resA", "");
    auto* t = new zel::data::TInt("notDevice");
    vars()->reg(a);
    vars()->reg(t);
    // Heap pages let the test choose the order of destruction: the page that did not get the
    // variable goes first.
    auto* first = new Page(5, "first");
    auto* second = new Page(5, "second");
    first->addResideVar("resA");
    EXPECT_TRUE(a->isReside());
    second->addResideVar("resA");  // already resident: not taken over
    // Neither a TInt nor an unregistered name has a visible result to check; the calls only have
    // to return normally.
    second->addResideVar("notDevice");
    second->addResideVar("nobody");
    delete second;
    EXPECT_TRUE(a->isReside());
    delete first;
    // The variable is read after both pages are gone: a page ends its residence but does not
    // delete it.
    EXPECT_FALSE(a->isReside());
}

TEST_F(Pages, DisposeCallbacksRunInOrderBeforeTheWidgetsGo) {
    std::vector<std::string> log;
    auto* p = new Page(5, "p");
    auto* child = new TestWidget(p, "child");
    child->onDestroy = [&] { log.push_back("child gone"); };
    std::function<void()> one = [&] { log.push_back("one"); };
    // An empty std::function throws when called, so the page has to skip it; the expected log goes
    // straight from "one" to "two".
    std::function<void()> empty;
    std::function<void()> two = [&] { log.push_back("two"); };
    p->addVarMsg(one);
    p->addVarMsg(empty);
    p->addVarMsg(two);
    p->log = &log;
    delete p;
    // The Page body logs first, then the base runs the callbacks in the order they were added, and
    // the children go last. Callbacks may therefore still use the page's widgets.
    EXPECT_EQ(log, (std::vector<std::string>{"p gone", "one", "two", "child gone"}));
}

TEST_F(Pages, CloseAsksThePageManagerAndDisplayRefreshesTheWidgets) {
    // Declared before the widgets bound to it, so it is destroyed after them.
    zel::data::TInt v("v");
    Page p(5, "home");
    TestWidget w(&p, "w");
    TestWidget inner(&w, "inner");
    w.bindData(&v);
    inner.bindData(&v);
    p.display();
    // Exactly one change each: binding alone reports nothing, and display() reaches nested widgets
    // as well as direct children.
    EXPECT_EQ(w.changes.size(), 1u);
    EXPECT_EQ(inner.changes.size(), 1u);
    // Closing only sends a request to the page manager. The page stays alive, which is why it can
    // be displayed again below.
    static_cast<zel::IPage&>(p).close();
    EXPECT_EQ(pages().events, std::vector<std::string>{"close home"});
    zel::IPage& ip = p;
    ip.display();
    EXPECT_EQ(w.changes.size(), 2u);
}

TEST_F(Pages, AResidentPageAloneInAPanelOutlivesIt) {
    // Residence goes by page id. Without this entry the page would be destroyed along with its
    // panel.
    GlobalStatic::residentPageIds.insert("kept");
    auto* owner = new Page(5, "owner");
    auto* panel = new ZELPanel(kitRuntime(), owner, "holder");
    auto* kept = new Page(panel, "kept");
    bool keptGone = false;
    TestWidget* onKept = new TestWidget(kept, "onKept");
    // A child's destruction reveals whether the kept page was torn down, without touching a page
    // that may already be freed.
    onKept->onDestroy = [&] { keptGone = true; };
    // A second page with the same id already holds the cache slot, to show which of the two wins.
    auto* older = new Page(5, "kept");
    GlobalStatic::cachedPages["kept"] = older;
    // Deleting the owner destroys the panel, which lets go of its resident page instead of
    // deleting it: the page is hidden, moved to the active screen and cached.
    delete owner;
    EXPECT_FALSE(keptGone);
    ASSERT_EQ(GlobalStatic::cachedPages["kept"], kept) << "the destructor replaces an older entry";
    // No longer in the cache, so the fixture would not free it. The kept page is in the cache and
    // is dropped in TearDown.
    delete older;
    EXPECT_TRUE(kept->hasFlag(LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(kept->getParent(), lv_scr_act());
    // On the LVGL side the page now hangs under the screen, but its widget parent must be null, or
    // it would point at the deleted panel.
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept->getParentWidget(), nullptr);
    EXPECT_EQ(kept->getChildWidget(0), onKept);
    // The cached page outlives this test's frame; its callback must not.
    onKept->onDestroy = nullptr;
}

TEST_F(Pages, CleaningAPanelCachesItsResidentPageAndDeletesOthers) {
    GlobalStatic::residentPageIds.insert("kept");
    ZELPanel panel(kitRuntime(), nullptr, "holder");
    auto* kept = new Page(&panel, "kept");
    auto* older = new Page(5, "kept");
    GlobalStatic::cachedPages["kept"] = older;
    // Unlike the panel's destructor, clean() does not overwrite a cache entry. The page is still
    // detached rather than deleted.
    panel.clean();
    EXPECT_EQ(GlobalStatic::cachedPages["kept"], older) << "clean keeps the older entry";
    EXPECT_EQ(panel.getChildCnt(), 0u);
    EXPECT_TRUE(panel.children().empty());
    EXPECT_EQ(kept->getParent(), lv_scr_act());
    // Detached but not cached, so nobody else frees it; the older page remains in the cache for
    // TearDown.
    delete kept;

    std::vector<std::string> log;
    // This id is not in the resident set, so clean() has to get rid of the page.
    auto* other = new Page(&panel, "other");
    other->log = &log;
    panel.clean();
    EXPECT_TRUE(log.empty()) << "freed by the main loop, not under the caller";
    // Runs the pending deletion. It must happen while log still exists, because the page writes to
    // it as it dies.
    zel_test::pump();
    EXPECT_EQ(log, std::vector<std::string>{"other gone"});
    EXPECT_EQ(panel.getChildCnt(), 0u);
}

// ------------------------------------------------------------------ layout, scrolling, animation

TEST_F(Pages, FlexHelpersAndScrollPositions) {
    lv_obj_t* box = lv_obj_create(lv_scr_act());
    lv_obj_t* item = lv_obj_create(box);
    zel::ZELLayout::setFlexGlow(item, 1, 300);
    // The grow value is stored in eight bits, so 300 wraps to 300 - 256 = 44.
    EXPECT_EQ(lv_obj_get_style_flex_grow(item, 0), 44);
    EXPECT_EQ(zel::ZELLayout::FlexLayout(), LV_LAYOUT_FLEX);
    EXPECT_EQ(zel::ZELLayout::GridLayout(), LV_LAYOUT_GRID);
    // LVGL assigns the layout numbers at run time, so the two equalities above would also hold if
    // both were still zero.
    EXPECT_NE(zel::ZELLayout::FlexLayout(), zel::ZELLayout::GridLayout());
    TestWidget w(nullptr, "w");
    zel::ZELLayout::setFlexFlow(&w, LV_FLEX_FLOW_COLUMN);
    EXPECT_EQ(lv_obj_get_style_flex_flow(w.getObj(), 0), LV_FLEX_FLOW_COLUMN);
    zel::ZELLayout::setFlexFlow(box, 1, LV_FLEX_FLOW_ROW_WRAP);
    // Three different values, so that swapped main, cross and track arguments would show up.
    zel::ZELLayout::setFlexAlign(box, 1, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_SPACE_EVENLY);
    EXPECT_EQ(lv_obj_get_style_flex_flow(box, 0), LV_FLEX_FLOW_ROW_WRAP);
    EXPECT_EQ(lv_obj_get_style_flex_main_place(box, 0), LV_FLEX_ALIGN_CENTER);
    EXPECT_EQ(lv_obj_get_style_flex_cross_place(box, 0), LV_FLEX_ALIGN_END);
    EXPECT_EQ(lv_obj_get_style_flex_track_place(box, 0), LV_FLEX_ALIGN_SPACE_EVENLY);

    zel::ZELStyle* st = zel::ZELStyleHelper::attach(box, 1);
    // A negative position is kept as it is, not clamped to the start of the content.
    st->scrollbar->scrollTo(-20, 0, 0);
    EXPECT_EQ(st->scrollbar->getX(), -20);
    // 40000 does not fit in a short and becomes 40000 - 65536 = -25536, which is again taken
    // without clamping.
    st->scrollbar->scrollTo(static_cast<short>(40000), 0, 0);
    EXPECT_EQ(st->scrollbar->getX(), -25536);
    // The deltas move the content, so the scroll position changes by the opposite amount: x is
    // -25536 + 10 = -25526 and y is 0 - 5 = -5.
    st->scrollbar->scrollBy(-10, 5, 0);
    EXPECT_EQ(st->scrollbar->getX(), -25526);
    EXPECT_EQ(st->scrollbar->getY(), -5);
    st->scrollbar->setMode(LV_SCROLLBAR_MODE_ACTIVE);
    st->scrollbar->setDir(LV_DIR_VER);
    st->scrollbar->setSnapY(LV_SCROLL_SNAP_CENTER);
    EXPECT_EQ(st->scrollbar->getMode(), LV_SCROLLBAR_MODE_ACTIVE);
    EXPECT_EQ(st->scrollbar->getDir(), LV_DIR_VER);
    EXPECT_EQ(st->scrollbar->getSnapY(), LV_SCROLL_SNAP_CENTER);
    EXPECT_FALSE(st->scrollbar->isScrolling());
    zel::LvPoint end;
    st->scrollbar->getEnd(&end);
    // With no scroll animation running, the end position is the current one.
    EXPECT_EQ(end.x, st->scrollbar->getX());
}

namespace {
// The animation callbacks are plain functions and cannot capture, so their results go into globals
// that must be reset before each use.
std::vector<int> g_values;
int g_deleted = 0;
// Its address also serves as a key: together with the widget it finds the running animation in
// lv_anim_get.
void record(void*, int v) { g_values.push_back(v); }
// The animation record must still lead back to its widget at the moment the deleted callback runs.
void deletedCb(void* anim) {
    ++g_deleted;
    EXPECT_NE(zel::ZELStyleAnim::getZELWidget(anim), nullptr);
}
}  // namespace

TEST_F(Pages, AnimationsRepeatPlayBackAndStop) {
    TestWidget w(nullptr, "w");
    zel::ZELStyle* st = w.getStyle();
    struct Row {
        const char* what;
        int repeat, delay, playback, path;
        uint32_t run;
        bool stillRunning;
    };
    // One pass lasts 100, so after 20000 only the endless row can still be running; repeat counts
    // 0 and 1 both mean a single pass. In the last row the 300 does not hold back the start, as
    // the animation has already ended after 200.
    const Row rows[] = {
        {"endless", -1, 0, 0, 0, 20000, true},
        {"repeat 0: once", 0, 0, 0, 0, 20000, false},
        {"repeat 1: once", 1, 0, 0, 0, 20000, false},
        {"no playback without a playback time", 0, 300, 0, 0, 200, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        g_values.clear();
        st->anim->doAnim(&w, 0, 100, 100, &record, nullptr, r.repeat, r.delay, r.playback, r.path);
        advance(r.run);
        EXPECT_EQ(lv_anim_get(&w, reinterpret_cast<lv_anim_exec_xcb_t>(&record)) != nullptr, r.stillRunning);
        if (!r.stillRunning) {
            EXPECT_EQ(g_values.back(), 100) << "ends at the end value, not played back";
        }
        // Ends the endless row so that the next one starts without a running animation; for the
        // finished rows there is nothing left to stop.
        st->anim->stopAnim(&w, nullptr);
    }
    EXPECT_FALSE(st->anim->stopAnim(&w, nullptr)) << "nothing to stop";

    // Paths outside 0..6 are linear: the same values as path 0.
    std::vector<std::vector<int>> seen;
    for (int path : {0, 7, -1, 2}) {
        g_values.clear();
        st->anim->doAnim(&w, 0, 1000, 1000, &record, nullptr, 0, 0, 0, path);
        // Two steps reach 500 of 1000, and the animation is stopped there. Half way is where the
        // curves differ, while at the end every path arrives at the same value.
        advance(250);
        advance(250);
        seen.push_back(g_values);
        st->anim->stopAnim(&w, nullptr);
    }
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
    EXPECT_NE(seen[3], seen[0]) << "ease out differs";

    // Stopping by the record's callback, with the deleted callback.
    g_deleted = 0;
    // Endless, so that it is certain to be still running when it is looked up and stopped.
    st->anim->doAnim(&w, 0, 10, 1000, &record, &deletedCb, -1, 0, 0, 0);
    lv_anim_t* running = lv_anim_get(&w, reinterpret_cast<lv_anim_exec_xcb_t>(&record));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(zel::ZELStyleAnim::getZELWidget(running), &w);
    // The record belongs to LVGL and is freed by the stop, so running must not be used after this
    // line.
    EXPECT_TRUE(st->anim->stopAnim(&w, running));
    EXPECT_EQ(g_deleted, 1);
}

// ------------------------------------------------------------------ descriptors and snapshots

TEST(DrawDescriptors, DefaultsFieldByField) {
    // The address is made up and would crash if it were read: the pointer constructor has to
    // ignore it and give the same defaults as the plain one.
    zel::LvDrawRectDsc r, r2(reinterpret_cast<void*>(0x1234));
    for (const zel::LvDrawRectDsc* d : {&r, &r2}) {
        EXPECT_EQ(d->radius, 0);
        EXPECT_EQ(d->blend_mode, 0);
        EXPECT_EQ(d->bg_opa, 0);
        // The top byte is zero here, unlike colours read back from a style, which carry 0xFF
        // there.
        EXPECT_EQ(d->bg_color.full, 0x00FFFFFFu);
        EXPECT_EQ(d->bg_grad.stops[0].color.full, 0x00FFFFFFu);
        // The default gradient runs from white at 0 to black at 255, the full range of an
        // eight-bit position.
        EXPECT_EQ(d->bg_grad.stops[0].frac, 0);
        EXPECT_EQ(d->bg_grad.stops[1].color.full, 0u);
        EXPECT_EQ(d->bg_grad.stops[1].frac, 255);
        EXPECT_EQ(d->bg_grad.stops_count, 2);
        EXPECT_EQ(d->bg_grad.dir, 0u);
        EXPECT_EQ(d->bg_grad.dither, 0u);
        EXPECT_EQ(d->bg_img_src, nullptr);
        EXPECT_EQ(d->bg_img_symbol_font, &lv_font_montserrat_14);
        EXPECT_EQ(d->bg_img_recolor.full, 0u);
        EXPECT_EQ(d->bg_img_opa, 255);
        EXPECT_EQ(d->bg_img_recolor_opa, 0);
        EXPECT_EQ(d->bg_img_tiled, 0);
        EXPECT_EQ(d->border_color.full, 0u);
        EXPECT_EQ(d->border_width, 0);
        EXPECT_EQ(d->border_opa, 255);
        EXPECT_EQ(d->border_post, 0u);
        EXPECT_EQ(d->border_side, 15u);
        EXPECT_EQ(d->outline_width, 0);
        EXPECT_EQ(d->outline_pad, 0);
        EXPECT_EQ(d->outline_opa, 255);
        EXPECT_EQ(d->shadow_width, 0);
        EXPECT_EQ(d->shadow_ofs_x, 0);
        EXPECT_EQ(d->shadow_ofs_y, 0);
        EXPECT_EQ(d->shadow_spread, 0);
        EXPECT_EQ(d->shadow_opa, 255);
    }
    zel::LvDrawArcDsc a, a2(nullptr);
    for (const zel::LvDrawArcDsc* d : {&a, &a2}) {
        EXPECT_EQ(d->color.full, 0u);
        EXPECT_EQ(d->width, 1);
        EXPECT_EQ(d->start_angle, 0);
        EXPECT_EQ(d->end_angle, 0);
        EXPECT_EQ(d->img_src, nullptr);
        EXPECT_EQ(d->opa, 255);
        EXPECT_EQ(d->blend_mode, 0u);
        EXPECT_EQ(d->rounded, 0u);
    }
    zel::LvDrawLineDsc l, l2(nullptr);
    for (const zel::LvDrawLineDsc* d : {&l, &l2}) {
        EXPECT_EQ(d->color.full, 0u);
        EXPECT_EQ(d->width, 1);
        EXPECT_EQ(d->dash_width, 0);
        EXPECT_EQ(d->dash_gap, 0);
        EXPECT_EQ(d->opa, 255);
        // None of these fields can be negative, so a sum of zero means that each one is zero.
        EXPECT_EQ(d->blend_mode + d->round_start + d->round_end + d->raw_end, 0u);
    }
    zel::LvDrawLabelDsc plain;
    EXPECT_EQ(plain.font, nullptr);
    EXPECT_EQ(plain.opa, 255);
    EXPECT_EQ(plain.sel_color.full, 0x00FFFFFFu);
    EXPECT_EQ(plain.sel_bg_color.full, 0u);
    EXPECT_EQ(plain.color.full, 0u);
    EXPECT_EQ(plain.sel_start + plain.sel_end, 0u);
    // Giving a font changes more than the font: the selection background becomes 0x0000FF, while
    // the plain descriptor leaves it at zero.
    zel::LvDrawLabelDsc withFont(&lv_font_montserrat_18);
    EXPECT_EQ(withFont.font, &lv_font_montserrat_18);
    EXPECT_EQ(withFont.sel_bg_color.full, 0x000000FFu);
    EXPECT_EQ(withFont.sel_color.full, 0x00FFFFFFu);
    EXPECT_EQ(withFont.opa, 255);
    EXPECT_EQ(withFont.decor + withFont.blend_mode, 0u);
    EXPECT_EQ(withFont.line_space + withFont.letter_space + withFont.ofs_x + withFont.ofs_y, 0);
}

TEST_F(Pages, SetFromDscTakesTheBackgroundOfARectangleDescriptor) {
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    zel::ZELStyle* st = zel::ZELStyleHelper::attach(o, 1);
    // Set beforehand, so that the last two checks can tell a value left alone from one overwritten
    // by the descriptor.
    st->setRadius(5, 0)->bg->setGradColor(0x123456, 0);
    zel::LvDrawRectDsc d;
    d.radius = 30;
    st->bg->setFromDsc(&d, 0);
    // The descriptor holds 0x00FFFFFF; going through the style fills the top byte, so white reads
    // back as 0xFFFFFFFF.
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getColor(0)), 0xFFFFFFFFu);
    EXPECT_EQ(st->bg->getOpa(0), 0);
    EXPECT_EQ(st->bg->getImgOpa(0), 255);
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getImgRecolor(0)), 0xFF000000u);
    EXPECT_EQ(st->bg->getImgRecolorOpa(0), 0);
    EXPECT_EQ(st->bg->getImgSrc(0), nullptr);
    EXPECT_FALSE(st->bg->getImgTiled(0));
    EXPECT_EQ(st->bg->getGradDir(0), LV_GRAD_DIR_NONE);
    // The descriptor's radius is 30, so a copy would be noticed.
    EXPECT_EQ(st->getRadius(0), 5) << "not copied";
    EXPECT_EQ(static_cast<uint32_t>(st->bg->getGradColor(0)), 0xFF123456u) << "not copied";
}

TEST_F(Pages, APageSnapshotRaisesTheGivenWidgetsFirst) {
    Page p(5, "p");
    p.setSize(300, 200);
    TestWidget a(&p, "a"), b(&p, "b"), c(&p, "c");
    std::vector<ZELWidget*> raise{&a, &b};
    zel::ZELFFmpeg* none = nullptr;
    // The listed widgets are moved to the front one after the other: a, b, c becomes b, c, a and
    // then c, a, b. They end up above the rest in the order of the list, and the new order remains
    // after the call.
    p.snapshotToPng("page.png", false, none, none, none, none, &raise);
    EXPECT_EQ(p.getChildWidget(1), &a);
    EXPECT_EQ(p.getChildWidget(2), &b);
    EXPECT_EQ(p.getChildWidget(0), &c);
    // Only shows that a file was written; the picture itself is not compared.
    EXPECT_FALSE(readFile("page.png").empty());
}
