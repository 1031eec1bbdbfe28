// test-labels: threads
// test-process: fonts
// Pages whose own hooks and widget handlers open and close pages, on the real
// page manager: whatever a hook does, every page is disposed and deleted at
// most once, no page is deleted while its code runs, only stacked pages are
// shown, each on the screen itself, and the current page is among them.
// Run under AddressSanitizer this also catches a hook running on a freed page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PageMgrKit.h"
#include "WidgetKit.h"
#include "base/GlobalStatic.h"
#include "base/PageMgrBase.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"

using namespace zel_test;
using zel::GlobalStatic;
using zel::PageMgrBase;
using zel::ZELPage;
using zel::ZELWidget;

namespace {

// Message boxes ask for font families.
[[maybe_unused]] const bool kBuiltInFontsPageHooks = (installBuiltInFonts(), true);

// What a page does from one of its hooks ("init", "parts", "load",
// "display", "closing", "dispose") or from its button's click handler
// ("click"): open a page, or close one. Each action runs once.
struct Act {
    std::string page;
    std::string hook;
    char op;  // 'o' open, 'c' close
    std::string target;
    int kind;  // for 'o'; 2 embeds in the page's slot (an embedded page: in its own panel)
};

// The pages' records and the acts they carry out.
struct World : PageBook {
    std::vector<Act> acts;
    std::vector<std::string> refusers;  // onClosing answers false
    PageMgrBase* pm = nullptr;
};
World& world() {
    static World w;
    return w;
}

class ActPage : public CountedPage {
public:
    ActPage(ZELWidget* parent, const std::string& id) : CountedPage(world(), parent, id) {}
    void onInit() override { hook("init"); }
    void createParts() override {
        // A page of its own: its button top left and a panel to embed pages
        // in; an embedded page: its button inside the panel.
        const bool embedded = getParentWidget() != nullptr;
        button_ = new zel::ZELButton(kitRuntime(), this, "act", 0);
        button_->setMainArg(embedded ? 10 : 100, embedded ? 10 : 100, 100, 50, false);
        button_->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&ActPage::onClick));
        if (!embedded) {
            slot_ = new zel::ZELPanel(kitRuntime(), this, "slot");
            slot_->setMainArg(400, 100, 300, 200, 0);
        }
        hook("parts");
    }
    void onLoad() override { hook("load"); }
    void display() override {
        ZELPage::display();
        hook("display");
    }
    bool onClosing() override {
        hook("closing");
        const auto& r = world().refusers;
        return std::find(r.begin(), r.end(), getId()) == r.end();
    }
    void onDispose() override {
        ++record().disposed;
        hook("dispose");
    }
    void onClick(uint16_t, zel::LvEvent) { hook("click"); }

    zel::ZELPanel* slot() const { return slot_; }

private:
    void hook(const char* name) {
        EXPECT_EQ(world().live.count(this), 1u) << name << " ran on a page that is gone";
        for (auto it = world().acts.begin(); it != world().acts.end(); ++it) {
            if (it->page != getId() || it->hook != name) continue;
            const Act act = *it;
            world().acts.erase(it);
            if (act.op == 'c')
                world().pm->close(act.target);
            else
                world().pm->open(act.target, act.kind, act.kind != 2 ? nullptr : slot_ ? slot_ : getParentWidget());
            break;
        }
        // What page code does after it asked: its own members are still
        // there until the hook returns.
        ++hooksRun_;
        lastHook_ = name;
    }

    zel::ZELButton* button_ = nullptr;
    zel::ZELPanel* slot_ = nullptr;
    int hooksRun_ = 0;
    std::string lastHook_;
};

class ActApp final : public KitApplication {
public:
    zel::IPage* buildPage(const std::string& name, int, ZELWidget* parent) override {
        return new ActPage(parent, name.empty() ? "Home" : name);
    }
};

// Visible: neither it nor anything it lies in is hidden, down to the active
// screen.
bool shown(const ZELWidget* w) {
    lv_obj_t* screen = lv_scr_act();
    const lv_obj_t* o = w->getObj();
    for (; o && o != screen; o = lv_obj_get_parent(o))
        if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return false;
    return o == screen;
}

class PageHooks : public PageMgrTest {
protected:
    void SetUp() override {
        PageMgrTest::SetUp();
        world() = World();
        startManager();
    }

    void startManager() {
        PageMgrTest::startManager(&app);
        world().pm = pm;
    }
    void endManager() {
        PageMgrTest::endManager();
        world().pm = nullptr;
    }

    // The live instance of this id that is on the stack, or null.
    ActPage* stacked(const std::string& id) { return dynamic_cast<ActPage*>(pm->getPage(id)); }
    ActPage* current() { return dynamic_cast<ActPage*>(pm->getCurrentPage()); }

    ActApp app;
};

}  // namespace

// One sequence per row: the pages' actions, then the steps. `stack` lists the
// pages open at the end, bottom first; `held` the pages that were closed
// while their code ran, still alive after the steps and gone after one pass
// of the loop.
TEST_F(PageHooks, WhateverAHookOpensOrClosesEveryPageGoesOnceAndTheCurrentOneShows) {
    struct Step {
        // 'o' open, 'c' close, 'r' make resident, 'e' embed in the current
        // page's slot, 'k' click, 'a' arm the actions (else armed at the
        // start)
        char op;
        std::string name;
        int kind;
    };
    struct Row {
        const char* what;
        std::vector<Act> acts;
        std::vector<Step> steps;
        std::vector<std::string> stack;
        std::string lastOpen;  // what the last open step answered ("-": null)
        std::vector<std::string> held;
        const char* warn;  // a line the steps log, or null
        std::vector<std::string> refusers = {};
    };
    const Row rows[] = {
        // A closing page that opens a page with kind 0.
        {"onClosing opens C with kind 0 while B closes",
         {{"B", "closing", 'o', "C", 0}},
         {{'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}},
         {"C"}, "B", {}, nullptr},
        {"onDispose opens C with kind 0 while B closes",
         {{"B", "dispose", 'o', "C", 0}},
         {{'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}},
         {"C"}, "B", {}, nullptr},
        {"onClosing opens C with kind 0 and refuses: B is closed all the same",
         {{"B", "closing", 'o', "C", 0}},
         {{'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}},
         {"C"}, "B", {}, nullptr, {"B"}},
        {"onClosing closes B itself",
         {{"B", "closing", 'c', "B", 0}},
         {{'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}},
         {"A"}, "B", {}, nullptr},
        {"onClosing closes every other page: the last one stays",
         {{"B", "closing", 'c', "A", 0}},
         {{'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}},
         {"B"}, "B", {}, nullptr},
        // Kind 1 from the closing hooks keeps working.
        {"onClosing opens C with kind 1 while B closes",
         {{"B", "closing", 'o', "C", 1}},
         {{'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}},
         {"A", "C"}, "B", {}, nullptr},
        {"onDispose opens C with kind 1 while B closes",
         {{"B", "dispose", 'o', "C", 1}},
         {{'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}},
         {"A", "C"}, "B", {}, nullptr},
        // A kind-0 switch whose leaving page opens a page: that one stays.
        {"the leaving page's onClosing opens C with kind 0",
         {{"A", "closing", 'o', "C", 0}},
         {{'o', "A", 0}, {'o', "B", 0}},
         {"C"}, "-", {}, nullptr},
        {"the leaving page's onDispose opens C with kind 0",
         {{"A", "dispose", 'o', "C", 0}},
         {{'o', "A", 0}, {'o', "B", 0}},
         {"C"}, "-", {}, nullptr},
        {"the leaving page's onClosing opens C with kind 1",
         {{"A", "closing", 'o', "C", 1}},
         {{'o', "A", 0}, {'o', "B", 0}},
         {"C"}, "-", {}, nullptr},
        {"a page under the current one opens C with kind 0 as a kind-0 switch closes it",
         {{"A", "closing", 'o', "C", 0}},
         {{'o', "A", 0}, {'o', "B", 1}, {'o', "D", 0}},
         {"C"}, "-", {}, nullptr},
        {"the home page's switch, the leaving page opens C",
         {{"A", "closing", 'o', "C", 0}},
         {{'o', "A", 0}, {'o', "", 0}},
         {"C"}, "-", {}, nullptr},
        {"a resident page's switch, the leaving page opens C",
         {{"A", "closing", 'o', "C", 0}},
         {{'r', "E", 0}, {'o', "E", 0}, {'o', "A", 0}, {'o', "E", 0}},
         {"C"}, "-", {}, nullptr},
        // A page that redirects from its own life cycle is deleted on the
        // next pass, not inside its hook.
        {"onInit opens B with kind 0", {{"R", "init", 'o', "B", 0}}, {{'o', "A", 0}, {'o', "R", 0}}, {"B"}, "-",
         {"R"}, nullptr},
        {"createParts opens B with kind 0", {{"R", "parts", 'o', "B", 0}}, {{'o', "A", 0}, {'o', "R", 0}}, {"B"},
         "-", {"R"}, nullptr},
        {"onLoad opens B with kind 0", {{"R", "load", 'o', "B", 0}}, {{'o', "A", 0}, {'o', "R", 0}}, {"B"}, "-",
         {"R"}, nullptr},
        {"display opens B with kind 0", {{"R", "display", 'o', "B", 0}}, {{'o', "A", 0}, {'o', "R", 0}}, {"B"}, "-",
         {"R"}, nullptr},
        {"onLoad of a page on top opens B with kind 0", {{"R", "load", 'o', "B", 0}},
         {{'o', "A", 0}, {'o', "R", 1}}, {"B"}, "-", {"R"}, nullptr},
        {"onLoad of a page on top closes it", {{"R", "load", 'c', "R", 0}}, {{'o', "A", 0}, {'o', "R", 1}}, {"A"},
         "-", {"R"}, nullptr},
        {"onLoad of a cached page opens B with kind 0", {{"E", "load", 'o', "B", 0}},
         {{'r', "E", 0}, {'o', "E", 0}, {'o', "A", 0}, {'a', "", 0}, {'o', "E", 0}}, {"B"}, "-", {}, nullptr},
        {"onLoad of an embedded page opens B with kind 0: its host goes on the next pass",
         {{"F", "load", 'o', "B", 0}}, {{'o', "A", 0}, {'e', "F", 2}}, {"B"}, "A", {"A", "F"}, nullptr},
        // Handlers of a page's widgets.
        {"a button's handler closes its page", {{"B", "click", 'c', "B", 0}},
         {{'o', "A", 0}, {'o', "B", 1}, {'k', "", 0}}, {"A"}, "B", {"B"}, nullptr},
        {"a button's handler opens C with kind 0", {{"B", "click", 'o', "C", 0}},
         {{'o', "A", 0}, {'o', "B", 1}, {'k', "", 0}}, {"C"}, "B", {"B"}, nullptr},
        {"an embedded page's button puts another page in its place", {{"F", "click", 'o', "G", 2}},
         {{'o', "A", 0}, {'e', "F", 2}, {'k', "F", 0}}, {"A"}, "A", {"F"}, nullptr},
        // A resident page on the stack is not embedded, and comes out of a
        // panel when it is brought up.
        {"a stacked resident page is not embedded", {},
         {{'r', "E", 0}, {'o', "E", 0}, {'o', "B", 1}, {'e', "E", 2}, {'c', "B", 0}}, {"E"}, "B", {},
         "page [E] is open on the page stack: it is not embedded"},
        {"a cached page embedded, then opened on top", {},
         {{'r', "E", 0}, {'o', "E", 0}, {'o', "B", 0}, {'e', "E", 2}, {'o', "E", 1}}, {"B", "E"}, "E", {},
         nullptr},
        {"a cached page embedded, then opened with kind 0", {},
         {{'r', "E", 0}, {'o', "E", 0}, {'o', "B", 0}, {'e', "E", 2}, {'o', "E", 0}}, {"E"}, "E", {}, nullptr},
    };
    const std::vector<std::string> ids{"Home", "A", "B", "C", "D", "E", "F", "G", "R"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const bool armLater = std::any_of(r.steps.begin(), r.steps.end(), [](const Step& s) { return s.op == 'a'; });
        world().acts = armLater ? std::vector<Act>() : r.acts;
        world().refusers = r.refusers;
        std::string lastOpen = "-";
        StdoutCapture out;
        zel::util::DEBUG::set(3, false, false);
        for (const Step& s : r.steps) {
            switch (s.op) {
            case 'o': {
                auto* p = dynamic_cast<ZELPage*>(pm->open(s.name, s.kind, nullptr));
                lastOpen = p ? p->getId() : "-";
                break;
            }
            case 'c':
                pm->close(s.name);
                break;
            case 'r':
                pm->addResidentPage(s.name);
                break;
            case 'a':
                world().acts = r.acts;
                break;
            case 'e':
                ASSERT_NE(current(), nullptr);
                EXPECT_EQ(pm->open(s.name, 2, current()->slot()), nullptr);
                break;
            case 'k': {
                // The current page's button, or the button of the page
                // embedded in its slot.
                const int x = s.name.empty() ? 150 : 460;
                const int y = s.name.empty() ? 125 : 135;
                pointer().click(x, y);
                break;
            }
            }
        }
        zel::util::DEBUG::set(0, false, false);
        const std::string log = out.take();
        if (r.warn) {
            EXPECT_NE(log.find(r.warn), std::string::npos) << log;
        }
        EXPECT_TRUE(world().acts.empty()) << "an action did not run";

        // Closed while their code ran: freed by the main loop after the pass
        // that ran it (a click's pass has ended already), once each.
        std::vector<size_t> held;
        for (const std::string& id : r.held) {
            SCOPED_TRACE("held " + id);
            const size_t before = held.size();
            for (size_t i = 0; i < world().records.size(); ++i)
                if (world().records[i].id == id) held.push_back(i);
            EXPECT_GT(held.size(), before) << "never made";
        }
        pump();
        pump();
        for (size_t i : held) {
            if (!stacked(world().records[i].id) || world().records[i].destroyed) {
                EXPECT_EQ(world().records[i].destroyed, 1) << world().records[i].id;
            }
        }
        dismissBoxes();

        std::vector<std::string> stack;
        for (const std::string& id : ids)
            if (stacked(id)) stack.push_back(id);
        std::vector<std::string> expected = r.stack;
        std::sort(expected.begin(), expected.end());
        std::sort(stack.begin(), stack.end());
        EXPECT_EQ(stack, expected);
        EXPECT_EQ(lastOpen, r.lastOpen);
        ActPage* cur = current();
        ASSERT_NE(cur, nullptr);
        EXPECT_EQ(cur->getId(), r.stack.back());
        EXPECT_TRUE(shown(cur));
        // Only stacked pages show, each on the screen itself.
        for (const void* p : world().live) {
            auto* page = static_cast<const ActPage*>(p);
            if (!shown(page)) continue;
            if (page->getParentWidget()) continue;  // embedded in a stacked page's panel
            EXPECT_EQ(stacked(page->getId()), page) << page->getId() << " shows but is not open";
        }
        for (const std::string& id : r.stack) {
            ActPage* p = stacked(id);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(lv_obj_get_parent(p->getObj()), lv_scr_act()) << id;
        }
        // The manager goes: every page is deleted, each once.
        endManager();
        EXPECT_TRUE(world().live.empty());
        for (const PageRecord& rec : world().records) {
            SCOPED_TRACE(rec.id);
            EXPECT_EQ(rec.destroyed, 1);
            EXPECT_LE(rec.disposed, 1);
        }
        world().records.clear();
        startManager();
    }
}
