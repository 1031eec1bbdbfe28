// test-labels: threads
// The text area, first half: the pre-input check (typed through the layer's
// hook from a keypad, and whole texts as the leave path checks them), the
// commit, the unit conversion, showing the bound value, limit variables,
// the $currentinput mirror and the operation log.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TypedVariable.h"
#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TVchar.h"
#include "util/Debug.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTextAreaInfo.h"
#include "widgets/ZELWidgetTypes.h"

using namespace zel_test;
using zel::LvEvent;
using zel::ZELTextArea;
using zel::ZELTextAreaInfo;

namespace {

// Records the handler calls it receives as "<registered>:<called with>".
class CallsTextarea : public zel::ZelObject {
public:
    void h16(uint16_t code, LvEvent) { list.push_back("16:" + std::to_string(code)); }
    void h28(uint16_t code, LvEvent) { list.push_back("28:" + std::to_string(code)); }
    std::vector<std::string> list;
};

struct Format {
    int intDigits = 255;
    int fracDigits = 0;
    double low = -1;
    double up = -1;
};

class TextArea : public WidgetTest {
protected:
    void TearDown() override {
        zel::util::DEBUG::set(0, false);
        WidgetTest::TearDown();
    }
    std::unique_ptr<ZELTextArea> make(const Format& f, zel::IVariable* v, const std::string& id = "ta") {
        std::unique_ptr<ZELTextArea> ta(new ZELTextArea(nullptr, nullptr, id));
        ta->setMainArg(10, 10, 300, 60, false, true, 0, f.intDigits, f.fracDigits, static_cast<float>(f.low),
                       static_cast<float>(f.up), false);
        if (v) ta->bindData(v);
        return ta;
    }
public:
    // Types `keys` on a keypad bound to a group that holds only the field.
    void typeOnKeypad(ZELTextArea& ta, const std::string& keys) {
        lv_group_t* g = lv_group_create();
        lv_group_add_obj(g, ta.getObj());
        lv_group_focus_obj(ta.getObj());
        zel::lvkit::FakeKeypad& kp = keypad(g);
        for (char c : keys) kp.key(static_cast<uint8_t>(c));
    }
};

TEST_F(TextArea, TypedKeysPassTheCheckOrAreRefused) {
    struct Row {
        int type;  // -1: no variable
        Format f;
        const char* typed;
        const char* shown;  // what went in
    } rows[] = {
        {0, {3, 0, -1, -1}, "1234", "123"},
        {0, {3, 0, -1, -1}, "-12", "-12"},
        {0, {}, "+7", "+7"},
        {0, {}, "1a2", "1"},  // the letter's refusal is on its way: no key goes in until it has run
        {0, {255, 0, 100, -1}, "10", "10"},    // below the low limit, but more digits may reach it
        {0, {255, 0, -1, 50}, "51", "5"},       // above the up limit: no more digits can help
        {17, {}, "70000", "7000"},
        {17, {}, "-1", "-"},
        {16, {}, "-32769", "-3276"},
        {14, {}, "2", ""},
        {14, {}, "10", "1"},
        {0, {255, 2, -1, 10}, "10.5", "10."},  // compared as 1050 with 1000
        {0, {255, 2, -1, 10}, "9.99", "9.99"},
        {0, {255, 2, -1, -1}, "1.234", "1.23"}, // two fraction digits
        {1, {255, 2, 0, 10}, "10.5", "10."},    // floats are not scaled
        {1, {255, -1, -1, -1}, "0.123456", "0.123456"},
        {2, {3, 0, 0, 1}, "abc 99999", "abc 99999"},
        {-1, {3, 0, 0, 1}, "abc 99999", "abc 99999"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " " + r.typed);
        std::unique_ptr<Typed> v(r.type < 0 ? nullptr : new Typed(static_cast<uint8_t>(r.type)));
        auto ta = make(r.f, v.get());
        typeOnKeypad(*ta, r.typed);
        EXPECT_EQ(ta->getText(), r.shown);
        kit().dropDevices();
    }
}

TEST_F(TextArea, CompleteTextsAsTheLeavePathChecksThem) {
    struct Row {
        int type;
        Format f;
        const char* text;
        bool accepted;
    } rows[] = {
        {0, {255, 0, 100, -1}, "99", false},
        {0, {255, 0, 100, -1}, "100", true},
        {0, {255, 0, 100, -1}, "1", false},
        {17, {}, "70000", false},
        {17, {}, "-1", false},
        {17, {}, "65535", true},
        // What the register holds: BCD with its sign, no more.
        {18, {}, "-7999", true},
        {18, {}, "8000", false},
        {18, {}, "9999", false},
        {19, {}, "-79999999", true},
        {19, {}, "80000000", false},
        {19, {}, "99999999", false},
        {0, {}, "2147483648", false},
        {3, {255, 0, -1, -1}, "2147483648", true},  // 48-bit range
        {18, {255, 1, -1, -1}, "800", true},
        {14, {}, "", false},  // a complete entry for a number is a number
        {14, {}, "0", true},
        {14, {}, "1", true},
        {14, {}, "2", false},
        {14, {}, "01", false},
        {0, {255, 2, -1, 10}, "10.5", false},
        {0, {255, 2, -1, 10}, "9.99", true},
        {0, {255, 2, -1, 10}, "10", true},
        {1, {255, 2, 0, 10}, "10.5", false},
        {1, {255, 2, 0, 10}, "-0.5", false},
        {1, {255, 2, 0, 10}, "9.5", true},
        {0, {}, "12abc", false},
        {0, {}, "", false},
        {0, {}, "-", false},
        {0, {}, ".", false},
        {0, {}, "+.", false},
        {1, {}, "-.", false},
        {0, {}, "5.", true},
        {1, {255, 2, -1, -1}, ".5", true},
        {13, {}, "anything", true},
        {2, {}, "", true},  // "" is a text
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " '" + r.text + "'");
        Typed v(static_cast<uint8_t>(r.type));
        auto ta = make(r.f, &v);
        ta->setText(r.text);
        EXPECT_EQ(ZELTextArea::textAreaPreInputCheck(ta.get(), "", false), r.accepted);
    }
    // A bit variable's check makes the field a one-digit field of 0..1.
    Typed bit(14);
    auto ta = make({5, 3, 10, 20}, &bit);
    ZELTextArea::textAreaPreInputCheck(ta.get(), "", false);
    EXPECT_EQ(ta->getIntLen(), 1);
    EXPECT_EQ(ta->getFracLen(), 0);
    EXPECT_EQ(ta->getLowLimit(), 0);
    EXPECT_EQ(ta->getUpLimit(), 1);
}

TEST_F(TextArea, RefusalsAreLoggedAtLevelOne) {
    zel::util::DEBUG::set(1, true);  // level 1 only, tagged
    Typed v(0);
    auto ta = make({3, 0, 100, 500}, &v);
    struct Row {
        const char* text;
        const char* line;
    } rows[] = {
        {"x1", "input value x1 is not a number."},
        {"99", "input value 99 less then low limit 100.0000000"},
        {"501", "input value 501 larger then up limit 500.0000000"},
        {"0100", "input value 0100 is not match the format ^(\\-|\\+)?[0-9]{0,3}(\\.[0-9]{0,0})?$|^0(\\.[0-9]{0,0})?$."},
    };
    for (const Row& r : rows) {
        ta->setText(r.text);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ZELTextArea::textAreaPreInputCheck(ta.get(), "", false)) << r.text;
        const std::string err = testing::internal::GetCapturedStdout();
        EXPECT_NE(err.find(std::string("LOG:")), std::string::npos) << err;
        EXPECT_NE(err.find(r.line), std::string::npos) << err;
    }
}

TEST_F(TextArea, KeypadTypingCommitsEachChangeAndRunsTheHandlers) {
    Typed v(0, "5");
    auto ta = make({}, &v);
    CallsTextarea calls;
    ta->onEventHandler(28, &calls, static_cast<zel::LvEventHandler>(&CallsTextarea::h28));
    typeOnKeypad(*ta, "12");
    EXPECT_EQ(v.texts(), (std::vector<std::string>{"1.000000", "12.000000"}));
    for (const auto& w : v.writes) EXPECT_EQ(w.first, ta.get()) << "the field is the sender";
    EXPECT_EQ(calls.list, (std::vector<std::string>{"28:28", "28:28"}));
    pump();
    EXPECT_EQ(ta->getText(), "12") << "its own writes come back and are ignored";
    // Another writer's change shows, with the fraction digits.
    ta->setFracLen(2);
    v.external("7");
    pump();
    EXPECT_EQ(ta->getText(), "7.00");
}

TEST_F(TextArea, CommitWritesByTypeAndNothingWithoutAVariable) {
    Typed text(2);
    auto t = make({}, &text);
    t->setText("12,5 units");
    ZELTextArea::lvTaValueChangedEventHandlerCb(t.get());
    EXPECT_EQ(text.texts(), std::vector<std::string>{"12,5 units"});

    Typed num(12);
    auto n = make({}, &num);
    n->setText("abc");
    ZELTextArea::lvTaValueChangedEventHandlerCb(n.get());
    EXPECT_TRUE(num.writes.empty()) << "a numeric field that does not parse writes nothing";
    n->setText("-2.5");
    ZELTextArea::lvTaValueChangedEventHandlerCb(n.get());
    EXPECT_EQ(num.texts(), std::vector<std::string>{"-2.500000"});

    auto none = make({}, nullptr);
    none->setText("1");
    ZELTextArea::lvTaValueChangedEventHandlerCb(none.get());  // nothing to write to, no crash

    // A real float variable takes the written text.
    auto* f = new zel::data::TFloat("ta_real_float");
    vars()->reg(f);
    auto rf = make({}, f);
    rf->setText("12.5");
    ZELTextArea::lvTaValueChangedEventHandlerCb(rf.get());
    EXPECT_FLOAT_EQ(static_cast<float>(*f), 12.5f);
}

TEST_F(TextArea, UnitConversion) {
    Typed v(0, "2000");
    auto ta = make({}, &v);
    ta->setExchRate(R"({"no":0,"mo":100,"nv":0,"mv":4000})");
    EXPECT_EQ(ta->getExchRate(), "") << "cleared once applied";
    ta->onDataChanged(nullptr, &v);
    EXPECT_EQ(ta->getText(), "50");
    ta->setText("25");
    ZELTextArea::lvTaValueChangedEventHandlerCb(ta.get());
    EXPECT_EQ(v.texts(), std::vector<std::string>{"1000.000000"});

    // A register's range is met by the number written, the converted one:
    // a signed 16-bit register shown in tenths of its unit takes 40000
    // (4000), shown in tens of it refuses 4000 (40000). The float register
    // is given the converted number whole, not cut to six decimals.
    const struct {
        uint8_t type;
        const char* json;
        const char* text;
        bool accepted;
        const char* written;
    } kConverted[] = {
        {16, R"({"no":0,"mo":1000,"nv":0,"mv":100})", "40000", true, "4000.000000"},
        {16, R"({"no":0,"mo":10,"nv":0,"mv":100})", "4000", false, nullptr},
        {12, R"({"no":0,"mo":10000000,"nv":0,"mv":1})", "4", true, "3.9999999999999998e-07"},
    };
    for (const auto& c : kConverted) {
        SCOPED_TRACE(std::string(c.json) + " " + c.text);
        Typed u(c.type, "0");
        auto conv = make({}, &u);
        conv->setExchRate(c.json);
        conv->setText(c.text);
        EXPECT_EQ(ZELTextArea::textAreaPreInputCheck(conv.get(), "", false), c.accepted);
        if (!c.written) continue;
        ZELTextArea::lvTaValueChangedEventHandlerCb(conv.get());
        EXPECT_EQ(u.texts(), std::vector<std::string>{c.written});
    }

    // The shown side uses only the span mo - no.
    Typed w(0, "2000");
    auto shifted = make({}, &w);
    shifted->setExchRate(R"({"no":10,"mo":110,"nv":0,"mv":4000})");
    shifted->onDataChanged(nullptr, &w);
    EXPECT_EQ(shifted->getText(), "50");

    // Invalid: equal ends of a range, or a key that does not parse. The field
    // then neither shows nor writes.
    for (const char* json : {R"({"no":0,"mo":100,"nv":5,"mv":5})", R"({"no":0,"mo":"x","nv":0,"mv":10})", "not json"}) {
        SCOPED_TRACE(json);
        Typed u(0, "300");
        auto bad = make({}, &u);
        bad->setTextValue("old");
        bad->setExchRate(json);
        bad->onDataChanged(nullptr, &u);
        EXPECT_EQ(bad->getText(), "old");
        bad->setText("7");
        ZELTextArea::lvTaValueChangedEventHandlerCb(bad.get());
        EXPECT_TRUE(u.writes.empty());
    }
}

TEST_F(TextArea, ShowingTheValue) {
    Typed text(2, "hello");
    auto t = make({}, &text);
    t->onDataChanged(nullptr, &text);
    EXPECT_EQ(t->getText(), "hello");
    t->onDataChanged(t.get(), &text);  // its own write: ignored
    Typed blob(4, "x");
    t->onDataChanged(nullptr, &blob);
    EXPECT_EQ(t->getText(), "hello");

    // Fraction digits: fixed, or unfixed when negative.
    Typed f(1, "3.25");
    auto n = make({255, 1, -1, -1}, &f);
    n->onDataChanged(nullptr, &f);
    EXPECT_EQ(n->getText(), "3.2");
    n->setFracLen(-1);
    n->onDataChanged(nullptr, &f);
    EXPECT_EQ(n->getText(), "3.25");
    EXPECT_EQ(n->getCursorPos(), 4) << "the cursor at the end";

    // Password mode goes through setText: the text is kept, the label shows bullets.
    auto p = make({}, &text);
    p->setPasswordMode(true);
    p->onDataChanged(nullptr, &text);
    EXPECT_EQ(p->getText(), "hello");
    EXPECT_STRNE(lv_label_get_text(lv_textarea_get_label(p->getObj())), "hello");
}

// However a text reaches a password field, the field draws one bullet a
// letter and never a letter of it, from the first moment on.
TEST_F(TextArea, APasswordFieldDrawsOnlyBullets) {
    struct Row {
        const char* how;
        void (*put)(TextArea& test, ZELTextArea& field, Typed& v);
    };
    const Row rows[] = {
        {"setText", [](TextArea&, ZELTextArea& f, Typed&) { f.setText("pw6"); }},
        {"setTextValue", [](TextArea&, ZELTextArea& f, Typed&) { f.setTextValue("pw6"); }},
        {"addText", [](TextArea&, ZELTextArea& f, Typed&) { f.addText("pw6"); }},
        {"typed on a keypad", [](TextArea& t, ZELTextArea& f, Typed&) { t.typeOnKeypad(f, "pw6"); }},
        {"the variable's value", [](TextArea&, ZELTextArea& f, Typed& v) { f.onDataChanged(nullptr, &v); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.how);
        Typed v(2, "pw6");
        auto f = make({}, &v);
        f->setPasswordMode(true);
        r.put(*this, *f, v);
        EXPECT_EQ(f->getText(), "pw6");
        EXPECT_EQ(std::string(lv_label_get_text(lv_textarea_get_label(f->getObj()))),
                  "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    }
}

TEST_F(TextArea, NumbersUseThePointUnderADecimalCommaLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    Typed v(12, "2.5");
    auto ta = make({255, 2, 0, 10}, &v);
    ta->onDataChanged(nullptr, &v);
    EXPECT_EQ(ta->getText(), "2.50");
    ta->setText("9.75");
    EXPECT_TRUE(ZELTextArea::textAreaPreInputCheck(ta.get(), "", false));
    ta->setText("10.5");
    EXPECT_FALSE(ZELTextArea::textAreaPreInputCheck(ta.get(), "", false));
    ta->setText("9.75");
    ZELTextArea::lvTaValueChangedEventHandlerCb(ta.get());
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(v.texts(), std::vector<std::string>{"9.750000"});
}

TEST_F(TextArea, LimitVariablesFollowQueuedChanges) {
    auto* lo = new zel::data::TInt("ta_lim_lo");
    lo->set(10);
    vars()->reg(lo);
    auto* hi = new zel::data::TInt("ta_lim_hi");
    hi->set(20);
    vars()->reg(hi);
    auto* txt = new zel::data::TVchar("ta_lim_txt", "");
    txt->set("33");
    vars()->reg(txt);
    Typed v(0, "15");
    auto ta = make({}, &v);
    ta->setVariableLimit("ta_lim_lo", "ta_lim_hi");
    EXPECT_EQ(ta->getLowLimit(), 10);
    EXPECT_EQ(ta->getUpLimit(), 20);
    lo->setWith(nullptr, "12");
    EXPECT_EQ(ta->getLowLimit(), 10) << "queued";
    pump();
    EXPECT_EQ(ta->getLowLimit(), 12);
    ta->setText("11");
    EXPECT_FALSE(ZELTextArea::textAreaPreInputCheck(ta.get(), "", false));

    // Re-binding the up side drops every queued delivery to the field: what
    // they would have brought is read again.
    lo->setWith(nullptr, "13");
    v.external("18");
    ta->setVariableLimit("", "ta_lim_txt");
    EXPECT_EQ(ta->getLowLimit(), 13);
    EXPECT_EQ(ta->getUpLimit(), 33) << "the first value is taken when it parses";
    EXPECT_EQ(ta->getText(), "18");
    txt->setWith(nullptr, "40");
    pump();
    EXPECT_EQ(ta->getUpLimit(), 33) << "changes of a text variable are ignored";
    hi->setWith(nullptr, "25");
    pump();
    EXPECT_EQ(ta->getUpLimit(), 33) << "the old up variable is no longer followed";
}

TEST_F(TextArea, CurrentInputMirrorAndDestruction) {
    Typed v(0);
    auto ta = make({}, &v);
    ZELTextAreaInfo::currentInputTa = ta.get();
    ta->setText("42");
    std::string shown;
    vars()->getChar(zel::constant::SysVar::CurrentInput, shown, false);
    EXPECT_EQ(shown, "42");
    ta->addText("7");
    vars()->getChar(zel::constant::SysVar::CurrentInput, shown, false);
    EXPECT_EQ(shown, "427");
    ta->delChar();
    vars()->getChar(zel::constant::SysVar::CurrentInput, shown, false);
    EXPECT_EQ(shown, "42");
    ZELTextAreaInfo::currentInputPage = reinterpret_cast<zel::IPage*>(0x1);  // never read
    ta.reset();
    EXPECT_EQ(ZELTextAreaInfo::currentInputTa, nullptr);
    EXPECT_EQ(ZELTextAreaInfo::currentInputPage, nullptr);
    // Another field's destruction leaves the statics alone.
    auto a = make({}, nullptr, "a");
    auto b = make({}, nullptr, "b");
    ZELTextAreaInfo::currentInputTa = a.get();
    b.reset();
    EXPECT_EQ(ZELTextAreaInfo::currentInputTa, a.get());
    a.reset();
    EXPECT_EQ(ZELTextAreaInfo::currentInputTa, nullptr);
}

TEST_F(TextArea, OperationLogRows) {
    Typed v(0);
    auto ta = make({}, &v, "field");
    ta->setOpLog(true);
    ta->setTextValue("1");
    ta->setText("2");
    ZELTextArea::lvTaValueChangedEventHandlerCb(ta.get());
    ta->setPasswordMode(true);
    ta->setText("secret");
    ZELTextArea::lvTaValueChangedEventHandlerCb(ta.get());
    // The field sits on the active screen itself: it is its own root.
    EXPECT_EQ(opLog().rows, (std::vector<std::string>{"field|field|change|typed|1 -> 2",
                                                       "field|field|change|typed|****** -> ******"}));
    // A field on the top layer has no root widget: an empty page name.
    opLog().rows.clear();
    TestWidget top(nullptr, "top", false, lv_layer_top());
    std::unique_ptr<ZELTextArea> onTop(new ZELTextArea(nullptr, &top, "ontop"));
    onTop->setOpLog(true);
    ZELTextArea::lvTaValueChangedEventHandlerCb(onTop.get());
    EXPECT_EQ(opLog().rows, (std::vector<std::string>{"|ontop|change|| -> "}));
}

TEST_F(TextArea, ConstructionAndSettings) {
    auto ta = make({}, nullptr);
    lv_obj_t* o = ta->getObj();
    EXPECT_EQ(ta->widgetType(), zel::WidgetType::TextArea);
    EXPECT_EQ(ta->getImeMode(), 3);
    EXPECT_FALSE(lv_obj_has_state(o, LV_STATE_FOCUSED));
    EXPECT_EQ(lv_textarea_get_pre_input_cb(o), &ZELTextArea::lvTaPreInputCheckHandler);
    EXPECT_FALSE(lv_textarea_get_pre_input_flag(o));
    EXPECT_TRUE(lv_obj_has_flag(o, static_cast<lv_obj_flag_t>(4864)));
    EXPECT_EQ(lv_obj_get_style_width(o, LV_PART_CURSOR), 2);
    EXPECT_EQ(lv_obj_get_style_height(o, LV_PART_CURSOR), 11);
    EXPECT_EQ(ta->getTextSelBgColor(), 0xFF00FFFFu);
    EXPECT_TRUE(ta->getOneLine());
    EXPECT_FALSE(lv_obj_has_flag(o, LV_OBJ_FLAG_SCROLL_ELASTIC));
    ta->setTextSelBgColor(0x123456);
    EXPECT_EQ(ta->getTextSelBgColor(), 0xFF123456u);

    ta->setAcceptedChars("0123456789");
    EXPECT_EQ(ta->getAcceptedChars(), "0123456789");
    ta->addText("1a2");
    EXPECT_EQ(ta->getText(), "12");
    ta->setAcceptedChars("");
    EXPECT_EQ(ta->getAcceptedChars(), "");
    ta->setPlaceholderText("hint");
    EXPECT_EQ(ta->getPlaceholderText(), "hint");

    ta->setImeMode(6);
    EXPECT_EQ(ta->getImeMode(), 6);
    EXPECT_EQ(lv_obj_get_style_anim_time(o, LV_PART_CURSOR), 0u);
    EXPECT_EQ(lv_obj_get_style_border_opa(o, LV_PART_CURSOR), LV_OPA_TRANSP);
    ta->HideCursor(false);
    EXPECT_EQ(lv_obj_get_style_border_opa(o, LV_PART_CURSOR), LV_OPA_COVER);

    // The setTextValue write goes to the label: no event, no check.
    Typed v(0);
    ta->bindData(&v);
    ta->setIntLen(1);
    zel::lvkit::Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED});
    rec.attach(o);
    ta->setTextValue("12345");
    EXPECT_EQ(ta->getText(), "12345");
    EXPECT_TRUE(rec.events().empty());
    ta->disBindData();

    // The static pass-throughs reach the input method.
    ZELTextArea::setCustomSpecialKey("EUR", "\xE2\x82\xAC", 0);
    zel_ime_set_mode(4);
    lv_obj_t* keys = lv_obj_get_child(zel_ime_get_def(), 0);
    bool found = false;
    for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(keys); ++i)
        found = found || std::string(lv_btnmatrix_get_btn_text(keys, i)) == "EUR";
    EXPECT_TRUE(found);
    EXPECT_NE(ZELTextArea::getImeStyle(1), nullptr);
    zel_ime_set_special_key(nullptr, nullptr, 0);
}

}  // namespace
