// test-labels: threads
// A project application with the board started first: the screen size is
// the display's, command windows are real pages with their life cycle, and
// the application's loop runs the graphics layer (a page timer quits it).
// Each application lives in a child process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/internal/Wiring.h"
#include "support/TestSupport.h"
#include "type/TInt.h"
#include "util/Util.h"
#include "widgets/LVTimer.h"
#include "widgets/ZELPage.h"
#include "zel_board_input.h"

using namespace zel_test;

namespace {

// Runs an application from start to quit in a child process and checks what happened on the way.
// App registers a Window, whose life-cycle hooks, bound Counter and timer each append to g_steps.
// The timer's tick quits the application, which lets init() return, and the test then compares the
// whole list in order. A second test checks the default screen size without a board.
std::vector<std::string> g_steps;

class Counter : public zel::ZELWidget {
public:
    explicit Counter(zel::ZELWidget* parent) : ZELWidget(nullptr, parent, "counter") {
        lv_obj_t* o = lv_obj_create(parent->getObj());
        setObj(o);
        lv_obj_set_user_data(o, this);
    }
    void onDataChanged(zel::ZelObject*, zel::IVariable*) override { g_steps.push_back("counter refreshed"); }
};

class Window : public zel::ZELPage {
public:
    explicit Window(zel::HmiAppBase* app) : zel::ZELPage(zel::getRuntime(), 0, "cmd", ""), app_(app) {}
    void onInit() override { g_steps.push_back("onInit"); }
    void createParts() override {
        g_steps.push_back("createParts");
        auto* c = new Counter(this);
        // The refresh comes later than this call: the expected list has it after "display", not
        // after "createParts".
        c->bindData(&value_);
    }
    void onLoad() override {
        g_steps.push_back("onLoad");
        auto* t = new zel::LVTimer(this, 60, 0);
        t->onTimerHandler(this, static_cast<zel::LvEventHandler>(&Window::tick));
        t->start();
    }
    void display() override {
        g_steps.push_back("display");
        ZELPage::display();
    }
    void tick(uint16_t, zel::LvEvent) {
        g_steps.push_back("timer");
        app_->quit();
    }

private:
    zel::HmiAppBase* app_;
    zel::data::TInt value_{"value"};
};

class App : public TestApp {
public:
    // win is already null here, since member initializers run before the constructor body. Window
    // only stores the App pointer until its timer ticks.
    App() { regCmdWindow(win, new Window(this)); }
    zel::ZELPage* win = nullptr;
};

std::pair<int, int> screenSize() {
    // Width sits in the low 32 bits and height in the high 32, so (600 << 32) | 1024 gives {1024,
    // 600}.
    const uint64_t v = zel::util::Util::getScrSize();
    return {static_cast<int>(v & 0xFFFFFFFFu), static_cast<int>(v >> 32)};
}

}  // namespace

TEST(PageLoop, ScreenSizeCommandWindowAndTheGraphicsPump) {
    runInChild([] {
        TempCwd cwd;
        zel_simboard_init(1024, 600, 0);
        auto* app = new App();
        CHILD_CHECK(screenSize() == std::make_pair(1024, 600));
        CHILD_CHECK(dynamic_cast<zel::ZELPage*>(app->win) != nullptr);
        // A bound on the wait, without a pump of the test's own.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread guard([&] {
            std::unique_lock<std::mutex> lk(m);
            // The predicate is checked before waiting, so a guard that starts after done is set
            // returns at once. False means ten seconds passed with init() still blocked.
            if (cv.wait_for(lk, std::chrono::seconds(10), [&] { return done; })) return;
            ChildChecks::get().fail("the page timer never fired", __FILE__, __LINE__);
            ChildChecks::get().finish();
        });
        app->init();
        {
            std::lock_guard<std::mutex> lk(m);
            done = true;
        }
        cv.notify_one();
        // Joining is required before the locals it captured by reference go away; destroying a
        // joinable thread would terminate the process.
        guard.join();
        CHILD_CHECK(g_steps == (std::vector<std::string>{"onInit", "createParts", "onLoad", "display",
                                                          "counter refreshed", "timer"}));
    });
}

TEST(PageLoop, WithoutADisplayTheScreenSizeStaysTheDefault) {
    runInChild([] {
        TempCwd cwd;
        auto* app = new TestApp();
        CHILD_CHECK(screenSize() == std::make_pair(800, 480));
        // No Window is registered here, so the pump's callback is what ends init().
        installTestPump([app] { app->quit(); });
        app->init();
    });
}
