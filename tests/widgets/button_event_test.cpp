// test-labels: threads
// The button's event path: dispatch to open, close and page handlers, the
// confirm and login boxes holding and replaying a button's own events, the
// operation log, and buttons or pages going while their boxes are open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/internal/NullObjects.h"
#include "base/internal/Wiring.h"
#include "support/FakeDevice.h"
#include "support/TestSupport.h"
#include "type/DInt.h"
#include "type/TInt.h"
#include "util/Debug.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELPage.h"

using namespace zel_test;
using zel::ZELButton;

namespace {

// Records the codes of the page handlers it runs; may run an action.
class Rx : public zel::ZelObject {
public:
    // Codes and targets are recorded before the action runs, so an event whose action deletes the
    // sending widget still shows up in `seen`.
    void on(uint16_t code, zel::LvEvent ev) {
        seen.push_back(code);
        targets.push_back(ev.target);
        if (action) action(code);
    }
    // All codes go to the one `on` method, so the order in `seen` is the order in which the button
    // delivered them. The cast turns the pointer to a member of this class into the handler type
    // that onEventHandler takes.
    void listen(zel::ZELWidget& w, std::initializer_list<uint16_t> codes) {
        for (uint16_t c : codes) w.onEventHandler(c, this, static_cast<zel::LvEventHandler>(&Rx::on));
    }
    std::vector<uint16_t> seen;
    // Filled in step with `seen`: the entry at an index is the widget that sent the code at the
    // same index.
    std::vector<zel::ZELWidget*> targets;
    // Optional; when left empty, `on` only records.
    std::function<void(uint16_t)> action;
};

// Drives real buttons with a simulated pointer and reads the results from recorders: page events
// and boxes from pages(), rows from opLog(), handler codes from the listener above.
class ButtonEvents : public WidgetTest {
protected:
    // A kind-0 button at (10, 10), 100 x 40, titled "Off"/"On".
    static ZELButton* make(zel::ZELWidget* parent, const std::string& id, int x = 10) {
        // The caller gets a raw pointer. Tests either hold it in a unique_ptr, which removes the
        // button before its page goes, or leave it to the parent page that they delete themselves.
        auto* b = new ZELButton(kitRuntime(), parent, id, 0);
        b->setMainArg(x, 10, 100, 40, false);
        b->setReleasedArg("Off", 0xFFFFFF, "", 16, 0);
        b->setPressedArg("On", 0xFFFF00, "", 16, 0);
        b->setState("0");
        return b;
    }
    // Reads the title straight from the LVGL object, so getObj() has to be a label for this to
    // work.
    static std::string text(ZELButton& b) { return lv_label_get_text(b.getObj()); }
    // The y is fixed at 30, inside the 10 to 50 band of buttons from make(). The default x of 50
    // hits a button placed at 10 (10 to 110) but misses one placed at 200.
    void click(int x = 50) {
        pointer().click(static_cast<lv_coord_t>(x), 30);
        pump();
    }
};

using Codes = std::vector<uint16_t>;

}  // namespace

// ----------------------------------------------------------------- dispatch

TEST_F(ButtonEvents, OpenHandlersWinOverCloseAndPageHandlers) {
    std::unique_ptr<ZELButton> b(make(nullptr, "b"));
    Rx rx;
    rx.listen(*b, {LV_EVENT_CLICKED, LV_EVENT_PRESSED});
    // Four bindings compete for CLICKED: two opens, one close and the page handler. Only the first
    // open may act, with its own argument 1.
    b->bindOpenFormHandler(LV_EVENT_CLICKED, "first", 1, nullptr);
    b->bindOpenFormHandler(LV_EVENT_CLICKED, "second", 2, nullptr);
    b->bindCloseFormHandler(LV_EVENT_CLICKED, "closed");
    // RELEASED has a close handler and no open handler, so this one does run. LVGL sends RELEASED
    // before CLICKED, which is why "close other" comes ahead of "open first 1" in the expected
    // list.
    b->bindCloseFormHandler(LV_EVENT_RELEASED, "other");
    click();
    EXPECT_EQ(pages().events, (std::vector<std::string>{"close other", "open first 1"}));
    EXPECT_EQ(rx.seen, Codes{LV_EVENT_PRESSED}) << "no page handler on the opening code";
    ASSERT_EQ(rx.targets.size(), 1u);
    EXPECT_EQ(rx.targets[0], b.get());
}

// ------------------------------------------------------------------ confirm

TEST_F(ButtonEvents, ConfirmHoldsTheTouchAndReplaysItOnOk) {
    // Key 1 answers the box with OK and key 0 with Cancel; both runs share the same touch up to
    // the answer.
    for (int key : {1, 0}) {
        SCOPED_TRACE(key);
        pages().reset();
        std::unique_ptr<ZELButton> b(make(nullptr, "b"));
        b->setConfirm(true, "Really?");
        Rx rx;
        rx.listen(*b, {LV_EVENT_PRESSED, LV_EVENT_RELEASED, LV_EVENT_CLICKED});
        // Press and release are sent apart here, unlike in click(), so the title can be read while
        // the button is still down.
        pointer().press(50, 30);
        advance(30);
        EXPECT_EQ(text(*b), "On") << "the pressed title shows at once";
        pointer().release();
        advance(30);
        pump();
        EXPECT_EQ(text(*b), "Off");
        // All three events of the touch are held by now, although the title has already changed to
        // "On" and back: the confirmation holds handlers, not the look of the button.
        EXPECT_TRUE(rx.seen.empty());
        ASSERT_EQ(pages().boxes.size(), 1u) << "one box for the whole touch";
        RecBox* box = pages().lastBox();
        EXPECT_EQ(box->kind, "confirm");
        EXPECT_EQ(box->text, "Really?");
        EXPECT_EQ(box->shown, 1);
        box->answer(key);
        // OK plays the held events in their original order, Cancel drops them all. The extra
        // parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(rx.seen, key ? (Codes{LV_EVENT_PRESSED, LV_EVENT_RELEASED, LV_EVENT_CLICKED}) : Codes{});
        // The next touch asks again.
        click();
        // The recorder keeps answered boxes, so a second entry means a new question and not the
        // old box shown again.
        EXPECT_EQ(pages().boxes.size(), 2u);
        pages().lastBox()->answer(0);
    }
}

// Both guards are switched on, yet no case expects a "confirm" box: the login alone decides.
// Answering OK without having gained the right runs nothing and brings up a message box instead,
// while Cancel ends silently.
TEST_F(ButtonEvents, LoginComesFirstAndReplaysWithoutConfirm) {
    struct Case {
        bool rights;
        int key;
        Codes ran;
        std::vector<std::string> boxes;
    };
    // Each row reads: right gained, key pressed, codes the handler sees, boxes as kind:text. The
    // login box has an empty text, hence "login:".
    const std::vector<Case> cases = {
        {true, 1, {LV_EVENT_CLICKED}, {"login:"}},
        {false, 1, {}, {"login:", "message:_L(\"用户无权限！\")"}},
        {true, 0, {}, {"login:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rights) + " " + std::to_string(c.key));
        pages().reset();
        std::unique_ptr<ZELButton> b(make(nullptr, "b"));
        b->setConfirm(true, "Really?");
        b->setAuth(true, "");
        Rx rx;
        rx.listen(*b, {LV_EVENT_CLICKED});
        click();
        ASSERT_EQ(pages().boxes.size(), 1u);
        EXPECT_EQ(pages().lastBox()->kind, "login");
        // What a login with the right does to the button.
        if (c.rights) b->authorize(true);
        // The right has to be given before this answer, because the answer is what triggers the
        // replay or the refusal.
        pages().boxes[0]->answer(c.key);
        EXPECT_EQ(rx.seen, c.ran);
        std::vector<std::string> boxes;
        for (auto& box : pages().boxes) boxes.push_back(box->kind + ":" + box->text);
        EXPECT_EQ(boxes, c.boxes);
        for (auto& box : pages().boxes) {
            if (box->kind == "message") {
                EXPECT_EQ(box->shown, 1);
            }
        }
    }
}

// `waits` tells whether the operation opens the confirm box with nothing else bound to its code.
// For the rows with false only the absence of a box is checked, not the value they write.
TEST_F(ButtonEvents, OnlySingleShotOperationsWaitByThemselves) {
    struct Case {
        int mode;
        const char* settings;
        bool waits;
    };
    const std::vector<Case> cases = {
        {0, R"({"op":"0"})", true},
        {1, R"({"op":"1"})", true},
        {2, R"({"op":"2"})", true},
        {6, R"({"op":"6","setvalue":"42"})", true},
        {7, R"({"op":"7","step":"1","uplimit":"9"})", true},
        {8, R"({"op":"8","step":"1","lowerlimit":"-9"})", true},
        {3, R"({"op":"3"})", false},
        {4, R"({"op":"4"})", false},
        {9, R"({"op":"9","step":"1","uplimit":"9","period":"100000"})", false},
        {10, R"({"op":"10","step":"1","lowerlimit":"-9","period":"100000"})", false},
        {16, R"({"op":"16","step":"1","uplimit":"9","lowerlimit":"-9"})", false},
        {19, R"({"op":"19","step":"1","uplimit":"9","lowerlimit":"-9","period":"100000"})", false},
        {22, R"({"op":"22","step":"1","uplimit":"9","lowerlimit":"-9"})", false},
        {23, R"({"op":"23","step":"1","uplimit":"9","lowerlimit":"-9"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        pages().reset();
        // Declared before the button so that it outlives it, since the button's operation works on
        // this variable.
        zel::data::TInt v("v");
        // 5 lies inside the limits -9 and 9 and differs from the set value 42, so a step of 1
        // either way or a plain set is visible as a change.
        v.set(5);
        std::unique_ptr<ZELButton> b(make(nullptr, "b"));
        b->setConfirm(true, "Really?");
        ASSERT_EQ(b->opDataObj(LV_EVENT_CLICKED, &v, c.settings), 0);
        click();
        EXPECT_EQ(!pages().boxes.empty(), c.waits);
        if (c.waits) {
            EXPECT_EQ(v.get(), 5) << "nothing written before OK";
            pages().lastBox()->answer(1);
            EXPECT_NE(v.get(), 5) << "written on OK";
        }
    }
    // A page handler on the operation's code makes a per-click operation
    // wait with it.
    pages().reset();
    zel::data::TInt v("v");
    std::unique_ptr<ZELButton> b(make(nullptr, "b"));
    b->setConfirm(true, "Really?");
    // Mode 16 did not wait in the table above. With the handler on the same code, one box holds
    // both: v stays 0 until OK, then goes to 1 by the step and the handler runs once.
    ASSERT_EQ(b->opDataObj(LV_EVENT_CLICKED, &v, R"({"op":"16","step":"1","uplimit":"9","lowerlimit":"0"})"), 0);
    Rx rx;
    rx.listen(*b, {LV_EVENT_CLICKED});
    click();
    ASSERT_EQ(pages().boxes.size(), 1u);
    EXPECT_EQ(v.get(), 0);
    pages().lastBox()->answer(1);
    EXPECT_EQ(v.get(), 1);
    EXPECT_EQ(rx.seen, Codes{LV_EVENT_CLICKED});
    // An open handler on the press code makes a momentary write wait.
    pages().reset();
    zel::data::TInt m("m");
    std::unique_ptr<ZELButton> mb(make(nullptr, "mb"));
    mb->setConfirm(true, "Really?");
    // Bound to PRESSED, not CLICKED as in the table, so it shares its code with the open handler
    // below. The value is therefore read while the pointer is still down, when an unguarded write
    // would already have happened.
    ASSERT_EQ(mb->opDataObj(LV_EVENT_PRESSED, &m, R"({"op":"3"})"), 0);
    mb->bindOpenFormHandler(LV_EVENT_PRESSED, "p", 0, nullptr);
    pointer().press(50, 30);
    advance(30);
    EXPECT_EQ(m.get(), 0);
    pointer().release();
    advance(30);
    ASSERT_EQ(pages().boxes.size(), 1u);
    pages().lastBox()->answer(1);
    // A single open proves that the held press was replayed once; the value of m after OK is not
    // checked.
    EXPECT_EQ(pages().events, std::vector<std::string>{"open p 0"});
}

// Without the right no operation acts, whatever its kind: every event it
// acts on waits for the login. After a login with the right the held
// operations (momentary, repeat) are not played again: the user presses
// again, so nothing stays switched on without a release.
TEST_F(ButtonEvents, WithoutTheRightNoOperationActs) {
    // `held` marks the modes that the login must not play again; the others are expected to act as
    // soon as the login is answered.
    struct Case {
        int mode;
        const char* settings;
        bool held;
    };
    const std::vector<Case> cases = {
        {0, R"({"op":"0"})", false},
        {2, R"({"op":"2"})", false},
        {6, R"({"op":"6","setvalue":"42"})", false},
        {7, R"({"op":"7","step":"1","uplimit":"9"})", false},
        {3, R"({"op":"3"})", true},
        {4, R"({"op":"4"})", true},
        {9, R"({"op":"9","step":"1","uplimit":"9","period":"100000"})", true},
        {10, R"({"op":"10","step":"1","lowerlimit":"-9","period":"100000"})", true},
        {18, R"({"op":"18","step":"1","uplimit":"9","lowerlimit":"-9","period":"100000"})", true},
        {21, R"({"op":"21","step":"1","uplimit":"9","lowerlimit":"-9","period":"100000"})", true},
        {16, R"({"op":"16","step":"1","uplimit":"9","lowerlimit":"-9"})", false},
        {17, R"({"op":"17","step":"1","uplimit":"9","lowerlimit":"-9"})", false},
        {22, R"({"op":"22","step":"1","uplimit":"9","lowerlimit":"-9"})", false},
        {23, R"({"op":"23","step":"1","uplimit":"9","lowerlimit":"-9"})", false},
    };
    for (const Case& c : cases) {
        // The run with the right is the control: the same click must open no box, which shows that
        // the login in the other run comes from the missing right and not from the operation.
        for (bool rights : {true, false}) {
            SCOPED_TRACE(std::to_string(c.mode) + (rights ? " with the right" : " without"));
            pages().reset();
            zel::data::TInt v("v");
            v.set(5);
            std::unique_ptr<ZELButton> b(make(nullptr, "b"));
            ASSERT_EQ(b->opDataObj(LV_EVENT_CLICKED, &v, c.settings), 0);
            b->setAuth(true, "9");
            b->authorize(rights);
            click();
            if (rights) {
                EXPECT_TRUE(pages().boxes.empty()) << "the operation acts at once";
                continue;
            }
            ASSERT_EQ(pages().boxes.size(), 1u);
            EXPECT_EQ(pages().lastBox()->kind, "login");
            EXPECT_EQ(v.get(), 5) << "nothing acted without the right";
            // Changing the right alone plays nothing; the held click is decided by the answer that
            // follows, so the order of these two lines matters.
            b->authorize(true);  // the login gave the right
            pages().lastBox()->answer(1);
            pump();
            if (c.held)
                EXPECT_EQ(v.get(), 5) << "a held operation waits for the next press";
            else
                EXPECT_NE(v.get(), 5) << "played on the login";
            click();
            // The count still being 1 means that this click raised no second login box.
            EXPECT_EQ(pages().boxes.size(), 1u) << "the next press acts at once";
        }
    }
}

// ------------------------------------------------------------ operation log

TEST_F(ButtonEvents, OperationLogRows) {
    // The page sits at the origin, so the button's coordinates on it are also the pointer's screen
    // coordinates.
    zel::ZELPage page(kitRuntime(), 5, "p1", "");
    page.setPos(0, 0);
    page.setSize(800, 480);
    {
        // Each block lets its button go before the next one is made at the same spot, so a click
        // reaches just the button under test.
        std::unique_ptr<ZELButton> b(make(&page, "b"));
        b->setOpLog(true);
        click();
        // The fields are page, widget, event, variable and change. With no variable bound the
        // fourth is empty and the title "Off" follows the change; the rows with a variable carry
        // no title.
        EXPECT_EQ(opLog().rows, std::vector<std::string>{"p1|b|click||1 -> 0Off"});
    }
    opLog().rows.clear();
    {
        zel::data::TInt v("v");
        std::unique_ptr<ZELButton> b(make(&page, "b"));
        b->setOpLog(true);
        // The same variable is both bound and operated on: the binding names it in the row, the
        // operation changes it from 0 to 1.
        b->bindData(&v);
        ASSERT_EQ(b->opDataObj(LV_EVENT_CLICKED, &v, R"({"op":"2"})"), 0);
        click();
        EXPECT_EQ(opLog().rows, std::vector<std::string>{"p1|b|click|v|0 -> 1"});
    }
    opLog().rows.clear();
    {
        // A device variable changes only when the device reports back: the
        // row shows the old value.
        FakeDevice dev;
        zel::data::DInt d(10, "d", "");
        dev.regVar(&d);
        std::unique_ptr<ZELButton> b(make(&page, "b"));
        b->setOpLog(true);
        b->bindData(&d);
        ASSERT_EQ(b->opDataObj(LV_EVENT_CLICKED, &d, R"({"op":"2"})"), 0);
        click();
        EXPECT_EQ(opLog().rows, std::vector<std::string>{"p1|b|click|d|0 -> 0"});
    }
    opLog().rows.clear();
    {
        std::unique_ptr<ZELButton> b(make(nullptr, "plain"));
        b->setOpLog(true);
        // Both titles are emptied and there is no page, so this row has little to fill it with;
        // only its existence is checked, not its text.
        b->setTitle("0", "");
        b->setTitle("1", "");
        click();
        ASSERT_EQ(opLog().rows.size(), 1u);
    }
    opLog().rows.clear();
    {
        zel::ZELPage top(kitRuntime(), 0, "top", "");
        std::unique_ptr<ZELButton> b(make(&top, "t"));
        b->setOpLog(true);
        click();
        EXPECT_EQ(opLog().rows, std::vector<std::string>{"|t|click||1 -> 0Off"}) << "no root widget on the top layer";
    }
}

// --------------------------------------------------------- boxes and going

TEST_F(ButtonEvents, EachButtonReplaysOnlyItsOwnEvents) {
    std::unique_ptr<ZELButton> first(make(nullptr, "first", 10));
    std::unique_ptr<ZELButton> second(make(nullptr, "second", 200));
    Rx rx1, rx2;
    // Each box asks with the id of its button, which lets the test tell the two boxes apart.
    for (ZELButton* b : {first.get(), second.get()}) b->setConfirm(true, b->getId());
    rx1.listen(*first, {LV_EVENT_CLICKED});
    rx2.listen(*second, {LV_EVENT_CLICKED});
    click(50);
    ASSERT_EQ(pages().boxes.size(), 1u);
    // Sent straight to the widget while the first box is still open, so two buttons hold events at
    // the same time.
    second->sendEvent(LV_EVENT_CLICKED, nullptr);
    ASSERT_EQ(pages().boxes.size(), 2u);
    EXPECT_EQ(pages().boxes[1]->text, "second");
    pages().boxes[0]->answer(1);
    EXPECT_EQ(rx1.seen, Codes{LV_EVENT_CLICKED});
    EXPECT_TRUE(rx2.seen.empty());
    pages().boxes[1]->answer(1);
    EXPECT_EQ(rx2.seen, Codes{LV_EVENT_CLICKED});
    // Checked again after the second answer: events already replayed for the first button must not
    // run a second time.
    EXPECT_EQ(rx1.seen, Codes{LV_EVENT_CLICKED});
}

TEST_F(ButtonEvents, AReplayedHandlerDeletingThePageEndsTheReplay) {
    // Held by a raw pointer because the handler below deletes the page; a unique_ptr would delete
    // it again at the end of the test.
    auto* page = new zel::ZELPage(kitRuntime(), 5, "p", "");
    page->setSize(800, 480);
    ZELButton* b = make(page, "b");
    b->setConfirm(true, "Really?");
    Rx rx;
    rx.listen(*b, {LV_EVENT_PRESSED, LV_EVENT_RELEASED, LV_EVENT_CLICKED});
    // This runs inside answer(), in the middle of the replay. Of the three held codes, RELEASED is
    // the second, so the button vanishes with CLICKED still to come and the replay has to stop
    // without touching it.
    rx.action = [&](uint16_t code) {
        if (code == LV_EVENT_RELEASED) delete page;
    };
    click();
    ASSERT_EQ(pages().boxes.size(), 1u);
    pages().lastBox()->answer(1);
    EXPECT_EQ(rx.seen, (Codes{LV_EVENT_PRESSED, LV_EVENT_RELEASED}));
}

TEST_F(ButtonEvents, AButtonGoingCloseItsBoxFirst) {
    auto* page = new zel::ZELPage(kitRuntime(), 5, "p", "");
    page->setSize(800, 480);
    ZELButton* b = make(page, "b");
    b->setConfirm(true, "Really?");
    Rx rx;
    rx.listen(*b, {LV_EVENT_CLICKED});
    click();
    ASSERT_EQ(pages().boxes.size(), 1u);
    // Kept across the deletion of the page: the recorder owns the box, so its state can still be
    // read once the button is gone.
    RecBox* box = pages().lastBox();
    EXPECT_TRUE(box->open());
    // What a page timer closing the page does.
    delete page;
    EXPECT_EQ(box->dismissed, 1);
    EXPECT_FALSE(box->open());
    // A late OK on the dismissed box must not reach the handler of a button that no longer exists.
    box->answer(1);
    EXPECT_TRUE(rx.seen.empty());
}

TEST_F(ButtonEvents, WithoutAPageManagerAGuardedClickRunsNothing) {
    // Declared first so that it is still there when the button is destroyed.
    zel::base::internal::NullPageManager stand;
    usePageManager(&stand);
    std::unique_ptr<ZELButton> b(make(nullptr, "b"));
    b->setConfirm(true, "Really?");
    Rx rx;
    rx.listen(*b, {LV_EVENT_CLICKED});
    // The level is changed just for the captured click and put back to 0 before the checks, so a
    // failing check cannot leave it changed for later tests.
    zel::util::DEBUG::set(2, false);
    StdoutCapture out;
    click();
    pump();
    pump();
    const std::string log = out.take();
    zel::util::DEBUG::set(0, false);
    EXPECT_TRUE(rx.seen.empty());
    EXPECT_EQ(occurrences(log, "answers Cancel"), 1) << log;
    // The next touch asks again: nothing is stuck waiting.
    click();
    pump();
    EXPECT_TRUE(rx.seen.empty());
}
