// test-labels: threads
// test-timeout: 900
// A page closed from its own code runs none of its code after its onDispose,
// on the real page manager: not a second handler of its button, not its
// timer's handlers (due in the same pass, or a second one), not a slot queued
// to it, not the answer of a box it opened; a page whose code runs (through
// a helper object, a box's callback, an embedded page one panel deeper, a
// handler that deletes the manager) is deleted only once that code returns.
// Every page's onDispose frees a member that each of its handlers reads, so
// under AddressSanitizer a late call is also a heap-use-after-free.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PageMgrKit.h"
#include "WidgetKit.h"
#include "base/GlobalStatic.h"
#include "base/IDialog.h"
#include "base/PageMgrBase.h"
#include "core/ZelLooper.h"
#include "type/TInt.h"
#include "widgets/InternalUtil.h"
#include "widgets/LVTimer.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"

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

    LifePage* page_;
    int calls = 0;
};

// The confirm box's OK button on the 800 x 480 screen.
constexpr int kBoxOkX = 330, kBoxOkY = 300;

class LifePage : public CountedPage {
public:
    LifePage(ZELWidget* parent, const std::string& id) : CountedPage(world(), parent, id) {}
    ~LifePage() override {
        if (world().var) world().var->changed.disconnect(this, &LifePage::onVar);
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
        if (world().secondClick) button_->onEventHandler(LV_EVENT_CLICKED, this, handler(&LifePage::onClick2));
        if (!embedded) {
            slot_ = new zel::ZELPanel(kitRuntime(), this, "slot");
            slot_->setMainArg(400, 100, 300, 200, 0);
            deep_ = new zel::ZELPanel(kitRuntime(), slot_, "deep");
            deep_->setMainArg(0, 0, 300, 200, 0);
        }
        helper_ = new Helper(this, this);
        timer_ = new CountedTimer(this);
        timer_->onTimerHandler(this, handler(&LifePage::onTick1));
        timer_->onTimerHandler(this, handler(&LifePage::onTick2));
        timer_->onTimerHandler(helper_, static_cast<LvEventHandler>(&Helper::onTick));
        if (world().var) world().var->changed.connect(this, &LifePage::onVar, zel::CONNECT_QUEUED);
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
    }

    void onClick1(uint16_t, LvEvent) { ran("click1"); }
    void onClick2(uint16_t, LvEvent) { ran("click2"); }
    void onTick1(uint16_t, LvEvent) { ran("tick1"); }
    void onTick2(uint16_t, LvEvent) { ran("tick2"); }
    void onVar(ZelObject*, zel::IVariable*) { ran("slot"); }
    void onAnswer(uint16_t, LvEvent) { ran("answer"); }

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
};

void Helper::onTick(uint16_t, LvEvent) {
    ++calls;
    page_->ran("helper");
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
             // Its code has returned: it is gone, with every other page.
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
        world().records.clear();
        world().acts.clear();
        world().secondClick = false;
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
        for (PageRecord& rec : world().records) {
            late += rec.late.size();
            rec.late.clear();
        }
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
