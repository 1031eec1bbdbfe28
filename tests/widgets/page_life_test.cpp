// test-labels: threads
// test-process: fonts
// test-timeout: 900
// A page closed from its own code runs none of its code after its onDispose,
// on the real page manager: not a second handler of its button, not its
// timer's handlers (due in the same pass, or a second one), not a slot queued
// to it, not the answer of a box it opened; and whatever code closes a page
// (a hook, a handler, its own slot run directly or queued, a helper object's
// slot or timer, a box callback of any form, code outside any page, a
// handler that deletes the manager), the page is freed only between two
// passes of the loop, once that code has returned. Its boxes close with it,
// a timer left behind by a helper object calls nobody, a resident page it
// held runs on, and the input method of a field on another page is left
// alone. Every page's onDispose frees a member that each of its handlers
// reads, so under AddressSanitizer a late call is also a heap-use-after-free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PageMgrKit.h"
#include "WidgetKit.h"
#include "base/GlobalStatic.h"
#include "base/IDialog.h"
#include "base/PageMgrBase.h"
#include "base/internal/PageLife.h"
#include "core/ZelLooper.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "type/TInt.h"
#include "widgets/InternalUtil.h"
#include "widgets/LVTimer.h"
#include "widgets/NumPad.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTextArea.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::GlobalStatic;
using zel::LvEvent;
using zel::LvEventHandler;
using zel::PageMgrBase;
using zel::ZelObject;
using zel::ZELPage;
using zel::ZELWidget;

namespace {

// Message boxes ask for font families.
[[maybe_unused]] const bool kBuiltInFonts = (installBuiltInFonts(), true);

class LifePage;

struct World : PageBook {
    // What a page does when one of its handlers runs, by "<id> <handler>":
    // "click1", "click2" (its button), "tick1", "tick2" (its timer),
    // "helper" (its timer's third handler, on a helper object), "slot" (the
    // queued slot), "answer" (a box's key handler).
    std::map<std::string, std::function<void(LifePage*)>> acts;
    bool timerOnLoad = false;  // pages start their timer in onLoad
    bool secondClick = false;  // buttons get a second click handler
    bool directSlot = false;   // the page's slot is connected directly
    bool helperSlot = false;   // the helper object has a slot of its own
    // Each page's helper object owns a started timer calling the helper.
    bool helperTimer = false;
    // Each page's onDispose makes a helper object with a started timer.
    bool timerInDispose = false;
    // Each page's onDispose also runs this, when set.
    std::function<void(LifePage*)> disposing;
    bool withField = false;  // each page has a text field
    // An embedded page's button also calls the page it lies in ("host").
    bool hostClick = false;
    // An embedded page's button opens page "G" into its host's panel.
    bool hostOpen = false;
    // Timers their parents (helper objects) left behind, deleted by the test.
    std::vector<zel::LVTimer*> strays;
    PageMgrBase* pm = nullptr;
    zel::data::TInt* var = nullptr;
    int varValue = 0;
    int liveTimers = 0;
};
World& world() {
    static World w;
    return w;
}

// A timer that is counted while it lives.
class CountedTimer : public zel::LVTimer {
public:
    explicit CountedTimer(ZelObject* parent) : zel::LVTimer(parent, 50, 0) { ++world().liveTimers; }
    ~CountedTimer() override { --world().liveTimers; }
};

// A helper object of a page: a plain ZelObject child, no widget.
class Helper : public ZelObject {
public:
    Helper(ZelObject* parent, LifePage* page) : ZelObject(parent), page_(page) {}
    void onTick(uint16_t, LvEvent);
    void onVar(ZelObject*, zel::IVariable*);
    // A started timer of its own, which its destruction leaves behind.
    void startTimer() {
        auto* t = new CountedTimer(this);
        t->onTimerHandler(this, static_cast<LvEventHandler>(&Helper::onTick));
        t->start();
        world().strays.push_back(t);
    }

    LifePage* page_;
    int calls = 0;
};

// The confirm box's OK button on the 800 x 480 screen.
constexpr int kBoxOkX = 330, kBoxOkY = 300;

class LifePage : public CountedPage {
public:
    LifePage(ZELWidget* parent, const std::string& id) : CountedPage(world(), parent, id) {}
    // As careless as page code gets: it never disconnects and keeps no
    // handler back.
    ~LifePage() override {
        // An embedded page goes with its panel and is never disposed.
        if (!freed_) delete member_;
    }
    void createParts() override {
        // A page of its own: its button top left and a panel to embed pages
        // in, with a panel inside it; an embedded page: its button at its
        // top left.
        const bool embedded = getParentWidget() != nullptr;
        button_ = new zel::ZELButton(kitRuntime(), this, "b", 0);
        button_->setMainArg(embedded ? 10 : 100, embedded ? 10 : 100, 100, 50, false);
        button_->onEventHandler(LV_EVENT_CLICKED, this, handler(&LifePage::onClick1));
        if (embedded && world().hostClick) {
            auto* host = dynamic_cast<LifePage*>(getParentWidget()->getParentWidget());
            if (host) button_->onEventHandler(LV_EVENT_CLICKED, host, handler(&LifePage::onHostClick));
        }
        if (embedded && world().hostOpen) {
            auto* host = dynamic_cast<LifePage*>(getParentWidget()->getParentWidget());
            if (host) button_->bindOpenFormHandler(LV_EVENT_CLICKED, "G", 2, host->slot());
        }
        if (world().secondClick) button_->onEventHandler(LV_EVENT_CLICKED, this, handler(&LifePage::onClick2));
        if (!embedded) {
            slot_ = new zel::ZELPanel(kitRuntime(), this, "slot");
            slot_->setMainArg(400, 100, 300, 200, 0);
            deep_ = new zel::ZELPanel(kitRuntime(), slot_, "deep");
            deep_->setMainArg(0, 0, 300, 200, 0);
        }
        helper_ = new Helper(this, this);
        if (world().helperTimer) helper_->startTimer();
        if (world().helperSlot) world().var->changed.connect(helper_, &Helper::onVar, zel::CONNECT_QUEUED);
        if (world().withField) {
            field_ = new zel::ZELTextArea(kitRuntime(), this, "field");
            field_->setMainArg(100, embedded ? 60 : 300, 200, 50, false, true, 0, 255, 0, -1, -1, false);
        }
        timer_ = new CountedTimer(this);
        timer_->onTimerHandler(this, handler(&LifePage::onTick1));
        timer_->onTimerHandler(this, handler(&LifePage::onTick2));
        timer_->onTimerHandler(helper_, static_cast<LvEventHandler>(&Helper::onTick));
        if (world().var)
            world().var->changed.connect(this, &LifePage::onVar,
                                         world().directSlot ? zel::CONNECT_DIRECT : zel::CONNECT_QUEUED);
    }
    void onLoad() override {
        if (world().timerOnLoad) timer_->start();
    }
    void onDispose() override {
        ++record().disposed;
        // Freed, not cleared: whatever reads it afterwards reads freed
        // memory.
        delete member_;
        freed_ = true;
        if (world().timerInDispose) (new Helper(this, this))->startTimer();
        if (world().disposing) world().disposing(this);
    }

    void onClick1(uint16_t, LvEvent) { ran("click1"); }
    void onClick2(uint16_t, LvEvent) { ran("click2"); }
    void onHostClick(uint16_t, LvEvent) { ran("host click"); }
    void onTick1(uint16_t, LvEvent) { ran("tick1"); }
    void onTick2(uint16_t, LvEvent) { ran("tick2"); }
    void onVar(ZelObject*, zel::IVariable*) { ran("slot"); }
    void onAnswer(uint16_t, LvEvent) { ran("answer"); }

    // Opens a confirm box whose OK runs "ok" on this page; the page forgets
    // the box when it closes.
    zel::IDialog* openBox() {
        zel::IDialog* box = world().pm->getConfirmBox("?");
        box_ = box;
        box->onEventHandler(1, this, handler(&LifePage::onAnswer))
            ->onOK([this] { ran("ok"); })
            ->onDispose([this] {
                box_ = nullptr;
                ++boxesGone_;
            });
        box->show();
        return box;
    }
    zel::IDialog* box() const { return box_; }
    int boxesGone() const { return boxesGone_; }
    zel::ZELTextArea* field() const { return field_; }

    // A handler of the page ran.
    void ran(const std::string& what) {
        if (world().live.count(this) == 0) {
            ADD_FAILURE() << what << " ran on a page that is gone";
            return;
        }
        if (record().disposed) record().late.push_back(what);
        sum_ += *member_;
        auto it = world().acts.find(getId() + " " + what);
        if (it == world().acts.end()) return;
        const std::function<void(LifePage*)> act = it->second;
        world().acts.erase(it);
        const size_t serial = serial_;
        act(this);
        // Whatever it asked for, the page outlives its own code.
        EXPECT_EQ(world().records[serial].destroyed, 0) << what << " of " << world().records[serial].id
                                                        << ": the page was deleted under its own code";
    }

    // The page's own code after it asked for something: its members are
    // still there until it returns.
    void goOn() { ++afterwards_; }

    zel::ZELPanel* slot() const { return slot_; }
    zel::ZELPanel* deep() const { return deep_; }
    zel::LVTimer* timer() const { return timer_; }
    Helper* helper() const { return helper_; }

    static LvEventHandler handler(void (LifePage::*h)(uint16_t, LvEvent)) { return static_cast<LvEventHandler>(h); }

private:
    int* member_ = new int(7);
    bool freed_ = false;
    int sum_ = 0;
    int afterwards_ = 0;
    zel::ZELButton* button_ = nullptr;
    zel::ZELPanel* slot_ = nullptr;
    zel::ZELPanel* deep_ = nullptr;
    Helper* helper_ = nullptr;
    zel::LVTimer* timer_ = nullptr;
    zel::ZELTextArea* field_ = nullptr;
    zel::IDialog* box_ = nullptr;
    int boxesGone_ = 0;
};

void Helper::onTick(uint16_t, LvEvent) {
    ++calls;
    page_->ran("helper");
}

void Helper::onVar(ZelObject*, zel::IVariable*) {
    ++calls;
    page_->ran("helper slot");
}

// How many handlers of closed pages ran since the last call.
size_t takeLateRuns() {
    size_t late = 0;
    for (PageRecord& rec : world().records) {
        late += rec.late.size();
        rec.late.clear();
    }
    return late;
}

// The boxes on the screen now.
size_t boxesShown() {
    size_t n = 0;
    for (lv_obj_t* layer : {lv_scr_act(), lv_layer_top()})
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(layer); ++i) {
            lv_obj_t* child = lv_obj_get_child(layer, static_cast<int32_t>(i));
            auto* w = zel::util::InternalUtil::findWidget(static_cast<void*>(child));
            if (dynamic_cast<zel::IDialog*>(w) && !lv_obj_has_flag(child, LV_OBJ_FLAG_HIDDEN)) ++n;
        }
    return n;
}

class LifeApp final : public KitApplication {
public:
    zel::IPage* buildPage(const std::string& name, int, ZELWidget* parent) override {
        return new LifePage(parent, name.empty() ? "Home" : name);
    }
};

class PageLife : public PageMgrTest {
protected:
    void SetUp() override {
        PageMgrTest::SetUp();
        world() = World();
        world().var = &var_;
        // The pointer reads before any page's timer in each pass of the
        // layer's timers.
        pointer();
        startManager();
    }
    void TearDown() override {
        PageMgrTest::TearDown();
        world().var = nullptr;
    }

    void startManager() {
        PageMgrTest::startManager(&app_);
        world().pm = pm;
    }
    LifePage* stacked(const std::string& id) { return dynamic_cast<LifePage*>(pm->getPage(id)); }
    // Opens B over A, has `leave` hand the graphics layer something of B
    // (an endless animation of B or of its helper object, a raw event
    // callback), closes B from its button and runs the loop on.
    void checkLeftInLayer(void (*leave)(LifePage* b));

    LifeApp app_;
    zel::data::TInt var_{"life"};
};

}  // namespace

// One sequence per row. After its steps and two passes of the loop, no
// handler ran on a page after its onDispose and every page that went was
// deleted once; the manager then goes and takes every other page, each once.
TEST_F(PageLife, AClosedPageRunsNoneOfItsCodeAfterOnDispose) {
    using Act = std::function<void(LifePage*)>;
    struct Row {
        const char* what;
        std::map<std::string, Act> acts;
        std::function<void()> steps;
    };
    auto closeB = [](LifePage* p) {
        world().pm->close("B");
        p->goOn();
    };
    // A over the home page, B over A.
    auto openAB = [&]() {
        pm->open("A", 0, nullptr);
        pm->open("B", 1, nullptr);
    };
    auto clickB = [&]() {
        openAB();
        pointer().click(150, 125);
    };
    // B's timer is due 60 ms after it starts.
    auto tickB = [&]() {
        openAB();
        stacked("B")->timer()->start();
        advance(60);
    };
    auto answerBox = [&]() {
        clickB();
        pointer().click(kBoxOkX, kBoxOkY);
    };
    auto confirmBox = [](LifePage* p) {
        zel::IDialog* box = world().pm->getConfirmBox("?");
        box->onEventHandler(1, p, LifePage::handler(&LifePage::onAnswer))->onOK([p] { p->ran("ok"); });
        box->show();
        return box;
    };
    const Row rows[] = {
        {"the first of two click handlers closes the page",
         {{"B click1", closeB}},
         [&]() {
             world().secondClick = true;
             clickB();
         }},
        {"the click closes the page in the pass its timer is due",
         {{"B click1", closeB}},
         [&]() {
             openAB();
             // Due 60 ms from now: the click's release comes 60 ms on.
             stacked("B")->timer()->start();
             pointer().click(150, 125);
         }},
        {"the first of two timer handlers closes the page",
         {{"B tick1", closeB}},
         tickB},
        {"the click queues a call to the page's slot, then closes the page",
         {{"B click1",
           [](LifePage* p) {
               world().var->set(std::to_string(++world().varValue));
               world().pm->close("B");
               p->goOn();
           }}},
         [&]() {
             clickB();
             pump();
         }},
        {"the page opens a box (key handler), closes, and the box is answered",
         {{"B click1",
           [&](LifePage* p) {
               confirmBox(p);
               world().pm->close("B");
               p->goOn();
           }}},
         answerBox},
        {"the box's key handler closes the page",
         {{"B click1", [&](LifePage* p) { confirmBox(p); }}, {"B answer", closeB}},
         answerBox},
        {"the box's OK callback closes the page",
         {{"B click1", [&](LifePage* p) { confirmBox(p); }}, {"B ok", closeB}},
         answerBox},
        {"the timer's handler on a helper object of the page closes the page",
         {{"B helper",
           [](LifePage* p) {
               Helper* h = p->helper();
               world().pm->close("B");
               ++h->calls;
               p->goOn();
           }}},
         tickB},
        {"a page embedded one panel deeper puts another page in the outer panel",
         {{"F click1",
           [](LifePage* p) {
               auto* a = dynamic_cast<LifePage*>(world().pm->getPage("A"));
               world().pm->open("G", 2, a->slot());
               p->goOn();
           }}},
         [&]() {
             pm->open("A", 0, nullptr);
             pm->open("F", 2, stacked("A")->deep());
             pointer().click(460, 140);
         }},
        {"a resident page embedded in the closed page runs again once it is shown from the cache",
         {{"B click1", closeB}, {"E click1", [](LifePage* p) { p->goOn(); }}},
         [&]() {
             pm->addResidentPage("E");
             openAB();
             pm->open("E", 2, stacked("B")->slot());
             pointer().click(150, 125);
             pump();
             ASSERT_EQ(GlobalStatic::cachedPages.count("E"), 1u);
             pm->open("E", 1, nullptr);
             pointer().click(50, 30);
         }},
        {"the page's own slot, queued, closes the page",
         {{"B slot", closeB}},
         [&]() {
             openAB();
             world().var->set(std::to_string(++world().varValue));
             pump();
         }},
        {"the page's own slot, connected directly, closes the page",
         {{"B slot", closeB}},
         [&]() {
             world().directSlot = true;
             openAB();
             world().var->set(std::to_string(++world().varValue));
         }},
        {"a slot of the page's helper object closes the page",
         {{"B helper slot",
           [](LifePage* p) {
               Helper* h = p->helper();
               world().pm->close("B");
               ++h->calls;
               p->goOn();
           }}},
         [&]() {
             world().helperSlot = true;
             openAB();
             world().var->set(std::to_string(++world().varValue));
             pump();
         }},
        {"the OK of a box the page's queued slot opened closes the page",
         {{"B slot", [](LifePage* p) { p->openBox(); }}, {"B ok", closeB}},
         [&]() {
             openAB();
             world().var->set(std::to_string(++world().varValue));
             pump();
             pointer().click(kBoxOkX, kBoxOkY);
         }},
        {"the OK of a box code outside any page opened closes the page",
         {{"B ok", closeB}},
         [&]() {
             openAB();
             LifePage* b = stacked("B");
             zel::IDialog* box = pm->getConfirmBox("?");
             box->onOK([b] { b->ran("ok"); });
             box->show();
             pointer().click(kBoxOkX, kBoxOkY);
         }},
        {"a page closed while its box is up: the box closes with it, its dispose callback first",
         {{"B click1", [](LifePage* p) { p->openBox(); }}},
         [&]() {
             clickB();
             LifePage* b = stacked("B");
             ASSERT_EQ(boxesShown(), 1u);
             pm->close("B");
             // Retired, not freed: the loop has not passed yet.
             EXPECT_EQ(b->box(), nullptr);
             EXPECT_EQ(b->boxesGone(), 1);
             EXPECT_EQ(boxesShown(), 0u);
         }},
        {"the timer of the page's helper object ticks on after both went",
         {},
         [&]() {
             world().helperTimer = true;
             openAB();
             pm->close("B");
             pump();
             advance(200);
         }},
        {"a helper object with a started timer made in onDispose",
         {},
         [&]() {
             world().timerInDispose = true;
             openAB();
             pm->close("B");
             pump();
             advance(200);
         }},
        {"a resident page's timer runs again once its host closed itself and it is shown from the cache",
         {{"B click1", closeB}, {"E tick1", [](LifePage* p) { p->goOn(); }}},
         [&]() {
             pm->addResidentPage("E");
             openAB();
             pm->open("E", 2, stacked("B")->slot());
             auto* e = dynamic_cast<LifePage*>(
                 ZELWidget::widgetOfObj(lv_obj_get_child(stacked("B")->slot()->getObj(), 0)));
             ASSERT_NE(e, nullptr);
             e->timer()->start();
             pointer().click(150, 125);
             pump();
             ASSERT_EQ(GlobalStatic::cachedPages.count("E"), 1u);
             pm->open("E", 1, nullptr);
             advance(60);
         }},
        {"a page whose field goes leaves the input method to the field edited on the page under it",
         {},
         [&]() {
             world().withField = true;
             pm->open("A", 0, nullptr);
             LifePage* a = stacked("A");
             pointer().click(200, 325);
             ASSERT_EQ(zel_ime_get_ta(), a->field()->getObj());
             pm->open("B", 1, nullptr);
             pm->close("B");
             pump();
             EXPECT_EQ(zel_ime_get_ta(), a->field()->getObj());
             EXPECT_FALSE(lv_obj_has_flag(zel_ime_get_def(), LV_OBJ_FLAG_HIDDEN));
         }},
        {"a page connected queued to a variable, never disconnected, is freed and the variable changes",
         {},
         [&]() {
             openAB();
             pm->close("B");
             pump();
             world().var->set(std::to_string(++world().varValue));
             pump();
         }},
        {"a page connected directly to a variable, never disconnected, is freed and the variable changes",
         {},
         [&]() {
             world().directSlot = true;
             openAB();
             pm->close("B");
             pump();
             world().var->set(std::to_string(++world().varValue));
         }},
        {"a change queued to a page when it closes is delivered after the page is freed",
         {},
         [&]() {
             openAB();
             world().var->set(std::to_string(++world().varValue));
             pm->close("B");
             pump();
         }},
        {"a resident page's button wired to its host: the host is freed, the resident page is clicked",
         {{"E click1", [](LifePage* p) { p->goOn(); }}},
         [&]() {
             world().hostClick = true;
             pm->addResidentPage("E");
             openAB();
             pm->open("E", 2, stacked("B")->slot());
             pm->close("B");
             pump();
             ASSERT_EQ(GlobalStatic::cachedPages.count("E"), 1u);
             pm->open("E", 1, nullptr);
             pointer().click(50, 30);
         }},
        {"a resident page's button opens a page into a panel of its freed host",
         {},
         [&]() {
             world().hostOpen = true;
             pm->addResidentPage("E");
             openAB();
             pm->open("E", 2, stacked("B")->slot());
             pm->close("B");
             pump();
             ASSERT_EQ(GlobalStatic::cachedPages.count("E"), 1u);
             pm->open("E", 1, nullptr);
             pointer().click(50, 30);
             EXPECT_EQ(pm->getPage("G"), nullptr);
         }},
        {"a field's input page closes itself, then the keypad's Enter comes",
         {},
         [&]() {
             world().withField = true;
             pm->open("A", 0, nullptr);
             zel::ZELTextArea* field = stacked("A")->field();
             field->setImeMode(7);
             field->setprivCustInputPageId("I");
             pointer().click(200, 325);
             ASSERT_NE(pm->getPage("I"), nullptr);
             // Its own Cancel button, as careless page code writes it.
             pm->close("I");
             pump();
             zel::util::NumPad::sendCode(13);
             pump();
             // The field is no longer held by the page that went: it opens
             // its input page again.
             pointer().click(200, 325);
             EXPECT_NE(pm->getPage("I"), nullptr);
         }},
        {"close and open called from another thread are refused, with a line each",
         {},
         [&]() {
             openAB();
             const int level = zel::util::DEBUG::level();
             zel::util::DEBUG::set(3, false);
             StdoutCapture out;
             bool closed = true;
             zel::IPage* opened = stacked("A");
             std::thread([&] {
                 closed = pm->close("B");
                 opened = pm->open("C", 1, nullptr);
             }).join();
             const std::string said = out.take();
             zel::util::DEBUG::set(level, false);
             EXPECT_FALSE(closed);
             EXPECT_EQ(opened, nullptr);
             EXPECT_NE(stacked("B"), nullptr);
             EXPECT_EQ(pm->getPage("C"), nullptr);
             EXPECT_EQ(occurrences(said, "outside the user-interface thread"), 2) << said;
         }},
        {"a box the page's handler opens after closing its page never shows, and a line says so",
         {{"B click1",
           [](LifePage* p) {
               world().pm->close("B");
               const int level = zel::util::DEBUG::level();
               zel::util::DEBUG::set(3, false);
               StdoutCapture out;
               world().pm->getMessageBox("saved", 0)->show();
               const std::string said = out.take();
               zel::util::DEBUG::set(level, false);
               EXPECT_NE(said.find("opened by page B after that page was closed"), std::string::npos) << said;
               p->goOn();
           }}},
         [&]() {
             clickB();
             EXPECT_EQ(boxesShown(), 0u);
         }},
        {"the page's handler deletes the page manager",
         {{"B click1",
           [&](LifePage* p) {
               delete pm;
               pm = nullptr;
               world().pm = nullptr;
               p->goOn();
           }}},
         [&]() {
             clickB();
             // Its code has returned: it is gone with every other page at
             // the loop's next pass.
             pump();
             EXPECT_TRUE(world().live.empty());
             startManager();
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        world().acts = r.acts;
        r.steps();
        pump();
        pump();
        EXPECT_TRUE(world().acts.empty()) << "an action did not run";
        for (const PageRecord& rec : world().records) {
            SCOPED_TRACE(rec.id);
            EXPECT_EQ(rec.late, std::vector<std::string>()) << "handlers ran after onDispose";
            EXPECT_LE(rec.destroyed, 1);
            if (rec.destroyed == 0) {
                EXPECT_EQ(rec.disposed, 0) << "disposed but never deleted";
            }
        }
        dismissBoxes();
        endManager();
        EXPECT_TRUE(world().live.empty());
        for (const PageRecord& rec : world().records) {
            SCOPED_TRACE(rec.id);
            EXPECT_EQ(rec.destroyed, 1);
            EXPECT_EQ(rec.late, std::vector<std::string>());
        }
        for (zel::LVTimer* t : world().strays) delete t;
        world().strays.clear();
        world().records.clear();
        world().acts.clear();
        world().secondClick = world().directSlot = world().helperSlot = false;
        world().helperTimer = world().timerInDispose = world().withField = world().hostClick = false;
        world().hostOpen = false;
        startManager();
    }
}

// Open and close a page with a running timer from button handlers, as a
// user would, many times: the closing click and the timer fall in the same
// pass each time. Nothing of a closed page runs, and nothing piles up.
TEST_F(PageLife, TenThousandOpenCloseCyclesLeaveNothingBehind) {
    constexpr int kCycles = 10000;
    world().timerOnLoad = true;
    pm->open("A", 0, nullptr);
    struct Counts {
        size_t pages, timers, tasks, registered, onScreen;
        bool operator==(const Counts& o) const {
            return pages == o.pages && timers == o.timers && tasks == o.tasks && registered == o.registered &&
                   onScreen == o.onScreen;
        }
    };
    auto counts = [] {
        return Counts{world().live.size(), static_cast<size_t>(world().liveTimers),
                      zel::ZelLooper::currentLooper()->pending(), zel::util::InternalUtil::mapLvZel.size(),
                      lv_obj_get_child_cnt(lv_scr_act())};
    };
    Counts first{};
    size_t late = 0;
    for (int i = 0; i < kCycles; ++i) {
        world().acts["A click1"] = [](LifePage*) { world().pm->open("B", 1, nullptr); };
        world().acts["B click1"] = [](LifePage* p) {
            world().pm->close("B");
            p->goOn();
        };
        pointer().click(150, 125);  // A opens B
        pointer().click(150, 125);  // B closes itself
        pump();
        late += takeLateRuns();
        if (i == 0) first = counts();
    }
    EXPECT_EQ(late, 0u) << "handlers of closed pages ran";
    const Counts last = counts();
    EXPECT_TRUE(last == first) << "pages " << first.pages << " -> " << last.pages << ", timers " << first.timers
                               << " -> " << last.timers << ", tasks " << first.tasks << " -> " << last.tasks
                               << ", registered " << first.registered << " -> " << last.registered << ", on screen "
                               << first.onScreen << " -> " << last.onScreen;
    EXPECT_EQ(last.pages, 1u);  // A
    size_t destroyed = 0;
    for (const PageRecord& rec : world().records) destroyed += static_cast<size_t>(rec.destroyed);
    EXPECT_EQ(destroyed, static_cast<size_t>(kCycles));
}

// Open a page from a timer, many times, whose own timer opens a box and
// closes the page: nothing of a closed page runs, its box goes with it, and
// nothing piles up.
TEST_F(PageLife, TenThousandPagesOpenedByATimerEachClosingItselfOverABox) {
    constexpr int kCycles = 10000;
    world().timerOnLoad = true;
    pm->open("A", 0, nullptr);
    auto counts = [] {
        return std::vector<size_t>{world().live.size(),
                                   static_cast<size_t>(world().liveTimers),
                                   zel::ZelLooper::currentLooper()->pending(),
                                   zel::util::InternalUtil::mapLvZel.size(),
                                   lv_obj_get_child_cnt(lv_scr_act()),
                                   boxesShown(),
                                   zel::base::internal::PageLife::waiting()};
    };
    // Until `what` has run: a timer is due within its period.
    auto until = [this](const std::string& what) {
        for (int k = 0; k < 20 && world().acts.count(what); ++k) advance(10);
        return world().acts.count(what) == 0;
    };
    std::vector<size_t> first;
    size_t late = 0;
    for (int i = 0; i < kCycles; ++i) {
        world().acts["A tick1"] = [](LifePage*) { world().pm->open("B", 1, nullptr); };
        ASSERT_TRUE(until("A tick1")) << "cycle " << i;
        world().acts["B tick1"] = [](LifePage* p) {
            p->openBox();
            world().pm->close("B");
            p->goOn();
        };
        ASSERT_TRUE(until("B tick1")) << "cycle " << i;
        pump();
        late += takeLateRuns();
        if (i == 0) first = counts();
    }
    EXPECT_EQ(late, 0u) << "handlers of closed pages ran";
    const std::vector<size_t> last = counts();
    EXPECT_EQ(last, first) << "pages, timers, tasks, registered widgets, objects on screen, boxes, waiting";
    EXPECT_EQ(last[0], 1u);  // A
    EXPECT_EQ(last[5], 0u);  // no box
    size_t destroyed = 0;
    for (const PageRecord& rec : world().records) destroyed += static_cast<size_t>(rec.destroyed);
    EXPECT_EQ(destroyed, static_cast<size_t>(kCycles));
}

namespace {

// A page connected directly to a value that another thread keeps changing
// (a device's reading, say): its slot runs on that thread and reads a member
// that its onDispose frees, and it never disconnects.
struct DirectBook {
    std::atomic<int> overlaps{0};  // a slot ran while onDispose did
    std::atomic<long> slots{0};
};
DirectBook& directBook() {
    static auto* b = new DirectBook();
    return *b;
}

class DirectPage : public CountedPage {
public:
    DirectPage(PageBook& book, ZELWidget* parent, const std::string& id) : CountedPage(book, parent, id) {}
    void createParts() override {
        if (auto* v = dynamic_cast<zel::data::TInt*>(world().var))
            v->changed.connect(this, &DirectPage::onReading, zel::CONNECT_DIRECT);
    }
    void onDispose() override {
        disposing_.store(true);
        if (inSlot_.load() > 0) directBook().overlaps.fetch_add(1);
        delete[] readings_;
        if (inSlot_.load() > 0) directBook().overlaps.fetch_add(1);
    }
    // On the changing thread.
    void onReading(ZelObject*, zel::IVariable*) {
        inSlot_.fetch_add(1);
        if (disposing_.load()) directBook().overlaps.fetch_add(1);
        long sum = 0;
        for (int i = 0; i < 64; ++i) sum += readings_[i % 16];
        sum_.fetch_add(sum);
        directBook().slots.fetch_add(1);
        inSlot_.fetch_sub(1);
    }

private:
    int* readings_ = new int[16]();
    std::atomic<long> sum_{0};
    std::atomic<int> inSlot_{0};
    std::atomic<bool> disposing_{false};
};

class DirectApp final : public KitApplication {
public:
    zel::IPage* buildPage(const std::string& name, int, ZELWidget* parent) override {
        return new DirectPage(world(), parent, name.empty() ? "Home" : name);
    }
};

}  // namespace

// Another thread changes a value as fast as it can while a page connected
// directly to it is opened and closed, over and over: from the moment the
// page is closed no slot of it starts, so none runs while its onDispose
// frees what the slot reads (under AddressSanitizer or ThreadSanitizer an
// overlap is also a report).
TEST_F(PageLife, ADirectSlotRunOnAnotherThreadNeverOverlapsTheOnDisposeOfItsPage) {
    constexpr int kCycles = 300;
    DirectApp app;
    endManager();
    PageMgrTest::startManager(&app);
    world().pm = pm;
    directBook().overlaps.store(0);
    directBook().slots.store(0);
    std::atomic<bool> stop{false};
    std::thread changing([&] {
        for (int i = 0; !stop.load(); ++i) var_.set(i);
    });
    pm->open("A", 0, nullptr);
    for (int i = 0; i < kCycles; ++i) {
        pm->open("B", 1, nullptr);
        const long before = directBook().slots.load();
        // The slot runs a few times before the page closes.
        ASSERT_TRUE(waitFor([&] { return directBook().slots.load() > before + 2; }));
        pm->close("B");
        pump();
    }
    stop.store(true);
    changing.join();
    EXPECT_EQ(directBook().overlaps.load(), 0);
    endManager();
    EXPECT_TRUE(world().live.empty());
    startManager();
}

namespace {

// A page (the one named `who`) whose slot, connected directly to a value
// changed on another thread, is under way until the test lets it go.
struct HeldBook {
    std::string who;
    std::mutex m;
    std::condition_variable changed;
    bool inSlot = false;
    bool release = false;
};
HeldBook& heldBook() {
    static auto* b = new HeldBook();
    return *b;
}

class HeldPage : public CountedPage {
public:
    HeldPage(PageBook& book, ZELWidget* parent, const std::string& id) : CountedPage(book, parent, id) {}
    void createParts() override {
        auto* v = dynamic_cast<zel::data::TInt*>(world().var);
        if (v && getId() == heldBook().who) v->changed.connect(this, &HeldPage::onReading, zel::CONNECT_DIRECT);
    }
    void onReading(ZelObject*, zel::IVariable*) {
        HeldBook& b = heldBook();
        std::unique_lock<std::mutex> lk(b.m);
        b.inSlot = true;
        b.changed.notify_all();
        b.changed.wait_for(lk, std::chrono::seconds(20), [&] { return b.release; });
        b.inSlot = false;
        b.changed.notify_all();
    }
};

class HeldApp final : public KitApplication {
public:
    zel::IPage* buildPage(const std::string& name, int, ZELWidget* parent) override {
        return new HeldPage(world(), parent, name.empty() ? "Home" : name);
    }
};

}  // namespace

// A closed page whose slot still runs on another thread is kept by the
// sweep, and the line that says so names the page (a name too long to be
// kept inside its text object, so a name read from a text already gone
// reads freed memory).
TEST_F(PageLife, TheLineOfAPageKeptForItsCodeElsewhereNamesIt) {
    const std::string name = "PageWithAVeryLongNameForTheLogLine";
    HeldApp app;
    endManager();
    PageMgrTest::startManager(&app);
    world().pm = pm;
    HeldBook& b = heldBook();
    b.who = name;
    b.release = false;
    pm->open("A", 0, nullptr);
    ASSERT_NE(pm->open(name, 1, nullptr), nullptr);
    std::thread changing([&] { var_.set(1); });
    {
        std::unique_lock<std::mutex> lk(b.m);
        ASSERT_TRUE(b.changed.wait_for(lk, std::chrono::seconds(20), [&] { return b.inSlot; }));
    }
    const int level = zel::util::DEBUG::level();
    zel::util::DEBUG::set(3, false);
    StdoutCapture out;
    pm->close(name);
    zel::base::internal::PageLife::sweepWaiting(10);
    const std::string said = out.take();
    zel::util::DEBUG::set(level, false);
    EXPECT_EQ(zel::base::internal::PageLife::waiting(), 1u);
    {
        std::lock_guard<std::mutex> lk(b.m);
        b.release = true;
    }
    b.changed.notify_all();
    changing.join();
    pump();
    EXPECT_EQ(zel::base::internal::PageLife::waiting(), 0u);
    EXPECT_EQ(occurrences(said, "page " + name + ": closed, but code of it still runs on another thread"), 1) << said;
    endManager();
    EXPECT_TRUE(world().live.empty());
    startManager();
}

// What a page hands the graphics layer and never takes back: an endless
// animation of itself or of its helper object (a plain ZelObject, no
// widget), a raw event callback with the page as its data. Once the page is
// closed from its own button none of them calls it, in the passes before
// the page is deleted, while it is deleted, nor after.
static void pageAnimStep(void* var, int) { static_cast<LifePage*>(var)->ran("anim"); }
// The helper's step touches only the helper: what it shows is the helper
// reached after the page, and the helper with it, is deleted.
static void helperAnimStep(void* var, int) { ++static_cast<Helper*>(var)->calls; }
static void pageRawEvent(zel::LvEvent* e) { static_cast<LifePage*>(e->userData)->ran("raw event"); }

void PageLife::checkLeftInLayer(void (*leave)(LifePage* b)) {
    world().acts["B click1"] = [](LifePage* p) {
        world().pm->close("B");
        p->goOn();
    };
    pm->open("A", 0, nullptr);
    pm->open("B", 1, nullptr);
    LifePage* b = stacked("B");
    ASSERT_NE(b, nullptr);
    leave(b);
    advance(40);
    pump();
    pointer().click(150, 125);
    for (int i = 0; i < 5; ++i) {
        advance(40);
        pump();
    }
    EXPECT_TRUE(world().acts.empty()) << "the click did not close the page";
    for (const PageRecord& rec : world().records) {
        SCOPED_TRACE(rec.id);
        EXPECT_EQ(rec.late, std::vector<std::string>()) << "the layer called the page after onDispose";
    }
    world().disposing = nullptr;
    dismissBoxes();
    endManager();
    world().records.clear();
    world().acts.clear();
    startManager();
}

TEST_F(PageLife, AnAnimationOfAClosedPageCallsItNoMore) {
    checkLeftInLayer([](LifePage* b) {
        b->getStyle()->anim->doAnim(b, 0, 1000, 1000, &pageAnimStep, nullptr, -1, 0, 0, 0);
    });
}

TEST_F(PageLife, AnAnimationOfAClosedPagesHelperObjectCallsItNoMore) {
    checkLeftInLayer([](LifePage* b) {
        b->getStyle()->anim->doAnim(b->helper(), 0, 1000, 1000, &helperAnimStep, nullptr, -1, 0, 0, 0);
    });
}

TEST_F(PageLife, ARawEventCallbackOfAClosedPageCallsItNoMore) {
    checkLeftInLayer([](LifePage* b) { b->addEventCB(&pageRawEvent, LV_EVENT_ALL, b); });
}

// A box animated through its style, with a helper object of the page as the
// animation's variable, and a dispose callback that deletes the helper (as
// the page no longer needs it): answered, the box stays until the next
// sweep, and its animation must not step the freed helper meanwhile.
TEST_F(PageLife, AnAnimationOfAnAnsweredBoxReachesNothingItsDisposeCallbackFreed) {
    pm->open("A", 0, nullptr);
    pm->open("B", 1, nullptr);
    LifePage* b = stacked("B");
    ASSERT_NE(b, nullptr);
    zel::IDialog* box = b->openBox();
    auto* boxWidget = dynamic_cast<ZELWidget*>(box);
    ASSERT_NE(boxWidget, nullptr);
    auto* blinker = new Helper(nullptr, b);
    boxWidget->getStyle()->anim->doAnim(blinker, 0, 1000, 1000, &helperAnimStep, nullptr, -1, 0, 0, 0);
    box->onDispose([blinker] { delete blinker; });
    advance(40);
    pump();
    pointer().click(kBoxOkX, kBoxOkY);
    for (int i = 0; i < 5; ++i) {
        advance(40);
        pump();
    }
    EXPECT_EQ(boxesShown(), 0u);
}

// The same handed to the layer directly, not through a widget: an endless
// animation started with the layer's own call and a layer timer, each with
// the page or its helper object as its pointer.
static void pageLayerTimer(lv_timer_t* t) { static_cast<LifePage*>(t->user_data)->ran("layer timer"); }
static void helperLayerTimer(lv_timer_t* t) { ++static_cast<Helper*>(t->user_data)->calls; }
// The same with the page as the IPage the page manager's open() gave.
static void asPageAnimStep(void* var, int) { static_cast<LifePage*>(static_cast<zel::IPage*>(var))->ran("anim"); }
static void asPageLayerTimer(lv_timer_t* t) {
    static_cast<LifePage*>(static_cast<zel::IPage*>(t->user_data))->ran("layer timer");
}
static void startEndlessAnim(void* var, void (*step)(void*, int)) {
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, var);
    lv_anim_set_exec_cb(&a, reinterpret_cast<lv_anim_exec_xcb_t>(step));
    lv_anim_set_values(&a, 0, 1000);
    lv_anim_set_time(&a, 1000);
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
    lv_anim_start(&a);
}

TEST_F(PageLife, WhatAClosedPageHandedTheLayerDirectlyCallsItNoMore) {
    struct Row {
        const char* what;
        void (*leave)(LifePage* b);
    } rows[] = {
        {"an animation of the page", [](LifePage* b) { startEndlessAnim(b, &pageAnimStep); }},
        {"an animation of its helper object", [](LifePage* b) { startEndlessAnim(b->helper(), &helperAnimStep); }},
        {"a timer with the page", [](LifePage* b) { lv_timer_create(&pageLayerTimer, 20, b); }},
        {"a timer with its helper object", [](LifePage* b) { lv_timer_create(&helperLayerTimer, 20, b->helper()); }},
        {"an animation of the page as the IPage it was opened as",
         [](LifePage* b) { startEndlessAnim(static_cast<zel::IPage*>(b), &asPageAnimStep); }},
        {"a timer with the page as the IPage it was opened as",
         [](LifePage* b) { lv_timer_create(&asPageLayerTimer, 20, static_cast<zel::IPage*>(b)); }},
        {"a timer its onDispose starts with the page",
         [](LifePage*) {
             world().disposing = [](LifePage* p) { lv_timer_create(&pageLayerTimer, 20, p); };
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        checkLeftInLayer(row.leave);
    }
}

// A raw event callback added with the layer's own call, with the page as
// its data, on the page's object or on a panel of it: it calls the page
// neither after onDispose nor while the page is deleted.
static void pageLayerEvent(lv_event_t* e) { static_cast<LifePage*>(lv_event_get_user_data(e))->ran("layer event"); }
static void asPageLayerEvent(lv_event_t* e) {
    static_cast<LifePage*>(static_cast<zel::IPage*>(lv_event_get_user_data(e)))->ran("layer event");
}

TEST_F(PageLife, ARawEventCallbackAddedByTheLayersOwnCallCallsAClosedPageNoMore) {
    struct Row {
        const char* what;
        void (*leave)(LifePage* b);
    } rows[] = {
        {"on the page", [](LifePage* b) { lv_obj_add_event_cb(b->getObj(), &pageLayerEvent, LV_EVENT_ALL, b); }},
        {"on its panel",
         [](LifePage* b) { lv_obj_add_event_cb(b->slot()->getObj(), &pageLayerEvent, LV_EVENT_ALL, b); }},
        {"on the page, as the IPage it was opened as",
         [](LifePage* b) {
             lv_obj_add_event_cb(b->getObj(), &asPageLayerEvent, LV_EVENT_ALL, static_cast<zel::IPage*>(b));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        checkLeftInLayer(row.leave);
    }
}

// Page code that hands the layer what calls back with the box it opened (a
// raw event callback on its own page's object, a layer timer, an endless
// animation) and never takes it back: answered, the box is freed at the
// next sweep while the page lives on. From the box's close on, none of
// them is called, whichever pointer to the box it was given.
static int boxLayerCalls = 0;
static void boxLayerEvent(lv_event_t*) { ++boxLayerCalls; }
static void boxLayerTimer(lv_timer_t*) { ++boxLayerCalls; }
static void boxLayerAnim(void*, int) { ++boxLayerCalls; }

TEST_F(PageLife, WhatCallsBackWithAnAnsweredBoxIsCalledNoMore) {
    struct Row {
        const char* what;
        void (*leave)(LifePage* b, zel::IDialog* box);
    } rows[] = {
        {"an event callback, the box as it was given",
         [](LifePage* b, zel::IDialog* box) { lv_obj_add_event_cb(b->getObj(), &boxLayerEvent, LV_EVENT_ALL, box); }},
        {"an event callback, the box as a widget",
         [](LifePage* b, zel::IDialog* box) {
             lv_obj_add_event_cb(b->getObj(), &boxLayerEvent, LV_EVENT_ALL, dynamic_cast<ZELWidget*>(box));
         }},
        {"a timer, the box as it was given",
         [](LifePage*, zel::IDialog* box) { lv_timer_create(&boxLayerTimer, 20, box); }},
        {"an animation, the box as it was given",
         [](LifePage*, zel::IDialog* box) { startEndlessAnim(box, &boxLayerAnim); }},
        {"an event callback, the box as a page",
         [](LifePage* b, zel::IDialog* box) {
             lv_obj_add_event_cb(b->getObj(), &boxLayerEvent, LV_EVENT_ALL, dynamic_cast<zel::IPage*>(box));
         }},
        {"a timer, the box as a page",
         [](LifePage*, zel::IDialog* box) { lv_timer_create(&boxLayerTimer, 20, dynamic_cast<zel::IPage*>(box)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pm->open("A", 0, nullptr);
        pm->open("B", 1, nullptr);
        LifePage* b = stacked("B");
        ASSERT_NE(b, nullptr);
        zel::IDialog* box = b->openBox();
        row.leave(b, box);
        advance(40);
        pump();
        pointer().click(kBoxOkX, kBoxOkY);
        advance(40);
        pump();
        ASSERT_EQ(boxesShown(), 0u);
        boxLayerCalls = 0;
        for (int i = 0; i < 3; ++i) {
            advance(40);
            pump();
        }
        lv_event_send(b->getObj(), LV_EVENT_CLICKED, nullptr);
        EXPECT_EQ(boxLayerCalls, 0) << "the layer called back with a box that was answered";
        endManager();
        world().records.clear();
        world().acts.clear();
        startManager();
    }
}

// A page embedded in a panel of another that hands the layer what calls
// back with it (a layer timer, an endless animation, a raw event callback on
// its host) and never takes it back. Another page opened into that panel
// retires it: it is freed at the next sweep, never disposed. From then on
// none of them is called.
static int embeddedLayerCalls = 0;
static void embeddedLayerEvent(lv_event_t*) { ++embeddedLayerCalls; }
static void embeddedLayerTimer(lv_timer_t*) { ++embeddedLayerCalls; }
static void embeddedLayerAnim(void*, int) { ++embeddedLayerCalls; }

static LifePage* embeddedIn(zel::ZELPanel* panel) {
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(panel->getObj()); ++i)
        if (auto* page = dynamic_cast<LifePage*>(
                ZELWidget::widgetOfObj(lv_obj_get_child(panel->getObj(), static_cast<int32_t>(i)))))
            return page;
    return nullptr;
}

TEST_F(PageLife, WhatAnEmbeddedPageHandedTheLayerCallsItNoMoreOnceAnotherPageTakesItsPanel) {
    struct Row {
        const char* what;
        void (*leave)(LifePage* host, LifePage* e);
    } rows[] = {
        {"a timer with the page", [](LifePage*, LifePage* e) { lv_timer_create(&embeddedLayerTimer, 20, e); }},
        {"an animation of the page", [](LifePage*, LifePage* e) { startEndlessAnim(e, &embeddedLayerAnim); }},
        {"an event callback on its host with the page",
         [](LifePage* host, LifePage* e) {
             lv_obj_add_event_cb(host->getObj(), &embeddedLayerEvent, LV_EVENT_ALL, e);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pm->open("A", 0, nullptr);
        LifePage* a = stacked("A");
        ASSERT_NE(a, nullptr);
        pm->open("E", 2, a->slot());
        LifePage* e = embeddedIn(a->slot());
        ASSERT_NE(e, nullptr);
        row.leave(a, e);
        advance(40);
        pump();
        pm->open("F", 2, a->slot());
        embeddedLayerCalls = 0;
        for (int i = 0; i < 3; ++i) {
            advance(40);
            pump();
        }
        EXPECT_EQ(world().live.count(e), 0u) << "the embedded page was not freed";
        lv_event_send(a->getObj(), LV_EVENT_CLICKED, nullptr);
        EXPECT_EQ(embeddedLayerCalls, 0) << "the layer called back with an embedded page that was retired";
        endManager();
        world().records.clear();
        world().acts.clear();
        startManager();
    }
}

// Page code that registers a raw event callback on an object that is not
// its page's (the page below, the top layer) with a widget of its page as
// the data, to update that widget, and never takes it back: the widget
// goes with the closed page at the next sweep, the object stays. From the
// close on, the callback is not called.
static int widgetLayerCalls = 0;
static void widgetLayerEvent(lv_event_t*) { ++widgetLayerCalls; }

TEST_F(PageLife, ARawEventCallbackElsewhereWithAWidgetOfAClosedPageCallsItNoMore) {
    struct Row {
        const char* what;
        lv_obj_t* (*target)(LifePage* a);
    } rows[] = {
        {"on the page below", [](LifePage* a) { return a->getObj(); }},
        {"on the top layer", [](LifePage*) { return lv_layer_top(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pm->open("A", 0, nullptr);
        pm->open("B", 1, nullptr);
        LifePage* a = stacked("A");
        LifePage* b = stacked("B");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        lv_obj_t* target = row.target(a);
        lv_obj_add_event_cb(target, &widgetLayerEvent, LV_EVENT_ALL, b->slot());
        advance(40);
        pump();
        pm->close("B");
        widgetLayerCalls = 0;
        for (int i = 0; i < 3; ++i) {
            advance(40);
            pump();
        }
        lv_event_send(target, LV_EVENT_CLICKED, nullptr);
        EXPECT_EQ(widgetLayerCalls, 0) << "the layer called back with a widget of a closed page";
        // The top layer outlives the manager.
        lv_obj_remove_event_cb(lv_layer_top(), &widgetLayerEvent);
        endManager();
        world().records.clear();
        world().acts.clear();
        startManager();
    }
}

// Page code that builds on a screen of its own, not the shown one, and
// registers a raw event callback there with the page, never taking it
// back: from the page's close on, the callback is not called.
static int otherScreenCalls = 0;
static void otherScreenEvent(lv_event_t*) { ++otherScreenCalls; }

TEST_F(PageLife, ARawEventCallbackOnAnotherScreenCallsAClosedPageNoMore) {
    pm->open("A", 0, nullptr);
    pm->open("B", 1, nullptr);
    LifePage* b = stacked("B");
    ASSERT_NE(b, nullptr);
    lv_obj_t* screen = lv_obj_create(nullptr);
    lv_obj_t* part = lv_obj_create(screen);
    lv_obj_add_event_cb(part, &otherScreenEvent, LV_EVENT_ALL, b);
    pm->close("B");
    for (int i = 0; i < 3; ++i) {
        advance(40);
        pump();
    }
    otherScreenCalls = 0;
    lv_event_send(part, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(otherScreenCalls, 0) << "the layer called back with a closed page from another screen";
    lv_obj_del(screen);
}
