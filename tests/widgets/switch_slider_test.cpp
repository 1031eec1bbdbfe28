// test-labels: threads
// The switch and the slider: user changes through the fake pointer (or a
// change event sent from code), the write to the bound variable, the
// confirm box, the operation log, the handlers, and deletion with a box open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "support/FakeDevice.h"
#include "type/DInt.h"
#include "type/TInt.h"
#include "type/TVchar.h"
#include "widgets/ZELSlider.h"
#include "widgets/ZELSwitch.h"

using namespace zel_test;
using zel::LvEvent;
using zel::ZELSlider;
using zel::ZELSwitch;

namespace {

// Records the handler calls it receives.
class Calls : public zel::ZelObject {
public:
    void h7(uint16_t code, LvEvent ev) { rec("7", code, ev); }
    void h8(uint16_t code, LvEvent ev) { rec("8", code, ev); }
    void h28(uint16_t code, LvEvent ev) { rec("28", code, ev); }
    // "<registered code>:<code called with>" in order.
    std::vector<std::string> list;
    std::vector<LvEvent> events;
    void attach(zel::ZELWidget& w) {
        w.onEventHandler(7, this, static_cast<zel::LvEventHandler>(&Calls::h7));
        w.onEventHandler(8, this, static_cast<zel::LvEventHandler>(&Calls::h8));
        w.onEventHandler(28, this, static_cast<zel::LvEventHandler>(&Calls::h28));
    }

private:
    void rec(const char* reg, uint16_t code, const LvEvent& ev) {
        list.push_back(std::string(reg) + ":" + std::to_string(code));
        events.push_back(ev);
    }
};

// Counts the change signals of a variable, with their senders.
class Changes : public zel::ZelObject {
public:
    void on(zel::ZelObject* sender, zel::IVariable*) { senders.push_back(sender); }
    std::vector<zel::ZelObject*> senders;
};

class SwitchSlider : public WidgetTest {
protected:
    // A registered integer variable under a name of this test's own.
    zel::data::TInt* intVar(const std::string& name, int value) {
        auto* v = new zel::data::TInt(name);
        v->set(value);
        vars()->reg(v);
        return v;
    }
    zel::data::TVchar* textVar(const std::string& name, const std::string& value) {
        auto* v = new zel::data::TVchar(name, "");
        v->set(value);
        vars()->reg(v);
        return v;
    }
    ZELSwitch* makeSwitch(const std::string& id) {
        auto* sw = new ZELSwitch(nullptr, nullptr, id);
        sw->setMainArg(100, 100, 60, 30, false, false);
        return sw;
    }
    void clickSwitch() { pointer().click(130, 115); }
    ZELSlider* makeSlider(const std::string& id, int value = 10) {
        auto* s = new ZELSlider(nullptr, nullptr, id);
        s->setMainArg(100, 200, 200, 20, value, 0, 100, false);
        return s;
    }
    // A user change of the value, as the layer reports one.
    static void userSets(ZELSlider& s, int value) {
        lv_bar_set_value(s.getObj(), value, LV_ANIM_OFF);
        lv_event_send(s.getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
    }
};

}  // namespace

// ------------------------------------------------------------------ switch

TEST_F(SwitchSlider, SwitchUserChanges) {
    // Clicking an unbound switch that is off: one log row with an empty tag,
    // every handler called with 28.
    {
        std::unique_ptr<ZELSwitch> sw(makeSwitch("sw1"));
        sw->setOpLog(true);
        Calls calls;
        calls.attach(*sw);
        clickSwitch();
        EXPECT_TRUE(sw->isOn());
        EXPECT_EQ(opLog().rows, (std::vector<std::string>{"sw1|sw1|switch||开关值0 -> 1"}));
        EXPECT_EQ(calls.list, (std::vector<std::string>{"7:28", "8:28", "28:28"}));
        ASSERT_FALSE(calls.events.empty());
        EXPECT_EQ(calls.events[0].target, sw.get());
        EXPECT_EQ(calls.events[0].code, 28);
        clickSwitch();
        EXPECT_FALSE(sw->isOn());
        EXPECT_EQ(opLog().rows.back(), "sw1|sw1|switch||开关值1 -> 0");
    }
    // Bound: the click writes; state changes from code write and log nothing.
    {
        zel::data::TInt* v = intVar("swv2", 0);
        std::unique_ptr<ZELSwitch> sw(makeSwitch("sw2"));
        sw->setOpLog(true);
        sw->bindData(v);
        Changes ch;
        v->changed.connect(&ch, &Changes::on, zel::CONNECT_DIRECT);
        opLog().rows.clear();
        clickSwitch();
        EXPECT_EQ(v->get(), 1);
        EXPECT_EQ(ch.senders, (std::vector<zel::ZelObject*>{sw.get()}));
        EXPECT_EQ(opLog().rows, (std::vector<std::string>{"sw2|sw2|switch|swv2|开关值0 -> 1"}));
        pump();  // the echo of its own write moves nothing
        EXPECT_TRUE(sw->isOn());
        sw->off();
        sw->toggle();
        sw->toggle();
        EXPECT_FALSE(sw->isOn());
        sw->on();
        EXPECT_EQ(v->get(), 1);
        EXPECT_EQ(ch.senders.size(), 1u);
        EXPECT_EQ(opLog().rows.size(), 1u);
        // setMainArg with on=false leaves the switch on.
        sw->setMainArg(100, 100, 60, 30, false, true);
        EXPECT_TRUE(sw->isOn());
        v->changed.disconnect(&ch, &Changes::on);
    }
}

TEST_F(SwitchSlider, SwitchFollowsItsVariable) {
    struct Row {
        const char* text;
        bool on;
    };
    zel::data::TVchar* t = textVar("swtext", "init");
    zel::data::TInt* i = intVar("swint", 0);
    std::unique_ptr<ZELSwitch> sw(makeSwitch("swf"));
    sw->bindData(i);
    i->set(5);
    pump();
    EXPECT_TRUE(sw->isOn()) << "5";
    i->set(0);
    pump();
    EXPECT_FALSE(sw->isOn()) << "0";
    sw->bindData(t);
    for (const Row& r : {Row{"1", true}, Row{"false", false}, Row{"", true}, Row{"0", false}, Row{"off", true}}) {
        t->set(std::string(r.text));
        pump();
        EXPECT_EQ(sw->isOn(), r.on) << "\"" << r.text << "\"";
    }
}

TEST_F(SwitchSlider, SwitchConfirm) {
    zel::data::TInt* v = intVar("swc", 0);
    std::unique_ptr<ZELSwitch> sw(makeSwitch("swc"));
    sw->bindData(v);
    sw->setConfirm(true, "Really?");
    sw->setOpLog(true);
    Calls calls;
    calls.attach(*sw);

    // Cancel: the switch moves back, nothing written or logged.
    clickSwitch();
    ASSERT_NE(pages().lastBox(), nullptr);
    EXPECT_EQ(pages().lastBox()->kind, "confirm");
    EXPECT_EQ(pages().lastBox()->text, "Really?");
    EXPECT_TRUE(pages().lastBox()->open());
    EXPECT_TRUE(sw->isOn()) << "moves at the click";
    pages().lastBox()->answer(0);
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(v->get(), 0);
    EXPECT_TRUE(opLog().rows.empty());
    EXPECT_TRUE(calls.list.empty());

    // A second change while the box is open is dropped; OK writes once.
    clickSwitch();
    ASSERT_EQ(pages().boxes.size(), 2u);
    lv_event_send(sw->getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
    EXPECT_EQ(pages().boxes.size(), 2u);
    Changes ch;
    v->changed.connect(&ch, &Changes::on, zel::CONNECT_DIRECT);
    pages().lastBox()->answer(1);
    EXPECT_EQ(v->get(), 1);
    EXPECT_EQ(ch.senders.size(), 1u);
    EXPECT_EQ(opLog().rows, (std::vector<std::string>{"swc|swc|switch|swc|开关值0 -> 1"}));
    EXPECT_EQ(calls.list, (std::vector<std::string>{"7:28", "8:28", "28:28"}));
    // Answered: the next change opens a box again.
    clickSwitch();
    EXPECT_EQ(pages().boxes.size(), 3u);
    pages().lastBox()->answer(0);
    EXPECT_TRUE(sw->isOn());
    v->changed.disconnect(&ch, &Changes::on);
}

// Each switch holds its own change: answering one box replays only that
// switch's event.
TEST_F(SwitchSlider, TwoGuardedSwitchesKeepTheirOwnChange) {
    zel::data::TInt* va = intVar("swqa", 0);
    zel::data::TInt* vb = intVar("swqb", 0);
    std::unique_ptr<ZELSwitch> a(makeSwitch("swqa"));
    std::unique_ptr<ZELSwitch> b(new ZELSwitch(nullptr, nullptr, "swqb"));
    b->setMainArg(300, 100, 60, 30, false, false);
    a->bindData(va);
    b->bindData(vb);
    a->setConfirm(true, "A?");
    b->setConfirm(true, "B?");
    clickSwitch();
    RecBox* boxA = pages().lastBox();
    b->on();
    lv_event_send(b->getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
    RecBox* boxB = pages().lastBox();
    ASSERT_NE(boxA, boxB);
    boxA->answer(1);
    EXPECT_EQ(va->get(), 1);
    EXPECT_EQ(vb->get(), 0);
    boxB->answer(1);
    EXPECT_EQ(va->get(), 1);
    EXPECT_EQ(vb->get(), 1);
}

// A device that is not enabled drops the write: the switch stays where the
// user put it and the variable keeps its value.
TEST_F(SwitchSlider, SwitchOnADisabledDevice) {
    FakeDevice dev{0};
    WriteSink sink;
    dev.writeSignal.connect(&sink, &WriteSink::onWrite, zel::CONNECT_DIRECT);
    auto* v = new zel::data::DInt(10, "swdev", "");
    vars()->reg(v);
    dev.regVar(v);
    std::unique_ptr<ZELSwitch> sw(makeSwitch("swdev"));
    sw->bindData(v);
    clickSwitch();
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(sink.count(), 0u);
    EXPECT_EQ(v->get(), 0);
    // An enabled device gets the write copy.
    dev.state = 1;
    clickSwitch();
    EXPECT_FALSE(sw->isOn());
    ASSERT_EQ(sink.count(), 1u);
    EXPECT_EQ(sink.arrivals()[0].copy->toStr(0), "0");
    dev.writeSignal.disconnect(&sink, &WriteSink::onWrite);
}

// ------------------------------------------------------------------ slider

TEST_F(SwitchSlider, SliderUserChanges) {
    zel::data::TInt* v = intVar("sl1", 10);
    std::unique_ptr<ZELSlider> s(makeSlider("sl1", 10));
    s->bindData(v);
    s->setOpLog(true);
    Calls calls;
    calls.attach(*s);
    Changes ch;
    v->changed.connect(&ch, &Changes::on, zel::CONNECT_DIRECT);

    // The value it already reported: nothing.
    userSets(*s, 10);
    EXPECT_TRUE(ch.senders.empty());
    EXPECT_TRUE(calls.list.empty());
    // A change: log row, write, handlers for 28 only.
    userSets(*s, 25);
    EXPECT_EQ(v->get(), 25);
    EXPECT_EQ(ch.senders, (std::vector<zel::ZelObject*>{s.get()}));
    EXPECT_EQ(opLog().rows, (std::vector<std::string>{"sl1|sl1|index change|sl1|滑块值10 -> 25"}));
    EXPECT_EQ(calls.list, (std::vector<std::string>{"28:28"}));
    pump();  // its own write comes back and is ignored
    EXPECT_EQ(s->getValue(), 25);
    // setValue does not move the reference: back to 25 reports nothing.
    s->setValue(40, false);
    userSets(*s, 25);
    EXPECT_EQ(ch.senders.size(), 1u);
    // A drag by the pointer reports the value it ends on.
    pointer().drag({110, 210}, {250, 210}, 5);
    EXPECT_GT(s->getValue(), 25);
    EXPECT_EQ(v->get(), s->getValue());
    EXPECT_EQ(calls.list.front(), "28:28");
    // Clicks reach the handlers for 7.
    calls.list.clear();
    pointer().click(200, 210);
    EXPECT_NE(std::find(calls.list.begin(), calls.list.end(), "7:7"), calls.list.end());
    v->changed.disconnect(&ch, &Changes::on);

    // Range mode: a move of the left knob reports although the value stays.
    std::unique_ptr<ZELSlider> r(makeSlider("sl1r", 60));
    r->setMode(2);
    EXPECT_EQ(r->getMode(), 2);
    Calls rc;
    rc.attach(*r);
    r->setLeftValue(20, false);
    lv_event_send(r->getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
    EXPECT_EQ(rc.list, (std::vector<std::string>{"28:28"}));
}

TEST_F(SwitchSlider, SliderReleaseMode) {
    zel::data::TInt* v = intVar("slrel", 10);
    std::unique_ptr<ZELSlider> s(makeSlider("slrel", 10));
    s->bindData(v);
    s->setValueChangeMode(1);
    Calls calls;
    calls.attach(*s);
    pointer().drag({110, 210}, {250, 210}, 5);
    EXPECT_EQ(v->get(), s->getValue());
    EXPECT_GT(v->get(), 10);
    EXPECT_EQ(std::count(calls.list.begin(), calls.list.end(), "8:8"), 1);
    EXPECT_EQ(std::count(calls.list.begin(), calls.list.end(), "28:28"), 0);
    // Back to the value-change code.
    s->setValueChangeMode(0);
    calls.list.clear();
    userSets(*s, 5);
    EXPECT_EQ(calls.list, (std::vector<std::string>{"28:28"}));
    EXPECT_EQ(v->get(), 5);
}

TEST_F(SwitchSlider, SliderConfirm) {
    zel::data::TInt* v = intVar("slc", 10);
    std::unique_ptr<ZELSlider> s(makeSlider("slc", 10));
    s->bindData(v);
    s->setOpLog(true);
    s->setConfirm(true, "Apply?");
    Calls calls;
    calls.attach(*s);
    userSets(*s, 30);
    ASSERT_NE(pages().lastBox(), nullptr);
    EXPECT_EQ(s->getValue(), 30) << "the knob stays until the answer";
    userSets(*s, 35);  // dropped while the box is open
    EXPECT_EQ(pages().boxes.size(), 1u);
    pages().lastBox()->answer(0);
    EXPECT_EQ(s->getValue(), 10);
    EXPECT_EQ(v->get(), 10);
    EXPECT_TRUE(opLog().rows.empty());
    EXPECT_TRUE(calls.list.empty());

    userSets(*s, 30);
    ASSERT_EQ(pages().boxes.size(), 2u);
    pages().lastBox()->answer(1);
    EXPECT_EQ(v->get(), 30);
    EXPECT_EQ(opLog().rows, (std::vector<std::string>{"slc|slc|index change|slc|滑块值10 -> 30"}));
    EXPECT_EQ(calls.list, (std::vector<std::string>{"28:28"}));
    ASSERT_EQ(calls.events.size(), 1u);
    EXPECT_EQ(calls.events[0].target, s.get());
    EXPECT_EQ(calls.events[0].currentTarget, s.get());
}

TEST_F(SwitchSlider, SliderFollowsVariablesAndLimits) {
    // setMainArg applies the range first: 150 in 0..200 shows 150.
    std::unique_ptr<ZELSlider> wide(new ZELSlider(nullptr, nullptr, "slwide"));
    wide->setMainArg(100, 300, 200, 20, 150, 0, 200, false);
    EXPECT_EQ(wide->getValue(), 150);

    zel::data::TVchar* t = textVar("sltext", "40");
    std::unique_ptr<ZELSlider> s(makeSlider("slv", 10));
    s->bindData(t);
    s->refresh();
    EXPECT_EQ(s->getValue(), 40);
    t->set(std::string("abc"));
    pump();
    EXPECT_EQ(s->getValue(), 40) << "no integer: unchanged";
    // Its last value followed the variable: 40 again reports nothing.
    Calls calls;
    calls.attach(*s);
    userSets(*s, 40);
    EXPECT_TRUE(calls.list.empty());

    // Upper end from "a", then from "b": only b moves it afterwards.
    zel::data::TInt* a = intVar("sllima", 80);
    zel::data::TInt* b = intVar("sllimb", 90);
    s->setVariableLimit("", "sllima");
    EXPECT_EQ(s->getMaxValue(), 80);
    EXPECT_EQ(s->getMinValue(), 0);
    s->setVariableLimit("", "sllimb");
    EXPECT_EQ(s->getMaxValue(), 90);
    a->set(70);
    pump();
    EXPECT_EQ(s->getMaxValue(), 90);
    b->set(95);
    pump();
    EXPECT_EQ(s->getMaxValue(), 95);
    zel::data::TInt* lo = intVar("sllimlo", 5);
    s->setVariableLimit("sllimlo", "");
    EXPECT_EQ(s->getMinValue(), 5);
    EXPECT_EQ(s->getMaxValue(), 95);
    lo->set(7);
    pump();
    EXPECT_EQ(s->getMinValue(), 7);
}

// ------------------------------------------------------------------ deletion

TEST_F(SwitchSlider, DeletedWithTheBoxOpenOrLimitsBound) {
    zel::data::TInt* v = intVar("sldel", 10);
    auto* sw = makeSwitch("swdel");
    sw->setConfirm(true, "?");
    clickSwitch();
    RecBox* swBox = pages().lastBox();
    ASSERT_TRUE(swBox && swBox->open());
    delete sw;
    EXPECT_EQ(swBox->dismissed, 1);
    EXPECT_FALSE(swBox->open());

    auto* s = makeSlider("sldel", 10);
    s->bindData(v);
    s->setConfirm(true, "?");
    userSets(*s, 50);
    RecBox* slBox = pages().lastBox();
    ASSERT_TRUE(slBox && slBox->open() && slBox != swBox);
    zel::data::TInt* lo = intVar("sldello", 1);
    zel::data::TInt* hi = intVar("sldelhi", 99);
    s->setVariableLimit("sldello", "sldelhi");
    lo->set(2);  // queued for the slider, purged when it goes
    delete s;
    EXPECT_EQ(slBox->dismissed, 1);
    hi->set(50);
    v->set(20);
    pump();
    EXPECT_EQ(v->get(), 20);
}
