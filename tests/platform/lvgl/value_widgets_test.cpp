// Bar, slider, arc, switch and spinner: values and ranges, animations,
// pointer and key input, and the class seams they rest on.
#include "LvTestKit.h"

#include <vector>

#include "lv_internal.h"

using zel::lvkit::LvKitTest;
using zel::lvkit::Recorder;

namespace {

// ------------------------------------------------------------------ class seams

struct BaseData : zel::lv::ObjExt {
    int base = 0;
};
// Derived data extends the base data, so one allocation serves both classes and the base
// constructor can work on it without knowing the derived type.
struct DerivedData : BaseData {
    int derived = 0;
};
// The object takes over what a maker returns and keeps it in its ext pointer; nothing in the tests
// deletes it.
zel::lv::ObjExt* makeBase() { return new BaseData; }
zel::lv::ObjExt* makeDerived() { return new DerivedData; }
int g_styleChanged = 0;
// The event goes to the base class first, as a class handler has to pass it on itself. Only style
// changes that really reach the handler are counted.
void countStyle(const lv_obj_class_t* c, lv_event_t* e) {
    zel::lv::classEventBase(c, e);
    if (e->code == LV_EVENT_STYLE_CHANGED) ++g_styleChanged;
}
void baseCtor(const lv_obj_class_t*, lv_obj_t* obj) {
    // The cast holds for both classes, because an object of the derived class carries a
    // DerivedData, which is also a BaseData.
    static_cast<BaseData*>(obj->ext.get())->base = 7;
    lv_obj_set_style_bg_opa(obj, 100, 0);
}
void derivedCtor(const lv_obj_class_t*, lv_obj_t* obj) {
    static_cast<DerivedData*>(obj->ext.get())->derived = 9;
    lv_obj_set_style_radius(obj, 4, 0);
    // Adding a state can change the styles in force just as setting a style does, so it too must
    // stay unreported during construction.
    lv_obj_add_state(obj, LV_STATE_CHECKED);
}
// The two INHERIT entries leave those attributes to the parent class. The last entry is the maker
// for the class's extension data.
const lv_obj_class_t kBase = {&lv_obj_class, baseCtor, nullptr, countStyle, 0, 0, ZEL_LV_CLASS_ATTR_INHERIT,
                              ZEL_LV_CLASS_ATTR_INHERIT, "seam-base", makeBase};
// There is no event handler here, so an event sent to a derived object has to find countStyle
// through the parent class.
const lv_obj_class_t kDerived = {&kBase, derivedCtor, nullptr, nullptr, 0, 0, ZEL_LV_CLASS_ATTR_INHERIT,
                                 ZEL_LV_CLASS_ATTR_INHERIT, "seam-derived", makeDerived};

class Seams : public LvKitTest {};

TEST_F(Seams, DerivedDataAndQuietConstruction) {
    g_styleChanged = 0;
    lv_obj_t* o = zel::lv::objCreate(&kDerived, lv_scr_act());
    // The dynamic cast gives null if the data was made by the base class's maker, so it proves
    // that the most derived maker was used.
    auto* d = dynamic_cast<DerivedData*>(o->ext.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->base, 7);
    EXPECT_EQ(d->derived, 9);
    // Two style settings and a state change took place in the constructors, and none of them may
    // have been reported.
    EXPECT_EQ(g_styleChanged, 0);
    EXPECT_EQ(lv_obj_get_style_bg_opa(o, 0), 100);
    EXPECT_EQ(lv_obj_get_style_radius(o, 0), 4);
    // After construction style changes are reported again.
    lv_obj_set_style_radius(o, 5, 0);
    // Exactly one report is expected for one change: the handler must not be reached twice through
    // the two classes.
    EXPECT_EQ(g_styleChanged, 1);
}

// ------------------------------------------------------------------ values

class Values : public LvKitTest {};

// The same checks run on three widgets; the table holds a name for the failure trace and the
// function that creates the widget.
struct Kind {
    const char* name;
    lv_obj_t* (*create)(lv_obj_t*);
};
const Kind kKinds[] = {{"bar", lv_bar_create}, {"slider", lv_slider_create}, {"arc", lv_arc_create}};

// The arc has setters of its own with 16-bit values, while the bar's functions serve the slider as
// well. The helpers below use this test to pick the right set.
bool isArc(const lv_obj_t* o) { return lv_obj_has_class(o, &lv_arc_class); }
void setValue(lv_obj_t* o, int32_t v) {
    if (isArc(o))
        lv_arc_set_value(o, static_cast<int16_t>(v));
    else
        lv_bar_set_value(o, v, LV_ANIM_OFF);
}
// The limits are passed on unsorted, so a minimum above the maximum reaches the widget as it is.
void setRange(lv_obj_t* o, int32_t a, int32_t b) {
    if (isArc(o))
        lv_arc_set_range(o, static_cast<int16_t>(a), static_cast<int16_t>(b));
    else
        lv_bar_set_range(o, a, b);
}
int32_t value(const lv_obj_t* o) { return isArc(o) ? lv_arc_get_value(o) : lv_bar_get_value(o); }

TEST_F(Values, ClampingAndRangesSilently) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        lv_obj_t* o = k.create(lv_scr_act());
        Recorder rec;
        // Style changes are recorded next to value changes, so the test also fails if a setter
        // restyles the widget.
        rec.setCodes({LV_EVENT_VALUE_CHANGED, LV_EVENT_STYLE_CHANGED});
        rec.attach(o);
        EXPECT_EQ(value(o), 0);
        // The default range ends at 100, so 150 is cut to 100.
        setValue(o, 150);
        EXPECT_EQ(value(o), 100);
        // A wider range leaves the value alone. Narrowing it again further down cuts 500 to 100.
        setRange(o, 0, 1000);
        EXPECT_EQ(value(o), 100);
        setValue(o, 500);
        setRange(o, 0, 100);
        EXPECT_EQ(value(o), 100);
        // The inputs a limit variable can give: a minimum above the maximum.
        setRange(o, 60, 20);
        // The minimum wins over a lower maximum: 100 is first cut to 20 and then raised to 60, and
        // 40 ends at 60 the same way. Clamping in the other order would give 20.
        EXPECT_EQ(value(o), 60);
        setValue(o, 40);
        EXPECT_EQ(value(o), 60);
        EXPECT_TRUE(rec.events().empty());
    }
    // An arc takes the whole int16 range (2:3502's inputs).
    lv_obj_t* arc = lv_arc_create(lv_scr_act());
    // The span is 65535, more than an int16 can hold, so the arithmetic behind it needs a wider
    // type.
    lv_arc_set_range(arc, -32768, 32767);
    lv_arc_set_value(arc, 32767);
    EXPECT_EQ(lv_arc_get_value(arc), 32767);
    lv_arc_set_range(arc, -1000, 1000);
    // This is what 40000 becomes in 16 bits. As a negative number it is clamped to the minimum,
    // not to the maximum.
    lv_arc_set_value(arc, static_cast<int16_t>(-25536));
    EXPECT_EQ(lv_arc_get_value(arc), -1000);
    lv_arc_set_value(arc, 32767);
    EXPECT_EQ(lv_arc_get_value(arc), 1000);
}

TEST_F(Values, RangeModeKeepsTheStartBelowTheValue) {
    lv_obj_t* bar = lv_bar_create(lv_scr_act());
    EXPECT_EQ(lv_bar_get_start_value(bar), 0);
    lv_bar_set_range(bar, 10, 90);
    EXPECT_EQ(lv_bar_get_start_value(bar), 10);  // outside RANGE: the minimum
    lv_bar_set_mode(bar, LV_BAR_MODE_RANGE);
    lv_bar_set_value(bar, 50, LV_ANIM_OFF);
    lv_bar_set_start_value(bar, 70, LV_ANIM_OFF);
    // In RANGE mode the start may not pass the value, so 70 is cut to 50.
    EXPECT_EQ(lv_bar_get_start_value(bar), 50);
    lv_bar_set_start_value(bar, 30, LV_ANIM_OFF);
    lv_bar_set_value(bar, 20, LV_ANIM_OFF);
    // The rule holds from the other side too: with the start at 30, a value of 20 is raised to 30.
    EXPECT_EQ(lv_bar_get_value(bar), 30);
    lv_bar_set_start_value(bar, 0, LV_ANIM_OFF);
    // The start is also kept within the range, so 0 becomes the minimum of 10.
    EXPECT_EQ(lv_bar_get_start_value(bar), 10);
    EXPECT_EQ(lv_bar_get_mode(bar), LV_BAR_MODE_RANGE);
    lv_bar_set_mode(bar, LV_BAR_MODE_SYMMETRICAL);
    EXPECT_EQ(lv_bar_get_start_value(bar), 10);
}

TEST_F(Values, BarAnimationShowsWhileItRuns) {
    lv_obj_t* bar = lv_bar_create(lv_scr_act());
    EXPECT_EQ(lv_obj_get_style_anim_time(bar, 0), 200u);  // the theme's
    lv_bar_set_value(bar, 80, LV_ANIM_ON);
    EXPECT_EQ(lv_bar_get_value(bar), 80);  // at once
    // Half of the 200 ms has passed here, so the animation must still exist. The next 150 ms go
    // past its end.
    advance(100);
    EXPECT_NE(lv_anim_get(bar, nullptr), nullptr);
    advance(150);
    EXPECT_EQ(lv_anim_get(bar, nullptr), nullptr);
    lv_bar_set_value(bar, 20, LV_ANIM_OFF);
    EXPECT_EQ(lv_anim_get(bar, nullptr), nullptr);
    // With an animation time of 0, LV_ANIM_ON sets the value without starting an animation.
    lv_obj_set_style_anim_time(bar, 0, 0);
    lv_bar_set_value(bar, 60, LV_ANIM_ON);
    EXPECT_EQ(lv_anim_get(bar, nullptr), nullptr);
    // Deleted mid-animation: the animation goes with it.
    lv_obj_set_style_anim_time(bar, 300, 0);
    lv_bar_set_value(bar, 10, LV_ANIM_ON);
    lv_obj_del(bar);
    // The wait is longer than the 300 ms of the animation, so one left behind would run on a
    // deleted bar.
    advance(400);
}

// ------------------------------------------------------------------ slider

class Slider : public LvKitTest {
protected:
    // At the default size a horizontal slider covers x = 0 to 199 with its middle at y = 110, so a
    // pointer at x stands for about x / 2 in the range 0 to 100.
    lv_obj_t* slider(lv_coord_t w = 200, lv_coord_t h = 20) {
        lv_obj_t* s = lv_slider_create(lv_scr_act());
        lv_obj_set_pos(s, 0, 100);
        lv_obj_set_size(s, w, h);
        return s;
    }
};

bool g_draggedAtLast = true;
std::vector<lv_event_code_t> g_order;
// The callback serves both events and keeps their order. The drag state is read inside
// VALUE_CHANGED, so after a release it tells what a listener saw at the last one.
void orderCb(lv_event_t* e) {
    g_order.push_back(lv_event_get_code(e));
    if (lv_event_get_code(e) == LV_EVENT_VALUE_CHANGED) g_draggedAtLast = lv_slider_is_dragged(lv_event_get_target(e));
}

TEST_F(Slider, ThePointerDragsTheKnob) {
    lv_obj_t* s = slider();
    g_order.clear();
    lv_obj_add_event_cb(s, orderCb, LV_EVENT_VALUE_CHANGED, nullptr);
    lv_obj_add_event_cb(s, orderCb, LV_EVENT_RELEASED, nullptr);
    // The press alone moves the knob: x = 100 of 200 gives 50, without any drag.
    pointer().press(100, 110);
    EXPECT_EQ(lv_bar_get_value(s), 50);
    EXPECT_TRUE(lv_slider_is_dragged(s));
    // x = 125 gives 62.5, which is cut to 62.
    pointer().move(125, 110);
    pointer().move(150, 110);
    EXPECT_EQ(lv_bar_get_value(s), 75);
    pointer().move(150, 112);  // no change: no event
    // The flag is set to true first, so only the event sent on release can make it false. That
    // event has to come after the drag has ended.
    g_draggedAtLast = true;
    pointer().release();
    EXPECT_FALSE(g_draggedAtLast);
    EXPECT_FALSE(lv_slider_is_dragged(s));
    // One per change (50, 62, 75), one more on release, then RELEASED.
    EXPECT_EQ(g_order, (std::vector<lv_event_code_t>{LV_EVENT_VALUE_CHANGED, LV_EVENT_VALUE_CHANGED,
                                                     LV_EVENT_VALUE_CHANGED, LV_EVENT_VALUE_CHANGED,
                                                     LV_EVENT_RELEASED}));
    // Past the ends: clamped.
    zel::lvkit::dragSliderTo(pointer(), s, 100);
    EXPECT_EQ(lv_bar_get_value(s), 100);
    pointer().drag({190, 110}, {400, 110}, 2);
    EXPECT_EQ(lv_bar_get_value(s), 100);
}

TEST_F(Slider, VerticalAndRangeSliders) {
    // Being higher than wide makes the slider vertical, with its minimum at the bottom.
    lv_obj_t* v = slider(20, 200);
    pointer().press(10, 299 - 50);  // a quarter up from the bottom (y2 = 299)
    pointer().release();
    EXPECT_EQ(lv_bar_get_value(v), 25);
    lv_obj_del(v);

    lv_obj_t* r = slider();
    lv_bar_set_mode(r, LV_BAR_MODE_RANGE);
    lv_bar_set_value(r, 80, LV_ANIM_OFF);
    lv_bar_set_start_value(r, 20, LV_ANIM_OFF);
    // The start knob is at 20 * 2 = 40 and the end knob at 160, so a press at 50 picks the start.
    // Moving to 60 sets it to 30 and leaves the end at 80.
    pointer().press(50, 110);  // nearer the start knob (at 40)
    pointer().move(60, 110);
    pointer().release();
    EXPECT_EQ(lv_bar_get_start_value(r), 30);
    EXPECT_EQ(lv_bar_get_value(r), 80);
    // 150 is 10 px from the end knob at 160 and 90 px from the start knob at 60. Ending at 190
    // gives 95.
    pointer().drag({150, 110}, {190, 110}, 2);  // the end knob
    EXPECT_EQ(lv_bar_get_value(r), 95);
    // x = 10 would mean 5, but the end knob stops at the start value of 30.
    pointer().drag({180, 110}, {10, 110}, 2);  // cannot pass the start
    EXPECT_EQ(lv_bar_get_value(r), 30);
}

TEST_F(Slider, KeysAndTheScrollablePage) {
    lv_obj_t* page = lv_obj_create(lv_scr_act());
    lv_obj_set_size(page, 400, 200);
    lv_obj_t* tall = lv_obj_create(page);
    // The 800 px child gives the 200 px page something to scroll; without it the scroll check
    // below could not fail.
    lv_obj_set_size(tall, 50, 800);
    lv_obj_t* s = lv_slider_create(page);
    lv_obj_set_pos(s, 100, 20);
    lv_obj_set_size(s, 200, 20);
    lv_obj_update_layout(page);
    lv_area_t c;
    // The page's padding shifts its children, so the slider's place on the screen is read back
    // instead of being computed from its position.
    lv_obj_get_coords(s, &c);
    // A vertical drag starting on the knob moves the knob, not the page.
    pointer().drag({c.x1 + 100, c.y1 + 10}, {c.x1 + 150, c.y1 + 150}, 5);
    EXPECT_EQ(lv_obj_get_scroll_y(page), 0);
    EXPECT_EQ(lv_bar_get_value(s), 75);

    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED});
    rec.attach(s);
    // The event carries a pointer to the key, so the variable has to live until the call returns
    // and is reused for each key.
    uint32_t key = LV_KEY_RIGHT;
    lv_event_send(s, LV_EVENT_KEY, &key);
    key = LV_KEY_UP;
    lv_event_send(s, LV_EVENT_KEY, &key);
    // RIGHT and UP both add one: 75 + 2 = 77.
    EXPECT_EQ(lv_bar_get_value(s), 77);
    key = LV_KEY_DOWN;
    lv_event_send(s, LV_EVENT_KEY, &key);
    EXPECT_EQ(lv_bar_get_value(s), 76);
    // The recorder was attached after the drag, so these three events come from the three keys.
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 3u);
}

TEST_F(Slider, EncoderEditsByOne) {
    lv_group_t* g = lv_group_create();
    lv_obj_t* s = slider();
    // The first object added to a group gets its focus, which is why the keys sent to the group
    // reach the slider.
    lv_group_add_obj(g, s);
    lv_bar_set_value(s, 40, LV_ANIM_OFF);
    lv_group_set_editing(g, true);
    lv_group_send_data(g, LV_KEY_RIGHT);
    lv_group_send_data(g, LV_KEY_RIGHT);
    lv_group_send_data(g, LV_KEY_LEFT);
    // Two steps up and one down: 40 + 2 - 1 = 41.
    EXPECT_EQ(lv_bar_get_value(s), 41);
    EXPECT_TRUE(zel::lv::classAttr(&lv_slider_class, &lv_obj_class_t::editable));
}

// ------------------------------------------------------------------ arc

class Arc : public LvKitTest {
protected:
    // The arc is 200 px square at (100, 100) and has no padding, so its centre is at (200, 200)
    // and its ring touches the edges. The pointer coordinates in the tests are offsets from that
    // centre.
    lv_obj_t* arc() {
        lv_obj_t* a = lv_arc_create(lv_scr_act());
        lv_obj_set_pos(a, 100, 100);
        lv_obj_set_size(a, 200, 200);
        lv_obj_set_style_pad_all_test(a);
        return a;
    }
    static void lv_obj_set_style_pad_all_test(lv_obj_t* a) {
        lv_obj_set_style_pad_top(a, 0, 0);
        lv_obj_set_style_pad_bottom(a, 0, 0);
        lv_obj_set_style_pad_left(a, 0, 0);
        lv_obj_set_style_pad_right(a, 0, 0);
    }
};

TEST_F(Arc, AnglesFollowTheValueAndMode) {
    lv_obj_t* a = arc();
    // The background runs clockwise from 135 through 360 to 45, which is 270 degrees or 2.7 for
    // each step of a 0 to 100 range.
    EXPECT_EQ(lv_arc_get_bg_angle_start(a), 135);
    EXPECT_EQ(lv_arc_get_bg_angle_end(a), 45);
    // NORMAL grows from 135: value 50 ends at 135 + 135 = 270, value 100 at 405 - 360 = 45.
    // SYMMETRICAL grows from the middle at 270 towards either side. REVERSE grows backwards from
    // 45, so value 50 starts at 45 - 135 = -90, which is 270.
    const struct {
        lv_arc_mode_t mode;
        int16_t value;
        uint16_t start, end;
    } cases[] = {
        {LV_ARC_MODE_NORMAL, 0, 135, 135},    {LV_ARC_MODE_NORMAL, 50, 135, 270},
        {LV_ARC_MODE_NORMAL, 100, 135, 45},   {LV_ARC_MODE_SYMMETRICAL, 50, 270, 270},
        {LV_ARC_MODE_SYMMETRICAL, 100, 270, 45}, {LV_ARC_MODE_SYMMETRICAL, 0, 135, 270},
        {LV_ARC_MODE_REVERSE, 0, 45, 45},     {LV_ARC_MODE_REVERSE, 50, 270, 45},
        {LV_ARC_MODE_REVERSE, 100, 135, 45},
    };
    for (const auto& tc : cases) {
        // The mode is changed while the previous case's value is still set, so the angles are
        // compared only after the new value is in place.
        lv_arc_set_mode(a, tc.mode);
        lv_arc_set_value(a, tc.value);
        EXPECT_EQ(lv_arc_get_angle_start(a), tc.start) << int(tc.mode) << " " << tc.value;
        EXPECT_EQ(lv_arc_get_angle_end(a), tc.end) << int(tc.mode) << " " << tc.value;
        EXPECT_EQ(lv_arc_get_mode(a), tc.mode);
    }
    // Angles set directly stand until the next value change; above 360 wraps.
    lv_arc_set_start_angle(a, 420);
    EXPECT_EQ(lv_arc_get_angle_start(a), 60);
    lv_arc_set_angles(a, 10, 370);
    EXPECT_EQ(lv_arc_get_angle_end(a), 10);
    // Exactly 360 is kept and not wrapped to 0, so a full circle can be told from an empty arc.
    lv_arc_set_bg_angles(a, 0, 360);
    EXPECT_EQ(lv_arc_get_bg_angle_end(a), 360);
}

TEST_F(Arc, PointerTurnsTheValue) {
    lv_obj_t* a = arc();
    // The start value is next to the target: 10 lies at 162 degrees, and 165 gives (165 - 135) /
    // 2.7 = 11.1, cut to 11. One step means one event.
    lv_arc_set_value(a, 10);
    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED});
    rec.attach(a);
    // Value 11 lies at 135 + 11 * 2.7 degrees.
    zel::lvkit::dragArcTo(pointer(), a, 165);
    EXPECT_EQ(lv_arc_get_value(a), 11);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u);
    // Keys step by one.
    uint32_t key = LV_KEY_RIGHT;
    lv_event_send(a, LV_EVENT_KEY, &key);
    key = LV_KEY_DOWN;
    lv_event_send(a, LV_EVENT_KEY, &key);
    lv_event_send(a, LV_EVENT_KEY, &key);
    // One key up and two down: 11 + 1 - 2 = 10, with an event for each key.
    EXPECT_EQ(lv_arc_get_value(a), 10);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 4u);
}

TEST_F(Arc, ChangeRateLimitsAJump) {
    lv_obj_t* a = arc();
    // At this rate the whole 270 degrees of the background take three seconds, so a single pointer
    // move cannot cover them.
    lv_arc_set_change_rate(a, 90);  // 90 degrees a second
    // Press on the ring at the start, then jump to the far end.
    pointer().press(200 - 95, 200 + 1);   // near 180 degrees: relative 45 -> value ~16
    lv_point_t endPoint{200 + 67, 200 + 67};  // 45 degrees: the background's end
    pointer().move(endPoint.x, endPoint.y);
    // Read straight after the jump, the value must still be on its way although the pointer is
    // already at the end.
    const int16_t early = lv_arc_get_value(a);
    EXPECT_LT(early, 100);
    // The pointer shifts by one pixel each round, so every call is a real movement while the angle
    // stays about 45 degrees. The limit of 120 rounds ends the loop if the value never arrives.
    for (int i = 0; i < 120 && lv_arc_get_value(a) < 100; ++i) pointer().move(endPoint.x, endPoint.y + (i % 2));
    EXPECT_EQ(lv_arc_get_value(a), 100);
    pointer().release();
}

TEST_F(Arc, ANonClickableArcPassesThePressOn) {
    lv_obj_t* page = lv_obj_create(lv_scr_act());
    lv_obj_set_size(page, 400, 400);
    lv_obj_t* a = lv_arc_create(page);
    lv_obj_set_size(a, 200, 200);
    // An object that is not clickable is left out when the pointer looks for its target, so the
    // press lands on the page behind it.
    lv_obj_clear_flag(a, LV_OBJ_FLAG_CLICKABLE);
    Recorder rec;
    // No codes are chosen for this recorder, so that any event reaching the arc would show, not
    // just a click.
    rec.attach(page);
    rec.attach(a);
    lv_area_t c;
    lv_obj_get_coords(a, &c);
    // The point is at the top of the ring, where a clickable arc would be hit.
    pointer().click(c.x1 + 100, c.y1 + 5);
    EXPECT_EQ(rec.codesOf(a).size(), 0u);
    // With nothing recorded for the arc, the one click must have been the page's.
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
}

// ------------------------------------------------------------------ switch

class Switch : public LvKitTest {};

TEST_F(Switch, ClicksToggleWithOneValueChangedEach) {
    lv_obj_t* sw = lv_switch_create(lv_scr_act());
    lv_obj_set_pos(sw, 10, 10);
    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED});
    rec.attach(sw);
    // The switch is placed at (10, 10), so this point is inside it.
    pointer().click(20, 20);
    EXPECT_TRUE(lv_obj_has_state(sw, LV_STATE_CHECKED));
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u);
    pointer().click(20, 20);
    EXPECT_FALSE(lv_obj_has_state(sw, LV_STATE_CHECKED));
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 2u);
    // This also leaves the switch checked, which is why ENTER further down is expected to uncheck
    // it.
    lv_obj_add_state(sw, LV_STATE_CHECKED);  // from code: silent
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 2u);
    EXPECT_FALSE(zel::lv::classAttr(&lv_switch_class, &lv_obj_class_t::editable));
    // With this class attribute a new switch joins the default group, if there is one. The test
    // makes its own group and adds the switch by hand.
    EXPECT_TRUE(zel::lv::classAttr(&lv_switch_class, &lv_obj_class_t::group_def));
    // A keypad's ENTER on the focused switch toggles it too.
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, sw);
    keypad(g).key(LV_KEY_ENTER);
    EXPECT_FALSE(lv_obj_has_state(sw, LV_STATE_CHECKED));
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 3u);
}

// ------------------------------------------------------------------ spinner

class Spinner : public LvKitTest {};

TEST_F(Spinner, TwoEndlessAnimationsOfItsOwn) {
    lv_obj_t* sp = lv_spinner_create(lv_scr_act(), 2000, 60);
    EXPECT_FALSE(lv_obj_has_flag(sp, LV_OBJ_FLAG_CLICKABLE));
    // The spinner's background is a full circle, unlike a plain arc's gap between 45 and 135
    // degrees.
    EXPECT_EQ(lv_arc_get_bg_angle_start(sp), 0);
    EXPECT_EQ(lv_arc_get_bg_angle_end(sp), 360);
    // A null callback matches whichever animation belongs to the object, and the one started last
    // is found first.
    lv_anim_t* last = lv_anim_get(sp, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->start_value, 0);  // the start-angle one, started second
    EXPECT_EQ(last->end_value, 360);
    const uint16_t s0 = lv_arc_get_angle_start(sp), e0 = lv_arc_get_angle_end(sp);
    // 500 ms is a quarter of the 2000 ms turn, so neither angle can be back where it began.
    advance(500);
    EXPECT_NE(lv_arc_get_angle_start(sp), s0);
    EXPECT_NE(lv_arc_get_angle_end(sp), e0);
    advance(5000);  // endless
    EXPECT_NE(lv_anim_get(sp, nullptr), nullptr);
    // One call with a null callback removes both animations: nothing is found afterwards, and a
    // second call reports that there was nothing to delete.
    EXPECT_TRUE(lv_anim_del(sp, nullptr));
    EXPECT_EQ(lv_anim_get(sp, nullptr), nullptr);
    EXPECT_FALSE(lv_anim_del(sp, nullptr));
    lv_obj_t* sp2 = lv_spinner_create(lv_scr_act(), 1000, 90);
    lv_obj_del(sp2);  // its animations go with it
    // Time has to pass after the deletion, since an animation left behind would touch the deleted
    // spinner only on a later tick.
    advance(100);
}

}  // namespace
