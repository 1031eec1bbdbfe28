// test-labels: threads
// test-process: fonts
// The dialog base (size table, handlers and callbacks, close and dismiss),
// the message box and the confirm dialog, on the widget kit with clicks.
// The kit's runtime has the real language manager on ./data/default.db.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/ConfirmDialog.h"
#include "base/DialogBoxBase.h"
#include "base/IVarManager.h"
#include "base/InputDialog.h"
#include "base/IVariable.h"
#include "base/MsgBox.h"
#include "base/internal/Wiring.h"
#include "zel_board_input.h"
#include "support/TestSupport.h"
#include "util/KVUtil.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTextArea.h"

using namespace zel_test;
using zel::ConfirmDialog;
using zel::LvEvent;
using zel::MsgBox;
using zel::base::internal::Wiring;

namespace {

// Before the kit builds its runtime at the first test.
[[maybe_unused]] const bool kBuiltInFonts = (installBuiltInFonts(), true);

// The base with its sizing fields open to the test.
class Probe : public zel::DialogBoxBase {
public:
    // The tests call calcDialogSize() on it and read the results without show(), so geometry is
    // checked with no box opened.
    Probe() : zel::DialogBoxBase(kitRuntime(), nullptr) {}
    uint16_t x() const { return boxX; }
    uint16_t y() const { return boxY; }
    uint16_t w() const { return boxWidth; }
    uint16_t h() const { return boxHeight; }
    // Copied into a vector so that a table row can be compared with one expectation, whatever
    // container the base uses.
    std::vector<int> fonts() const { return std::vector<int>(fontSizes.begin(), fontSizes.end()); }
};

class Keys : public zel::ZelObject {
public:
    // An entry is the handler's letter followed by the key it was called with, so "a1" then "b1"
    // proves both the order and the key.
    void a(uint16_t key, LvEvent) { log.push_back("a" + std::to_string(key)); }
    void b(uint16_t key, LvEvent) { log.push_back("b" + std::to_string(key)); }
    // Logs before it dismisses, so the call is on record whatever dismiss() does. Without a box
    // set it only logs.
    void dismissOwn(uint16_t key, LvEvent) {
        log.push_back("d" + std::to_string(key));
        if (box) box->dismiss();
    }
    std::vector<std::string> log;
    // Not owned. The dialog frees itself after closing, so this pointer must not be followed once
    // the answer is over.
    zel::IDialog* box = nullptr;
};

class Dialogs : public WidgetTest {
protected:
    // The size is a parameter because DialogFocus passes 0 x 0 and gets its display from the
    // simulated board.
    explicit Dialogs(lv_coord_t w = 800, lv_coord_t h = 480) : WidgetTest(w, h) {}
    void TearDown() override {
        // The screen size is shared state that outlives a test. The size table changes it, and the
        // click points below hold only for 800 x 480, so it is put back after every test.
        Wiring::setScreenSize(800, 480);
        WidgetTest::TearDown();
    }
};

// Centre of a box part given in box coordinates, on the 800 x 480 screen
// (row 6: the box is at 260, 152).
lv_point_t at(int x, int y) { return lv_point_t{static_cast<lv_coord_t>(260 + x), static_cast<lv_coord_t>(152 + y)}; }
// OK is 135 x 53 at (5, 122) in the box, so half its size is added: 260 + 5 + 67 = 332 and 152 +
// 122 + 26 = 300 on the screen.
const lv_point_t kOk = at(5 + 67, 122 + 26);
// Same row as OK, at (472, 300). Tests that loop over both buttons can therefore tell them apart
// by x alone.
const lv_point_t kCancel = at(145 + 67, 122 + 26);
// The message box has a single button, 120 x 50 at (80, 114), whose centre is (400, 291) on the
// screen.
const lv_point_t kClose = at(80 + 60, 114 + 25);

}  // namespace

TEST_F(Dialogs, SizeTableByScreenBoxSizeAndFontLevel) {
    struct Row {
        int sw, sh, box, font;
        int w, h, x, y;
        std::vector<int> fonts;
    };
    // The position follows from the size by centring: (800 - 280) / 2 = 260 and (480 - 176) / 2 =
    // 152. On the 100 x 60 screen the same sum gives -30 and -15, which are held at 0. Font levels
    // 0, 1 and 2 give the same three sizes on the 800 x 480 row, while 24 is taken as the size
    // itself for all three.
    const Row rows[] = {
        {800, 480, 1, 1, 280, 176, 260, 152, {22, 20, 18}},
        {1024, 600, 3, 1, 400, 296, 312, 152, {28, 26, 24}},
        {480, 272, 0, 1, 220, 116, 130, 78, {16, 16, 14}},
        {500, 300, 2, 1, 160, 90, 170, 105, {18, 16, 12}},   // landscape, in no band
        {300, 400, 3, 1, 160, 90, 70, 155, {18, 16, 12}},    // portrait, in no band
        {240, 320, 2, 1, 120, 80, 60, 120, {12, 10, 10}},
        {272, 480, 1, 1, 160, 180, 56, 150, {22, 20, 18}},
        {600, 600, 0, 1, 360, 400, 120, 100, {24, 22, 20}},  // square: portrait
        {600, 600, 1, 1, 380, 420, 110, 90, {26, 24, 22}},
        {600, 600, 2, 1, 390, 410, 105, 95, {28, 26, 24}},
        {600, 600, 3, 1, 400, 440, 100, 80, {30, 28, 26}},
        {800, 480, 7, 1, 280, 176, 260, 152, {22, 20, 18}},  // as box size 1
        {800, 480, 1, 0, 280, 176, 260, 152, {22, 20, 18}},
        {800, 480, 1, 2, 280, 176, 260, 152, {22, 20, 18}},
        {800, 480, 1, 24, 280, 176, 260, 152, {24, 24, 24}},
        {100, 60, 1, 1, 160, 90, 0, 0, {18, 16, 12}},        // larger than the screen: kept at the corner
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.sw) + "x" + std::to_string(r.sh) + " box " + std::to_string(r.box) + " font " +
                     std::to_string(r.font));
        // The new screen size has to be in place before calcDialogSize() runs. A fresh Probe for
        // each row keeps the previous row's settings out of the result.
        Wiring::setScreenSize(r.sw, r.sh);
        Probe p;
        p.setBoxSize(r.box)->setFontSize(r.font);
        p.calcDialogSize();
        EXPECT_EQ(p.w(), r.w);
        EXPECT_EQ(p.h(), r.h);
        EXPECT_EQ(p.x(), r.x);
        EXPECT_EQ(p.y(), r.y);
        EXPECT_EQ(p.fonts(), r.fonts);
    }
}

TEST_F(Dialogs, OkRunsKeyOneHandlersThenTheCallbackThenCloses) {
    Keys keys;
    std::vector<std::string> order;
    // The dispose callback takes over the only strong reference, so the weak pointer expires
    // exactly when the dialog destroys its callbacks. That makes the dialog's end visible without
    // touching freed memory.
    auto sentinel = std::make_shared<int>(1);
    std::weak_ptr<int> alive = sentinel;
    auto* box = new ConfirmDialog(kitRuntime(), nullptr, "sure?");
    box->onEventHandler(1, &keys, static_cast<zel::LvEventHandler>(&Keys::a))
        ->onEventHandler(1, &keys, static_cast<zel::LvEventHandler>(&Keys::b))
        ->onEventHandler(0, &keys, static_cast<zel::LvEventHandler>(&Keys::a))
        ->onOK([&] { order.push_back("ok"); })
        ->onOK(nullptr)  // empty: the first stays
        ->onCancel([&] { order.push_back("cancel"); })
        ->onOpen([&] { order.push_back("open"); })
        ->onDispose([&, s = std::move(sentinel)] { order.push_back("dispose"); });
    // The open callback has run by the time show() returns, which is why it is expected alone
    // before any click.
    box->show();
    EXPECT_EQ(order, std::vector<std::string>{"open"});
    EXPECT_FALSE(alive.expired());
    // The press runs the whole answer and frees the dialog as well, so box is dangling from here
    // on and only the logs may be read.
    pointer().click(kOk.x, kOk.y);
    EXPECT_EQ(keys.log, (std::vector<std::string>{"a1", "b1"}));
    EXPECT_EQ(order, (std::vector<std::string>{"open", "ok", "dispose"}));
    EXPECT_TRUE(alive.expired()) << "the dialog is gone once it closed";
}

TEST_F(Dialogs, OneHandlerForBothKeysHearsTheButtonPressed) {
    for (const lv_point_t& where : {kOk, kCancel}) {
        Keys keys;
        auto* box = new ConfirmDialog(kitRuntime(), nullptr, "?");
        // One object and one method are registered under both keys. The key passed in must come
        // from the button pressed, not from whichever registration was made last.
        box->onEventHandler(0, &keys, static_cast<zel::LvEventHandler>(&Keys::a))
            ->onEventHandler(1, &keys, static_cast<zel::LvEventHandler>(&Keys::a));
        box->show();
        pointer().click(where.x, where.y);
        EXPECT_EQ(keys.log, std::vector<std::string>{where.x == kOk.x ? "a1" : "a0"});
    }
}

TEST_F(Dialogs, DismissClosesWithoutAnAnswer) {
    Keys keys;
    int ok = 0, cancel = 0, disposed = 0;
    auto sentinel = std::make_shared<int>(1);
    std::weak_ptr<int> alive = sentinel;
    auto* box = new ConfirmDialog(kitRuntime(), nullptr, "?");
    box->onEventHandler(1, &keys, static_cast<zel::LvEventHandler>(&Keys::a))
        ->onEventHandler(0, &keys, static_cast<zel::LvEventHandler>(&Keys::a))
        ->onOK([&] { ++ok; })
        ->onCancel([&] { ++cancel; })
        ->onDispose([&, s = std::move(sentinel)] { ++disposed; });
    box->show();
    // The dispose callback runs inside dismiss(), but the object itself lives on until the main
    // loop's next pass. The sentinel is therefore tested only after pump().
    box->dismiss();
    EXPECT_TRUE(keys.log.empty());
    EXPECT_EQ(ok + cancel, 0);
    EXPECT_EQ(disposed, 1);
    pump();  // freed by the main loop's pass
    EXPECT_TRUE(alive.expired());
}

// A handler or the dispose callback that dismisses its own box while the box
// answers: nothing happens there, the answer goes on and the box closes once.
TEST_F(Dialogs, DismissDuringTheAnswerIsIgnored) {
    Keys keys;
    int ok = 0, disposed = 0;
    auto* box = new ConfirmDialog(kitRuntime(), nullptr, "?");
    keys.box = box;
    box->onEventHandler(1, &keys, static_cast<zel::LvEventHandler>(&Keys::dismissOwn))
        ->onOK([&] { ++ok; })
        ->onDispose([&] {
            // Counted before the nested dismiss(), so if that call closed the box again the count
            // would go to 2 and the test would fail. The pointer is still valid here because the
            // box is freed only after this callback.
            ++disposed;
            keys.box->dismiss();
        });
    box->show();
    pointer().click(kOk.x, kOk.y);
    EXPECT_EQ(keys.log, std::vector<std::string>{"d1"});
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(disposed, 1);
}

TEST_F(Dialogs, PartsOfTheConfirmAndMessageBoxes) {
    auto* confirm = new ConfirmDialog(kitRuntime(), nullptr, "question");
    confirm->show();
    EXPECT_EQ(confirm->getId(), "ConfirmDialog");
    zel::ZELWidget* root = confirm->getRootWidget();
    ASSERT_NE(root, nullptr);
    // The root panel is placed on the screen at the position from the size table, while the parts
    // below are measured inside that panel.
    EXPECT_EQ(lv_obj_get_x(root->getObj()), 260);
    EXPECT_EQ(lv_obj_get_y(root->getObj()), 152);
    struct Part {
        int x, y, w, h;
    };
    // Children come in the order they were made, and the other tests rely on it when they fetch OK
    // as child 1 and Cancel as child 2.
    std::vector<Part> parts;
    for (uint32_t i = 0; i < root->getChildCnt(); ++i) {
        lv_obj_t* o = root->getChildWidget(static_cast<int>(i))->getObj();
        parts.push_back(Part{lv_obj_get_x(o), lv_obj_get_y(o), lv_obj_get_width(o), lv_obj_get_height(o)});
    }
    // An assertion that stops the test, since the three indexed reads below would run past the end
    // of a shorter list.
    ASSERT_EQ(parts.size(), 3u);
    auto same = [](const Part& p, const Part& q) { return p.x == q.x && p.y == q.y && p.w == q.w && p.h == q.h; };
    EXPECT_TRUE(same(parts[0], Part{5, 5, 270, 107}));     // the question
    EXPECT_TRUE(same(parts[1], Part{5, 122, 135, 53}));    // OK
    EXPECT_TRUE(same(parts[2], Part{145, 122, 135, 53}));  // Cancel
    confirm->dismiss();

    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        auto* msg = new MsgBox(kitRuntime(), nullptr, "note", kind);
        msg->show();
        EXPECT_EQ(msg->getId(), "MsgBox");
        zel::ZELWidget* r = msg->getRootWidget();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->getChildCnt(), 2u);
        // Both raw pointers are good only until the click at the end of this pass, which deletes
        // the box and its parts.
        lv_obj_t* label = r->getChildWidget(0)->getObj();
        lv_obj_t* close = r->getChildWidget(1)->getObj();
        EXPECT_EQ(lv_obj_get_x(label), 5);
        EXPECT_EQ(lv_obj_get_y(label), 15);
        EXPECT_EQ(lv_obj_get_width(label), 270);
        EXPECT_EQ(lv_obj_get_height(label), 99);
        // The button is centred, 80 + 120 + 80 = 280, and starts where the text ends, 15 + 99 =
        // 114.
        EXPECT_EQ(lv_obj_get_x(close), 80);
        EXPECT_EQ(lv_obj_get_y(close), 114);
        EXPECT_EQ(lv_obj_get_width(close), 120);
        EXPECT_EQ(lv_obj_get_height(close), 50);
        EXPECT_EQ(msg->getCloseButton()->getObj(), close);
        // Both colours go through lv_color_hex(), so they are reduced to the display's colour
        // depth just as the style's colour is, and the raw values can be compared. Only kind 1 is
        // red.
        const uint32_t red = lv_color_hex(0xFF0000).full, black = lv_color_hex(0x000000).full;
        EXPECT_EQ(lv_obj_get_style_text_color(label, LV_PART_MAIN).full, kind == 1 ? red : black);
        // Close answers as OK and deletes the box inside its own click.
        int closed = 0;
        // Set after show(), and still called: the callback is looked up when the button is
        // pressed, not when the box opens.
        msg->onOK([&] { ++closed; });
        pointer().click(kClose.x, kClose.y);
        EXPECT_EQ(closed, 1);
    }
}

// The box covers the screen: a click outside it reaches nothing beneath.
TEST_F(Dialogs, ClicksOutsideTheBoxReachNothingBeneath) {
    Keys beneath;
    TestWidget w(nullptr, "w");
    w.setPos(10, 10);
    w.setSize(100, 40);
    w.onEventHandler(7, &beneath, static_cast<zel::LvEventHandler>(&Keys::a));
    // The point lies inside the widget, which spans 10 to 110 across and 10 to 50 down, and well
    // outside the box that starts at (260, 152). This first click proves that the widget hears
    // clicks at all, without which the check under the open box would mean nothing.
    pointer().click(50, 30);
    EXPECT_EQ(beneath.log.size(), 1u);
    auto* box = new ConfirmDialog(kitRuntime(), nullptr, "?");
    box->show();
    pointer().click(50, 30);
    EXPECT_EQ(beneath.log.size(), 1u);
    // Cancel closes the box, after which the same point must reach the widget again.
    pointer().click(kCancel.x, kCancel.y);
    pointer().click(50, 30);
    EXPECT_EQ(beneath.log.size(), 2u);
}

// Everything the dialog made goes with it: the screen holds what it held
// before, also when the dialog is closed from its own button.
TEST_F(Dialogs, ClosingLeavesNothingOnTheScreen) {
    const uint32_t before = lv_obj_get_child_cnt(lv_scr_act());
    for (const lv_point_t& where : {kOk, kCancel}) {
        auto* box = new ConfirmDialog(kitRuntime(), nullptr, "?");
        box->show();
        // However many parts a dialog has, it adds exactly one child to the screen, with the rest
        // nested below it.
        EXPECT_EQ(lv_obj_get_child_cnt(lv_scr_act()), before + 1);
        pointer().click(where.x, where.y);
        // Checked without a pump() in between: after a button press the screen is already back to
        // its old count.
        EXPECT_EQ(lv_obj_get_child_cnt(lv_scr_act()), before);
    }
    auto* msg = new MsgBox(kitRuntime(), nullptr, "m", 0);
    msg->show();
    pointer().click(kClose.x, kClose.y);
    EXPECT_EQ(lv_obj_get_child_cnt(lv_scr_act()), before);
    pump();
}

// A second show() would build a second set of parts.
TEST_F(Dialogs, ASecondShowDoesNothing) {
    int opened = 0;
    auto* box = new ConfirmDialog(kitRuntime(), nullptr, "?");
    // The callback counts how often the box really opened, and the child count afterwards shows
    // that no parts were added twice.
    box->onOpen([&] { ++opened; });
    box->show();
    box->show();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(box->getRootWidget()->getChildCnt(), 3u);
    box->dismiss();
}

namespace {
// Works only for a widget whose own LVGL object is a label, as it is for these dialog buttons.
std::string buttonText(zel::ZELWidget* w) { return lv_label_get_text(w->getObj()); }
// The variable belongs to the shared manager, so a change made through it lasts beyond the test
// that makes it.
zel::IVariable* languageVar() { return Wiring::varManager()->get(zel::constant::SysVar::Language); }
}  // namespace

TEST_F(Dialogs, ButtonsReadInTheCurrentLanguage) {
    struct Row {
        const char* language;
        const char* close;
        const char* ok;
        const char* cancel;
    };
    // A null entry means that this text is not compared, as with Cancel in the English row.
    const Row rows[] = {
        {"en_US", "Close", "Confirm", nullptr},
        {"zh_CN", "关闭", "确定", "取消"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.language);
        // Set before either box is made, so the texts have the new language from the start.
        // Nothing here covers a change while a box is open.
        languageVar()->set(std::string(r.language));
        auto* msg = new MsgBox(kitRuntime(), nullptr, "m", 0);
        msg->show();
        EXPECT_EQ(buttonText(msg->getCloseButton()), r.close);
        msg->dismiss();
        auto* confirm = new ConfirmDialog(kitRuntime(), nullptr, "?");
        confirm->show();
        zel::ZELWidget* root = confirm->getRootWidget();
        EXPECT_EQ(buttonText(root->getChildWidget(1)), r.ok);
        if (r.cancel) {
            EXPECT_EQ(buttonText(root->getChildWidget(2)), r.cancel);
        }
        confirm->dismiss();
    }
    // Leaves Chinese set for the tests that follow. The loop uses only EXPECT checks, so a failed
    // row does not skip this line.
    languageVar()->set(std::string("zh_CN"));
}

namespace {
// The kit's page manager, but its confirm boxes are real ones.
class RealConfirms : public RecPageManager {
public:
    // Each request gets a new dialog. It frees itself when it closes, so the asking widget holds
    // it without owning its memory.
    zel::IDialog* getConfirmBox(const std::string& text) override {
        return new ConfirmDialog(kitRuntime(), nullptr, text);
    }
};

// A widget asking the shared confirm box of the widget base.
class Asker : public TestWidget {
public:
    Asker() : TestWidget(nullptr, "asker") {}
    bool ask() { return askConfirm("go?", static_cast<zel::LvEventHandler>(&Asker::answer)); }
    void answer(uint16_t key, LvEvent) {
        // The box is about to close itself, so the widget lets go of its pointer first. Otherwise
        // heldBox() would still name the box afterwards, and the widget's destructor could reach
        // for a dialog that is gone.
        forgetBox();
        keys.push_back(key);
    }
    std::vector<int> keys;
};
}  // namespace

// The widget base's confirm request with the real box: the key of the
// button reaches the widget; a widget deleted while its box is open takes
// the box with it, and nothing answers into it afterwards.
TEST_F(Dialogs, TheWidgetBaseConfirmRequestUsesTheConfirmDialog) {
    RealConfirms pm;
    usePageManager(&pm);
    const uint32_t before = lv_obj_get_child_cnt(lv_scr_act());
    for (const lv_point_t& where : {kOk, kCancel}) {
        // A new widget for each button, so the recorded keys hold just one answer and no box is
        // left from the previous pass.
        Asker w;
        ASSERT_TRUE(w.ask());
        ASSERT_NE(w.heldBox(), nullptr);
        EXPECT_NE(dynamic_cast<ConfirmDialog*>(w.heldBox()), nullptr);
        pointer().click(where.x, where.y);
        EXPECT_EQ(w.keys, std::vector<int>{where.x == kOk.x ? 1 : 0});
        EXPECT_EQ(w.heldBox(), nullptr);
    }
    EXPECT_EQ(lv_obj_get_child_cnt(lv_scr_act()), before);

    auto* gone = new Asker();
    ASSERT_TRUE(gone->ask());
    // Deleted with the box still open, so there is no answer to clear the held pointer and the
    // widget's own destruction has to close the box.
    delete gone;
    pump();  // freed by the main loop's pass
    EXPECT_EQ(lv_obj_get_child_cnt(lv_scr_act()), before) << "the box went with its widget";
    // Clicks where OK used to be. A box that had survived would now call answer() on the deleted
    // widget.
    pointer().click(kOk.x, kOk.y);
    pump();
}

namespace {
class Texts : public zel::ZelObject {
public:
    void got(uint16_t key, LvEvent e) {
        // The entry is "key:code:text". A null pointer is written as "(null)", so it cannot be
        // mistaken for a text that was handed over.
        seen.push_back(std::to_string(key) + ":" + std::to_string(e.code) + ":" +
                       (e.userData ? static_cast<const char*>(e.userData) : "(null)"));
        // Once one event has a field set, the flag stays false, so a later event without it cannot
        // hide the failure.
        nullFields = nullFields && !e.target && !e.currentTarget && !e.param && e.flags == 0;
    }
    std::vector<std::string> seen;
    bool nullFields = true;
};
}  // namespace

// On the kit's real ./data/default.db.
TEST_F(Dialogs, InputDialogStoresAndHandsOnTheText) {
    struct Row {
        std::string initial;
        lv_point_t button;
        std::string stored;  // "InputDialogString" afterwards
        std::vector<std::string> seen;
    };
    const Row rows[] = {
        {"b", kOk, "b", {"1:1:b"}},
        {"it's \"数据\" 报表", kOk, "it's \"数据\" 报表", {"1:1:it's \"数据\" 报表"}},
        {"", kOk, "", {"1:1:"}},
        {"dropped", kCancel, "before", {"0:7:(null)"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.initial);
        // Every row starts from the same stored text. A cancelled box must leave "before" in
        // place, and an accepted one cannot pass on what an earlier row had stored.
        zel::util::KVUtil::setVal("InputDialogString", "before");
        Texts texts;
        int ok = 0;
        auto* box = new zel::InputDialog(kitRuntime(), nullptr, "a", r.initial);
        box->onEventHandler(1, &texts, static_cast<zel::LvEventHandler>(&Texts::got))
            ->onEventHandler(0, &texts, static_cast<zel::LvEventHandler>(&Texts::got))
            ->onOK([&] { ++ok; });
        box->show();
        EXPECT_EQ(box->getId(), "InputDialog");
        zel::ZELWidget* root = box->getRootWidget();
        // The count is settled first because the static casts below trust the order label, field,
        // OK, Cancel, and nothing checks the types at run time.
        ASSERT_EQ(root->getChildCnt(), 4u);
        EXPECT_EQ(static_cast<zel::ZELLabel*>(root->getChildWidget(0))->getText(), "a");
        auto* field = static_cast<zel::ZELTextArea*>(root->getChildWidget(1));
        EXPECT_EQ(field->getText(), r.initial);
        lv_obj_t* label = root->getChildWidget(0)->getObj();
        EXPECT_LT(lv_obj_get_y(label), lv_obj_get_y(field->getObj())) << "the prompt is above the field";
        EXPECT_EQ(root->getChildWidget(2)->getId(), "btnOK");
        EXPECT_EQ(root->getChildWidget(3)->getId(), "btnCancel");
        pointer().click(r.button.x, r.button.y);
        // The fallback "(none)" is in no row's expectation, so a missing entry fails instead of
        // looking like a stored text.
        EXPECT_EQ(zel::util::KVUtil::getVal("InputDialogString", "(none)"), r.stored);
        EXPECT_EQ(texts.seen, r.seen);
        // The empty event fields are demanded only of the accepted text. Cancel delivers an event
        // of another kind, with code 7 and no text.
        if (r.button.x == kOk.x) {
            EXPECT_TRUE(texts.nullFields);
        }
        EXPECT_EQ(ok, r.button.x == kOk.x ? 1 : 0);
    }
}

namespace {
// On the simulated board, whose input makes the global focus group.
class DialogFocus : public Dialogs {
protected:
    // Zero by zero because zel_simboard_init() brings the 800 x 480 display that the click points
    // need.
    DialogFocus() : Dialogs(0, 0) {}
    void SetUp() override {
        Dialogs::SetUp();
        zel_simboard_init(800, 480, 0);
        zel::util::ENCODER::enabled = true;
    }
    // Taken down in the reverse order: navigation off, then the kit's devices dropped while the
    // board still exists, then the board, and the widget kit last.
    void TearDown() override {
        zel::util::ENCODER::enabled = false;
        kit().dropDevices();
        zel_simboard_deinit();
        Dialogs::TearDown();
    }
};
}  // namespace

// Encoder navigation: a box takes the group for its own parts with the
// right one focused; once it has gone, the page beneath has its widgets
// back.
TEST_F(DialogFocus, TheBoxHoldsTheEncoderGroupWhileOpen) {
    auto* page = new zel::ZELPage(kitRuntime(), nullptr, "beneath", "");
    page->setMainArg(0, 0, 800, 480, 0);
    auto* w = new zel::ZELButton(kitRuntime(), page, "w", 0);
    w->setMainArg(10, 10, 100, 40, false);
    zel::util::ENCODER::addObject(w, page);
    zel::util::ENCODER::focusObject(w);
    // The starting point for the test: the focus must be on this button before a box opens, or
    // getting it back would prove nothing.
    ASSERT_EQ(zel::util::ENCODER::getFocused(), w);

    // All three boxes exist before the first one is shown, so merely constructing a dialog must
    // not take the focus away from the page.
    auto* msg = new MsgBox(kitRuntime(), nullptr, "m", 0);
    auto* confirm = new ConfirmDialog(kitRuntime(), nullptr, "?");
    auto* input = new zel::InputDialog(kitRuntime(), nullptr, "p", "t");
    struct Row {
        zel::DialogBoxBase* box;
        int focused;  // child of the root panel
        lv_point_t close;
    };
    // Child 1 is a different part in each box: Close in the message box, OK in the confirm box and
    // the text field in the input box.
    for (const Row& r : {Row{msg, 1, kClose}, Row{confirm, 1, kCancel}, Row{input, 1, kCancel}}) {
        SCOPED_TRACE(r.box->getId());
        r.box->show();
        EXPECT_EQ(zel::util::ENCODER::getFocused(), r.box->getRootWidget()->getChildWidget(r.focused));
        // The click closes and frees the box, so r.box must not be used after it. Only the page's
        // button is examined.
        pointer().click(r.close.x, r.close.y);
        EXPECT_EQ(zel::util::ENCODER::getFocused(), w);
        // Focus alone is not enough: the button must also be a member of the global group again,
        // or the encoder could not move to and from it.
        EXPECT_EQ(lv_obj_get_group(w->getObj()), get_global_group());
    }
    // The button was made with the page as its parent, so it is not deleted separately. This has
    // to happen before TearDown() removes the board.
    delete page;
}
