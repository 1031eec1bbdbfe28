// Meter: scale defaults, the setters read back through the records, records
// the caller edits in place, tick placement with degenerate counts, records
// of another meter refused, everything freed with the meter.
#include "LvTestKit.h"

#include "lv_internal.h"
#include "widgets/lv_meter_internal.h"

using zel::lvkit::LvKitTest;

namespace {

// The base SetUp runs first because the meter goes on the active screen. A fatal ASSERT in SetUp
// makes GoogleTest skip the test body, so the tests use meter without checking it again.
class Meter : public LvKitTest {
protected:
    void SetUp() override {
        LvKitTest::SetUp();
        meter = lv_meter_create(lv_scr_act());
        ASSERT_NE(meter, nullptr);
    }
    // There is no delete for it in this fixture, and the test that deletes it sets it back to
    // null.
    lv_obj_t* meter = nullptr;
};

// In LVGL angles run clockwise from the right, with 90 at the bottom. A sweep of 270 that starts
// at 135 ends at 405, the same direction as 45, which leaves the gap of 90 degrees centred on the
// bottom.
TEST_F(Meter, NewScaleHasTheStockRangeAndSweep) {
    lv_meter_scale_t* s = lv_meter_add_scale(meter);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->min, 0);
    EXPECT_EQ(s->max, 100);
    EXPECT_EQ(s->angle_range, 270);
    EXPECT_EQ(s->rotation, 135);
    EXPECT_NE(lv_meter_add_scale(meter), s) << "every call appends a scale of its own";
}

// A gauge as a widget builds one: range 0..100 over 270 degrees centred on
// the top, two scale-line indicators and a needle line of width 7.
TEST_F(Meter, GaugeCallsReadBackThroughTheRecords) {
    lv_meter_scale_t* s = lv_meter_add_scale(meter);
    // The rotation is the start of the sweep: 270 is the top, minus half the sweep, so 270 - 135 =
    // 135. The result equals the stock values, so this call has to leave the scale as it would be
    // by default.
    lv_meter_set_scale_range(meter, s, 0, 100, 270, 0 + 270 - 270 / 2);
    lv_meter_indicator_t* value =
        lv_meter_add_scale_lines(meter, s, lv_color_hex(0xC0C0C0), lv_color_hex(0xC0C0C0), false, 0);
    lv_meter_indicator_t* alarm =
        lv_meter_add_scale_lines(meter, s, lv_color_hex(0x01A2B3), lv_color_hex(0x01A2B3), false, 0);
    lv_meter_indicator_t* needle = lv_meter_add_needle_line(meter, s, 7, lv_color_hex(0xFF0000), 0);
    // 41 ticks make 40 steps over 0..100, or 2.5 per tick. With every 8th tick major, the major
    // ones are 0, 8, 16, 24, 32 and 40, which label 0, 20, 40, 60, 80 and 100.
    lv_meter_set_scale_ticks(meter, s, 41, 2, 10, lv_color_hex(0x123456));
    lv_meter_set_scale_major_ticks(meter, s, 8, 4, 15, lv_color_hex(0xFFFFFF), 10);
    // Stops here if an add call returned null, since the records are dereferenced below.
    ASSERT_TRUE(value && alarm && needle);

    EXPECT_EQ(s->min, 0);
    EXPECT_EQ(s->max, 100);
    EXPECT_EQ(s->angle_range, 270);
    EXPECT_EQ(s->rotation, 135);
    EXPECT_EQ(s->tick_cnt, 41);
    EXPECT_EQ(s->tick_width, 2);
    EXPECT_EQ(s->tick_length, 10);
    EXPECT_EQ(s->tick_color.full, lv_color_hex(0x123456).full);
    EXPECT_EQ(s->tick_major_nth, 8);
    EXPECT_EQ(s->tick_major_width, 4);
    EXPECT_EQ(s->tick_major_length, 15);
    EXPECT_EQ(s->label_gap, 10);

    // Both were added with false for the gradient argument, which has to come back as local_grad
    // 0.
    for (lv_meter_indicator_t* i : {value, alarm}) {
        EXPECT_EQ(i->scale, s);
        EXPECT_EQ(i->type, LV_METER_INDICATOR_TYPE_SCALE_LINES);
        EXPECT_EQ(i->opa, LV_OPA_COVER);
        EXPECT_EQ(i->type_data.scale_lines.local_grad, 0);
    }
    EXPECT_EQ(alarm->type_data.scale_lines.color_end.full, lv_color_hex(0x01A2B3).full);
    EXPECT_EQ(needle->scale, s);
    EXPECT_EQ(needle->type, LV_METER_INDICATOR_TYPE_NEEDLE_LINE);
    EXPECT_EQ(needle->type_data.needle_line.width, 7);
    EXPECT_EQ(needle->type_data.needle_line.color.full, lv_color_hex(0xFF0000).full);
    // A new indicator starts with both ends at 0, before any value setter has run.
    EXPECT_EQ(needle->start_value, 0);
    EXPECT_EQ(needle->end_value, 0);
}

TEST_F(Meter, ValueSettersAndDirectRecordWrites) {
    lv_meter_scale_t* s = lv_meter_add_scale(meter);
    // A negative radius change has to survive in the record, so r_mod must be read back as signed.
    lv_meter_indicator_t* i = lv_meter_add_arc(meter, s, 5, lv_color_hex(0x00FF00), -3);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->type, LV_METER_INDICATOR_TYPE_ARC);
    EXPECT_EQ(i->type_data.arc.r_mod, -3);

    // The plain value setter moves both ends together. The start and end setters that follow
    // change one end each, so every step also checks that the other end stayed where it was.
    lv_meter_set_indicator_value(meter, i, 40);
    EXPECT_EQ(i->start_value, 40);
    EXPECT_EQ(i->end_value, 40);
    lv_meter_set_indicator_start_value(meter, i, 10);
    EXPECT_EQ(i->start_value, 10);
    EXPECT_EQ(i->end_value, 40);
    lv_meter_set_indicator_end_value(meter, i, 250);
    EXPECT_EQ(i->start_value, 10);
    EXPECT_EQ(i->end_value, 250) << "stored as given, beyond the range";

    // The widget turns a line needle into a picture needle and back by
    // writing the records; the meter keeps what it finds.
    lv_meter_indicator_t* n = lv_meter_add_needle_line(meter, s, 7, lv_color_hex(0xFF0000), 0);
    // Only fields of the needle_line member are written and the type stays the same. The value
    // setter called next may touch the values alone, or it would undo the caller's edits.
    n->type_data.needle_line.width = 12;
    n->type_data.needle_line.r_mod = -20;
    lv_meter_set_indicator_value(meter, n, 55);
    EXPECT_EQ(n->type_data.needle_line.width, 12);
    EXPECT_EQ(n->type_data.needle_line.r_mod, -20);
    // Static, because the record holds this very address: the comparison with src below is between
    // pointers, not texts. The array therefore has to outlive the meter that refers to it.
    static const char kPicture[] = "needle.png";
    lv_meter_indicator_t* p = lv_meter_add_needle_img(meter, s, kPicture, 5, 20);
    EXPECT_EQ(p->type, LV_METER_INDICATOR_TYPE_NEEDLE_IMG);
    EXPECT_EQ(p->type_data.needle_img.src, kPicture);
    EXPECT_EQ(p->type_data.needle_img.pivot.x, 5);
    EXPECT_EQ(p->type_data.needle_img.pivot.y, 20);
}

TEST_F(Meter, NoSetterSendsAnEvent) {
    // The recorder is attached before the first call on the meter, so the adding of records is
    // watched as well as the setters. The time that passes before the check gives a delayed event
    // the chance to show up.
    zel::lvkit::Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED});
    rec.attach(meter);
    lv_meter_scale_t* s = lv_meter_add_scale(meter);
    lv_meter_indicator_t* i = lv_meter_add_needle_line(meter, s, 3, lv_color_hex(0), 0);
    lv_meter_set_scale_range(meter, s, -50, 50, 180, 180);
    lv_meter_set_indicator_value(meter, i, 20);
    lv_meter_set_indicator_end_value(meter, i, 30);
    advance(100);
    EXPECT_TRUE(rec.events().empty());
}

// Tick placement must survive the counts a widget may hand it: no major
// ticks at all, a single tick, an empty range (no division by zero).
TEST_F(Meter, DegenerateTickCountsAndRanges) {
    // One scale serves all cases, so each round sets ticks, major ticks and range anew and nothing
    // carries over from the case before.
    lv_meter_scale_t* s = lv_meter_add_scale(meter);
    struct Case {
        uint16_t cnt, nth;
        int32_t min, max;
        int32_t lastValue;  // value of the last tick
        int majors;
    };
    // Majors are the indexes divisible by nth, index 0 included: 41 ticks with nth 8 give 0, 8,
    // ..., 40, six in all, and 11 ticks with nth 2 give 0, 2, ..., 10, also six. A single tick has
    // no step to divide the range by, so its value is the minimum.
    const Case cases[] = {
        {41, 8, 0, 100, 100, 6},
        {41, 0, 0, 100, 100, 0},  // nth 0: no major ticks
        {1, 0, 0, 100, 0, 0},     // one tick: at the minimum
        {1, 1, -20, 20, -20, 1},
        {0, 5, 0, 100, 0, 0},     // no ticks
        {11, 2, 50, 50, 50, 6},   // empty range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cnt " << c.cnt << " nth " << c.nth << " " << c.min << ".." << c.max);
        lv_meter_set_scale_ticks(meter, s, c.cnt, 2, 10, lv_color_hex(0));
        lv_meter_set_scale_major_ticks(meter, s, c.nth, 4, 15, lv_color_hex(0), 10);
        lv_meter_set_scale_range(meter, s, c.min, c.max, 270, 135);
        int majors = 0;
        for (uint16_t i = 0; i < c.cnt; ++i) majors += zel::lv::meterTickIsMajor(s, i);
        EXPECT_EQ(majors, c.majors);
        // With no ticks, cnt - 1 would wrap to 65535 in the cast, and there is no last tick to ask
        // for.
        if (c.cnt > 0) {
            EXPECT_EQ(zel::lv::meterTickValue(s, static_cast<uint16_t>(c.cnt - 1)), c.lastValue);
        }
        // Asked even when cnt is 0: the value function must answer with the minimum and not divide
        // by the missing steps.
        EXPECT_EQ(zel::lv::meterTickValue(s, 0), c.min);
    }
    lv_meter_set_scale_range(meter, s, 0, 100, 270, 135);
    // The middle of the range is 135 + 50 * 270 / 100 = 270. A value of 500 is held at 100 and
    // gives 135 + 270 = 405, not wrapped round to 45, and -5 is held at 0 and gives the start
    // angle.
    EXPECT_EQ(zel::lv::meterValueAngle(s, 50), 270);
    EXPECT_EQ(zel::lv::meterValueAngle(s, 500), 405) << "beyond the range: drawn at the end";
    EXPECT_EQ(zel::lv::meterValueAngle(s, -5), 135);
    // With min equal to max there is no span to divide by, so the value maps to the start of the
    // sweep.
    lv_meter_set_scale_range(meter, s, 7, 7, 270, 135);
    EXPECT_EQ(zel::lv::meterValueAngle(s, 7), 135);
}

TEST_F(Meter, RecordsOfAnotherMeterAreRefused) {
    lv_obj_t* other = lv_meter_create(lv_scr_act());
    lv_meter_scale_t* mine = lv_meter_add_scale(meter);
    lv_meter_scale_t* theirs = lv_meter_add_scale(other);
    lv_meter_indicator_t* ind = lv_meter_add_needle_line(other, theirs, 3, lv_color_hex(0), 0);
    // Cleared after the valid calls, so that the count below covers the refused ones alone.
    kit().clearLog();

    // The scale exists but belongs to the other meter, so the call adds nothing and returns null.
    EXPECT_EQ(lv_meter_add_needle_line(meter, theirs, 3, lv_color_hex(0), 0), nullptr);
    lv_meter_set_scale_range(meter, theirs, 5, 6, 90, 0);
    lv_meter_set_indicator_value(meter, ind, 77);
    EXPECT_EQ(theirs->min, 0);
    EXPECT_EQ(ind->end_value, 0);
    EXPECT_EQ(lv_meter_add_needle_line(meter, nullptr, 3, lv_color_hex(0), 0), nullptr);
    lv_obj_t* plain = lv_obj_create(lv_scr_act());
    EXPECT_EQ(lv_meter_add_scale(plain), nullptr);
    // One warning for each refused call: the foreign scale in the add, in the range setter, the
    // foreign indicator, the null scale and the object that is no meter.
    EXPECT_EQ(kit().warnings(), 5u);
    EXPECT_EQ(mine->min, 0);
}

// Three scales with a needle, an arc and scale lines each make twelve records, so freeing only the
// first of a chain would show.
TEST_F(Meter, DeletingTheMeterFreesEveryRecord) {
    // The leak checker of the sanitizer build sees anything left behind.
    for (int k = 0; k < 3; ++k) {
        lv_meter_scale_t* s = lv_meter_add_scale(meter);
        lv_meter_add_needle_line(meter, s, 3, lv_color_hex(0), 0);
        lv_meter_add_arc(meter, s, 3, lv_color_hex(0), 0);
        lv_meter_add_scale_lines(meter, s, lv_color_hex(0), lv_color_hex(0), true, 0);
    }
    lv_obj_del(meter);
    // The pointer dangles after the delete.
    meter = nullptr;
    // Time goes on without the meter, so that a timer still holding it would run into freed memory
    // here.
    advance(50);
}

}  // namespace
