// test-labels: threads
// The text area, second half: editing with the on-screen input method
// (opening, typing, OK, close, leaving by a tap elsewhere), the confirm box,
// the project input page (mode 7) with its placement and the numeric keypad,
// the cell editor's hand-off, and where the input method and the limits
// panel go.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TypedVariable.h"
#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/MsgBox.h"
#include "base/internal/Wiring.h"
#include "support/FakeDevice.h"
#include "support/TestSupport.h"
#include "type/DInt.h"
#include "type/DLong.h"
#include "util/Debug.h"
#include "widgets/InternalUtil.h"
#include "widgets/NumPad.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELKBUtil.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTextAreaInfo.h"

using namespace zel_test;
using zel::LvEvent;
using zel::ZELTextArea;
using zel::ZELTextAreaInfo;
using zel::lvkit::ime_tap;
using zel::util::NumPad;
using zel_test::FakeDevice;
using zel_test::WriteSink;

namespace {

using Strings = std::vector<std::string>;

class Calls : public zel::ZelObject {
public:
    void h(uint16_t code, LvEvent ev) { list.push_back(std::to_string(ev.code) + "/" + std::to_string(code)); }
    void attach(zel::ZELWidget& w, std::initializer_list<uint16_t> codes) {
        for (uint16_t c : codes) w.onEventHandler(c, this, static_cast<zel::LvEventHandler>(&Calls::h));
    }
    Strings list;  // "<event code>/<code called with>"
};

// A cell being edited through the field.
class RecCellEditor : public zel::base::internal::ICellEditor {
public:
    bool isCellEdit() override { return editing; }
    void onConfirm(const std::string& text) override { confirmed.push_back(text); }
    void onCancel() override { ++cancels; }
    bool editing = true;
    Strings confirmed;
    int cancels = 0;
};

class TextAreaEdit : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ZELTextArea::isSelectAllOnFocus = true;
        ZELTextArea::isShowMinMaxInNumberKB = false;
        ZELTextAreaInfo::currentInputPageId.clear();
    }
    void TearDown() override {
        zel::util::DEBUG::set(0, false);
        ZELTextArea::isShowMinMaxInNumberKB = false;
        WidgetTest::TearDown();
    }
    std::unique_ptr<ZELTextArea> make(Typed* v, uint8_t mode, zel::ZELWidget* parent = nullptr, int y = 10,
                                      const std::string& id = "ta") {
        std::unique_ptr<ZELTextArea> ta(new ZELTextArea(kitRuntime(), parent, id));
        ta->setMainArg(10, y, 300, 60, false, true, 0, 255, 0, -1, -1, false);
        if (v) ta->bindData(v);
        ta->setImeMode(mode);
        return ta;
    }
    void press(ZELTextArea& ta) {
        lv_area_t a;
        lv_obj_get_coords(ta.getObj(), &a);
        pointer().click(static_cast<lv_coord_t>((a.x1 + a.x2) / 2), static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
    }
    void tap(const char* key) { ASSERT_TRUE(ime_tap(pointer(), key)) << key; }
    // A set-point field as the demo's: 10 to 95 on the number pad, asked
    // before it writes, focused in `g` for a keypad.
    std::unique_ptr<ZELTextArea> setpointField(Typed& v, lv_group_t* g) {
        std::unique_ptr<ZELTextArea> ta(new ZELTextArea(kitRuntime(), nullptr, "ta"));
        ta->setMainArg(10, 10, 300, 60, false, true, 0, 3, 0, 10, 95, false);
        ta->bindData(&v);
        ta->setImeMode(2);
        ta->setConfirm(true, "Write {value}?");
        ta->refresh();
        lv_group_add_obj(g, ta->getObj());
        lv_group_focus_obj(ta->getObj());
        return ta;
    }
    static lv_obj_t* ime() { return zel_ime_get_def(); }
    static bool imeShown() { return !lv_obj_has_flag(ime(), LV_OBJ_FLAG_HIDDEN); }
    static std::string var(const std::string& name) {
        std::string out;
        kitVars()->getChar(name, out, false);
        return out;
    }
};

TEST_F(TextAreaEdit, InputMethodOpensTypesCommitsAndCancels) {
    Typed v(0);
    auto ta = make(&v, 2);
    ta->setTextValue("3");
    Calls calls;
    calls.attach(*ta, {16, 28});
    press(*ta);
    ASSERT_TRUE(imeShown());
    EXPECT_EQ(zel_ime_get_ta(), ta->getObj());
    EXPECT_TRUE(ta->textIsSelected()) << "the whole text is selected";
    EXPECT_EQ(lv_obj_get_style_anim_time(ta->getObj(), LV_PART_CURSOR), 400u);
    EXPECT_EQ(lv_obj_get_style_border_width(ta->getObj(), LV_PART_CURSOR), 2);
    tap("5");
    EXPECT_EQ(ta->getText(), "5");
    EXPECT_TRUE(v.writes.empty());
    EXPECT_TRUE(lv_obj_has_state(ta->getObj(), LV_STATE_FOCUSED)) << "taps on the keys keep the field focused";

    tap(LV_SYMBOL_OK);
    EXPECT_EQ(v.texts(), Strings{"5.000000"});
    EXPECT_EQ(calls.list, (Strings{"16/16", "16/16"})) << "the handlers of 16 and of 28, for the leave";
    EXPECT_FALSE(imeShown());
    EXPECT_EQ(zel_ime_get_ta(), nullptr);
    EXPECT_EQ(lv_obj_get_style_anim_time(ta->getObj(), LV_PART_CURSOR), 0u) << "the cursor stops";

    // The close key restores the text before editing and writes nothing.
    calls.list.clear();
    press(*ta);
    tap("7");
    tap(LV_SYMBOL_CLOSE);
    EXPECT_EQ(ta->getText(), "5");
    EXPECT_EQ(v.writes.size(), 1u);
    EXPECT_FALSE(lv_obj_has_state(ta->getObj(), LV_STATE_FOCUSED));
    EXPECT_FALSE(imeShown()) << "the input method leaves with the field";
    EXPECT_EQ(calls.list, Strings{}) << "cancel runs the handlers of 32 only";

    // An unchanged text leaves with the handlers only.
    press(*ta);
    tap(LV_SYMBOL_OK);
    EXPECT_EQ(v.writes.size(), 1u);
    EXPECT_EQ(calls.list, (Strings{"16/16", "16/16"}));
}

TEST_F(TextAreaEdit, ATapElsewhereEndsEditingAndCommits) {
    Typed v(0);
    auto ta = make(&v, 2);
    lv_obj_t* other = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(other, 500, 10);
    lv_obj_set_size(other, 100, 60);
    press(*ta);
    tap("8");
    pointer().click(550, 40);
    EXPECT_EQ(v.texts(), Strings{"8.000000"});
    EXPECT_FALSE(imeShown());
}

TEST_F(TextAreaEdit, NoInputMethodForModeSixKeypadsOrButtons) {
    Typed v(0);
    auto ta = make(&v, 6);
    press(*ta);
    EXPECT_FALSE(imeShown());
    EXPECT_EQ(zel_ime_get_ta(), nullptr);
    EXPECT_EQ(lv_obj_get_style_border_width(ta->getObj(), LV_PART_CURSOR), 0);

    // A press from a keypad opens nothing either.
    ta->setImeMode(2);
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, ta->getObj());
    zel::lvkit::Recorder rec;
    rec.setCodes({LV_EVENT_PRESSED});
    rec.attach(ta->getObj());
    keypad(g).press(LV_KEY_ENTER);
    keypad(g).release();
    EXPECT_EQ(rec.count(LV_EVENT_PRESSED), 1u);
    EXPECT_EQ(zel_ime_get_ta(), nullptr);
}

// A field without a variable typed into with a keypad reports each key,
// and leaving it ends that edit once, with the leave code, as the on-screen
// keys' OK does; passing through without a key reports nothing.
TEST_F(TextAreaEdit, AKeypadEditOfAnUnboundFieldEndsWhenTheFieldIsLeft) {
    auto ta = make(nullptr, 2);
    auto next = make(nullptr, 2, nullptr, 100, "next");
    Calls calls;
    calls.attach(*ta, {LV_EVENT_VALUE_CHANGED});
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, ta->getObj());
    lv_group_add_obj(g, next->getObj());
    lv_group_focus_obj(ta->getObj());
    zel::lvkit::FakeKeypad& kp = keypad(g);
    kp.key('1');
    kp.key('2');
    EXPECT_EQ(calls.list, (Strings{"28/28", "28/28"}));
    kp.key(LV_KEY_NEXT);
    EXPECT_EQ(calls.list, (Strings{"28/28", "28/28", "16/16"}));
    EXPECT_EQ(ta->getText(), "12");
    kp.key(LV_KEY_NEXT);  // back in the field
    kp.key(LV_KEY_NEXT);  // and out again, no key typed
    EXPECT_EQ(calls.list.size(), 3u);
}

// A field whose editing code starts (as a table's cell editor does) takes
// the keyboard from the field its group had focused; a finger's press does
// the same through the group, so both end alike.
TEST_F(TextAreaEdit, AFieldWhoseEditingCodeStartsTakesTheKeyboard) {
    RecCellEditor cells;
    auto* before = zel::base::internal::Wiring::installCellEditor(&cells);
    auto other = make(nullptr, 2, nullptr, 100, "other");
    auto ta = make(nullptr, 2);
    ta->setText("70");
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, other->getObj());
    lv_group_add_obj(g, ta->getObj());
    lv_group_focus_obj(other->getObj());
    lv_event_send(ta->getObj(), LV_EVENT_PRESSED, nullptr);
    EXPECT_EQ(lv_group_get_focused(g), ta->getObj());
    zel::lvkit::FakeKeypad& kp = keypad(g);
    kp.key(LV_KEY_END);
    kp.key(LV_KEY_BACKSPACE);
    kp.key('5');
    kp.key('5');
    EXPECT_EQ(ta->getText(), "755");
    EXPECT_EQ(other->getText(), "");
    tap(LV_SYMBOL_OK);
    EXPECT_EQ(cells.confirmed, Strings{"755"});
    zel::base::internal::Wiring::installCellEditor(before);
}

TEST_F(TextAreaEdit, ARejectedTextIsRestored) {
    zel::util::DEBUG::set(2, true);
    Typed v(0, "150");
    auto ta = make(&v, 2);
    ta->setLimit(100, -1);
    ta->setTextValue("150");
    press(*ta);
    tap("5");  // may still grow past 100 while typing
    testing::internal::CaptureStdout();
    tap(LV_SYMBOL_OK);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ta->getText(), "150");
    EXPECT_TRUE(v.writes.empty());
    EXPECT_NE(out.find("WARN: input number error."), std::string::npos) << out;
}

namespace {
// The kit's page manager, but its message boxes are real ones.
class RealMessages : public RecPageManager {
public:
    zel::IDialog* getMessageBox(const std::string& text, int kind) override {
        return new zel::MsgBox(kitRuntime(), nullptr, text, kind);
    }
};

// The texts the labels on the screen show (hidden ones left out).
Strings drawnTexts(lv_obj_t* obj = nullptr) {
    Strings out;
    if (!obj) {
        for (lv_obj_t* layer : {lv_scr_act(), lv_layer_top(), lv_layer_sys()})
            for (const std::string& t : drawnTexts(layer)) out.push_back(t);
        return out;
    }
    if (lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return out;
    if (lv_obj_has_class(obj, &lv_label_class)) out.push_back(lv_label_get_text(obj));
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        for (const std::string& t : drawnTexts(lv_obj_get_child(obj, static_cast<int32_t>(i)))) out.push_back(t);
    return out;
}

bool drawn(const std::string& text) {
    const Strings all = drawnTexts();
    return std::find(all.begin(), all.end(), text) != all.end();
}
}  // namespace

// A refused entry is not only logged: a box on the screen tells the
// operator why, in the panel's language, and a number outside the range
// names the range, as the field shows numbers: its limits, or what its
// variable holds where that is less (in the field's units when it converts
// them).
TEST_F(TextAreaEdit, ARefusedValueSaysWhyOnTheScreen) {
    RealMessages pm;
    usePageManager(&pm);
    zel::IVariable* language = zel::base::internal::Wiring::varManager()->get(zel::constant::SysVar::Language);
    const char* const kPercent = R"({"no":0,"mo":100,"nv":0,"mv":4000})";
    const struct {
        const char* language;
        uint8_t type;
        int fracDigits;
        double low, up;
        const char* exch;
        const char* typed;
        const char* shown;
    } kCases[] = {
        {"en_US", 0, 0, 0, 100, "", "150", "The value is out of range\n(0 - 100)"},
        {"en_US", 0, 0, 0, 100, "", "-", "The value is not a number"},
        {"zh_CN", 0, 0, 0, 100, "", "150", "输入值超出范围\n(0 - 100)"},
        {"en_US", 17, 0, 10, -1, "", "5", "The value is out of range\n(10 - 65535)"},
        {"en_US", 17, 0, -1, -1, "", "-5", "The value is out of range\n(0 - 65535)"},
        {"en_US", 16, 0, -40000, 40000, "", "-40000", "The value is out of range\n(-32768 - 32767)"},
        {"en_US", 0, 1, 10, 95, "", "5", "The value is out of range\n(10.0 - 95.0)"},
        {"en_US", 1, 2, 0.5, 10, "", "0.2", "The value is out of range\n(0.50 - 10.00)"},
        {"en_US", 17, 0, -1, -1, kPercent, "-1", "The value is out of range\n(0 - 1638)"},
        {"en_US", 17, 0, 20, 1000, kPercent, "10", "The value is out of range\n(20 - 1000)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed + " type " + std::to_string(c.type));
        language->set(std::string(c.language));
        Typed v(c.type, "50");
        auto ta = make(&v, 2);
        ta->setLimit(c.low, c.up);
        ta->setFracLen(static_cast<int8_t>(c.fracDigits));
        ta->setExchRate(c.exch);
        ta->onDataChanged(nullptr, &v);
        const std::string before = ta->getText();
        press(*ta);
        ta->setText(c.typed);  // as an input page hands it over
        EXPECT_FALSE(drawn(c.shown));
        tap(LV_SYMBOL_OK);
        pump();
        EXPECT_EQ(ta->getText(), before);
        EXPECT_TRUE(v.writes.empty());
        EXPECT_TRUE(drawn(c.shown)) << testing::PrintToString(drawnTexts());
        for (lv_obj_t* layer : {lv_layer_top(), lv_scr_act()})
            for (uint32_t i = lv_obj_get_child_cnt(layer); i-- > 0;)
                if (auto* box = dynamic_cast<zel::MsgBox*>(
                        zel::util::InternalUtil::findWidget(lv_obj_get_child(layer, static_cast<int32_t>(i)))))
                    box->dismiss();
        pump();
        EXPECT_FALSE(drawn(c.shown)) << "the box closed";
    }
    language->set(std::string("zh_CN"));
}

// A number that passes the field's check but that the device register
// cannot hold (a 64-bit register, whose field compares doubles, given one
// beyond 64 bits) is refused by the variable: nothing goes to the device,
// the value-changed handlers are not called, and the field shows the
// variable's value again. A number the register holds is written, every
// digit of it (no double in between). A 16-bit BCD register's field takes
// no more than the register holds.
TEST_F(TextAreaEdit, ANumberTheDeviceRegisterRefusesShowsTheValueAgain) {
    zel::util::DEBUG::set(2, true);
    FakeDevice dev(1);
    WriteSink sink;
    ASSERT_TRUE(dev.writeSignal.connect(&sink, &WriteSink::onWrite, zel::CONNECT_DIRECT));
    zel::data::DLong v(15, "big", R"({"c":"4","a":"1"})");
    dev.regVar(&v);
    std::unique_ptr<ZELTextArea> ta(new ZELTextArea(kitRuntime(), nullptr, "ta"));
    ta->setMainArg(10, 10, 300, 60, false, true, 0, 20, 0, -1e19f, 1e19f, false);
    ta->bindData(&v);
    ta->setImeMode(2);
    long long known = 1234;
    v.write(&known, false);  // read from the device
    ASSERT_EQ(v.toStr(0), "1234");
    ASSERT_TRUE(zel_test::runUntil([&] { return ta->getText() == "1234"; })) << ta->getText();
    Calls calls;
    calls.attach(*ta, {28});
    auto typeAndLeave = [&](const std::string& digits) {
        press(*ta);
        for (char c : digits) tap(std::string(1, c).c_str());
        testing::internal::CaptureStdout();
        tap(LV_SYMBOL_OK);
        return testing::internal::GetCapturedStdout();
    };

    std::string out = typeAndLeave("9223372036854775808");
    EXPECT_EQ(ta->getText(), "1234");
    EXPECT_EQ(sink.count(), 0u);
    EXPECT_TRUE(calls.list.empty());
    EXPECT_NE(out.find("WARN: device variable [big]: 9223372036854775808 is outside "
                       "-9223372036854775808..9223372036854775807, not written"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("input number error"), std::string::npos) << "one WARN, the variable's\n" << out;

    typeAndLeave("9007199254740993");
    ASSERT_EQ(sink.count(), 1u);
    EXPECT_EQ(sink.arrivals()[0].copy->getName(), "big");
    EXPECT_EQ(sink.arrivals()[0].copy->toStr(0), "9007199254740993");
    EXPECT_EQ(calls.list, Strings{"16/16"}) << "the value-changed handlers, for the leave";
    ta.reset();

    zel::data::DInt bcd(18, "bcd", R"({"c":"4","a":"2"})");
    dev.regVar(&bcd);
    ta.reset(new ZELTextArea(kitRuntime(), nullptr, "ta"));
    ta->setMainArg(10, 10, 300, 60, false, true, 0, 255, 0, -1, -1, false);
    ta->bindData(&bcd);
    ta->setImeMode(2);
    // Typed, the digit that leaves the range does not go in; a whole text
    // beyond it (an input page's) is refused on leaving.
    press(*ta);
    for (const char* key : {"9", "0", "0", "0"}) tap(key);
    EXPECT_EQ(ta->getText(), "900");
    ta->setText("9000");
    testing::internal::CaptureStdout();
    tap(LV_SYMBOL_OK);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sink.count(), 1u);
    EXPECT_NE(out.find("WARN: input number error."), std::string::npos) << out;
    ta.reset();
    dev.writeSignal.disconnect(&sink, &WriteSink::onWrite);
}

// A confirm text that names the value shows what is to be written, after
// its translation; one that does not is handed over as it was given.
TEST_F(TextAreaEdit, TheConfirmBoxNamesTheValueToBeWritten) {
    zel::IVariable* language = zel::base::internal::Wiring::varManager()->get(zel::constant::SysVar::Language);
    language->set(std::string("en_US"));
    const struct {
        const char* confirm;
        const char* asked;
    } kCases[] = {
        {"Write {value} %?", "Write 20 %?"},
        {"_L(\"写入 {value}？\")", "写入 20？"},  // no translation: the source text
        {"_L(\"确认\")", "_L(\"确认\")"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.confirm);
        Typed v(0, "1");
        auto ta = make(&v, 2);
        ta->setLimit(10, 95);
        ta->setTextValue("1");
        ta->setConfirm(true, c.confirm);
        press(*ta);
        // 200 typed: the last 0 would pass 95 and does not go in.
        for (const char* key : {"2", "0", "0"}) tap(key);
        tap(LV_SYMBOL_OK);
        RecBox* box = pages().lastBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, c.asked);
        box->answer(0);
    }
    language->set(std::string("zh_CN"));
}

// What is confirmed, and what the field shows, is the number the entry
// writes as the field shows numbers, not the keys typed: a point without
// digits after it ("95." where the field takes none), the fraction an
// integer variable drops, the fraction digits a float field shows, the
// unit conversion's rounding. An unfixed float field names every digit of
// the float written. Without a confirm the field shows it once written.
TEST_F(TextAreaEdit, TheFieldAndItsBoxShowTheNumberWritten) {
    const char* const kPercent = R"({"no":0,"mo":100,"nv":0,"mv":4000})";
    const struct {
        uint8_t type;
        int fracDigits;
        const char* exch;
        const char* keys;
        bool confirm;
        const char* shown;    // in the box and the field
        const char* written;  // the text the variable was given
    } kCases[] = {
        {17, 0, "", "95.5", true, "95", "95.000000"},
        {0, 1, "", "95.4", true, "95.0", "95.000000"},
        {0, 1, "", "95.6", true, "96.0", "96.000000"},
        {1, 2, "", "1.5", true, "1.50", "1.500000"},
        {1, -1, "", "0.12345670", true, "0.1234567", "0.1234567"},
        {17, 2, kPercent, "25.31", true, "25.30", "1012.000000"},
        {17, 0, "", "95.", false, "95", "95.000000"},
        {0, 1, "", "7.25", false, "7.0", "7.000000"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.keys) + " type " + std::to_string(c.type) + " digits " +
                     std::to_string(c.fracDigits));
        Typed v(c.type, "1");
        auto ta = make(&v, 2);
        ta->setFracLen(static_cast<int8_t>(c.fracDigits));
        ta->setExchRate(c.exch);
        if (c.confirm) ta->setConfirm(true, "Write {value}?");
        press(*ta);
        for (const char* k = c.keys; *k; ++k) tap(std::string(1, *k).c_str());
        tap(LV_SYMBOL_OK);
        if (c.confirm) {
            RecBox* box = pages().lastBox();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text, std::string("Write ") + c.shown + "?");
            EXPECT_EQ(ta->getText(), c.shown) << "the field shows what the box names";
            box->answer(1);
        }
        EXPECT_EQ(v.texts(), Strings{c.written});
        EXPECT_EQ(ta->getText(), c.shown);
        pages().reset();
    }
}

// Typed on a keypad without a confirm, each key writes a whole number as
// it comes (the text stays as typed while the field has the focus); leaving
// the field ends the entry showing the number written.
TEST_F(TextAreaEdit, AKeypadEntryShowsTheNumberWrittenWhenLeft) {
    Typed v(17, "1");
    auto ta = make(&v, 2);
    auto next = make(nullptr, 2, nullptr, 100, "next");
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, ta->getObj());
    lv_group_add_obj(g, next->getObj());
    lv_group_focus_obj(ta->getObj());
    zel::lvkit::FakeKeypad& kp = keypad(g);
    for (uint32_t k : {'0', '9', '5', '.'}) kp.key(k);
    EXPECT_EQ(ta->getText(), "095.");
    EXPECT_EQ(v.texts().back(), "95.000000");
    kp.key(LV_KEY_NEXT);
    EXPECT_EQ(ta->getText(), "95");
    EXPECT_EQ(v.texts().back(), "95.000000") << "nothing more written";
}

// A key no number holds (a letter, an ideograph of a desktop input method)
// typed into a field of a number variable is not just dropped: the edit
// ends as a refused entry does, the variable's value shown again and one
// box saying the value is no number, however many such keys came. A digit
// past the limits or the format is dropped silently, the edit going on.
TEST_F(TextAreaEdit, AKeyNoNumberHoldsEndsTheEditAndSaysSo) {
    // A character as the keypad carries it: its UTF-8 bytes, first lowest.
    auto packed = [](const char* utf8) {
        uint32_t k = 0;
        for (int i = 0; utf8[i] && i < 4; ++i) k |= static_cast<uint32_t>(static_cast<unsigned char>(utf8[i])) << (8 * i);
        return k;
    };
    const struct {
        std::vector<const char*> keys;
        bool imeOpen;      // typed with the input method up; else only the keypad
        const char* kept;  // "" when the edit ended with a box
    } kCases[] = {
        {{"中"}, true, ""},
        {{"1", "中", "文"}, true, ""},
        {{"a"}, true, ""},
        {{"1", ","}, true, ""},
        {{"-", "x"}, false, ""},
        {{"1", "2", "3", "4"}, true, "123"},
        {{"9", "5", ".", "5"}, true, "95."},
        {{"1", "-"}, true, "1"},
    };
    lv_group_t* g = lv_group_create();
    zel::lvkit::FakeKeypad& kp = keypad(g);
    for (const auto& c : kCases) {
        std::string keys;
        for (const char* k : c.keys) keys += k;
        SCOPED_TRACE(keys + (c.imeOpen ? " with the input method" : " on the keypad"));
        Typed v(17, "50");
        std::unique_ptr<ZELTextArea> ta(new ZELTextArea(kitRuntime(), nullptr, "ta"));
        ta->setMainArg(10, 10, 300, 60, false, true, 0, 3, 0, -1, -1, false);
        ta->bindData(&v);
        ta->setImeMode(2);
        // Asked before it writes, as the demo's set-point: no key writes.
        ta->setConfirm(true, "Write {value}?");
        ta->refresh();
        lv_group_add_obj(g, ta->getObj());
        lv_group_focus_obj(ta->getObj());
        if (c.imeOpen) press(*ta);
        for (const char* k : c.keys) kp.key(packed(k));
        pump();
        pump();
        if (*c.kept) {
            EXPECT_EQ(ta->getText(), c.kept);
            EXPECT_EQ(pages().lastBox(), nullptr) << pages().lastBox()->text;
            EXPECT_EQ(zel_ime_get_ta() != nullptr, c.imeOpen) << "still editing";
        } else {
            EXPECT_EQ(ta->getText(), "50");
            EXPECT_EQ(pages().boxes.size(), 1u);
            if (RecBox* box = pages().lastBox()) {
                EXPECT_EQ(box->kind, "message");
                EXPECT_EQ(box->text, ZELTextArea::refusalTag(false));
                EXPECT_EQ(box->shown, 1);
            }
            EXPECT_EQ(zel_ime_get_ta(), nullptr) << "the edit ended";
            EXPECT_FALSE(imeShown());
            // Edited with the input method, no cursor is left under the box;
            // a keypad's field keeps its focus and its cursor for the next key.
            if (c.imeOpen) {
                EXPECT_EQ(lv_obj_get_style_border_width(ta->getObj(), LV_PART_CURSOR), 0) << "no cursor drawn";
            }
        }
        EXPECT_TRUE(v.writes.empty());
        ta.reset();
        pages().reset();
    }
}

namespace {
// The message boxes on the screen, oldest first.
std::vector<zel::MsgBox*> messageBoxes() {
    std::vector<zel::MsgBox*> out;
    for (lv_obj_t* layer : {lv_scr_act(), lv_layer_top()})
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(layer); ++i)
            if (auto* box = dynamic_cast<zel::MsgBox*>(
                    zel::util::InternalUtil::findWidget(lv_obj_get_child(layer, static_cast<int32_t>(i)))))
                out.push_back(box);
    return out;
}

// The centre of the first button under `obj`, as a finger would find it.
bool buttonCentre(lv_obj_t* obj, lv_coord_t& x, lv_coord_t& y) {
    if (dynamic_cast<zel::ZELButton*>(zel::util::InternalUtil::findWidget(obj))) {
        lv_area_t a;
        lv_obj_get_coords(obj, &a);
        x = static_cast<lv_coord_t>((a.x1 + a.x2) / 2);
        y = static_cast<lv_coord_t>((a.y1 + a.y2) / 2);
        return true;
    }
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        if (buttonCentre(lv_obj_get_child(obj, static_cast<int32_t>(i)), x, y)) return true;
    return false;
}
}  // namespace

// A keyboard delivers its keys one at a time, passes of the main loop
// apart: the refusal of the first key no number holds has opened its box
// before the next key comes. While that box is up the field takes no key
// (a digit, a blank, a Backspace alike), so one Close gives the screen
// back: the next tap reaches the field. A refusal after that box has closed
// has a box of its own.
TEST_F(TextAreaEdit, WhileItsRefusalBoxIsUpTheFieldTakesNoKey) {
    RealMessages pm;
    usePageManager(&pm);
    auto packed = [](const char* utf8) {
        uint32_t k = 0;
        for (int i = 0; utf8[i] && i < 4; ++i) k |= static_cast<uint32_t>(static_cast<unsigned char>(utf8[i])) << (8 * i);
        return k;
    };
    const struct {
        const char* name;
        std::vector<uint32_t> keys;
        bool imeOpen;
    } kCases[] = {
        {"six ideographs", {packed("中"), packed("文"), packed("中"), packed("文"), packed("中"), packed("文")}, true},
        {"two blanks and a digit", {' ', ' ', '7'}, true},
        {"full-width digits on the keypad", {packed("１"), packed("２"), packed("３")}, false},
        {"a letter, a Backspace, a digit", {'a', LV_KEY_BACKSPACE, '5', 'x'}, true},
    };
    lv_group_t* g = lv_group_create();
    zel::lvkit::FakeKeypad& kp = keypad(g);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Typed v(17, "50");
        std::unique_ptr<ZELTextArea> ta = setpointField(v, g);
        if (c.imeOpen) press(*ta);
        for (uint32_t k : c.keys) {
            kp.key(k);
            pump();
        }
        EXPECT_EQ(messageBoxes().size(), 1u);
        EXPECT_EQ(ta->getText(), "50");
        EXPECT_TRUE(v.writes.empty());

        // One Close, and the next tap is the field's: it edits again.
        ASSERT_FALSE(messageBoxes().empty());
        lv_coord_t x = 0, y = 0;
        ASSERT_TRUE(buttonCentre(messageBoxes().front()->getObj(), x, y));
        pointer().click(x, y);
        pump();
        EXPECT_TRUE(messageBoxes().empty()) << messageBoxes().size() << " boxes left after one Close";
        press(*ta);
        EXPECT_EQ(zel_ime_get_ta(), ta->getObj()) << "the tap after the Close reached the field";
        EXPECT_EQ(ta->getText(), "50");

        // A key no number holds, now: a refusal, and its box.
        kp.key('y');
        pump();
        kp.key('z');
        pump();
        EXPECT_EQ(messageBoxes().size(), 1u);
        for (zel::MsgBox* box : messageBoxes()) box->dismiss();
        pump();
        EXPECT_TRUE(v.writes.empty());
        ta.reset();
    }
}

// The same while its confirm box is up: what the box names is what OK
// writes, whatever a keyboard still sends the field (a Backspace, a digit,
// a letter, which opens no refusal over the box either).
TEST_F(TextAreaEdit, WhileItsConfirmBoxIsUpTheFieldTakesNoKey) {
    const struct {
        const char* name;
        std::vector<uint32_t> keys;
    } kCases[] = {
        {"a Backspace", {LV_KEY_BACKSPACE}},
        {"a digit", {'7'}},
        {"a Backspace and a digit", {LV_KEY_BACKSPACE, '9'}},
        {"a letter", {'x'}},
    };
    lv_group_t* g = lv_group_create();
    zel::lvkit::FakeKeypad& kp = keypad(g);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Typed v(17, "50");
        std::unique_ptr<ZELTextArea> ta = setpointField(v, g);
        press(*ta);
        tap("1");
        tap("5");
        tap(LV_SYMBOL_OK);
        ASSERT_EQ(pages().boxes.size(), 1u);
        RecBox* box = pages().lastBox();
        ASSERT_EQ(box->text, "Write 15?");
        for (uint32_t k : c.keys) {
            kp.key(k);
            pump();
        }
        EXPECT_EQ(ta->getText(), "15") << "the field shows what the box names";
        EXPECT_EQ(pages().boxes.size(), 1u) << "no box over the box";
        box->answer(1);
        pump();
        EXPECT_EQ(v.texts(), Strings{"15.000000"});
        ta.reset();
        pages().reset();
    }
}

TEST_F(TextAreaEdit, ConfirmBoxOnLeave) {
    Typed v(0, "1");
    auto ta = make(&v, 2);
    ta->setTextValue("1");
    ta->setConfirm(true, "Sure?");
    Calls calls;
    calls.attach(*ta, {28});

    press(*ta);
    tap("6");
    tap(LV_SYMBOL_OK);
    RecBox* box = pages().lastBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, "confirm");
    EXPECT_EQ(box->text, "Sure?");
    EXPECT_TRUE(box->open());
    lv_event_send(ta->getObj(), LV_EVENT_LEAVE, nullptr);  // a second leave while it is open
    EXPECT_EQ(pages().boxes.size(), 1u);
    box->answer(0);
    EXPECT_EQ(ta->getText(), "1");
    EXPECT_TRUE(v.writes.empty());
    EXPECT_TRUE(calls.list.empty());

    press(*ta);
    tap("6");
    tap(LV_SYMBOL_OK);
    pages().lastBox()->answer(1);
    EXPECT_EQ(v.texts(), Strings{"6.000000"});
    EXPECT_EQ(calls.list, Strings{"28/28"}) << "the value-changed handlers once";

    // Deleted while the box is open: the box goes, nothing is written or called.
    press(*ta);
    tap("9");
    tap(LV_SYMBOL_OK);
    RecBox* last = pages().lastBox();
    ta.reset();
    EXPECT_EQ(last->dismissed, 1);
    EXPECT_EQ(v.writes.size(), 1u);
    EXPECT_EQ(calls.list.size(), 1u);
}

// While the confirm box is up the field keeps what was typed: OK writes it
// (and logs "old -> typed"), Cancel shows the variable's value of now.
TEST_F(TextAreaEdit, AChangeWhileTheBoxIsUpKeepsTheTypedText) {
    for (int key : {1, 0}) {
        SCOPED_TRACE(key ? "OK" : "Cancel");
        Typed v(0, "150");
        auto ta = make(&v, 2);
        ta->setConfirm(true, "sure?");
        ta->setOpLog(true);
        ta->refresh();
        opLog().rows.clear();
        press(*ta);
        tap("5");
        tap(LV_SYMBOL_OK);
        RecBox* box = pages().lastBox();
        ASSERT_NE(box, nullptr);
        v.external("7");
        pump();
        EXPECT_EQ(ta->getText(), "5") << "the typed text stays while the box is up";
        box->answer(key);
        if (key) {
            EXPECT_EQ(v.texts(), std::vector<std::string>{"5.000000"});
            EXPECT_EQ(ta->getText(), "5");
            ASSERT_EQ(opLog().rows.size(), 1u);
            EXPECT_NE(opLog().rows[0].find("|150 -> 5"), std::string::npos) << opLog().rows[0];
        } else {
            EXPECT_TRUE(v.writes.empty());
            EXPECT_EQ(ta->getText(), "7");
        }
        pump();
    }
}

// An input page that does not open leaves the field as it was before the
// press: not editing, not the input field, one WARN naming the page.
TEST_F(TextAreaEdit, AnInputPageThatDoesNotOpenLocksNothing) {
    Typed v(0, "1");
    auto a = make(&v, 7, nullptr, 10, "a");
    auto b = make(nullptr, 7, nullptr, 200, "b");
    a->setprivCustInputPageId("NoSuchPage");
    b->setprivCustInputPageId("NoSuchPage");
    a->refresh();
    zel::util::DEBUG::set(2, true);
    testing::internal::CaptureStdout();
    press(*a);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WARN:"), std::string::npos) << out;
    EXPECT_NE(out.find("NoSuchPage"), std::string::npos) << out;
    EXPECT_EQ(ZELTextAreaInfo::currentInputTa, nullptr);
    EXPECT_EQ(ZELTextAreaInfo::currentInputPage, nullptr);
    press(*b);
    EXPECT_EQ(pages().events, (Strings{"open NoSuchPage 1", "open NoSuchPage 1"})) << "the next field tries too";
    a->setText("9");
    NumPad::sendCode(13);
    EXPECT_TRUE(v.writes.empty());
    v.external("4");
    pump();
    EXPECT_EQ(a->getText(), "4") << "not editing: the value shows";
}

TEST_F(TextAreaEdit, InputPageOpensWritesTheLimitsAndCommitsThroughTheKeypad) {
    RecInputPages pm;
    usePageManager(&pm);
    Typed v(1);
    auto ta = make(&v, 7);
    ta->setFracLen(1);
    ta->setLimit(0, 100);
    ta->setTextValue("12.5");
    ta->setprivCustInputPageId("inpage");
    Calls calls;
    calls.attach(*ta, {28});
    press(*ta);
    EXPECT_EQ(pm.events, Strings{"open inpage 1"});
    EXPECT_EQ(ZELTextAreaInfo::currentInputTa, ta.get());
    EXPECT_EQ(ZELTextAreaInfo::currentInputPage, static_cast<zel::IPage*>(pm.page.get()));
    EXPECT_EQ(var(zel::constant::SysVar::InputLL), "0.0");
    EXPECT_EQ(var(zel::constant::SysVar::InputUL), "100.0");
    EXPECT_EQ(var(zel::constant::SysVar::CurrentInput), "12.5");
    EXPECT_TRUE(ta->textIsSelected());
    EXPECT_FALSE(imeShown());

    // Only one field edits through a page at a time.
    auto other = make(nullptr, 7, nullptr, 200, "other");
    press(*other);
    EXPECT_EQ(pm.events.size(), 1u);

    NumPad::sendCode('4');  // replaces the selection
    NumPad::sendCode('2');
    EXPECT_EQ(var(zel::constant::SysVar::CurrentInput), "42");
    NumPad::sendCode(13);
    EXPECT_EQ(pm.events, (Strings{"open inpage 1", "close inpage"}));
    EXPECT_EQ(ZELTextAreaInfo::currentInputTa, nullptr);
    EXPECT_EQ(ZELTextAreaInfo::currentInputPage, nullptr);
    EXPECT_EQ(v.texts(), Strings{"42.000000"});
    EXPECT_EQ(calls.list, Strings{"28/28"});

    // Without an own id the shared one; 177 cancels.
    ZELTextAreaInfo::currentInputPageId = "numpad";
    press(*other);
    EXPECT_EQ(pm.events.back(), "open numpad 1");
    NumPad::sendCode('7');
    NumPad::sendCode(177);
    EXPECT_EQ(pm.events.back(), "close numpad");
    EXPECT_EQ(other->getText(), "");
    EXPECT_EQ(ZELTextAreaInfo::currentInputTa, nullptr);
    NumPad::sendCode(13);  // no field: nothing
    EXPECT_EQ(v.writes.size(), 1u);
}

TEST_F(TextAreaEdit, InputPagePlacement) {
    RecInputPages pm;
    usePageManager(&pm);
    auto ta = make(nullptr, 7, nullptr, 200);
    lv_obj_set_pos(ta->getObj(), 200, 200);
    lv_obj_set_size(ta->getObj(), 100, 40);  // x 200..299, y 200..239
    struct Row {
        int code;
        bool relative;
        lv_coord_t x, y;  // the child's top-left on the page
    } rows[] = {
        {1, true, 199, 194}, {2, true, 199, 150}, {3, true, 199, 239}, {4, true, 100, 194}, {5, true, 299, 194},
        {6, true, 100, 150}, {7, true, 299, 150}, {8, true, 100, 239}, {9, true, 299, 239},
        {1, false, 350, 215}, {2, false, 350, 0}, {3, false, 350, 430}, {4, false, 0, 215}, {5, false, 700, 215},
        {6, false, 0, 0}, {7, false, 700, 0}, {8, false, 0, 430}, {9, false, 700, 430},
        {0, false, 5, 5}, {10, true, 5, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + (r.relative ? " relative" : ""));
        ta->setCustomImePosition(r.code, r.relative);
        press(*ta);
        ASSERT_NE(pm.child, nullptr);
        lv_obj_update_layout(pm.page->getObj());
        lv_area_t page, child;
        lv_obj_get_coords(pm.page->getObj(), &page);
        lv_obj_get_coords(pm.child->getObj(), &child);
        EXPECT_EQ(child.x1 - page.x1, r.x);
        EXPECT_EQ(child.y1 - page.y1, r.y);
        lv_event_send(ta->getObj(), LV_EVENT_CANCEL, nullptr);
        EXPECT_EQ(ZELTextAreaInfo::currentInputTa, nullptr);
    }
}

TEST_F(TextAreaEdit, NumericKeypad) {
    auto ta = make(nullptr, 7);
    ZELTextAreaInfo::currentInputTa = ta.get();
    struct Row {
        const char* before;
        bool selectAll;
        int cursor;  // -1: the end
        uint8_t code;
        const char* after;
    } rows[] = {
        {"12", false, -1, 176, "-12"}, {"-12", false, -1, 176, "+12"}, {"+12", false, -1, 176, "-12"},
        {"12", true, -1, '5', "5"},    {"12", true, -1, '.', "."},     {"123", false, -1, 8, "12"},
        {"123", false, 0, 127, "23"},  {"12", false, 1, '7', "172"},   {"12", false, -1, 200, "12"},
        {"12", false, -1, 31, "12"},   {"12", true, -1, 176, "-"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.before) + " " + std::to_string(r.code));
        ta->setText(r.before);
        if (r.cursor >= 0) ta->setCursorPos(r.cursor);
        if (r.selectAll) {
            ta->setTextSelStart(0);
            ta->setTextSelEnd(static_cast<uint32_t>(std::string(r.before).size()));
        }
        NumPad::sendCode(r.code);
        EXPECT_EQ(ta->getText(), r.after);
    }
    ta->setText("5");
    NumPad::sendCode(176);
    EXPECT_EQ(var(zel::constant::SysVar::CurrentInput), "-5");
    EXPECT_EQ(ta->getCursorPos(), 2);
    ZELTextAreaInfo::currentInputTa = nullptr;
}

TEST_F(TextAreaEdit, CellEditorTakesTheText) {
    RecCellEditor cells;
    auto* before = zel::base::internal::Wiring::installCellEditor(&cells);
    Typed v(0);
    auto ta = make(&v, 2);
    Calls calls;
    calls.attach(*ta, {16, 28, 32});
    press(*ta);
    tap("4");
    lv_event_send(ta->getObj(), LV_EVENT_DEFOCUSED, nullptr);
    lv_event_send(ta->getObj(), LV_EVENT_LEAVE, nullptr);
    EXPECT_TRUE(cells.confirmed.empty()) << "leaving is ignored while a cell is edited";
    tap(LV_SYMBOL_OK);
    EXPECT_EQ(cells.confirmed, Strings{"4"});
    EXPECT_TRUE(v.writes.empty());
    tap(LV_SYMBOL_CLOSE);
    EXPECT_EQ(cells.cancels, 1);
    EXPECT_TRUE(calls.list.empty()) << "the cell editor answers instead of the handlers";
    zel::base::internal::Wiring::installCellEditor(before);
}

// Where the input method and the limits panel go.
class ImePlacement : public TextAreaEdit {
protected:
    // The limits panel ("kb") on the active screen; null before the first.
    static zel::ZELWidget* panel() {
        lv_obj_t* scr = lv_scr_act();
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(scr); ++i) {
            auto* w = static_cast<zel::ZELWidget*>(lv_obj_get_user_data(lv_obj_get_child(scr, static_cast<int32_t>(i))));
            if (w && w->getId() == "kb") return w;
        }
        return nullptr;
    }
    static std::string labelText(zel::ZELWidget* panel, int i) {
        return lv_label_get_text(lv_obj_get_child(panel->getObj(), i));
    }
    static lv_coord_t keysPadTop() {
        return lv_obj_get_style_pad_top(lv_obj_get_child(ime(), 0), LV_PART_MAIN);
    }
    std::unique_ptr<zel::ZELPage> page(bool scrollable) {
        std::unique_ptr<zel::ZELPage> p(new zel::ZELPage(kitRuntime(), nullptr, "host", ""));
        lv_obj_set_size(p->getObj(), 800, 480);
        if (scrollable)
            lv_obj_add_flag(p->getObj(), LV_OBJ_FLAG_SCROLLABLE);
        else
            lv_obj_clear_flag(p->getObj(), LV_OBJ_FLAG_SCROLLABLE);
        return p;
    }
};

TEST_F(ImePlacement, LowerFieldGetsTheImeOnTopWithItsLimits) {
    zel::ZELKBUtil::setInputText("x");  // no panel yet: nothing
    EXPECT_EQ(panel(), nullptr);
    ZELTextArea::isShowMinMaxInNumberKB = true;
    auto host = page(false);
    Typed v(0);
    auto ta = make(&v, 2, host.get(), 350);
    ta->setFracLen(1);
    ta->setLimit(0, 100);
    press(*ta);
    lv_obj_update_layout(lv_scr_act());
    EXPECT_EQ(lv_obj_get_y(ime()), 0) << "top-middle";
    zel::ZELWidget* kb = panel();
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(lv_obj_get_y(kb->getObj()), 0);
    EXPECT_EQ(lv_obj_get_height(kb->getObj()), 24);
    EXPECT_EQ(lv_obj_get_width(kb->getObj()), 800);
    EXPECT_EQ(labelText(kb, 0), "MIN: 0.0");
    EXPECT_EQ(labelText(kb, 1), "MAX: 100.0");
    EXPECT_EQ(keysPadTop(), 4 + 24) << "room for the panel above the keys";
    zel::ZELKBUtil::setInputText("42");
    EXPECT_EQ(labelText(kb, 2), "42");
    tap(LV_SYMBOL_CLOSE);
    EXPECT_TRUE(lv_obj_has_flag(kb->getObj(), LV_OBJ_FLAG_HIDDEN)) << "the panel leaves with the field";

    // Another mode, or no variable: the panel stays as it was, the keys lose the room.
    ta->setImeMode(0);
    press(*ta);
    EXPECT_TRUE(lv_obj_has_flag(kb->getObj(), LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(keysPadTop(), 4);
    tap(LV_SYMBOL_CLOSE);
    auto unbound = make(nullptr, 2, host.get(), 10, "unbound");
    press(*unbound);
    EXPECT_EQ(keysPadTop(), 4);
    lv_obj_update_layout(lv_scr_act());
    EXPECT_EQ(lv_obj_get_y(ime()), 240) << "an upper field: bottom-middle";
}

TEST_F(ImePlacement, ScrollablePageShrinksAndScrollsTheFieldIntoView) {
    auto host = page(true);
    Typed v(0);
    auto ta = make(&v, 0, host.get(), 400);
    press(*ta);
    lv_obj_update_layout(lv_scr_act());
    EXPECT_EQ(lv_obj_get_height(host->getObj()), 240);
    lv_area_t field, root;
    lv_obj_get_coords(ta->getObj(), &field);
    lv_obj_get_coords(host->getObj(), &root);
    advance(1000);  // the scroll animation
    lv_obj_get_coords(ta->getObj(), &field);
    EXPECT_LE(field.y2, root.y2) << "the field is in view";
    tap(LV_SYMBOL_OK);
    lv_obj_update_layout(lv_scr_act());
    EXPECT_EQ(lv_obj_get_height(host->getObj()), 480) << "back to full height";
}

// However the editing ends (a value written, the keyboard closed, a value
// refused), the page the keyboard scrolled goes back to where it was: its
// top stays in view.
TEST_F(ImePlacement, ThePageScrollsBackWhenTheKeyboardGoes) {
    const struct {
        const char* ending;
        const char* typed;
        const char* key;
    } kEndings[] = {{"written", "5", LV_SYMBOL_OK}, {"closed", "5", LV_SYMBOL_CLOSE}, {"refused", "99", LV_SYMBOL_OK}};
    for (const auto& e : kEndings) {
        SCOPED_TRACE(e.ending);
        auto host = page(true);
        // Content a little taller than the page: it scrolls, and is at its
        // top before the edit.
        auto tall = make(nullptr, 0, host.get(), 500, "tall");
        Typed v(0, "1");
        auto ta = make(&v, 2, host.get(), 300);
        ta->setLimit(0, 50);
        ta->setTextValue("1");
        lv_obj_update_layout(lv_scr_act());
        ASSERT_EQ(lv_obj_get_scroll_y(host->getObj()), 0);
        press(*ta);
        advance(1000);  // the scroll animation
        ASSERT_GT(lv_obj_get_scroll_y(host->getObj()), 0) << "the field was scrolled over the keyboard";
        ta->setText(e.typed);  // as an input page would: 99 is past the limit
        tap(e.key);
        advance(1000);
        lv_obj_update_layout(lv_scr_act());
        EXPECT_EQ(lv_obj_get_height(host->getObj()), 480);
        EXPECT_EQ(lv_obj_get_scroll_y(host->getObj()), 0);
        ta.reset();
        tall.reset();
    }
}

}  // namespace
