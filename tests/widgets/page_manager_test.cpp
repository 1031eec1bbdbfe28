// test-labels: threads
// test-process: own
// The page manager on the widget kit: opening, closing and caching pages by
// name and kind, their life cycle, the built-in pages, the number mapping
// and the switch-page variable, the reboot command, the graphics layer's
// style refresh across a switch, the neighbours' hooks, and what it deletes
// and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/internal/PageLife.h"
#include "WidgetKit.h"
#include "base/GlobalStatic.h"
#include "base/IApplication.h"
#include "base/IDeviceManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/MsgBox.h"
#include "base/PageMgrBase.h"
#include "base/internal/Wiring.h"
#include "op/UserLoginBox.h"
#include "op/UserLogoutBox.h"
#include "base/internal/RebootRequest.h"
#include "support/RecordingPlatformHook.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/internal/PlatformHook.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"

using namespace zel_test;
using zel::GlobalStatic;
using zel::IPage;
using zel::PageMgrBase;
using zel::ZELPage;
using zel::ZELWidget;
using zel::base::internal::Wiring;

namespace {

// ---- a device manager that counts refresh requests ------------------------

std::atomic<int> g_refreshes{0};

class CountingDevices final : public zel::IDeviceManager {
public:
    zel::IDevice* addDevice(const std::string&, const std::string&) override { return nullptr; }
    zel::IDevice* getDevice(const std::string&) override { return nullptr; }
    zel::IDvcDriver* getDvcdriver(const std::string&) override { return nullptr; }
    zel::IDevice* enableDevice(const std::string&, bool) override { return nullptr; }
    void run() override {}
    void setDevsRefreshFlag() override { g_refreshes.fetch_add(1); }
};

// Dialogs ask for font families: fonts that outlive each test's harness.
[[maybe_unused]] const bool kBuiltInFonts = (installBuiltInFonts(), true);

// Before the kit builds its runtime.
const bool kDevicesInstalled = (Wiring::installDeviceManagerFactory(
                                    [](zel::IRuntime*) -> zel::IDeviceManager* { return new CountingDevices(); }),
                                true);

// ---- pages that record their life ------------------------------------------

std::vector<std::string>& lifeLog() {
    static std::vector<std::string> log;
    return log;
}

// Pages whose onClosing answers false, by id.
std::vector<std::string>& refusers() {
    static std::vector<std::string> ids;
    return ids;
}

// A page that opens another from one of its life-cycle steps (a login
// redirect): page id -> (step, page opened with kind 0). Taken once.
struct Redirect {
    std::string step;
    std::string to;
};
std::map<std::string, Redirect>& redirects() {
    static std::map<std::string, Redirect> r;
    return r;
}
PageMgrBase* g_manager = nullptr;

// What answered a dialog: the page's address and the key.
std::vector<std::pair<const void*, int>>& answers() {
    static std::vector<std::pair<const void*, int>> a;
    return a;
}

class TPage : public ZELPage {
public:
    TPage(ZELWidget* parent, const std::string& id) : ZELPage(kitRuntime(), parent, id, "") {
        if (!parent) setMainArg(0, 0, 800, 480, 0);
    }
    ~TPage() override { note("gone"); }
    void onInit() override {
        initThread = std::this_thread::get_id();
        note("init");
        redirectFrom("init");
    }
    void createParts() override {
        note("parts");
        redirectFrom("parts");
    }
    void onLoad() override {
        note("load");
        redirectFrom("load");
    }
    void display() override {
        note("display");
        ZELPage::display();
    }
    bool onClosing() override {
        note("closing");
        return std::find(refusers().begin(), refusers().end(), getId()) == refusers().end();
    }
    void onDispose() override { note("dispose"); }
    void onAnswer(uint16_t key, zel::LvEvent) { answers().emplace_back(this, key); }

    std::thread::id initThread;

private:
    void note(const char* what) { lifeLog().push_back(getId() + "." + what); }
    void redirectFrom(const char* step) {
        auto it = redirects().find(getId());
        if (it == redirects().end() || it->second.step != step || !g_manager) return;
        const std::string to = it->second.to;
        redirects().erase(it);
        g_manager->open(to, 0, nullptr);
    }
};

// The project application: builds "Home" for the empty name and the pages
// named in `known`.
class TestApp final : public KitApplication {
public:
    IPage* buildPage(const std::string& name, int kind, ZELWidget* parent) override {
        built.push_back(name + "/" + std::to_string(kind));
        if (name.empty()) return homeless ? nullptr : new TPage(parent, "Home");
        if (std::find(known.begin(), known.end(), name) == known.end()) return nullptr;
        return new TPage(parent, name);
    }
    std::vector<std::string> known{"A", "B", "C", "P3"};
    std::vector<std::string> built;
    bool homeless = false;
};

std::vector<std::string> ids(PageMgrBase& pm, const std::vector<std::string>& candidates) {
    std::vector<std::string> out;
    for (const std::string& id : candidates)
        if (pm.getPage(id)) out.push_back(id);
    return out;
}

std::vector<std::string> cacheKeys() {
    std::vector<std::string> out;
    for (auto& kv : GlobalStatic::cachedPages) out.push_back(kv.first);
    return out;
}

std::string idOfOpened(IPage* page) {
    auto* p = dynamic_cast<ZELPage*>(page);
    return p ? p->getId() : std::string("-");
}

// Captures the log (every level) for its lifetime.
class LogCapture {
public:
    LogCapture() { zel::util::DEBUG::set(3, false, false); }
    ~LogCapture() { zel::util::DEBUG::set(0, false, false); }
    std::string take() {
        zel::util::DEBUG::set(0, false, false);
        return out_.take();
    }

private:
    StdoutCapture out_;
};

std::string currentId(PageMgrBase& pm) {
    ZELWidget* w = pm.getCurrentPage();
    return w ? w->getId() : std::string("-");
}

class PageManager : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        (void)kDevicesInstalled;
        GlobalStatic::cachedPages.clear();
        GlobalStatic::residentPageIds.clear();
        lifeLog().clear();
        refusers().clear();
        redirects().clear();
        answers().clear();
        pm = new PageMgrBase(&app);
        g_manager = pm;
        usePageManager(pm);
        g_refreshes = 0;
    }
    void TearDown() override {
        delete pm;
        pm = nullptr;
        g_manager = nullptr;
        dropCachedPages();
        WidgetTest::TearDown();
    }

    TestApp app;
    PageMgrBase* pm = nullptr;
};

}  // namespace

// One sequence of opens and closes per row; what it leaves behind.
TEST_F(PageManager, OpensAndClosesFollowTheKinds) {
    struct Step {
        char op;  // 'o' open, 'c' close, 'r' make resident
        std::string name;
        int kind;
    };
    struct Row {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> stack;
        std::string current;
        std::vector<std::string> cache;
        std::vector<std::string> life;
        int refreshes;
    };
    const std::vector<std::string> all{"Home", "A", "B", "C"};
    const Row rows[] = {
        {"home page",
         {{'o', "", 0}},
         {"Home"},
         "Home",
         {},
         {"Home.init", "Home.parts", "Home.load", "Home.display"},
         1},
        {"the current page again does nothing",
         {{'o', "", 0}, {'o', "Home", 0}, {'o', "Home", 1}},
         {"Home"},
         "Home",
         {},
         {"Home.init", "Home.parts", "Home.load", "Home.display"},
         1},
        {"kind 0 replaces",
         {{'o', "A", 0}, {'o', "B", 0}},
         {"B"},
         "B",
         {},
         {"A.init", "A.parts", "A.load", "A.display", "A.closing", "A.dispose", "B.init", "B.parts", "B.load",
          "B.display", "A.gone"},
         2},
        {"a resident page comes back from the cache with onLoad only",
         {{'r', "A", 0}, {'o', "A", 0}, {'o', "B", 0}, {'o', "A", 0}},
         {"A"},
         "A",
         {"A"},
         {"A.init", "A.parts", "A.load", "A.display", "B.init", "B.parts", "B.load", "B.display", "B.closing",
          "B.dispose", "A.load", "A.display", "B.gone"},
         3},
        {"kind 1 over A, then closed",
         {{'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}},
         {"A"},
         "A",
         {},
         {"A.init", "A.parts", "A.load", "A.display", "B.init", "B.parts", "B.load", "B.display", "B.closing",
          "B.dispose", "B.gone"},
         2},
        {"a resident page closed is cached, not disposed",
         {{'r', "B", 0}, {'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}},
         {"A"},
         "A",
         {"B"},
         {"A.init", "A.parts", "A.load", "A.display", "B.init", "B.parts", "B.load", "B.display"},
         2},
        {"a cached page reopened on top skips onLoad",
         {{'r', "B", 0}, {'o', "A", 0}, {'o', "B", 1}, {'c', "B", 0}, {'o', "B", 1}},
         {"A", "B"},
         "B",
         {"B"},
         {"A.init", "A.parts", "A.load", "A.display", "B.init", "B.parts", "B.load", "B.display", "B.display"},
         3},
        {"closing a page that is not open, and the last page",
         {{'o', "A", 0}, {'c', "X", 0}, {'c', "A", 0}},
         {"A"},
         "A",
         {},
         {"A.init", "A.parts", "A.load", "A.display"},
         1},
        {"closing a page below the top leaves the top current",
         {{'o', "A", 0}, {'o', "B", 1}, {'o', "C", 1}, {'c', "B", 0}},
         {"A", "C"},
         "C",
         {},
         {"A.init", "A.parts", "A.load", "A.display", "B.init", "B.parts", "B.load", "B.display", "C.init",
          "C.parts", "C.load", "C.display", "B.closing", "B.dispose", "B.gone"},
         3},
        {"kind 3 queries; the empty name opens the home page",
         {{'o', "A", 0}, {'o', "A", 3}, {'o', "B", 3}, {'o', "", 3}},
         {"Home"},
         "Home",
         {},
         {"A.init", "A.parts", "A.load", "A.display", "A.closing", "A.dispose", "Home.init", "Home.parts",
          "Home.load", "Home.display", "A.gone"},
         2},
        {"kinds outside 0..3 do nothing",
         {{'o', "A", 0}, {'o', "B", -1}, {'o', "B", 4}},
         {"A"},
         "A",
         {},
         {"A.init", "A.parts", "A.load", "A.display"},
         1},
        {"an unknown page changes nothing",
         {{'o', "A", 0}, {'o', "Nope", 0}, {'o', "Nope", 1}},
         {"A"},
         "A",
         {},
         {"A.init", "A.parts", "A.load", "A.display"},
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const Step& s : r.steps) {
            if (s.op == 'o') {
                pm->open(s.name, s.kind, nullptr);
            } else if (s.op == 'c') {
                EXPECT_TRUE(pm->close(s.name));
            } else {
                pm->addResidentPage(s.name);
            }
            // A pass of the main loop between two steps frees what closed
            // (a page replaced by an opening is freed after that opening).
            zel::base::internal::PageLife::sweep();
        }
        EXPECT_EQ(ids(*pm, all), r.stack);
        EXPECT_EQ(currentId(*pm), r.current);
        EXPECT_EQ(cacheKeys(), r.cache);
        EXPECT_EQ(lifeLog(), r.life);
        EXPECT_EQ(g_refreshes.load(), r.refreshes);
        // Next row from scratch.
        pm->clearCache();
        delete pm;
        GlobalStatic::residentPageIds.clear();
        pm = new PageMgrBase(&app);
        usePageManager(pm);
        lifeLog().clear();
        g_refreshes = 0;
    }
}

TEST_F(PageManager, ResultsOfOpenAndClose) {
    IPage* a = pm->open("A", 0, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pm->open("A", 3, nullptr), a);
    EXPECT_EQ(pm->open("B", 3, nullptr), nullptr);
    EXPECT_EQ(pm->open("A", 1, nullptr), a);
    IPage* b = pm->open("B", 1, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<IPage*>(dynamic_cast<ZELPage*>(pm->getCurrentPage())), b);

    // A page that refuses to close stays, and close says so.
    refusers().push_back("B");
    EXPECT_FALSE(pm->close("B"));
    EXPECT_EQ(ids(*pm, {"A", "B"}), (std::vector<std::string>{"A", "B"}));
    refusers().clear();
    EXPECT_TRUE(pm->close("B"));
    EXPECT_EQ(currentId(*pm), "A");

    // The home page's absence is reported, and nothing changes.
    app.homeless = true;
    LogCapture out;
    EXPECT_EQ(pm->open("", 0, nullptr), nullptr);
    EXPECT_EQ(pm->open("Nope", 1, nullptr), nullptr);
    const std::string log = out.take();
    EXPECT_NE(log.find("No Home Page"), std::string::npos) << log;
    EXPECT_NE(log.find("Cann't find page[Nope]"), std::string::npos) << log;
    EXPECT_EQ(currentId(*pm), "A");

    // The factory gets the kind's low byte and a copy of the name.
    app.built.clear();
    delete pm->build("A", 0x101, nullptr);
    EXPECT_EQ(app.built, std::vector<std::string>{"A/1"});
}

TEST_F(PageManager, MappingAndUnmappedNumbers) {
    pm->mapping(3, "A");
    pm->mapping(-1, "B");
    EXPECT_EQ(idOfOpened(pm->open2(3, 0, nullptr)), "A");
    EXPECT_EQ(idOfOpened(pm->open2(7, 0, nullptr)), "Home");
    EXPECT_EQ(idOfOpened(pm->open2(-1, 0, nullptr)), "Home");  // the negative mapping was ignored
}

TEST_F(PageManager, EmbeddedPagesLiveInTheirParentAndReuseTheCache) {
    zel::ZELPanel host(kitRuntime(), nullptr, "Host");
    EXPECT_EQ(pm->open("A", 2, nullptr), nullptr);
    EXPECT_EQ(g_refreshes.load(), 0);
    EXPECT_EQ(pm->open("A", 2, &host), nullptr);
    EXPECT_EQ(host.getChildCnt(), 1u);
    EXPECT_EQ(pm->getPage("A"), nullptr);
    EXPECT_EQ(currentId(*pm), "-");
    EXPECT_EQ(g_refreshes.load(), 1);

    // A resident page alone in the parent is hidden and cached by the
    // parent's clean(), then taken from the cache, not rebuilt.
    pm->addResidentPage("B");
    pm->open("B", 2, &host);  // A deleted by clean(), B built
    ZELWidget* b = host.getChildWidget(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getId(), "B");
    lifeLog().clear();
    app.built.clear();
    pm->open("B", 2, &host);
    EXPECT_TRUE(app.built.empty());
    EXPECT_EQ(host.getChildWidget(0), b);
    EXPECT_FALSE(lv_obj_has_flag(b->getObj(), LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(cacheKeys(), std::vector<std::string>{"B"});
    EXPECT_EQ(g_refreshes.load(), 3);
    // No longer resident: disposed and deleted, out of the host.
    pm->removeResidentPage("B");
    EXPECT_EQ(host.getChildCnt(), 0u);
    EXPECT_TRUE(GlobalStatic::cachedPages.empty());
}

// A cached page never outlives its graphics object: the panel it is
// embedded in keeps it when it goes, whatever else the panel holds.
TEST_F(PageManager, AnEmbeddedResidentPageOutlivesItsPanel) {
    app.known.push_back("E");
    app.known.push_back("F");
    pm->addResidentPage("E");
    auto* a = dynamic_cast<ZELPage*>(pm->open("A", 0, nullptr));
    ASSERT_NE(a, nullptr);
    auto* panel = new zel::ZELPanel(kitRuntime(), a, "P");
    panel->setMainArg(0, 0, 400, 300, 0);
    pm->open("E", 2, panel);
    ZELWidget* e = panel->getChildWidget(0);
    ASSERT_NE(e, nullptr);
    auto* inE = new TestWidget(e, "inE");
    inE->setPos(10, 10);
    inE->setSize(100, 50);
    pm->open("F", 2, panel);  // E goes to the cache
    pm->open("E", 2, panel);  // and comes back
    EXPECT_EQ(panel->getChildWidget(0), e);
    new TestWidget(panel, "sibling");
    pm->open("B", 0, nullptr);  // A closes, and its panel with it
    ASSERT_EQ(GlobalStatic::cachedPages.count("E"), 1u);
    EXPECT_EQ(GlobalStatic::cachedPages["E"], e);
    ASSERT_TRUE(e->isValid());
    EXPECT_TRUE(e->hasFlag(LV_OBJ_FLAG_HIDDEN));

    EXPECT_EQ(idOfOpened(pm->open("E", 0, nullptr)), "E");
    EXPECT_EQ(currentId(*pm), "E");
    EXPECT_EQ(e->getParent(), lv_scr_act());
    EXPECT_TRUE(inE->isVisible()) << "E shows its widgets";
}

TEST_F(PageManager, BuiltinPagesAreBuiltAnewAndUnregisteredOnesFail) {
    static int made = 0;
    auto ctor = [](zel::IRuntime*, ZELWidget* parent, const std::string& id) -> IPage* {
        ++made;
        auto* p = new TPage(parent, id);
        p->onInit();
        p->createParts();
        p->onLoad();
        p->display();
        return p;
    };
    Wiring::BuiltinPageFactory before = Wiring::installBuiltinPage("$PageSetting", ctor);
    made = 0;
    pm->open("A", 0, nullptr);
    IPage* first = pm->open("$PageSetting", 0, nullptr);
    IPage* second = pm->open("$PageSetting", 3, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(static_cast<IPage*>(dynamic_cast<ZELPage*>(pm->getCurrentPage())), second);
    EXPECT_EQ(g_refreshes.load(), 3);
    // The lower one closes first; A stays below.
    EXPECT_TRUE(pm->close("$PageSetting"));
    EXPECT_EQ(static_cast<IPage*>(dynamic_cast<ZELPage*>(pm->getPage("$PageSetting"))), second);
    EXPECT_EQ(ids(*pm, {"A"}), std::vector<std::string>{"A"});

    LogCapture out;
    EXPECT_EQ(pm->open("$PageNone", 0, nullptr), nullptr);
    EXPECT_EQ(pm->open("$PagePass", 1, nullptr), nullptr);
    const std::string log = out.take();
    EXPECT_NE(log.find("Cann't find page[$PageNone]"), std::string::npos) << log;
    EXPECT_NE(log.find("Cann't find page[$PagePass]"), std::string::npos) << log;
    EXPECT_EQ(currentId(*pm), "$PageSetting");
    Wiring::installBuiltinPage("$PageSetting", before);
}

TEST_F(PageManager, RebootCommandShowsItsMessageAndAsksThePlatform) {
    zel_test::RecordingPlatformHook hook;
    zel::IDevicePlatform* before = zel::installDevicePlatform(&hook);
    pm->open("A", 0, nullptr);
    LogCapture out;
    EXPECT_EQ(pm->open("$rebott", 0, nullptr), nullptr);
    // The last page cannot be closed: that is said in a message too.
    EXPECT_TRUE(pm->close("A"));
    zel::base::internal::joinRebootRequests();
    pump();
    const std::string log = out.take();
    zel::installDevicePlatform(before);
    EXPECT_EQ(hook.requests, std::vector<std::string>{"reboot|"});
    // Both messages are message boxes on the screen.
    std::vector<std::string> shown;
    std::vector<zel::MsgBox*> boxes;
    lv_obj_t* screen = lv_scr_act();
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(screen); ++i) {
        lv_obj_t* child = lv_obj_get_child(screen, static_cast<int32_t>(i));
        auto* w = zel::util::InternalUtil::findWidget(static_cast<void*>(child));
        auto* box = dynamic_cast<zel::MsgBox*>(w);
        if (!box) continue;
        EXPECT_EQ(box->getId(), "MsgBox");
        boxes.push_back(box);
        shown.push_back(static_cast<zel::ZELLabel*>(box->getRootWidget()->getChildWidget(0))->getText());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"设备重启中..", "已是最后一个页面"})) << log;
    for (zel::MsgBox* box : boxes) box->dismiss();
    EXPECT_EQ(ids(*pm, {"A"}), std::vector<std::string>{"A"});
    EXPECT_EQ(g_refreshes.load(), 1);
}

// A kind-0 switch holds back style refresh while the pages change; it is on
// again afterwards, also when the page could not be built.
TEST_F(PageManager, StyleRefreshIsOnAgainAfterAKindZeroSwitch) {
    struct Counter {
        static void cb(lv_event_t* e) { ++*static_cast<int*>(lv_event_get_user_data(e)); }
    };
    for (const char* name : {"A", "Nope"}) {
        SCOPED_TRACE(name);
        lv_obj_t* probe = lv_obj_create(lv_scr_act());
        int changed = 0;
        lv_obj_add_event_cb(probe, &Counter::cb, LV_EVENT_STYLE_CHANGED, &changed);
        pm->open(name, 0, nullptr);
        lv_obj_set_style_bg_opa(probe, 128, 0);
        EXPECT_GE(changed, 1);
        lv_obj_del(probe);
    }
}

TEST_F(PageManager, SwitchPageVariableOpensOnTheUserInterfaceThread) {
    zel::IVariable* var = vars()->add("pmSwitch", 2, "0");
    ASSERT_NE(var, nullptr);
    pm->mapping(3, "P3");
    pm->mapping(4, "A");
    pm->bindSwitchPageVar(var);
    pm->bindSwitchPageVar(var);  // refused: still one open per change
    std::thread writer([&] { vars()->setInt("pmSwitch", 3, false); });
    writer.join();
    ASSERT_TRUE(runUntil([&] { return currentId(*pm) == "P3"; }));
    auto* p3 = dynamic_cast<TPage*>(pm->getCurrentPage());
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->initThread, std::this_thread::get_id());
    pump();
    EXPECT_EQ(std::count(app.built.begin(), app.built.end(), "P3/0"), 1);

    pm->disbindSwitchPageVar(var);
    std::thread([&] { vars()->setInt("pmSwitch", 4, false); }).join();
    pump();
    EXPECT_EQ(currentId(*pm), "P3");

    // A manager that goes leaves nothing connected to the variable.
    pm->bindSwitchPageVar(var);
    delete pm;
    pm = nullptr;
    EXPECT_EQ(var->changed.connectionCount(), 0u);
    std::thread([&] { vars()->setInt("pmSwitch", 3, false); }).join();
    pump();
    pm = new PageMgrBase(&app);
    usePageManager(pm);
    vars()->remove("pmSwitch");
}

namespace {
struct ExportProbe final : zel::ZelObject {
    static zel::IRuntime* runtime;
    static int period;
    static int alive;
    ExportProbe() { ++alive; }
    ~ExportProbe() override { --alive; }
};
zel::IRuntime* ExportProbe::runtime = nullptr;
int ExportProbe::period = 0;
int ExportProbe::alive = 0;

std::string g_logoutTitle;
}  // namespace

TEST_F(PageManager, HooksOfTheNeighbours) {
    // The export helper: made with (runtime, 60000), deleted with the manager.
    Wiring::ExportHelperFactory beforeExport =
        Wiring::installExportHelperFactory([](zel::IRuntime* rt, int period) -> zel::ZelObject* {
            ExportProbe::runtime = rt;
            ExportProbe::period = period;
            return new ExportProbe();
        });
    static int mediaWaits = 0;
    Wiring::MediaCloseAll beforeMedia = Wiring::installMediaCloseAll([](int ms) { mediaWaits += ms; });
    {
        PageMgrBase other(&app);
        EXPECT_EQ(ExportProbe::runtime, kitRuntime());
        EXPECT_EQ(ExportProbe::period, 60000);
        EXPECT_EQ(ExportProbe::alive, 1);
        mediaWaits = 0;
        other.close("nothing");
        EXPECT_EQ(mediaWaits, 50);
    }
    EXPECT_EQ(ExportProbe::alive, 0);
    EXPECT_EQ(mediaWaits, 100);
    Wiring::installExportHelperFactory(beforeExport);
    Wiring::installMediaCloseAll(beforeMedia);

    // The logout factory gets the first text only.
    Wiring::UserBoxFactory beforeLogout =
        Wiring::installLogoutBoxFactory([](zel::IRuntime*, ZELWidget*, const std::string& title) -> zel::IDialog* {
            g_logoutTitle = title;
            return nullptr;
        });
    zel::IDialog* box = pm->getLogoutBox("t", "x");
    EXPECT_EQ(g_logoutTitle, "t");
    EXPECT_NE(box, nullptr);  // the stand-in, which answers Cancel
    Wiring::installLogoutBoxFactory(beforeLogout);
    // The library's own slots build the real boxes.
    zel::IDialog* login = pm->getLoginBox("t");
    EXPECT_NE(dynamic_cast<zel::op::UserLoginBox*>(login), nullptr);
    login->dismiss();
    zel::IDialog* logout = pm->getLogoutBox("t", "x");
    EXPECT_NE(dynamic_cast<zel::op::UserLogoutBox*>(logout), nullptr);
    logout->dismiss();

    // A null application: nothing is built, every operation answers null.
    PageMgrBase none(nullptr);
    EXPECT_EQ(none.open("", 0, nullptr), nullptr);
    EXPECT_EQ(none.open("A", 1, nullptr), nullptr);
    EXPECT_EQ(none.build("A", 0, nullptr), nullptr);
    EXPECT_EQ(none.getCurrentPage(), nullptr);
}

// What the page manager does by itself; the export helper it builds
// belongs to the operations subsystem and is left out here.
TEST_F(PageManager, ConstructionTouchesNoFiles) {
    Wiring::ExportHelperFactory exportBefore = Wiring::installExportHelperFactory(nullptr);
    TempCwd cwd;
    {
        PageMgrBase other(&app);
    }
    Wiring::installExportHelperFactory(exportBefore);
    DIR* d = ::opendir(".");
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
    ::closedir(d);
    EXPECT_EQ(entries, 0);
}

// Stacked, cached and resident pages all go with the manager, each disposed
// and deleted once.
TEST_F(PageManager, DestructionDisposesEveryPageOnce) {
    pm->addResidentPage("A");
    pm->addResidentPage("C");
    pm->open("A", 0, nullptr);
    pm->open("B", 0, nullptr);  // A cached
    pm->open("C", 1, nullptr);  // on the stack, resident
    pm->close("C");             // C cached
    pm->open("C", 1, nullptr);  // C again on the stack and in the cache
    lifeLog().clear();
    delete pm;
    pm = nullptr;
    auto count = [](const std::string& what) { return std::count(lifeLog().begin(), lifeLog().end(), what); };
    for (const char* id : {"A", "B", "C"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(count(std::string(id) + ".dispose"), 1);
        EXPECT_EQ(count(std::string(id) + ".gone"), 1);
    }
    EXPECT_TRUE(GlobalStatic::cachedPages.empty());
    pm = new PageMgrBase(&app);
    usePageManager(pm);
}

namespace {
// Click handlers of a page's widgets that act on the page manager.
class Actions : public zel::ZelObject {
public:
    void closeB(uint16_t, zel::LvEvent) {
        ++calls;
        pm->close("B");
    }
    void openC(uint16_t, zel::LvEvent) {
        ++calls;
        pm->open("C", 0, nullptr);
    }
    void count(uint16_t, zel::LvEvent) { ++calls; }
    PageMgrBase* pm = nullptr;
    int calls = 0;
};
}  // namespace

TEST_F(PageManager, HandlersMayDeleteTheirOwnPage) {
    Actions act;
    act.pm = pm;
    struct Row {
        const char* what;
        zel::LvEventHandler handler;
        const char* after;
    };
    const Row rows[] = {
        {"close(B) from B", static_cast<zel::LvEventHandler>(&Actions::closeB), "A"},
        {"open(C, 0) from B", static_cast<zel::LvEventHandler>(&Actions::openC), "C"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        pm->open("A", 0, nullptr);
        auto* b = dynamic_cast<TPage*>(pm->open("B", 1, nullptr));
        ASSERT_NE(b, nullptr);
        auto* button = new TestWidget(b, "go");
        button->setPos(100, 100);
        button->setSize(100, 50);
        button->onEventHandler(7, &act, r.handler);
        act.calls = 0;
        pointer().click(150, 125);
        pump();
        EXPECT_EQ(act.calls, 1);
        EXPECT_EQ(currentId(*pm), r.after);
        EXPECT_EQ(pm->getPage("B"), nullptr);

        // The next click reaches a widget of the page now shown.
        auto* next = new TestWidget(dynamic_cast<ZELPage*>(pm->getCurrentPage()), "next");
        next->setPos(100, 100);
        next->setSize(100, 50);
        next->onEventHandler(7, &act, static_cast<zel::LvEventHandler>(&Actions::count));
        pointer().click(150, 125);
        pump();
        EXPECT_EQ(act.calls, 2);
        pm->open("", 0, nullptr);
    }
}

// A page closed while one of its widgets has a box open: the box is
// dismissed first, and it never answers into the deleted widget.
TEST_F(PageManager, ClosingAPageDismissesTheBoxOfItsWidget) {
    pm->open("A", 0, nullptr);
    auto* b = dynamic_cast<TPage*>(pm->open("B", 1, nullptr));
    ASSERT_NE(b, nullptr);
    auto* w = new TestWidget(b, "asks");
    zel::IDialog* box = pm->getConfirmBox("sure?");
    ASSERT_NE(box, nullptr);
    static int cancelled = 0;
    cancelled = 0;
    box->onCancel([] { ++cancelled; });
    w->holdBox(box);
    box->show();
    EXPECT_TRUE(pm->close("B"));
    pump();
    pump();
    EXPECT_EQ(cancelled, 0);
}

namespace {
size_t countOf(const std::string& what) { return std::count(lifeLog().begin(), lifeLog().end(), what); }
bool hidden(ZELWidget* w) { return lv_obj_has_flag(w->getObj(), LV_OBJ_FLAG_HIDDEN); }
}  // namespace

// A resident page A still on the stack under B, opened again on top: the
// same instance comes up, stacked once and drawn above B; whatever follows
// meets it once.
TEST_F(PageManager, APageStillOnTheStackIsBroughtUpNotStackedTwice) {
    struct Row {
        const char* what;
        std::function<void(PageMgrBase*&)> then;
        std::string current;
    };
    const Row rows[] = {
        {"close(A)", [](PageMgrBase*& m) { EXPECT_TRUE(m->close("A")); }, "B"},
        {"no longer resident, then a kind-0 switch",
         [](PageMgrBase*& m) {
             m->removeResidentPage("A");
             m->open("C", 0, nullptr);
         },
         "C"},
        {"the manager goes",
         [](PageMgrBase*& m) {
             delete m;
             m = nullptr;
         },
         "-"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        pm->addResidentPage("A");
        IPage* a = pm->open("A", 0, nullptr);
        auto* b = dynamic_cast<ZELPage*>(pm->open("B", 1, nullptr));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pm->open("A", 1, nullptr), a);
        auto* aw = dynamic_cast<ZELPage*>(a);
        EXPECT_EQ(currentId(*pm), "A");
        EXPECT_FALSE(hidden(aw));
        EXPECT_GT(lv_obj_get_index(aw->getObj()), lv_obj_get_index(b->getObj()));
        lifeLog().clear();

        r.then(pm);
        zel::base::internal::PageLife::sweep();
        if (pm) {
            EXPECT_EQ(currentId(*pm), r.current);
        }
        if (r.current == "B") {
            EXPECT_FALSE(hidden(b));
            EXPECT_TRUE(hidden(aw));
            EXPECT_EQ(pm->getPage("A"), nullptr);
        }
        EXPECT_LE(countOf("A.gone"), 1u);
        EXPECT_LE(countOf("A.dispose"), 1u);

        if (!pm) pm = new PageMgrBase(&app);
        g_manager = pm;
        usePageManager(pm);
        pm->clearCache();
        pm->open("", 0, nullptr);
        GlobalStatic::residentPageIds.clear();
        zel::base::internal::PageLife::sweep();
        EXPECT_LE(countOf("A.gone"), 1u);
        lifeLog().clear();
    }
}

// A page that opens another page from its own life cycle (a login
// redirect) is not touched after the redirect: the page it opened is
// current and shown, and open answers null.
TEST_F(PageManager, ARedirectFromTheLifeCycleLeavesTheNewPageShown) {
    struct Row {
        const char* what;
        std::string step;
        int kind;
        bool cached;  // R resident and cached before it is opened
        std::vector<std::string> rLife;  // R's steps seen, in order
    };
    const Row rows[] = {
        {"kind 0, onInit", "init", 0, false, {"R.init", "R.closing", "R.dispose", "R.gone"}},
        {"kind 0, createParts", "parts", 0, false, {"R.init", "R.parts", "R.closing", "R.dispose", "R.gone"}},
        {"kind 0, onLoad", "load", 0, false, {"R.init", "R.parts", "R.load", "R.closing", "R.dispose", "R.gone"}},
        {"kind 1, onLoad", "load", 1, false, {"R.init", "R.parts", "R.load", "R.closing", "R.dispose", "R.gone"}},
        {"cached, kind 0, onLoad", "load", 0, true, {"R.load"}},
    };
    app.known.push_back("R");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.cached) {
            pm->addResidentPage("R");
            pm->open("R", 0, nullptr);
        }
        pm->open("A", 0, nullptr);
        lifeLog().clear();
        redirects()["R"] = Redirect{r.step, "B"};
        EXPECT_EQ(pm->open("R", r.kind, nullptr), nullptr);
        EXPECT_EQ(currentId(*pm), "B");
        EXPECT_EQ(ids(*pm, {"A", "B", "R"}), std::vector<std::string>{"B"});
        ZELWidget* b = pm->getCurrentPage();
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(hidden(b));
        // Its hook was still running when it was closed: it goes on the next
        // pass of the loop.
        EXPECT_EQ(countOf("R.gone"), 0u);
        pump();
        std::vector<std::string> rLife;
        for (const std::string& e : lifeLog())
            if (e.compare(0, 2, "R.") == 0) rLife.push_back(e);
        EXPECT_EQ(rLife, r.rLife);
        if (r.cached) {
            ASSERT_EQ(GlobalStatic::cachedPages.count("R"), 1u);
            EXPECT_TRUE(hidden(GlobalStatic::cachedPages["R"]));
        }
        pm->open("", 0, nullptr);
        pm->removeResidentPage("R");
    }
}

namespace {
// The dialog's button with this code (240 OK, 241 Cancel), clicked in its
// middle.
void clickDialogButton(zel::lvkit::FakePointer& pointer, zel::IDialog* box, uint8_t code) {
    ZELWidget* root = box->getRootWidget();
    ASSERT_NE(root, nullptr);
    for (uint32_t i = 0; i < root->getChildCnt(); ++i) {
        ZELWidget* w = root->getChildWidget(static_cast<int>(i));
        if (w->getButtonerCode() != code) continue;
        lv_obj_update_layout(w->getObj());
        lv_area_t a;
        lv_obj_get_coords(w->getObj(), &a);
        pointer.click((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
        return;
    }
    ADD_FAILURE() << "no button " << int(code);
}
}  // namespace

// A page that asked a question and was closed before the answer: the
// answer reaches nobody, and the box still closes.
TEST_F(PageManager, AnAnswerNeverReachesAPageClosedWhileTheBoxWasUp) {
    for (uint8_t button : {240, 241}) {
        SCOPED_TRACE(int(button));
        lifeLog().clear();
        pm->open("A", 0, nullptr);
        auto* b = dynamic_cast<TPage*>(pm->open("B", 1, nullptr));
        ASSERT_NE(b, nullptr);
        zel::IDialog* box = pm->getConfirmBox("sure?");
        ASSERT_NE(box, nullptr);
        int disposed = 0;
        box->onEventHandler(1, b, static_cast<zel::LvEventHandler>(&TPage::onAnswer))
            ->onEventHandler(0, b, static_cast<zel::LvEventHandler>(&TPage::onAnswer))
            ->onDispose([&disposed] { ++disposed; });
        box->show();
        EXPECT_TRUE(pm->close("B"));
        EXPECT_EQ(countOf("B.dispose"), 1u);
        clickDialogButton(pointer(), box, button);
        pump();
        EXPECT_EQ(countOf("B.gone"), 1u);
        EXPECT_TRUE(answers().empty());
        EXPECT_EQ(disposed, 1);
        pm->open("", 0, nullptr);
    }
    // A receiver still there is answered as before.
    pm->open("A", 0, nullptr);
    auto* b = dynamic_cast<TPage*>(pm->open("B", 1, nullptr));
    ASSERT_NE(b, nullptr);
    zel::IDialog* box = pm->getConfirmBox("sure?");
    box->onEventHandler(1, b, static_cast<zel::LvEventHandler>(&TPage::onAnswer))->show();
    clickDialogButton(pointer(), box, 240);
    pump();
    EXPECT_EQ(answers(), (std::vector<std::pair<const void*, int>>{{b, 1}}));
}
