// test-labels: threads
// The runtime: construction and destruction order, parameters, the
// application of each thread, "$sndmsg", the overlay and the seams it
// routes. Each lifecycle runs in a child process of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/AppRuntime.h"
#include "base/Constants.h"
#include "base/ILanguageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/NullObjects.h"
#include "base/internal/RuntimeLink.h"
#include "base/internal/SndMsgQueue.h"
#include "base/internal/Wiring.h"
#include "base/RecordingFakes.h"
#include "db/DBMgr.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "util/StringUtil.h"
#include "util/internal/DateLanguage.h"
#include "widgets/ZELPage.h"
#include "zel_board_input.h"
#include "zel_sysservice_fake.h"

using namespace zel_test;
using zel::base::internal::SndMsgQueue;
using zel::base::internal::Wiring;

namespace {

std::vector<std::string> withPrefix(const std::vector<std::string>& all, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : all)
        if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
}

std::string linkState() {
    zel::UbusHelper* link = zel::base::internal::RuntimeLink::of(zel::getRuntime());
    return std::string("link:") + (!link ? "none" : link->isRunning() ? "running" : "stopped");
}

class RecWin : public zel::ZELPage {
public:
    explicit RecWin(const std::string& n) : zel::ZELPage(zel::getRuntime(), 0, n, "") {}
    void onInit() override { Recorder::rec(getId() + ":onInit"); }
    void createParts() override { Recorder::rec(getId() + ":createParts"); }
    void onLoad() override { Recorder::rec(getId() + ":onLoad"); }
    void display() override { Recorder::rec(getId() + ":display " + linkState()); }
};

class OrderApp : public TestApp {
public:
    OrderApp() {
        Recorder::rec("app:ctor");
        regCmdWindow(winA, new RecWin("A"));
        regCmdWindow(winB, new RecWin("B"));
        zel::ZELPage* untouched = winA;
        regCmdWindow(untouched, nullptr);
        nullKeptSlot = untouched == winA;
    }
    zel::ZELPage* winA = nullptr;
    zel::ZELPage* winB = nullptr;
    bool nullKeptSlot = false;
};

int g_sndNotified = 0;

// Records whether the system-service link runs when the home page opens.
class LinkPage : public RecPage {
public:
    using RecPage::RecPage;
    zel::IPage* open(const std::string& name, int kind, zel::ZELWidget* parent) override {
        Recorder::rec(linkState());
        return RecPage::open(name, kind, parent);
    }
};

}  // namespace

// The whole life of an application: runtime construction, application
// construction, init(), one loop pass, quit, application and runtime
// destruction, in the order the managers see it.
TEST(AppRuntimeLifecycle, OrderFromConstructionToDestruction) {
    runInChild([] {
        TempCwd cwd;
        installRecordingFakes([](zel::IRuntime* rt) {
            zel::UbusHelper* link = zel::base::internal::RuntimeLink::of(rt);
            Recorder::rec(std::string("shutdown:link ") + (link && !link->isRunning() ? "stopped" : "running"));
            // Written by a shutdown hook inside a transaction: the runtime
            // must commit it after the hooks, not close the database before.
            zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
            CHILD_CHECK(db != nullptr);
            if (!db) return;
            db->begin_transaction();
            CHILD_CHECK(db->execute("INSERT INTO S_CFG(K,V) VALUES('late_row','kept')"));
            Recorder::rec("shutdown:wrote");
        });
        // A savable value stored before start-up, applied between onInit and onReady.
        ::mkdir("data", 0755);
        zel::db::DBMgr::restore(false);
        zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "")
            ->execute("INSERT INTO S_CFG(K,V) VALUES('$language','en_US')");
        // Restored by the application's constructor before anything else.
        zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "")->execute("DROP TABLE S_USER");
        zel::db::DBMgr::closeAll();
        Wiring::installPageManagerFactory([](zel::IApplication* a) -> zel::IPageManager* { return new LinkPage(a); });

        size_t winsBefore = zel::HmiAppBaseHelper::mCmdWins.size();
        // The host starts the board (graphics layer and display) before the
        // application: its command windows are pages on the display.
        zel_simboard_init(800, 480, 0);
        auto* app = new OrderApp();
        CHILD_CHECK(app->nullKeptSlot);
        CHILD_CHECK_EQ(zel::HmiAppBaseHelper::mCmdWins.size(), winsBefore + 2);
        zel::IRuntime* rt = zel::getRuntime();
        CHILD_CHECK(rt == app->getRuntime());
        CHILD_CHECK(zel::getRuntime() == rt);
        CHILD_CHECK(rt->getAppDefaultFnt() == &g_fontToken);
        CHILD_CHECK(rt->getAppInstance(std::this_thread::get_id()) == app);
        app->onConstruct = [] { Recorder::rec("construct"); };
        app->onInitFn = [rt] { Recorder::rec("onInit language=" + rt->getLanguage()); };
        app->onReadyFn = [rt] {
            Recorder::rec("onReady language=" + rt->getLanguage() + " " + linkState());
            // Where a project names its service: the link starts after this.
            rt->setParameter(R"({"sysservice":"/nonexistent/zel-sys.sock"})");
        };
        app->onQuitFn = [] { Recorder::rec("onQuit"); };
        app->onDtor = [] { Recorder::rec("app:dtor"); };
        installTestPump([app] {
            Recorder::rec("pump");
            app->quit();
            app->quit();  // a second quit changes nothing
        });
        app->init();
        Recorder::rec("init:returned");

        const std::vector<std::string> expected = {
            "font:new S_USER=yes",
            "font:register 文泉驿微米黑 ./fnt/wenquanyiweimihei.ttf",
            "font:get 文泉驿微米黑 12 0",
            "dvc:new vars=no getRuntime=null",
            "lang:new language=zh_CN vars=yes",
            "page:new app=yes",
            "app:ctor",
            "construct",
            "onInit language=zh_CN",
            "onReady language=en_US link:stopped",
            "A:onInit", "A:createParts", "A:onLoad", "A:display link:stopped",
            "B:onInit", "B:createParts", "B:onLoad", "B:display link:stopped",
            "link:running",
            "page:open '' 0 null",
            "dvc:run",
            "pump",
            "onQuit",
            "app:dtor",
            "shutdown:timers tickers=stopped",
            "shutdown:sampling",
            "shutdown:events",
            "shutdown:link stopped",
            "shutdown:wrote",
            "shutdown:oplog",
            "page:delete",
            "font:delete",
            "lang:delete",
            "dvc:delete",
            "init:returned",
        };
        const std::vector<std::string> got = Recorder::events();
        if (got != expected) {
            std::string text;
            for (const auto& e : got) text += "\n  " + e;
            ChildChecks::get().fail("event order differs; got:" + text, __FILE__, __LINE__);
        }
        CHILD_CHECK(zel::getRuntime() == nullptr);  // ERR line, no new runtime
        // The row written during shutdown was committed.
        zel::data::TTable rows("", "", "");
        zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "")
            ->query("SELECT V FROM S_CFG WHERE K='late_row'", &rows);
        CHILD_CHECK_EQ(rows.size(), 1);
        zel::db::DBMgr::closeAll();
    });
}

// Runtime operations without an application: parameters, applications per
// thread, language, "$sndmsg", the overlay and the routed seams.
TEST(AppRuntimeLifecycle, RuntimeOperationsAndEdges) {
    runInChild([] {
        TempCwd cwd;
        installRecordingFakes();
        zel::IRuntime* rt = zel::getRuntime();
        CHILD_CHECK(rt != nullptr);
        if (!rt) return;
        auto* art = static_cast<zel::AppRuntime*>(rt);

        // Parameters: an unknown key enters with an empty value; JSON merges.
        CHILD_CHECK_EQ(rt->getParameter("k"), std::string());
        rt->setParameter(R"({"k":"v","n":5})");
        rt->setParameter(R"({"n":6})");
        rt->setParameter("{not json");
        CHILD_CHECK_EQ(rt->getParameter("k"), std::string("v"));
        CHILD_CHECK_EQ(rt->getParameter("n"), std::string("6"));

        // Applications per thread: exact, fallback to the smallest id, none.
        int a = 0, b = 0;
        auto* appA = reinterpret_cast<zel::HmiAppBase*>(&a);
        auto* appB = reinterpret_cast<zel::HmiAppBase*>(&b);
        std::thread::id other;
        std::thread([&] { other = std::this_thread::get_id(); }).join();
        const std::thread::id me = std::this_thread::get_id();
        CHILD_CHECK(rt->getAppInstance(me) == nullptr);
        rt->setAppInstance(me, appA);
        CHILD_CHECK(rt->getAppInstance(other) == appA);
        rt->setAppInstance(other, appB);
        CHILD_CHECK(rt->getAppInstance(other) == appB);
        std::thread::id third;
        std::thread([&] { third = std::this_thread::get_id(); }).join();
        CHILD_CHECK(rt->getAppInstance(third) == (std::min(me, other) == me ? appA : appB));
        rt->setAppInstance(me, nullptr);
        rt->setAppInstance(other, nullptr);
        CHILD_CHECK(rt->getAppInstance(me) == nullptr);

        // Language and the date formatter's seam.
        CHILD_CHECK_EQ(rt->getLanguage(), std::string("zh_CN"));
        CHILD_CHECK_EQ(rt->setLanguage("en_US"), 1);
        CHILD_CHECK_EQ(rt->getLanguage(), std::string("en_US"));
        CHILD_CHECK_EQ(zel::util::internal::DateLanguage::language(), std::string("en_US"));
        CHILD_CHECK_EQ(zel::util::internal::DateLanguage::tag("星期日"), std::string("T:星期日"));

        // "$sndmsg": every non-empty write is queued as it is made, in
        // order, a repeated command as often as it was written, the consumer
        // told each time; all written in one pass, before the loop runs.
        Wiring::installSndMsgConsumer([] { ++g_sndNotified; });
        zel::IVariable* snd = rt->getIVarMgr()->get(zel::constant::SysVar::SndMsg);
        for (const char* text : {"", "a", "b", "", "c", "c"}) snd->set(text);
        CHILD_CHECK_EQ(g_sndNotified, 4);
        runUntil([] { return zel::ZelLooper::currentLooper()->pending() == 0; });
        std::vector<std::string> sent;
        for (std::string t; SndMsgQueue::global().take(t);) sent.push_back(t);
        CHILD_CHECK(sent == (std::vector<std::string>{"a", "b", "c", "c"}));

        // The runtime's own link, started without an application, carries
        // "$sndmsg" to the service until the runtime goes.
        zel::sysfake::FakeService fake(cwd.path() + "/sys.sock");
        CHILD_CHECK(fake.start());
        rt->setParameter(R"({"sysservice":")" + fake.socketPath() + R"("})");
        zel::UbusHelper* link = zel::base::internal::RuntimeLink::of(rt);
        CHILD_CHECK(link && link->start() == 1);
        snd->set("to the service");
        CHILD_CHECK(fake.waitForRequests(1));
        CHILD_CHECK(fake.requests() == std::vector<std::string>{"to the service"});

        // Overlay: keywords ignored; first message opens it with "Downloading...".
        for (const char* m : {"UPDAT", "first", "second", "RERUN", "CFGSCR"}) art->onUNetworkOTA(m);

        // Input activity reaches the page manager the runtime holds.
        rt->setIPageMgr(new RecPage(nullptr));
        Wiring::notifyEvdevInput(false);

        delete art;
        CHILD_CHECK(zel::getRuntime() == nullptr);
        // The link went with the runtime: the service's side is closed.
        CHILD_CHECK(waitFor([&] { return !fake.push("late"); }));
        Wiring::notifyEvdevInput(true);  // nobody to tell any more
        CHILD_CHECK_EQ(zel::util::internal::DateLanguage::language(), std::string("zh_CN"));

        const std::vector<std::string> got = Recorder::events();
        const std::vector<std::string> overlay = withPrefix(got, "overlay:");
        const std::vector<std::string> expectedOverlay = {"overlay:new", "overlay:text Downloading...",
                                                          "overlay:text second", "overlay:delete"};
        CHILD_CHECK(overlay == expectedOverlay);
        CHILD_CHECK_EQ(std::count(got.begin(), got.end(), "page:evdev 0"), 1);
        CHILD_CHECK_EQ(std::count(got.begin(), got.end(), "page:evdev 1"), 0);
        // The page manager (its pages) goes before the databases close, the
        // overlay after them.
        auto ov = std::find(got.begin(), got.end(), "overlay:delete");
        auto pg = std::find(got.begin(), got.end(), "page:delete");
        CHILD_CHECK(pg < ov && ov != got.end());
    });
}

// With nothing installed the stand-ins let the runtime run headless.
// Two applications one after the other in one process, the first one's
// command window deleted by its own destructor (or left alone): the second
// builds only the windows registered with it.
TEST(AppRuntimeLifecycle, ASecondApplicationBuildsOnlyItsOwnCommandWindows) {
    for (bool deletedWithFirst : {true, false}) {
        SCOPED_TRACE(deletedWithFirst ? "deleted by the first application" : "left alive");
        runInChild([deletedWithFirst] {
            TempCwd cwd;
            installRecordingFakes();
            zel_simboard_init(800, 480, 0);
            zel::ZELPage* first = nullptr;
            auto* app = new TestApp();
            app->regCmdWindow(first, new RecWin("A"));
            if (deletedWithFirst) app->onDtor = [&first] { delete first; };
            installTestPump([&app] { app->quit(); });
            app->init();

            zel::ZELPage* second = nullptr;
            app = new TestApp();
            app->regCmdWindow(second, new RecWin("C"));
            app->init();
            const auto built = withPrefix(Recorder::events(), "A:");
            CHILD_CHECK_EQ(built.size(), 4u);  // by the first application only
            CHILD_CHECK_EQ(withPrefix(Recorder::events(), "C:").size(), 4u);
            if (!deletedWithFirst) delete first;
            delete second;
        });
    }
}

TEST(AppRuntimeLifecycle, DefaultsWithoutInstalledManagers) {
    runInChild([] {
        TempCwd cwd;
        Wiring::installFontManagerFactory(nullptr);
        Wiring::installLanguageManagerFactory(nullptr);
        zel::IRuntime* rt = zel::getRuntime();
        CHILD_CHECK(rt && rt->getIFntMgr() && rt->getIDvcMgr() && rt->getILanguageMgr() && rt->getIVarMgr());
        if (!rt) return;
        CHILD_CHECK(rt->getAppDefaultFnt() == nullptr);
        auto* fonts = dynamic_cast<zel::base::internal::NullFontManager*>(rt->getIFntMgr());
        CHILD_CHECK(fonts && fonts->fileOf("文泉驿微米黑") == "./fnt/wenquanyiweimihei.ttf");
        CHILD_CHECK_EQ(rt->getILanguageMgr()->getTag("星期一"), std::string("星期一"));
        CHILD_CHECK_EQ(rt->getILanguageMgr()->getTag("_L(\"关闭\")"), std::string("关闭"));
        CHILD_CHECK(rt->getIDvcMgr()->getDevice("x") == nullptr);
        static_cast<zel::AppRuntime*>(rt)->onUNetworkOTA("hello");  // logs only
        delete static_cast<zel::AppRuntime*>(rt);
    });
}

// The managers the library installs: a real default font, translations
// through the language manager, weekdays through the date formatter, and a
// date being formatted on another thread while the runtime goes.
TEST(AppRuntimeLifecycle, RealFontAndLanguageManagers) {
    runInChild([] {
        TempCwd cwd;
        ::mkdir("data", 0755);
        zel::db::DBMgr::restore(false);
        zel::db::DBMgr::closeAll();
        zel::IRuntime* rt = zel::getRuntime();
        CHILD_CHECK(rt != nullptr);
        if (!rt) return;
        void* font = rt->getAppDefaultFnt();
        CHILD_CHECK(font != nullptr);
        CHILD_CHECK(rt->getIFntMgr()->getFont(zel::AppRuntime::kDefaultFontName, 12, 0) == font);
        lv_point_t size{0, 0};
        lv_txt_get_size(&size, "关闭", static_cast<const lv_font_t*>(font), 0, 0, 0, LV_TEXT_FLAG_NONE);
        CHILD_CHECK(size.x > 0);

        zel::ILanguageManager* lm = rt->getILanguageMgr();
        const std::string close = "_L(\"关闭\")";
        CHILD_CHECK_EQ(lm->getTag(close), std::string("关闭"));
        const unsigned long long monday = 1700438400ULL;  // 2023-11-20 00:00 UTC, a Monday
        auto weekday = [&] {
            return zel::util::StringUtil::formatDate(monday, "", "", false, false, false, false, false, false,
                                                     true, false);
        };
        CHILD_CHECK_EQ(weekday(), std::string("星期一"));
        rt->setLanguage("en_US");
        CHILD_CHECK_EQ(lm->getTag(close), std::string("Close"));
        CHILD_CHECK_EQ(weekday(), std::string("Monday"));
        rt->setLanguage("es_ES");
        CHILD_CHECK_EQ(weekday(), std::string("Lunes"));

        std::atomic<bool> stop{false};
        std::atomic<int> formatted{0};
        std::thread formatter([&] {
            for (int i = 0; i < 1000000 && !stop.load(); ++i) {
                const std::string d = weekday();
                CHILD_CHECK(d == "Lunes" || d == "星期一");
                formatted.fetch_add(1);
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (formatted.load() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        delete static_cast<zel::AppRuntime*>(rt);
        // After the runtime the formatter shows the source text.
        CHILD_CHECK_EQ(weekday(), std::string("星期一"));
        stop.store(true);
        formatter.join();
        CHILD_CHECK(formatted.load() >= 10);
    });
}
