// Test kit of the widgets: one runtime per test executable with recording
// fakes, a graphics harness per test, a recording page manager that hands
// out answerable boxes, recorders of the operation log and the beeper, and
// a small test widget on a plain object.
//
//   class Clicks : public zel_test::WidgetTest {};
//   TEST_F(Clicks, ReachTheHandler) {
//       zel_test::TestWidget w(nullptr, "w");
//       w.setPos(10, 10);
//       w.setSize(100, 40);
//       pointer().click(50, 30);
//       EXPECT_EQ(pages().evdevCount(), ...);
//   }
//
// A test executable may install its own factories through the wiring unit
// in a static initialiser: the runtime is built at the first test's SetUp.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LvTestKit.h"
#include "base/IApplication.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/internal/Wiring.h"
#include "core/LvEvent.h"
#include "widgets/ZELWidget.h"

namespace zel {
class IRuntime;
class IVarManager;
class ZELPage;
}  // namespace zel

namespace zel_test {

class RecPageManager;

// A box that the test answers. Owned by the page manager that made it; it
// records what happened to it instead of deleting itself.
class RecBox : public zel::IDialog {
public:
    RecBox(RecPageManager* owner, std::string kind, std::string text)
        : owner_(owner), kind(std::move(kind)), text(std::move(text)) {}

    IDialog* onEventHandler(uint16_t key, zel::ZelObject* receiver, zel::LvEventHandler handler) override;
    void show() override { ++shown; }
    IDialog* onOK(std::function<void()> fn) override;
    IDialog* onCancel(std::function<void()> fn) override;
    IDialog* onDispose(std::function<void()> fn) override;
    // Records it and closes the box: the dispose callback only.
    void dismiss() override;

    // Answers as a real box does: the handlers of `key` (1 OK, 0 Cancel),
    // the OK or Cancel callback, the dispose callback; then it is closed.
    void answer(int key);
    bool open() const { return shown > 0 && !closed; }

    RecPageManager* owner_;
    std::string kind;  // "confirm", "login", ...
    std::string text;
    int shown = 0;
    int dismissed = 0;
    bool closed = false;
    std::vector<zel::EHandlerEntry> handlers;
    std::function<void()> ok, cancel, dispose;
};

// Counts input notifications, records pages opened and closed and boxes
// dismissed, and hands out RecBoxes.
class RecPageManager : public zel::IPageManager {
public:
    ~RecPageManager() override;
    zel::IPage* open(const std::string& name, int kind, zel::ZELWidget* parent) override;
    zel::IPage* open2(int, int, zel::ZELWidget*) override { return nullptr; }
    bool close(const std::string& name) override;
    zel::IPage* build(const std::string&, int, zel::ZELWidget*) override { return nullptr; }
    zel::ZELWidget* getCurrentPage() override { return nullptr; }
    zel::ZELWidget* getPage(const std::string&) override { return nullptr; }
    zel::IDialog* getMessageBox(const std::string& text, int) override { return make("message", text); }
    zel::IDialog* getConfirmBox(const std::string& text) override { return make("confirm", text); }
    zel::IDialog* getInputBox(const std::string& prompt, const std::string&) override { return make("input", prompt); }
    zel::IDialog* getProgressBox(const std::string& text, int, const std::string&) override {
        return make("progress", text);
    }
    zel::IDialog* getFileBox(const std::string& text) override { return make("file", text); }
    zel::IDialog* getLoginBox(const std::string& title) override { return make("login", title); }
    zel::IDialog* getLogoutBox(const std::string& title, const std::string&) override { return make("logout", title); }
    void setScreenSaver(const std::string&, int, int) override {}
    void setBackLightHoldingTime(int, int) override {}
    void notifyEvdevInput(bool flag) override {
        if (!flag) evdev_.fetch_add(1);
    }
    uint8_t getScreenSaverStatus() override { return 0; }
    uint8_t getScreenSaverType() override { return 0; }
    void mapping(int, const std::string&) override {}
    void bindSwitchPageVar(zel::IVariable*) override {}
    void addResidentPage(const std::string&) override {}
    void removeResidentPage(const std::string&) override {}
    void clearCache() override {}

    // notifyEvdevInput(false) calls so far.
    int evdevCount() const { return evdev_.load(); }
    // "open <name> <kind>", "close <name>", "dismiss <kind> <text>" in order.
    std::vector<std::string> events;
    std::vector<std::unique_ptr<RecBox>> boxes;
    RecBox* lastBox() { return boxes.empty() ? nullptr : boxes.back().get(); }
    void reset();

private:
    RecBox* make(const char* kind, const std::string& text);
    std::atomic<int> evdev_{0};
};

class TestWidget;

// Input pages for text areas: each opening hands out a page on the top layer
// covering the screen, with one child widget; closing hides it. A page named
// in `missing` does not open.
class RecInputPages : public RecPageManager {
public:
    ~RecInputPages() override;
    zel::IPage* open(const std::string& name, int kind, zel::ZELWidget* parent) override;
    bool close(const std::string& name) override;
    std::unique_ptr<zel::ZELPage> page;
    TestWidget* child = nullptr;
    std::vector<std::string> missing;
};

// The operation-log rows, each "window|control|action|tag|info".
class RecOpLog : public zel::base::internal::IOpLog {
public:
    void add(const std::string& window, const std::string& control, const std::string& action,
             const std::string& tag, const std::string& info) override;
    std::vector<std::string> rows;
};

// The beeps the hardware facade was asked for (detached threads: wait with
// waitFor).
std::vector<int> beeps();
void clearBeeps();

// The runtime of this test executable, built on first use with the
// executable's factories, ./data/default.db in a temporary working folder,
// the recording page manager and operation log.
zel::IRuntime* kitRuntime();
RecPageManager& kitPages();
RecOpLog& kitOpLog();
zel::IVarManager* kitVars();

// The project application of a page-manager test: the kit's runtime, and
// nothing to do but build the pages a test names.
class KitApplication : public zel::IApplication {
public:
    void init() override {}
    void suspend() override {}
    void resume() override {}
    void quit() override {}
    zel::IRuntime* getRuntime() override { return kitRuntime(); }
};

// Makes the kit's runtime use a font manager that hands out the graphics
// layer's built-in fonts for every family and size. Call before the first
// test (from a static initialiser). With the library's manager, which keeps
// the FreeType fonts it made, the fixture has it forget them when each test's
// layer shuts down (destroying them) and makes the application's default
// font again at each SetUp, so tests may use FreeType fonts too.
void installBuiltInFonts();

// One pass of the user-interface loop: the test thread's queued tasks, then
// the layer's timers.
void pump();

// Deletes every page in the page cache and the resident page ids. The cache
// is emptied first: a page's destruction takes its own entry out.
void dropCachedPages();

// Dismisses the boxes left on the screen and on the top layer (closing the
// last page shows one), then runs one pass of the loop.
void dismissBoxes();

// While it lives, a built-in font is the application's default font (for
// pictures that must not depend on the system's font files). Make it after
// the harness is up (SetUp).
class BuiltinDefaultFont {
public:
    BuiltinDefaultFont();
    ~BuiltinDefaultFont();
    BuiltinDefaultFont(const BuiltinDefaultFont&) = delete;
    BuiltinDefaultFont& operator=(const BuiltinDefaultFont&) = delete;

private:
    void* old_ = nullptr;
};

// A graphics harness (800 x 480 by default) per test; the recorders are
// emptied before each test.
class WidgetTest : public zel::lvkit::LvKitTest {
protected:
    explicit WidgetTest(lv_coord_t w = 800, lv_coord_t h = 480) : LvKitTest(w, h) {}
    void SetUp() override;
    void TearDown() override;

    RecPageManager& pages() { return kitPages(); }
    RecOpLog& opLog() { return kitOpLog(); }
    zel::IVarManager* vars() { return kitVars(); }
    // The runtime uses `pm` (owned by the test) until the end of the test.
    void usePageManager(zel::IPageManager* pm);

private:
    bool replacedPages_ = false;
};

// A widget on a plain layer object, with the base's protected operations
// open to tests. Parent widget null: on `parentObj` (null: the active
// screen). `pageStyle`: the click handler listens to every event.
class TestWidget : public zel::ZELWidget {
public:
    TestWidget(zel::ZELWidget* parent, const std::string& id, bool pageStyle = false, lv_obj_t* parentObj = nullptr);
    ~TestWidget() override;

    void onDataChanged(zel::ZelObject* sender, zel::IVariable* variable) override;
    // (sender, variable) of each onDataChanged call.
    std::vector<std::pair<zel::ZelObject*, zel::IVariable*>> changes;
    std::function<void()> onDestroy;

    using zel::ZELWidget::addHelper;
    using zel::ZELWidget::addOpLog;
    using zel::ZELWidget::aliveToken;
    using zel::ZELWidget::dispatchEvent;
    using zel::ZELWidget::forgetBox;
    using zel::ZELWidget::getHelper;
    using zel::ZELWidget::heldBox;
    using zel::ZELWidget::holdBox;
    using zel::ZELWidget::helperHoldsHidden;
    using zel::ZELWidget::priv;
    int cachedX() const { return mX; }
    int cachedY() const { return mY; }
    int cachedW() const { return mW; }
    int cachedH() const { return mH; }
};

}  // namespace zel_test
