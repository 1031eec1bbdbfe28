// test-labels: threads
// The application base: saved values across processes, the loop's passes,
// quitting and the small operations. Each lifecycle runs in a child process.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "lvgl.h"
#include "type/TFloat.h"
#include "util/Util.h"
#include "util/internal/ClockSource.h"
#include "widgets/ZELWidget.h"
#include "zel_lvgl_ext.h"
#include "support/TestSupport.h"
#include "widgets/ZELTextAreaInfo.h"

using namespace zel_test;

namespace {

// A folder both child processes of a test use: made by the parent, handed
// to the children through the environment (a child re-runs the test body).
class SharedDir {
public:
    SharedDir() {
        const char* env = std::getenv(kEnv);
        if (env) {
            path_ = env;
            return;
        }
        dir_ = std::make_unique<TempDir>();
        path_ = dir_->path();
        ::setenv(kEnv, path_.c_str(), 1);
    }
    ~SharedDir() {
        if (dir_) ::unsetenv(kEnv);
    }
    const std::string& path() const { return path_; }

private:
    static constexpr const char* kEnv = "ZEL_TEST_SHARED_DIR";
    std::unique_ptr<TempDir> dir_;
    std::string path_;
};

const char* const kQuoted = "He said \"it's\", then 'no'";

// Scheduler state of a thread of this process ('S' while it sleeps in a wait).
char threadState(long tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto p = text.rfind(") ");
    return p == std::string::npos || p + 2 >= text.size() ? '?' : text[p + 2];
}

}  // namespace

// A savable value saved by one process is loaded by the next; rows for
// variables that are not savable, untyped or unknown change nothing.
TEST(HmiApp, SavedValuesReachTheNextProcess) {
    SharedDir shared;
    runInChild([&] {
        if (::chdir(shared.path().c_str()) != 0) std::abort();
        auto* app = new TestApp();
        app->onReadyFn = [app] {
            zel::IVarManager* vars = app->getRuntime()->getIVarMgr();
            vars->add("recipe_name", 2, R"({"s":"1"})")->set(kQuoted);
            vars->add("plain", 2, "{}")->set("initial");
            CHILD_CHECK_EQ(vars->saveAll(), 1);
            zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
            for (const char* row : {"('plain','from_db')", "('$null','x')", "('nosuch','y')"})
                CHILD_CHECK(db->execute(std::string("INSERT INTO S_CFG(K,V) VALUES") + row));
            app->quit();
        };
        app->init();
    });
    runInChild([&] {
        if (::chdir(shared.path().c_str()) != 0) std::abort();
        auto* app = new TestApp();
        zel::IVarManager* vars = app->getRuntime()->getIVarMgr();
        app->onConstruct = [vars] {
            vars->add("recipe_name", 2, R"({"s":"1"})");
            vars->add("plain", 2, "{}")->set("initial");
        };
        app->onReadyFn = [app, vars] {
            CHILD_CHECK_EQ(vars->get("recipe_name")->toStr(0), std::string(kQuoted));
            CHILD_CHECK_EQ(vars->get("plain")->toStr(0), std::string("initial"));
            CHILD_CHECK_EQ(vars->get("$null")->toStr(0), std::string());
            app->quit();
        };
        app->init();
    });
}

// Every savable kind comes back exactly in the next process: floats with
// all their digits, a value assigned as a double, a text up to its zero
// byte, the language; the savable flag may be a JSON boolean.
TEST(HmiApp, SavedValuesReturnExactly) {
    SharedDir shared;
    const std::string zeroText("ab\0cd", 5);
    auto declare = [](zel::IVarManager* vars) {
        vars->add("i", 0, R"({"s":"1"})");
        vars->add("big", 1, R"({"s":true})");
        vars->add("pi", 1, R"({"s":"1"})");
        vars->add("tenth", 1, R"({"s":"1"})");
        vars->add("tenthText", 2, R"({"s":"1"})");
        vars->add("zero", 2, R"({"s":"1"})");
        vars->add("unsaved", 1, R"({"s":false})");
    };
    runInChild([&] {
        if (::chdir(shared.path().c_str()) != 0) std::abort();
        auto* app = new TestApp();
        zel::IVarManager* vars = app->getRuntime()->getIVarMgr();
        app->onConstruct = [vars, declare] { declare(vars); };
        app->onReadyFn = [app, vars, zeroText] {
            *vars->get("i") = -123456789;
            *vars->get("big") = 1234567.0f;
            *vars->get("pi") = 3.14159274f;
            *vars->get("tenth") = 0.1;
            *vars->get("tenthText") = 0.1;
            vars->get("zero")->set(zeroText);
            *vars->get("unsaved") = 2.5f;
            vars->get("$language")->set("en_US");
            CHILD_CHECK_EQ(vars->saveAll(), 1);
            app->quit();
        };
        app->init();
    });
    runInChild([&] {
        if (::chdir(shared.path().c_str()) != 0) std::abort();
        auto* app = new TestApp();
        zel::IVarManager* vars = app->getRuntime()->getIVarMgr();
        app->onConstruct = [vars, declare] { declare(vars); };
        app->onReadyFn = [app, vars] {
            CHILD_CHECK_EQ(static_cast<int>(*vars->get("i")), -123456789);
            // The stored floats themselves (their display text has six digits).
            auto floatOf = [vars](const char* name) {
                auto* f = dynamic_cast<zel::data::TFloat*>(vars->get(name));
                return f ? f->get() : -1.0f;
            };
            CHILD_CHECK_EQ(floatOf("big"), 1234567.0f);
            CHILD_CHECK_EQ(floatOf("pi"), 3.14159274f);
            CHILD_CHECK_EQ(floatOf("tenth"), 0.1f);
            CHILD_CHECK_EQ(static_cast<double>(*vars->get("tenthText")), 0.1);
            CHILD_CHECK_EQ(vars->get("zero")->toStr(0), std::string("ab"));
            CHILD_CHECK_EQ(floatOf("unsaved"), 0.0f);
            CHILD_CHECK_EQ(vars->get("$language")->toStr(0), std::string("en_US"));
            app->quit();
        };
        app->init();
    });
}

// A task posted while the loop waits inside exec(20) ends the wait and runs
// after exactly one pump; quit() from inside the pump ends init() after that
// pass, onQuit runs once and the application is destroyed before init()
// returns.
TEST(HmiApp, LoopPassesAndQuitFromThePump) {
    runInChild([] {
        TempCwd cwd;
        auto* app = new TestApp();
        std::atomic<int> pumps{0};
        std::atomic<long> uiTid{0};
        std::atomic<int> pumpsAtPost{-1}, pumpsAtRun{-1};
        int quitAtPass = -1, onQuitCalls = 0;
        bool destroyed = false;
        std::thread poster;
        app->onReadyFn = [&] { uiTid = static_cast<long>(::syscall(SYS_gettid)); };
        app->onQuitFn = [&] { ++onQuitCalls; };
        app->onDtor = [&] { destroyed = true; };
        zel::ZelLooper* ui = zel::ZelLooper::currentLooper();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        installTestPump([&] {
            int n = ++pumps;
            if (n == 2) {
                // Posts once the user-interface thread sleeps in the loop's wait.
                poster = std::thread([&] {
                    CHILD_CHECK(waitFor([&] { return threadState(uiTid) == 'S'; }));
                    pumpsAtPost = pumps.load();
                    post(ui, [&] { pumpsAtRun = pumps.load(); });
                });
            }
            if (quitAtPass < 0 && (pumpsAtRun >= 0 || std::chrono::steady_clock::now() > deadline)) {
                quitAtPass = n;
                app->quit();
                app->quit();
            }
        });
        app->init();
        CHILD_CHECK(destroyed);
        poster.join();
        // The post wakes the loop: the task runs in the pass right after it.
        // A pass the loop's own time-out starts between the count being read
        // and the post (seen under the sanitizers on a loaded machine) may
        // come first.
        CHILD_CHECK(pumpsAtRun - pumpsAtPost >= 1 && pumpsAtRun - pumpsAtPost <= 2);
        CHILD_CHECK_EQ(onQuitCalls, 1);
        CHILD_CHECK_EQ(pumps.load(), quitAtPass);  // no pump after the quitting pass
    });
}

namespace {

using zel::util::internal::ClockSource;

// The layer's tick and the delayed tasks' due times both read the pinned
// monotonic clock, which each pass of the test pump moves by 20 ms.
uint32_t pinnedTickMs() { return static_cast<uint32_t>(ClockSource::monoNowNs() / 1000000); }
constexpr int64_t kT0Ms = 1000000;
int64_t pinnedMs() { return ClockSource::monoNowNs() / 1000000 - kT0Ms; }
void pinMs(int64_t ms) { ClockSource::pin((kT0Ms + ms) * 1000000, (kT0Ms + ms) * 1000000); }

}  // namespace

// A task due in 2 s on the user-interface looper holds neither the pump (a
// 10 ms layer timer fires on every pass) nor a quit() from another thread
// (it acts within a pass); left alone, the task runs once, on its due pass.
TEST(HmiApp, ADelayedTaskNeverHoldsTheLoop) {
    const struct {
        const char* name;
        int64_t quitAtMs;
        bool quitFromAnotherThread;
        int delayedRuns;
    } cases[] = {
        {"quit from another thread at 300 ms", 300, true, 0},
        {"the task left to run", 2100, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runInChild([&c] {
            TempCwd cwd;
            pinMs(0);
            lv_init();
            zel_lv_tick_set_source(pinnedTickMs);
            auto* app = new TestApp();
            std::atomic<int> passes{0};
            int fires = 0, delayedRuns = 0, passesAtDelayed = -1;
            int64_t delayedAtMs = -1;
            app->onReadyFn = [&] {
                auto* delayed = zel::makeZelTask<zel::ZelDelayTaskPolicy>(nullptr, [&] {
                    ++delayedRuns;
                    delayedAtMs = pinnedMs();
                    passesAtDelayed = passes.load();
                });
                delayed->setTtl(2000);
                zel::ZelTaskBase* task = delayed;
                zel::ZelLooper::currentLooper()->enqueue(task);
                lv_timer_create([](lv_timer_t* t) { ++*static_cast<int*>(t->user_data); }, 10, &fires);
            };
            // A second thread waits for the pump to reach the quitting time
            // (and quits from there when the case says so). When the loop is
            // held it moves the clock on itself after a while, so the loop
            // ends and the checks fail instead of hanging.
            std::mutex mtx;
            std::condition_variable cv;
            bool reached = false;
            int quitPass = -1;
            std::atomic<bool> quitDone{false};
            std::atomic<int> passesAfterQuit{0};
            std::thread helper([&] {
                {
                    std::unique_lock<std::mutex> lk(mtx);
                    if (!cv.wait_for(lk, std::chrono::seconds(20), [&] { return reached; })) {
                        CHILD_CHECK(!"the pump never reached the quitting time");
                        pinMs(2000);
                    }
                }
                if (!c.quitFromAnotherThread) return;
                app->quit();
                quitDone = true;
            });
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            installTestPump([&] {
                if (quitDone) ++passesAfterQuit;
                const int n = ++passes;
                if (std::chrono::steady_clock::now() > bound) {
                    CHILD_CHECK(!"the loop never reached the quitting time");
                    app->quit();
                    return;
                }
                pinMs(20 * n);
                lv_timer_handler();
                if (pinnedMs() < c.quitAtMs || quitPass >= 0) return;
                quitPass = n;
                {
                    std::lock_guard<std::mutex> lk(mtx);
                    reached = true;
                    cv.notify_one();
                }
                if (!c.quitFromAnotherThread) {
                    app->quit();
                    quitDone = true;
                }
            });
            app->init();
            helper.join();
            CHILD_CHECK_EQ(quitPass, static_cast<int>(c.quitAtMs / 20));
            // The quit acts within a pass (two when the pass it came in had
            // overrun its period on a busy machine); from the loop's own
            // thread at once.
            CHILD_CHECK(passesAfterQuit.load() <= (c.quitFromAnotherThread ? 2 : 0));
            CHILD_CHECK(fires >= quitPass);  // the timer kept its period
            CHILD_CHECK_EQ(delayedRuns, c.delayedRuns);
            if (c.delayedRuns > 0) {
                CHILD_CHECK_EQ(delayedAtMs, int64_t(2000));
                CHILD_CHECK_EQ(passesAtDelayed, 100);
            }
            ClockSource::unpin();
        });
    }
}

// The screen size follows the display: registered before the application
// is made, in onInit or in onReady, and turned, by the widget base or
// directly.
TEST(HmiApp, TheScreenSizeFollowsTheDisplay) {
    enum When { kBefore, kOnInit, kOnReady };
    for (When when : {kBefore, kOnInit, kOnReady}) {
        SCOPED_TRACE(when);
        runInChild([when] {
            TempCwd cwd;
            lv_init();
            auto size = [] {
                const uint64_t v = zel::util::Util::getScrSize();
                return std::to_string(uint32_t(v)) + "x" + std::to_string(uint32_t(v >> 32));
            };
            lv_disp_t* disp = nullptr;
            auto make = [&] { disp = zel_lv_headless_display_create(1024, 600); };
            if (when == kBefore) make();
            auto* app = new TestApp();
            std::vector<std::string> seen;
            app->onInitFn = [&] {
                if (when == kOnInit) make();
            };
            app->onReadyFn = [&] {
                seen.push_back(size());
                if (when == kOnReady) make();
            };
            int pass = 0;
            installTestPump([&] {
                seen.push_back(size());
                switch (++pass) {
                case 1: zel::ZELWidget::rotateDisp(90); seen.push_back(size()); break;
                case 2: lv_disp_set_rotation(disp, 0); break;
                default: app->quit();
                }
            });
            app->init();
            const std::string before = when == kOnReady ? "800x480" : "1024x600";
            CHILD_CHECK_EQ(seen.size(), size_t(5));
            CHILD_CHECK_EQ(seen[0], before);            // in onReady
            CHILD_CHECK_EQ(seen[1], std::string("1024x600"));  // the first pass
            CHILD_CHECK_EQ(seen[2], std::string("600x1024"));  // turned by the widget base
            CHILD_CHECK_EQ(seen[3], std::string("600x1024"));
            CHILD_CHECK_EQ(seen[4], std::string("1024x600"));  // turned back by the layer itself
        });
    }
}

// quit() while init() is not running destroys the application at once;
// suspend/resume only call their hooks; onThreadRun runs queued work;
// regNumPadPage names the number pad.
TEST(HmiApp, OperationsOutsideTheLoop) {
    runInChild([] {
        TempCwd cwd;
        struct App : TestApp {
            void onSuspend() override { ++suspends; }
            void onResume() override { ++resumes; }
            int suspends = 0, resumes = 0;
        };
        auto* app = new App();
        bool destroyed = false, ran = false;
        app->onDtor = [&] { destroyed = true; };
        app->suspend();
        app->resume();
        app->resume();
        CHILD_CHECK(app->suspends == 1 && app->resumes == 2);
        app->regNumPadPage("numpad");
        CHILD_CHECK_EQ(zel::ZELTextAreaInfo::currentInputPageId, std::string("numpad"));
        post(zel::ZelLooper::currentLooper(), [&] { ran = true; });
        CHILD_CHECK_EQ(app->onThreadRun(), 1);
        CHILD_CHECK(ran);
        app->quit();
        CHILD_CHECK(destroyed);
        CHILD_CHECK(zel::getRuntime() == nullptr);
    });
}
