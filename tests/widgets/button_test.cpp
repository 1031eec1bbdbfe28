// test-labels: threads
// test-process: own
// The button: operations made from settings, state tables, titles and
// images, the kind-0 text, the pressed shrink, widget-pool placement and
// destruction with an operation on the real "varop" ticker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/ILanguageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/IVarOperate.h"
#include "op/VarOpHelper.h"
#include "support/TestSupport.h"
#include "support/TickerClock.h"
#include "type/TInt.h"
#include "type/TVchar.h"
#include "util/Debug.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELStyle.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::ZELButton;
using zel::base::internal::Wiring;

namespace {

// Translates _L("x") to "<language>:x" by the current "$language".
class BtnLanguage : public zel::ILanguageManager {
public:
    // The add and query methods store nothing and report failure, so getTag is the one method here
    // with real behaviour.
    bool addTag(const std::string&) override { return false; }
    bool addLocale(const std::string&, const std::string&) override { return false; }
    bool setTagLocale(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return false;
    }
    bool hasTag(const std::string&) override { return false; }
    // Text that does not begin with _L(" or is shorter than six bytes comes back unchanged, so
    // plain titles such as "Two" pass through. Otherwise four bytes are cut from the front and two
    // from the back: _L("x") is seven bytes long, so substr(4, 1) leaves x. The lengths are in
    // bytes, which also works for the Chinese titles because the cut parts are ASCII.
    std::string getTag(const std::string& text) override {
        if (text.rfind("_L(\"", 0) != 0 || text.size() < 6) return text;
        // The variable is read on each call and not cached, so a title translated after a language
        // change gets the new prefix.
        zel::IVariable* lang = Wiring::varManager()->get(zel::constant::SysVar::Language);
        return lang->toStr(0) + ":" + text.substr(4, text.size() - 6);
    }
    std::string getLocaleTag(const std::string& text, const std::string&) override { return text; }
};

// The comma expression installs the factory as a side effect of initialising this constant, before
// a test body runs, and then yields true. SetUp asserts the constant, which also keeps it in use.
const bool kBtnLanguage =
    (Wiring::installLanguageManagerFactory([](zel::IRuntime*) -> zel::ILanguageManager* { return new BtnLanguage(); }),
     true);

// Base time for the destruction test, which adds small offsets to it.
constexpr int64_t kBtnT = 1705103016512LL;

class Button : public WidgetTest {
protected:
    // The tests start in zh_CN because the title expectations contain that prefix. The pictures
    // are saved here under the relative names that the state tables use; px holds four pixels for
    // a 2 x 2 image.
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_TRUE(kBtnLanguage);
        language()->set("zh_CN");
        pump();
        // Two small pictures the state tables point at.
        const uint32_t px[4] = {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u};
        ASSERT_TRUE(save_png("s0.png", px, 2, 2, false));
        ASSERT_TRUE(save_png("s1.png", px, 2, 2, false));
    }
    // The language variable lives in the shared variable manager and outlasts a test, so it is put
    // back after the test that switches to en_US. This happens before the base class tears down.
    void TearDown() override {
        language()->set("zh_CN");
        WidgetTest::TearDown();
    }
    static zel::IVariable* language() { return Wiring::varManager()->get(zel::constant::SysVar::Language); }
    // The style hands back an untyped source pointer. Reading it as a C string holds because the
    // buttons here get file paths as images; null, meaning no image, becomes an empty string.
    // Selector 0 is the default state and 0x20 is LVGL's pressed state.
    static std::string bgImg(ZELButton& b, int selector) {
        const void* src = b.getStyle()->bg->getImgSrc(selector);
        return src ? static_cast<const char*>(src) : "";
    }
    // Reads the button's own LVGL object as a label. The separate state label made by enStateLabel
    // is not covered by this.
    static std::string text(ZELButton& b) { return lv_label_get_text(b.getObj()); }
    static bool hidden(zel::ZELWidget& w) { return w.hasFlag(LV_OBJ_FLAG_HIDDEN); }
    // Membership is found by removing: a count of 1 means the operation was registered. It is then
    // put back, so the ticker holds it again when the button is destroyed. If the count is not 1,
    // nothing is put back.
    static bool onTicker(zel::IVarOperate* op) {
        if (TickerClock::ticker().remove(op) != 1) return false;
        TickerClock::ticker().put(op);
        return true;
    }
};

// Counts WARN lines "invalid arguments" printed while it lives.
class WarnCount {
public:
    // out_ is constructed before this body runs, so capturing has begun by the time the debug
    // level goes up. On the way out the level drops first and the capture ends after it.
    WarnCount() { zel::util::DEBUG::set(2, false); }
    ~WarnCount() { zel::util::DEBUG::set(0, false); }
    // Taking the captured text also means a caller should read the count once and compare that.
    int take() { return occurrences(out_.take(), "invalid arguments"); }

private:
    StdoutCapture out_;
};

}  // namespace

// --------------------------------------------------------------- opDataObj

TEST_F(Button, OpDataObjMakesOneOperationByMode) {
    // Declared before the buttons, so the variable outlives the operations bound to it in the
    // loop.
    zel::data::TInt v("v");
    struct Case {
        std::string settings;
        int result;
        int warnings;
        // Compared with the type of the operation the button holds after the call, so a refused
        // row also proves that nothing was left behind.
        int type;  // -1: no operation
        bool hidden;
        bool ticking;
    };
    // The rows pin down which settings a mode needs. Mode 7 needs a step and an uplimit, mode 9
    // also a period, while 16 and 23 tick without one. Mode 5 refuses a period that is missing or
    // 0, yet the button is hidden even then. Text that is not JSON fails with -1 but without the
    // "invalid arguments" warning.
    const std::vector<Case> cases = {
        {R"({"op":"0"})", 0, 0, 0, false, false},
        {R"({"op":"4"})", 0, 0, 4, false, false},
        {R"({"op":"5","period":"300"})", 0, 0, 5, true, true},
        {R"({"op":"5"})", -1, 1, -1, true, false},
        {R"({"op":"5","period":"0"})", -1, 1, -1, true, false},
        {R"({"op":"6","setvalue":"42"})", 0, 0, 6, false, false},
        {R"({"op":"6"})", -1, 1, -1, false, false},
        {R"({"op":"7","step":"1"})", -1, 1, -1, false, false},
        {R"({"op":"7","step":"1","uplimit":"9"})", 0, 0, 7, false, false},
        {R"({"op":"8","step":"1","lowerlimit":"0"})", 0, 0, 8, false, false},
        {R"({"op":"9","step":"1","uplimit":"9","period":"100"})", 0, 0, 9, false, true},
        {R"({"op":"9","step":"1","uplimit":"9"})", -1, 1, -1, false, false},
        {R"({"op":"11","step":"1","uplimit":"9","lowerlimit":"0","period":"100"})", 0, 0, 11, true, true},
        {R"({"op":"12","step":"1","uplimit":"9","period":"100"})", 0, 0, 12, true, true},
        {R"({"op":"16","step":"1","uplimit":"9","lowerlimit":"0"})", 0, 0, 16, false, true},
        {R"({"op":"20","step":"1","uplimit":"9","lowerlimit":"0","period":"50"})", 0, 0, 20, false, true},
        {R"({"op":"23","step":"1","uplimit":"9","lowerlimit":"0"})", 0, 0, 23, false, true},
        {R"({"op":"24"})", -1, 1, -1, false, false},
        {R"({"op":"-1"})", -1, 1, -1, false, false},
        {R"({"step":"1"})", -1, 1, -1, false, false},
        {"not json", -1, 0, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // A new button for each row, because a button that already has an operation refuses a
        // second one.
        ZELButton b(kitRuntime(), nullptr, "b", 0);
        // Created after the button, so output from building the button is not counted.
        WarnCount warn;
        EXPECT_EQ(b.opDataObj(LV_EVENT_CLICKED, &v, c.settings), c.result);
        EXPECT_EQ(warn.take(), c.warnings);
        zel::IVarOperate* op = b.getOperation();
        EXPECT_EQ(op ? op->type() : -1, c.type);
        EXPECT_EQ(hidden(b), c.hidden);
        if (op) {
            // The check takes the operation off the ticker and puts it back, so it is made only
            // when there is an operation to look up.
            EXPECT_EQ(onTicker(op), c.ticking);
        }
    }
}

TEST_F(Button, OneOperationPerButtonAndBuiltInPages) {
    zel::data::TInt v("v");
    ZELButton b(kitRuntime(), nullptr, "b", 0);
    b.setMainArg(10, 10, 100, 40, false);
    // With no variable the text is read as a page number and a click handler is added. That leaves
    // the operation slot empty, which is why the next call can still succeed.
    EXPECT_EQ(b.opDataObj(LV_EVENT_CLICKED, nullptr, "11"), 0) << "a page index is not an operation";
    EXPECT_EQ(b.opDataObj(LV_EVENT_CLICKED, &v, R"({"op":"2"})"), 0);
    zel::IVarOperate* first = b.getOperation();
    // The second operation is refused and the pointer check shows that the first one was neither
    // replaced nor rebuilt.
    EXPECT_EQ(b.opDataObj(LV_EVENT_CLICKED, &v, R"({"op":"0"})"), -1);
    EXPECT_EQ(b.getOperation(), first);
    // Index 15 has no page name, 17 lies past the last index and -1 before the first, so these
    // fail even when a variable is given.
    for (const char* index : {"15", "17", "-1"}) EXPECT_EQ(b.opDataObj(LV_EVENT_PRESSED, nullptr, index), -1) << index;

    // The open handler of code 7 runs on the click, the operation too.
    pointer().click(50, 30);
    pump();
    EXPECT_EQ(pages().events, std::vector<std::string>{"open $rebott 0"});
    EXPECT_EQ(v.get(), 1);

    // The position in this list is the page number. Entry 15 is empty on purpose: that number must
    // return -1 and open nothing.
    const std::vector<std::string> names = {"$PageSetting",  "$PageSysInfo", "$PageLocTime", "$PageBacklight",
                                            "$PageIP",       "$PageWifi",    "$PageFG",      "$PageWeb",
                                            "$PageUserInfo", "$PageNetTest", "$PageWifiTest", "$rebott",
                                            "$PageOTA",      "$PageFile",    "$PageSerial",  "",
                                            "$PageCode"};
    for (int i = 0; i <= 16; ++i) {
        SCOPED_TRACE(i);
        pages().reset();
        ZELButton page(kitRuntime(), nullptr, "page", 0);
        EXPECT_EQ(page.opDataObj(LV_EVENT_CLICKED, nullptr, std::to_string(i)), names[i].empty() ? -1 : 0);
        // The event is sent straight to the object, so the button needs no size or position. It is
        // sent for the refused number too, to prove that no handler was attached.
        lv_event_send(page.getObj(), LV_EVENT_CLICKED, nullptr);
        EXPECT_EQ(pages().events,
                  names[i].empty() ? std::vector<std::string>{} : std::vector<std::string>{"open " + names[i] + " 0"});
    }
}

// Without a variable only a page number names a built-in page: settings
// meant for a variable that is missing bind nothing.
TEST_F(Button, WithoutAVariableOnlyAPageNumberBindsAPage) {
    // The failing rows fall into two groups. Text that is not a plain number warns, and that
    // includes a sign ("-0", "+3"), trailing letters and a value too large to hold. A well-formed
    // number without a page, 15 or 17, returns -1 silently. Surrounding blanks are ignored, so "
    // 13 " opens page 13.
    struct Row {
        const char* settings;
        int result;
        const char* opened;  // "" none
        bool warns;
    };
    const Row rows[] = {
        {R"({"op":"0"})", -1, "", true},
        {"", -1, "", true},
        {"3x", -1, "", true},
        {"-0", -1, "", true},
        {"+3", -1, "", true},
        {"99999999999999999999", -1, "", true},
        {" 13 ", 0, "$PageFile", false},
        {"0", 0, "$PageSetting", false},
        {"15", -1, "", false},
        {"17", -1, "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("'") + r.settings + "'");
        pages().reset();
        ZELButton b(kitRuntime(), nullptr, "b", 0);
        // WarnCount is not used here because it looks for one message; this test counts warnings
        // of whatever wording.
        zel::util::DEBUG::set(2, true);
        StdoutCapture out;
        EXPECT_EQ(b.opDataObj(LV_EVENT_CLICKED, nullptr, r.settings), r.result);
        const std::string log = out.take();
        zel::util::DEBUG::set(0, false);
        EXPECT_EQ(occurrences(log, "WARN:"), r.warns ? 1 : 0) << log;
        // Clicked for the failing rows as well, since a return of -1 alone would not show that
        // nothing was bound.
        lv_event_send(b.getObj(), LV_EVENT_CLICKED, nullptr);
        // An empty opened string starts with the terminating zero, so the condition is false and
        // no event is expected.
        EXPECT_EQ(pages().events,
                  *r.opened ? std::vector<std::string>{std::string("open ") + r.opened + " 0"} : std::vector<std::string>{});
    }
}

TEST_F(Button, BlinkOnADisabledButtonStartsStopped) {
    zel::data::TInt v("v");
    ZELButton b(kitRuntime(), nullptr, "b", 0);
    // The button has to be disabled before the operation is bound, because the test is about the
    // state in which the blink starts.
    b.setEnable(false);
    ASSERT_EQ(b.opDataObj(LV_EVENT_CLICKED, &v, R"({"op":"5","period":"100"})"), 0);
    // isRunning is reached through VarOpHelper2, so the operation is cast down; the assertion
    // stops the test before a null result is used.
    auto* blink = dynamic_cast<zel::op::VarOpHelper2*>(b.getOperation());
    ASSERT_NE(blink, nullptr);
    EXPECT_FALSE(blink->isRunning());
    // The same settings on an enabled button do run, which shows that the disabling made the
    // difference and not the settings.
    ZELButton on(kitRuntime(), nullptr, "on", 0);
    ASSERT_EQ(on.opDataObj(LV_EVENT_CLICKED, &v, R"({"op":"5","period":"100"})"), 0);
    EXPECT_TRUE(dynamic_cast<zel::op::VarOpHelper2*>(on.getOperation())->isRunning());
}

// ------------------------------------------------------------------ states

TEST_F(Button, ImageKindsShowTheStateTheValueFinds) {
    ZELButton b(kitRuntime(), nullptr, "b", 1);
    b.setMainArg(10, 10, 100, 40, false);
    // With the state label enabled, titles go to that inner label and the button's own text stays
    // empty, as the checks after setState show. The label's id is the button's id followed by
    // "_innerLabel".
    b.enStateLabel();
    ASSERT_NE(b.getStateLabel(), nullptr);
    EXPECT_EQ(b.getStateLabel()->getId(), "b_innerLabel");
    b.setImg("0", "s0.png", "_L(\"关\")");
    // No entry is added, so state "1" stays unknown. The press further down relies on that to make
    // the button disappear.
    b.setImg("1", "", "ignored");  // an empty image changes nothing
    EXPECT_EQ(b.getStateCount(), 1);
    b.setState("0");
    EXPECT_FALSE(hidden(b));
    EXPECT_EQ(bgImg(b, 0), "s0.png");
    // The image is set for the pressed selector too, so the picture holds while the button is
    // pressed.
    EXPECT_EQ(bgImg(b, 0x20), "s0.png");
    EXPECT_EQ(b.getStateLabel()->getText(), "zh_CN:关");
    EXPECT_EQ(text(b).size(), 0u);

    // A press shows state "1", which has no image: the button disappears.
    pointer().press(50, 30);
    advance(30);
    EXPECT_EQ(b.getState(), "1");
    EXPECT_TRUE(hidden(b));
    b.setState("0");
    EXPECT_FALSE(hidden(b));

    // A missing image file keeps the background.
    b.setImg("2", "missing.png", "Two");
    b.setState("2");
    EXPECT_FALSE(hidden(b));
    EXPECT_EQ(bgImg(b, 0), "s0.png");
    EXPECT_EQ(b.getStateLabel()->getText(), "Two");
    // The pointer has been down since the earlier press, so it is let go before the button is
    // destroyed.
    pointer().release();
    advance(30);
}

TEST_F(Button, ConditionKeysAndNextStateFollowInsertionOrder) {
    ZELButton b(kitRuntime(), nullptr, "b", 2);
    b.setImg("?<0", "s0.png", "negative");
    b.setImg("?>=0", "s1.png", "not negative");
    b.setImg("?>100", "s0.png", "large");  // never reached: "?>=0" comes first
    struct Case {
        std::string value, image, title;
    };
    // 500 meets both "?>=0" and "?>100" and gets the earlier entry. "x" meets no condition, so
    // image and title come back empty.
    for (const Case& c : std::vector<Case>{{"5", "s1.png", "not negative"}, {"-1", "s0.png", "negative"},
                                           {"500", "s1.png", "not negative"}, {"x", "", ""}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(b.getImg(c.value), c.image);
        EXPECT_EQ(b.getTitle(c.value), c.title);
        EXPECT_EQ(b.hasStateString(c.value), !c.image.empty());
        // No setState is called in this loop: the lookups themselves leave the looked-up value as
        // the state, even for "x", which finds no entry.
        EXPECT_EQ(b.getState(), c.value);
    }
    // Stepping compares the state with the keys as text, so the state is set to the key itself.
    // From there it moves through the entries in insertion order.
    b.setState("?<0");
    b.switchNextState();
    EXPECT_EQ(b.getState(), "?>=0");
    b.switchNextState();
    EXPECT_EQ(b.getState(), "?>100");
    b.switchNextState();
    EXPECT_EQ(b.getState(), "?<0") << "wraps to the first entry";
    // 7 would satisfy "?>=0" in a lookup, but it is not itself a key, so stepping leaves the state
    // alone.
    b.setState("7");
    b.switchNextState();
    EXPECT_EQ(b.getState(), "7") << "no key equals the state";
}

TEST_F(Button, VariableKindsFollowIntegerValues) {
    for (uint16_t kind : {2, 3}) {
        SCOPED_TRACE(kind);
        zel::data::TInt v("v");
        zel::data::TVchar t("t", "");
        ZELButton b(kitRuntime(), nullptr, "b", kind);
        b.setImg("0", "s0.png", "off");
        b.setImg("1", "s1.png", "on");
        b.bindData(&v);
        v.set(1);
        pump();
        EXPECT_EQ(b.getState(), "1");
        EXPECT_EQ(bgImg(b, 0), "s1.png");
        t.set(std::string("abc"));
        // Called directly with no source widget. A string variable holding "abc" gives no integer,
        // so the state must stay where v put it.
        b.onDataChanged(nullptr, &t);
        EXPECT_EQ(b.getState(), "1") << "not an integer";
        v.set(0);
        // Setting v does not move the state by itself; delivery waits for the pump. This direct
        // call names the button as its own source and is ignored, so the state is still "1" while
        // v is already 0. The pump below then delivers the change and the state becomes "0".
        b.onDataChanged(&b, &v);
        EXPECT_EQ(b.getState(), "1") << "the button's own write";
        pump();
        EXPECT_EQ(b.getState(), "0");
        v.set(9);
        pump();
        EXPECT_TRUE(hidden(b)) << "no state for 9";
    }
    // Kind 1 follows the press, not the variable.
    zel::data::TInt v("v");
    // The control case: the same binding and a matching state "1", but the state set by hand
    // remains after the pump.
    ZELButton k1(kitRuntime(), nullptr, "k1", 1);
    k1.setImg("0", "s0.png", "");
    k1.setImg("1", "s1.png", "");
    k1.setState("0");
    k1.bindData(&v);
    v.set(1);
    pump();
    EXPECT_EQ(k1.getState(), "0");
}

TEST_F(Button, TitlesFollowTheLanguage) {
    ZELButton b(kitRuntime(), nullptr, "b", 0);
    b.setMainArg(10, 10, 120, 40, false);
    // The released arguments fill state "0" and the pressed ones state "1", hence the count of
    // two.
    b.setReleasedArg("_L(\"开始\")", 0xFFFFFF, "", 16, 0);
    b.setPressedArg("_L(\"运行\")", 0xFFFF00, "", 16, 0);
    EXPECT_EQ(b.getStateCount(), 2);
    b.setState("0");
    EXPECT_EQ(text(b), "zh_CN:开始");
    // No pump follows, so the shown title must be translated again while the language is being
    // set.
    language()->set("en_US");
    EXPECT_EQ(text(b), "en_US:开始");
    pointer().press(50, 30);
    advance(30);
    EXPECT_EQ(text(b), "en_US:运行");
    pointer().release();
    advance(30);
    EXPECT_EQ(text(b), "en_US:开始");
    // Selector 0x20 holds the pressed colour even after release. The mask drops the top byte,
    // since just the red, green and blue parts are under test.
    EXPECT_EQ(static_cast<uint32_t>(b.getStyle()->text->getColor(0x20)) & 0xFFFFFFu, 0xFFFF00u);
}

// ----------------------------------------------------- text and transform

TEST_F(Button, KindZeroCentresItsTitleAndShrinksWhilePressed) {
    ZELButton b(kitRuntime(), nullptr, "b", 0);
    b.setMainArg(10, 10, 200, 60, false);
    // The border is set before the state is shown because its width is part of the padding that is
    // then worked out.
    b.getStyle()->border->setWidth(3, 0);
    b.setTitle("0", "a title long enough to wrap in the button twice over");
    b.setState("0");
    lv_obj_t* o = b.getObj();
    lv_point_t size{0, 0};
    // Measures the title with the font, spacing and flags of the button itself, wrapping at its
    // width of 200, so the expected height follows the font in use.
    lv_txt_get_size(&size, lv_label_get_text(o), lv_obj_get_style_text_font(o, 0),
                    lv_obj_get_style_text_letter_space(o, 0), lv_obj_get_style_text_line_space(o, 0), 200,
                    lv_label_get_text_flags(o));
    // Half of the free height, less the border of 3: a text 32 pixels high would give (60 - 32) /
    // 2 - 3 = 11.
    EXPECT_EQ(lv_obj_get_style_pad_top(o, 0), (60 - size.y) / 2 - 3);
    // An empty title is centred as one line: what the button holds stays
    // where it would sit beside a title.
    b.setTitle("0", "");
    b.setState("0");
    EXPECT_EQ(lv_obj_get_style_pad_top(o, 0),
              (60 - lv_font_get_line_height(lv_obj_get_style_text_font(o, 0))) / 2 - 3);

    struct Case {
        uint16_t kind;
        int w, h, tw, th;
    };
    // The expected figures equal the button's size divided by the argument, truncated and negated:
    // 200 / 20 gives -10, 60 / 20 gives -3 and 60 / 7 gives -8. An argument of 0 leaves that axis
    // alone, and kind 1 does not shrink.
    for (const Case& c : std::vector<Case>{{0, 20, 20, -10, -3}, {0, 0, 7, 0, -8}, {1, 20, 20, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        ZELButton t(kitRuntime(), nullptr, "t", c.kind);
        t.setMainArg(0, 0, 200, 60, false);
        t.setTransform(c.w, c.h);
        EXPECT_EQ(t.getStyle()->transform->getWidth(0x20), c.tw);
        EXPECT_EQ(t.getStyle()->transform->getHeight(0x20), c.th);
    }
}

TEST_F(Button, WidgetPoolPlacesOnTheScreen) {
    TestWidget parent(nullptr, "parent");
    parent.setPos(40, 30);
    parent.setSize(300, 200);
    // The flag is static and so affects widgets beyond this button. It is raised after the parent
    // is set up and lowered again before the checks.
    zel::ZELWidget::enWidgetPool = true;
    std::string out;
    lv_obj_t* screen = nullptr;
    int x = -1, y = -1;
    {
        StdoutCapture capture;
        ZELButton b(kitRuntime(), &parent, "pooled", 0);
        b.setPos(5, 6);
        // The results are copied out here because the button is gone at the end of this block. The
        // position is the parent's plus the button's own: 40 + 5 = 45 and 30 + 6 = 36.
        out = capture.take();
        screen = lv_obj_get_parent(b.getObj());
        x = lv_obj_get_x(b.getObj());
        y = lv_obj_get_y(b.getObj());
    }
    zel::ZELWidget::enWidgetPool = false;
    EXPECT_EQ(screen, lv_scr_act());
    EXPECT_EQ(x, 45);
    EXPECT_EQ(y, 36);
    EXPECT_NE(out.find("button pos:45,36"), std::string::npos) << out;
}

// -------------------------------------------------------------- destruction

TEST_F(Button, DestructionTakesTheOperationOffTheTicker) {
    struct Case {
        std::string settings;
        // True for mode 9, which gets a pressed event before the clock moves; the other two modes
        // run without one.
        bool press;
    };
    const std::vector<Case> cases = {
        {R"({"op":"5","period":"100"})", false},
        {R"({"op":"9","step":"1","uplimit":"1000","period":"100"})", true},
        {R"({"op":"12","step":"1","uplimit":"1000","period":"100"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        TickerClock clock(kBtnT);
        zel::data::TInt v("v");
        // Made with new so that it can be deleted halfway while v stays alive to be read
        // afterwards.
        auto* b = new ZELButton(kitRuntime(), nullptr, "b", 0);
        b->setMainArg(0, 0, 100, 40, false);
        ASSERT_EQ(b->opDataObj(LV_EVENT_CLICKED, &v, c.settings), 0);
        if (c.press) lv_event_send(b->getObj(), LV_EVENT_PRESSED, nullptr);
        clock.arm();
        std::vector<int> values;
        // The times lie 100 apart, the same as the period in the settings, so an operation on the
        // ticker has several chances to act.
        for (int64_t dt : {1, 101, 201, 301}) {
            clock.at(kBtnT + dt);
            values.push_back(v.get());
        }
        // It is enough that one reading differs from 0. Without this check the test would also
        // pass for an operation that had never run.
        EXPECT_NE(values, std::vector<int>(4, 0)) << "the operation ticked";
        const int seen = v.get();
        delete b;
        // Three more periods go by. A tick still registered would either change v or reach the
        // deleted button's operation.
        for (int64_t dt : {401, 501, 601}) clock.at(kBtnT + dt);
        EXPECT_EQ(v.get(), seen) << "no tick after the button went";
    }
}
