// test-labels: threads
// The meter: geometry of the three styles, the gauge's tick labels, animated
// values, the line meter's value colour, variables bound to the range and
// the alarm, and the guards against empty ranges and missing indicators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "support/TestSupport.h"
#include "type/TInt.h"
#include "type/TVchar.h"
#include "widgets/ZELMeter.h"

using namespace zel_test;
using zel::ZELMeter;

namespace {

// A variable registered under `name` (the one an earlier test registered,
// when there is one).
template <class T>
zel::IVariable* registered(const std::string& name, T* made) {
    zel::IVariable* v = kitVars()->get(name);
    if (v && v->type() != zel::IVariable::kUntyped) {
        delete made;
        return v;
    }
    kitVars()->reg(made);
    return made;
}
zel::IVariable* intVar(const std::string& name) { return registered(name, new zel::data::TInt(name)); }
zel::IVariable* textVar(const std::string& name) { return registered(name, new zel::data::TVchar(name, "{}")); }

void put(zel::IVariable* v, const std::string& text) {
    v->set(text);
    pump();
}

// A gauge 0..100 over 270 degrees, rotation 0, alarm at 80.
void makeGauge(ZELMeter& m, bool showMin = false, bool showMax = true, int divisor = 0) {
    m.setGaugeMainArg(10, 10, 200, 200, 80, 0, 100, 270, showMin, showMax, divisor, 0, 20);
}

// What the gauge's label handler makes of a tick label.
std::string label(ZELMeter& m, const char* text, uint32_t type = LV_METER_DRAW_PART_TICK,
                  const lv_obj_class_t* cls = &lv_meter_class) {
    char buf[16];
    std::strcpy(buf, text);
    lv_obj_draw_part_dsc_t d;
    std::memset(&d, 0, sizeof d);
    d.class_p = cls;
    d.type = type;
    d.sub_part_ptr = m.getScale();
    d.text = buf;
    d.text_length = sizeof buf;
    lv_event_send(m.getObj(), LV_EVENT_DRAW_PART_BEGIN, &d);
    return buf;
}

class Meter : public WidgetTest {};

}  // namespace

// ------------------------------------------------------------------ geometry and labels

TEST_F(Meter, GeometryOfTheStyles) {
    ZELMeter gauge(nullptr, nullptr, "g");
    makeGauge(gauge);
    gauge.setValue(50);
    EXPECT_EQ(gauge.getStartAngle(), 135);
    EXPECT_EQ(gauge.getEndAngle(), 405);
    EXPECT_EQ(gauge.getValueAngle(), 270);
    EXPECT_EQ(gauge.getValue(), 50);
    EXPECT_EQ(gauge.getX(), 10);
    EXPECT_EQ(gauge.getWidth(), 200);
    EXPECT_EQ(gauge.record().needle->type_data.needle_line.width, 7);
    EXPECT_EQ(gauge.record().needle->type_data.needle_line.color.full, 0xFFFF0000u);
    EXPECT_EQ(gauge.record().valueIndicator->type_data.scale_lines.color_start.full, 0xFFC0C0C0u);
    EXPECT_EQ(gauge.record().alarmIndicator->type_data.scale_lines.color_end.full, 0xFF01A2B3u);
    EXPECT_EQ(lv_obj_get_style_width(gauge.getObj(), LV_PART_INDICATOR), 20);

    struct Case {
        int angleRange, rotation, scaleRotation;
    } cases[] = {{270, 0, 135}, {180, 0, 180}, {240, 30, 180}, {90, -45, 180}, {135, 0, 203}};
    for (const Case& k : cases) {
        ZELMeter needle(nullptr, nullptr, "n");
        needle.setNeedleMainArg(0, 0, 100, 100, 0, 100, k.angleRange, k.rotation, 10);
        EXPECT_EQ(needle.getStartAngle(), k.scaleRotation) << k.angleRange << " " << k.rotation;
        EXPECT_EQ(needle.getScale()->tick_width, 0);
        EXPECT_EQ(needle.getScale()->tick_major_length, 0);
        // The range changes, the sweep and rotation stay.
        needle.setRange(10, 50);
        EXPECT_EQ(needle.getScale()->min, 10);
        EXPECT_EQ(needle.getScale()->max, 50);
        EXPECT_EQ(needle.getStartAngle(), k.scaleRotation);
        EXPECT_EQ(needle.getScale()->angle_range, static_cast<uint16_t>(k.angleRange));
    }

    // Each main argument adds a scale; the record follows the newest.
    lv_meter_scale_t* first = gauge.getScale();
    makeGauge(gauge);
    EXPECT_NE(gauge.getScale(), first);
}

TEST_F(Meter, GaugeLabelsHideTheEdgesAndDivide) {
    struct Case {
        bool showMin, showMax;
        int divisor;
        const char* text;
        const char* shown;
    } cases[] = {
        {false, true, 0, "0", ""},    {false, true, 0, "100", "100"}, {false, true, 0, "50", "50"},
        {true, false, 0, "0", "0"},   {true, false, 0, "100", ""},    {false, true, 10, "50", "5"},
        {false, true, 10, "100", "10"}, {false, true, 10, "0", ""},   {true, true, 10, "0", "0"},
        {true, true, 1, "50", "50"},  {true, true, 3, "100", "33"},   {true, true, 3, "-100", "-33"},
    };
    for (const Case& k : cases) {
        ZELMeter m(nullptr, nullptr, "g");
        makeGauge(m, k.showMin, k.showMax, k.divisor);
        EXPECT_EQ(label(m, k.text), k.shown) << k.showMin << k.showMax << k.divisor << " " << k.text;
    }
    // Other parts and other classes keep their text.
    ZELMeter m(nullptr, nullptr, "g");
    makeGauge(m, false, false, 10);
    EXPECT_EQ(label(m, "0", LV_METER_DRAW_PART_NEEDLE_LINE), "0");
    EXPECT_EQ(label(m, "50", LV_METER_DRAW_PART_TICK, &lv_obj_class), "50");
    // A range moved by setRange moves the hidden edges too.
    m.setRange(20, 60);
    EXPECT_EQ(label(m, "20"), "");
    EXPECT_EQ(label(m, "0"), "0");
}

// ------------------------------------------------------------------ values and animation

TEST_F(Meter, AnimatedValuesMoveTheNeedleFromTheLastValue) {
    ZELMeter m(nullptr, nullptr, "g");
    makeGauge(m);
    m.setValue(20);
    EXPECT_EQ(m.getNeedle()->end_value, 20);
    m.setAnimTimeMs(500);
    m.setValue(80);
    EXPECT_EQ(m.getNeedle()->end_value, 20);  // at 0 ms
    advance(250);
    EXPECT_NEAR(m.getNeedle()->end_value, 50, 2);
    advance(250);
    EXPECT_NEAR(m.getNeedle()->end_value, 80, 3);  // the layer steps animations on its own period
    advance(zel::lvkit::kReadPeriod);
    EXPECT_EQ(m.getNeedle()->end_value, 80);
    // The value indicator's own animation started and ended at 80.
    EXPECT_EQ(m.record().valueIndicator->end_value, 80);
    EXPECT_EQ(m.record().lastValue, 80);

    // Bound to a variable: the same path; unreadable values change nothing.
    m.setAnimTimeMs(0);
    zel::IVariable* v = textVar("meter_value");
    m.bindData(v);
    put(v, "33");
    EXPECT_EQ(m.getValue(), 33);
    put(v, "many");
    EXPECT_EQ(m.getValue(), 33);
    m.onDataChanged(&m, v);  // its own write
    EXPECT_EQ(m.getValue(), 33);
}

TEST_F(Meter, DeletedInTheMiddleOfAnAnimationNoStepRuns) {
    auto* m = new ZELMeter(nullptr, nullptr, "g");
    makeGauge(*m);
    m->setAnimTimeMs(500);
    m->setValue(90);
    lv_obj_t* o = m->getObj();
    advance(100);
    ASSERT_NE(lv_anim_get(o, &ZELMeter::animValueCB1), nullptr);
    delete m;
    EXPECT_EQ(lv_anim_get(o, nullptr), nullptr);
    advance(600);  // ASan: nothing steps into the freed meter
}

// ------------------------------------------------------------------ line meter, alarm, guards

TEST_F(Meter, LineMeterValueColourAndEmptyRange) {
    ZELMeter m(nullptr, nullptr, "l");
    m.setLineMeterMainArg(0, 0, 200, 200, 0, 100, 270, 0);
    m.setValue(40);  // no indicator yet: nothing
    EXPECT_EQ(m.getValue(), 0);
    m.setLineMeterTickStyle(0x000000, 0x0000FF, 0x808080, 2, 5, 10, 41, 50);
    const lv_meter_indicator_t* v = m.record().valueIndicator;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type_data.scale_lines.color_end.full, 0xFF00007Fu);
    EXPECT_EQ(v->type_data.scale_lines.color_start.full, 0xFF000000u);
    EXPECT_EQ(v->type_data.scale_lines.width_mod, 3);
    EXPECT_TRUE(v->type_data.scale_lines.local_grad);
    EXPECT_EQ(v->end_value, 50);
    EXPECT_EQ(m.getScale()->tick_color.full, 0xFF808080u);
    EXPECT_EQ(m.getNeedle(), nullptr);
    m.setValue(70);  // the line meter has no needle: the indicator alone moves
    EXPECT_EQ(v->end_value, 70);
    EXPECT_EQ(v->type_data.scale_lines.color_end.full, 0xFF00007Fu);  // colours kept

    // Channels move each on their own.
    m.setLineMeterTickStyle(0x10FF00, 0x30000A, 0, 1, 1, 5, 11, 25);
    EXPECT_EQ(m.record().valueIndicator->type_data.scale_lines.color_end.full, 0xFF18C002u);

    // An empty range: the start colour, no division.
    m.setRange(50, 50);
    m.setLineMeterTickStyle(0x112233, 0x0000FF, 0, 2, 2, 10, 41, 50);
    EXPECT_EQ(m.record().valueIndicator->type_data.scale_lines.color_end.full, 0xFF112233u);
    EXPECT_EQ(m.getValueAngle(), m.getStartAngle());
}

TEST_F(Meter, AlarmValueAndMissingIndicators) {
    ZELMeter g(nullptr, nullptr, "g");
    makeGauge(g);
    g.setAlarmValue(70);
    EXPECT_EQ(g.record().valueIndicator->end_value, 70);
    EXPECT_EQ(g.record().alarmIndicator->start_value, 70);
    EXPECT_EQ(g.record().alarmIndicator->end_value, 100);
    EXPECT_EQ(g.record().alarmValue, 70);
    g.setRange(0, 150);
    EXPECT_EQ(g.record().alarmIndicator->end_value, 150);

    ZELMeter n(nullptr, nullptr, "n");
    n.setNeedleMainArg(0, 0, 100, 100, 0, 100, 270, 0, 10);
    n.setAlarmValue(30);
    EXPECT_EQ(n.record().alarmValue, 0);
    n.setValue(30);
    EXPECT_EQ(n.getValue(), 30);
    n.setGaugeTickStyle(0xFF0000, 0, 0xFFFFFF, 2, 4, 10, 21);  // no value or alarm indicator: only the scale
    EXPECT_EQ(n.getScale()->tick_cnt, 21);

    ZELMeter bare(nullptr, nullptr, "b");  // no style yet
    bare.setValue(5);
    bare.setRange(0, 10);
    bare.setAlarmValue(3);
    bare.setGaugeMajorTickStyle(2, 10, 5, 10);
    EXPECT_EQ(bare.getValue(), 0);
    EXPECT_EQ(bare.getValueAngle(), 0);
}

TEST_F(Meter, MajorTicksSpreadOverTheScaleFromTwoOn) {
    struct Case {
        int count;
        uint16_t nth;
    } cases[] = {{0, 0}, {1, 0}, {-3, 0}, {2, 40}, {5, 10}, {41, 1}};
    for (const Case& k : cases) {
        ZELMeter g(nullptr, nullptr, "g");
        makeGauge(g);
        g.setGaugeTickStyle(0xFF0000, 0x00FF00, 0x0000FF, 2, 6, 10, 41);
        g.setGaugeMajorTickStyle(3, 15, k.count, 12);
        EXPECT_EQ(g.getScale()->tick_major_nth, k.nth) << k.count;
        EXPECT_EQ(g.getScale()->tick_major_color.full, 0xFFFFFFFFu);
        EXPECT_EQ(g.getScale()->label_gap, 12);
    }
    ZELMeter g(nullptr, nullptr, "g");
    makeGauge(g);
    g.setGaugeTickStyle(0xFF0000, 0x00FF00, 0x0000FF, 2, 6, 10, 41);
    EXPECT_EQ(g.getScale()->tick_color.full, 0xFF0000FFu);
    EXPECT_EQ(g.record().alarmIndicator->type_data.scale_lines.width_mod, 4);
    EXPECT_EQ(g.record().alarmIndicator->type_data.scale_lines.color_start.full, 0xFFFF0000u);
    EXPECT_EQ(g.record().valueIndicator->type_data.scale_lines.color_end.full, 0xFF0000FFu);
}

TEST_F(Meter, NeedleStyles) {
    ZELMeter g(nullptr, nullptr, "g");
    makeGauge(g);
    g.setGaugeNeedleStyle(0x00FF00, 40, 4, nullptr, 0, 0, 0, -10);
    const lv_meter_indicator_t* n = g.getNeedle();
    EXPECT_EQ(n->type, LV_METER_INDICATOR_TYPE_NEEDLE_LINE);
    EXPECT_EQ(n->type_data.needle_line.color.full, 0xFF00FF00u);
    EXPECT_EQ(n->type_data.needle_line.width, 4);
    EXPECT_EQ(n->type_data.needle_line.r_mod, -10);
    EXPECT_EQ(n->end_value, 40);
    static const char kNeedle[] = "needle.png";  // outlives the meter
    g.setNeedleNeedleStyle(0x123456, 60, 4, kNeedle, 1, 5, 50, 0);
    EXPECT_EQ(n->type, LV_METER_INDICATOR_TYPE_NEEDLE_IMG);
    EXPECT_EQ(n->type_data.needle_img.src, kNeedle);
    EXPECT_EQ(n->type_data.needle_img.pivot.x, 5);
    EXPECT_EQ(n->type_data.needle_img.pivot.y, 50);
    EXPECT_EQ(n->end_value, 60);
    EXPECT_EQ(lv_obj_get_style_img_recolor(g.getObj(), LV_PART_INDICATOR).full & 0xFFFFFFu, 0x123456u);
}

// ------------------------------------------------------------------ variables

TEST_F(Meter, BoundRangeAndAlarmFollowTheirVariables) {
    zel::IVariable* lo = intVar("meter_min");
    zel::IVariable* hi = intVar("meter_max");
    zel::IVariable* alarm = intVar("meter_alarm");
    zel::IVariable* junk = textVar("meter_junk");
    lo->set("10");
    hi->set("100");
    alarm->set("60");
    pump();
    {
        ZELMeter g(nullptr, nullptr, "g");
        makeGauge(g);
        g.setVariableLimit("meter_min", "");
        EXPECT_EQ(g.getScale()->min, 10);  // at once
        EXPECT_EQ(g.getScale()->max, 100);
        put(lo, "20");
        EXPECT_EQ(g.getScale()->min, 20);  // at each change
        EXPECT_EQ(g.record().min, 20);
        g.setRange(0, 100);
        g.onMinDataChanged(&g, lo);  // its own write
        EXPECT_EQ(g.getScale()->min, 0);
        EXPECT_EQ(g.getStartAngle(), 135);

        // An empty minimum name rebinds only the maximum.
        hi->set("90");
        g.setVariableLimit("", "meter_max");
        EXPECT_EQ(g.record().minVar, lo);
        EXPECT_EQ(g.record().maxVar, hi);
        EXPECT_EQ(g.getScale()->max, 90);
        put(lo, "5");
        EXPECT_EQ(g.getScale()->min, 5);
        EXPECT_EQ(g.getScale()->max, 90);

        g.setVariableAlarm("meter_alarm");
        EXPECT_EQ(g.record().alarmValue, 60);
        put(alarm, "75");
        EXPECT_EQ(g.record().alarmIndicator->start_value, 75);

        // Rebinding a role leaves the old variable's changes behind; an
        // unreadable or unknown variable changes nothing.
        junk->set("abc");
        g.setVariableLimit("meter_junk", "meter_nobody");
        put(lo, "7");
        put(junk, "xyz");
        EXPECT_EQ(g.getScale()->min, 5);
        EXPECT_EQ(g.getScale()->max, 90);
        EXPECT_EQ(lo->changed.connectionCount(), 0u);
        EXPECT_EQ(junk->changed.connectionCount(), 1u);

        // Binding twice connects once.
        g.setVariableAlarm("meter_alarm");
        EXPECT_EQ(alarm->changed.connectionCount(), 1u);
        alarm->set("80");  // queued, then the meter goes
    }
    EXPECT_EQ(alarm->changed.connectionCount(), 0u);
    EXPECT_EQ(junk->changed.connectionCount(), 0u);
    pump();  // the dropped delivery does not run (ASan)
}
