// test-labels: threads
// The arc and the bar: values from code and from variables (16-bit rules of
// the arc), angles, a user drag on the arc, the bar's animation, limits that
// follow variables, images kept by the widget, and deletion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "support/TestSupport.h"
#include "type/TInt.h"
#include "type/TVchar.h"
#include "util/Debug.h"
#include "widgets/ZELArc.h"
#include "widgets/ZELBar.h"
#include "widgets/ZELStyle.h"
#include "widgets/lv_value_internal.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::LvEvent;
using zel::ZELArc;
using zel::ZELBar;

namespace {

// Records what a variable and the handlers saw, in one order.
class Trace : public zel::ZelObject {
public:
    void changed(zel::ZelObject* sender, zel::IVariable* v) {
        steps.push_back(std::string(sender == watched ? "write " : "change ") + v->toStr(0));
    }
    void h28(uint16_t code, LvEvent) { steps.push_back("handler " + std::to_string(code)); }
    std::vector<std::string> steps;
    zel::ZelObject* watched = nullptr;
};

class ArcBar : public WidgetTest {
protected:
    zel::data::TInt* intVar(const std::string& name, int value) {
        auto* v = new zel::data::TInt(name);
        v->set(value);
        vars()->reg(v);
        return v;
    }
    std::unique_ptr<ZELArc> makeArc(const std::string& id) {
        std::unique_ptr<ZELArc> a(new ZELArc(nullptr, nullptr, id));
        a->setMainArg(100, 100, 200, 200, 10, 0, 100, 135, 45);
        return a;
    }
    std::unique_ptr<ZELBar> makeBar(const std::string& id) {
        std::unique_ptr<ZELBar> b(new ZELBar(nullptr, nullptr, id));
        b->setMainArg(100, 350, 300, 20, 0, 0, 100);
        return b;
    }
};

}  // namespace

TEST_F(ArcBar, ArcValuesAndAngles) {
    std::unique_ptr<ZELArc> a = makeArc("arc1");
    // setValue clamps to the range.
    a->setValue(40000);
    EXPECT_EQ(a->getValue(), 100);
    a->setRange(0, 32767);
    a->setValue(40000);
    EXPECT_EQ(a->getValue(), 32767);
    // A bound value is the number it is, clamped to the range.
    zel::data::TInt* v = intVar("arcv40k", 40000);
    a->setRange(-30000, 30000);
    a->bindData(v);
    a->refresh();
    EXPECT_EQ(a->getValue(), 30000) << "clamped to the maximum";
    a->setRange(0, 100000);
    a->refresh();
    EXPECT_EQ(a->getValue(), 40000);
    // A range beyond 16 bits is kept as it is; one whose minimum lies above
    // its maximum is refused with a WARN, and the arc keeps its range.
    a->setRange(65536 + 5, 65536 + 50);
    EXPECT_EQ(a->getMinValue(), 65541);
    EXPECT_EQ(a->getMaxValue(), 65586);
    EXPECT_EQ(a->getValue(), 65541) << "clamped to the minimum";
    {
        const int level = zel::util::DEBUG::level();
        const bool where = zel::util::DEBUG::showFileLine();
        zel::util::DEBUG::set(2, true);
        zel_test::StdoutCapture out;
        a->setRange(50, 5);
        EXPECT_NE(out.take().find("WARN: arc [arc1]: range 50..5 refused"), std::string::npos);
        zel::util::DEBUG::set(level, where);
    }
    EXPECT_EQ(a->getMinValue(), 65541);
    EXPECT_EQ(a->getMaxValue(), 65586);

    struct Row {
        const char* what;
        std::function<void()> act;
        std::function<int()> read;
        int want;
    };
    std::vector<Row> rows = {
        {"start -90", [&] { a->setStartAngle(-90); }, [&] { return a->getAngleStart(); }, 270},
        {"end -720", [&] { a->setEndAngle(-720); }, [&] { return a->getAngleEnd(); }, 0},
        {"bg angles -10, -1",
         [&] { a->setBgAngles(-10, -1); },
         [&] { return a->getBgAngleStart() * 1000 + a->getBgAngleEnd(); },
         350 * 1000 + 359},
        {"rotation -450", [&] { a->setRotation(-450); }, [&] { return int(zel::lv::arcExt(a->getObj())->rotation); }, 270},
        {"mode 5", [&] { a->setMode(2), a->setMode(5); }, [&] { return a->getMode(); }, 0},
        {"mode 1", [&] { a->setMode(1); }, [&] { return a->getMode(); }, 1},
        {"rate -1 ignored",
         [&] { a->setChangeRate(90), a->setChangeRate(-1); },
         [&] { return int(zel::lv::arcExt(a->getObj())->chg_rate); },
         90},
    };
    for (const Row& r : rows) {
        r.act();
        EXPECT_EQ(r.read(), r.want) << r.what;
    }
}

// A drag from 10 to 11 on an arc bound to an integer: the write comes first,
// its echo is ignored, then the handlers for 28.
TEST_F(ArcBar, ArcDragWritesThenCallsTheHandlers) {
    zel::data::TInt* v = intVar("arcdrag", 10);
    std::unique_ptr<ZELArc> a = makeArc("arcdrag");
    a->setKnobStyle(true, 5, 0x2080FF, 0x2080FF, 0, 0xFFFFFF, 1, 20, "");
    a->bindData(v);
    a->refresh();
    ASSERT_EQ(a->getValue(), 10);
    Trace trace;
    trace.watched = a.get();
    v->changed.connect(&trace, &Trace::changed, zel::CONNECT_DIRECT);
    a->onEventHandler(28, &trace, static_cast<zel::LvEventHandler>(&Trace::h28));
    // On the ring (radius about 90 around (200, 200)): the angle of 10.4,
    // then that of 11.4 (the bar runs from 135 to 45 degrees, 2.7 a step).
    pointer().drag({114, 226}, {113, 222}, 2);
    EXPECT_EQ(a->getValue(), 11);
    EXPECT_EQ(v->get(), 11);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"write 11", "handler 28"}));
    pump();
    EXPECT_EQ(a->getValue(), 11);
    v->changed.disconnect(&trace, &Trace::changed);

    // Without a knob the arc does not react to touch.
    a->setKnobStyle(false, 0, 0, 0, 0, 0, 0, 0, "");
    pointer().drag({113, 222}, {100, 200}, 3);
    EXPECT_EQ(a->getValue(), 11);
    EXPECT_EQ(v->get(), 11);
}

// A range the graphics layer's 16-bit arc cannot hold is shown mapped onto
// it: every number of a range of up to 65536 numbers keeps its own place
// (a value shown reads back as itself, a key moves it by one), a wider
// range's ends are the layer's ends. Dragged to an end, the arc writes that
// end; a value-changed event that finds the arc where it was put writes
// nothing and calls no handler.
TEST_F(ArcBar, ARangeBeyondSixteenBitsIsMappedAndWritesOnlyWhatIsMoved) {
    const struct {
        int min, max, value;
    } rows[] = {
        {0, 40000, 39999}, {0, 65535, 1}, {-50000, 50000, 7}, {-2147483647 - 1, 2147483647, -5}, {70000, 70000, 70000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.min) + ".." + std::to_string(r.max));
        zel::data::TInt* v = intVar("arcwide" + std::to_string(r.min) + "_" + std::to_string(r.max), r.value);
        std::unique_ptr<ZELArc> a = makeArc("arcwide");
        a->setKnobStyle(true, 5, 0x2080FF, 0x2080FF, 0, 0xFFFFFF, 1, 20, "");
        a->setRange(r.min, r.max);
        a->bindData(v);
        a->refresh();
        EXPECT_EQ(a->getValue(), r.value);
        Trace trace;
        trace.watched = a.get();
        v->changed.connect(&trace, &Trace::changed, zel::CONNECT_DIRECT);
        a->onEventHandler(28, &trace, static_cast<zel::LvEventHandler>(&Trace::h28));
        lv_event_send(a->getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
        EXPECT_TRUE(trace.steps.empty()) << "nothing moved";
        EXPECT_EQ(v->get(), r.value);
        zel::lvkit::dragArcTo(pointer(), a->getObj(), 45);
        EXPECT_EQ(v->get(), r.max);
        EXPECT_EQ(a->getValue(), r.max);
        zel::lvkit::dragArcTo(pointer(), a->getObj(), 135);
        EXPECT_EQ(v->get(), r.min);
        EXPECT_EQ(a->getValue(), r.min);
        if (static_cast<long long>(r.max) - r.min <= 65535 && r.max > r.min) {
            // One key step is one number.
            uint32_t key = LV_KEY_RIGHT;
            lv_event_send(a->getObj(), LV_EVENT_KEY, &key);
            EXPECT_EQ(v->get(), r.min + 1);
        }
        v->changed.disconnect(&trace, &Trace::changed);
        pump();
    }
}

TEST_F(ArcBar, BarFollowsTheProgressVariable) {
    zel::IVariable* progress = vars()->get(zel::constant::SysVar::PrgressRat);
    ASSERT_NE(progress, nullptr);
    std::unique_ptr<ZELBar> b = makeBar("barprog");
    b->bindData(progress);
    for (int value : {30, 75, 20}) {
        progress->setWith(nullptr, std::to_string(value));
        pump();
        EXPECT_EQ(b->getValue(), value) << "reads back at once";
        ASSERT_NE(lv_anim_get(b->getObj(), nullptr), nullptr) << value;
        advance(2000);
        EXPECT_EQ(lv_anim_get(b->getObj(), nullptr), nullptr) << "ran to " << value;
        EXPECT_EQ(zel::lv::barExt(b->getObj())->drawn_value, value);
    }
    // Text that holds no integer leaves the bar alone.
    progress->setWith(nullptr, "abc");
    pump();
    EXPECT_EQ(b->getValue(), 20);
    // Deleted while it animates: the animation goes with it.
    progress->setWith(nullptr, "90");
    pump();
    lv_obj_t* obj = b->getObj();
    ASSERT_NE(lv_anim_get(obj, nullptr), nullptr);
    b.reset();
    EXPECT_EQ(lv_anim_get(obj, nullptr), nullptr);
    advance(2000);
    progress->setWith(nullptr, "0");
    pump();
}

TEST_F(ArcBar, LimitsFollowVariables) {
    zel::data::TInt* maxA = intVar("limmaxa", 200);
    zel::data::TInt* maxB = intVar("limmaxb", 300);
    zel::data::TInt* minV = intVar("limmin", 5);
    std::unique_ptr<ZELBar> b = makeBar("barlim");
    b->setRange(10, 100);
    b->setVariableLimit("", "limmaxa");
    EXPECT_EQ(b->getMinValue(), 10);
    EXPECT_EQ(b->getMaxValue(), 200);
    maxA->set(250);
    pump();
    EXPECT_EQ(b->getMinValue(), 10);
    EXPECT_EQ(b->getMaxValue(), 250);
    b->setVariableLimit("", "limmaxb");
    EXPECT_EQ(b->getMaxValue(), 300);
    maxA->set(150);
    pump();
    EXPECT_EQ(b->getMaxValue(), 300) << "the old variable has no effect";

    std::unique_ptr<ZELArc> a = makeArc("arclim");
    a->setVariableLimit("limmin", "limmaxb");
    EXPECT_EQ(a->getMinValue(), 5);
    EXPECT_EQ(a->getMaxValue(), 300);
    // A minimum above the maximum is refused until the maximum follows:
    // the two ends then make the range together.
    minV->set(65536 + 7);
    pump();
    EXPECT_EQ(a->getMinValue(), 5);
    EXPECT_EQ(a->getMaxValue(), 300);
    maxB->set(70000);
    pump();
    EXPECT_EQ(a->getMinValue(), 65543);
    EXPECT_EQ(a->getMaxValue(), 70000);

    // Deleted, then the variables change: nothing reaches the widgets.
    minV->set(8);
    maxB->set(400);  // queued for both widgets
    a.reset();
    b.reset();
    pump();
    maxB->set(500);
    minV->set(9);
    pump();
}

TEST_F(ArcBar, SetMainArgAppliesTheRangeFirst) {
    ZELArc arc(nullptr, nullptr, "arc150");
    arc.setMainArg(100, 100, 200, 200, 150, 0, 200, 135, 45);
    EXPECT_EQ(arc.getValue(), 150);
    EXPECT_EQ(arc.getBgAngleStart(), 135);
    ZELBar bar(nullptr, nullptr, "bar150");
    bar.setMainArg(100, 350, 300, 20, 150, 0, 200);
    EXPECT_EQ(bar.getValue(), 150);
    EXPECT_EQ(bar.getMaxValue(), 200);
}

TEST_F(ArcBar, ImagesAreKeptByTheWidget) {
    TempDir dir;
    const std::string png = dir.file("bg.png");
    const uint32_t px[4] = {0xFF3366CC, 0xFF3366CC, 0xFF3366CC, 0xFF3366CC};
    ASSERT_TRUE(save_png(png.c_str(), px, 2, 2, false));

    ZELBar bar(nullptr, nullptr, "barimg");
    {
        std::string path = png;  // the caller's string goes away
        bar.setMainStyle(4, 0xFF0000, 0xFF0000, 0, 2, 0x00FF00, 0, 0, path);
        bar.setIndicStyle(4, 0x0000FF, 0x0000FF, 0, 2, 0x00FF00, path);
    }
    const void* src = lv_obj_get_style_bg_img_src(bar.getObj(), LV_PART_MAIN);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(src)), png);
    EXPECT_EQ(std::string(static_cast<const char*>(lv_obj_get_style_bg_img_src(bar.getObj(), LV_PART_INDICATOR))),
              png);
    lv_refr_now(nullptr);  // draws with the kept path

    // A missing file sets no image, yet the background and border of the
    // part turn transparent; an empty path keeps them opaque.
    ZELBar missing(nullptr, nullptr, "barmissing");
    missing.setMainStyle(4, 0xFF0000, 0xFF0000, 0, 2, 0x00FF00, 0, 0, dir.file("none.png"));
    EXPECT_EQ(lv_obj_get_style_bg_img_src(missing.getObj(), LV_PART_MAIN), nullptr);
    EXPECT_EQ(lv_obj_get_style_bg_opa(missing.getObj(), LV_PART_MAIN), 0);
    EXPECT_EQ(lv_obj_get_style_border_opa(missing.getObj(), LV_PART_MAIN), 0);
    missing.setMainStyle(4, 0xFF0000, 0xFF0000, 0, 2, 0x00FF00, 0, 0, "");
    EXPECT_EQ(lv_obj_get_style_bg_opa(missing.getObj(), LV_PART_MAIN), 255);
    EXPECT_EQ(lv_obj_get_style_border_opa(missing.getObj(), LV_PART_MAIN), 255);

    ZELArc arc(nullptr, nullptr, "arcimg");
    {
        std::string path = png;
        arc.setMainStyle(0, 0, 0, 0, 0, 0, 0, 10, 0x808080, true, path);
        arc.setIndicStyle(0x00FF00, true, 10, path);
        arc.setKnobStyle(true, 4, 0, 0, 0, 0, 0, 10, path);
    }
    EXPECT_EQ(std::string(static_cast<const char*>(lv_obj_get_style_arc_img_src(arc.getObj(), LV_PART_MAIN))), png);
    EXPECT_EQ(std::string(static_cast<const char*>(lv_obj_get_style_arc_img_src(arc.getObj(), LV_PART_INDICATOR))),
              png);
    EXPECT_EQ(std::string(static_cast<const char*>(lv_obj_get_style_bg_img_src(arc.getObj(), LV_PART_KNOB))), png);
    EXPECT_EQ(lv_obj_get_style_bg_opa(arc.getObj(), LV_PART_KNOB), 0);
    lv_refr_now(nullptr);
}
