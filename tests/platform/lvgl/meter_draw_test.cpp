// Meter drawing: a scale with minor and major ticks, labels, a needle, an
// arc and scale lines; tick labels a handler rewrites; the scale lines'
// colour ramp over the scale or over their own range.
#include "LvTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lv_internal.h"

using namespace zel::lvkit;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// A 200 x 200 meter at (10, 10) without border or padding: centre
// (110, 110), radius 100.
class MeterDraw : public LvKitTest {
protected:
    MeterDraw() : LvKitTest(320, 240) {}
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_set_style_bg_color(lv_scr_act(), lv_color_hex(kWhite), 0);
        makeMeter();
    }
    void makeMeter() {
        meter = lv_meter_create(lv_scr_act());
        lv_obj_set_pos(meter, 10, 10);
        lv_obj_set_size(meter, 200, 200);
        for (auto set : {lv_obj_set_style_pad_top, lv_obj_set_style_pad_bottom, lv_obj_set_style_pad_left,
                         lv_obj_set_style_pad_right})
            set(meter, 0, 0);
        lv_obj_set_style_border_width(meter, 0, 0);
        lv_obj_set_style_bg_color(meter, lv_color_hex(kWhite), 0);
        scale = lv_meter_add_scale(meter);
    }
    Frame frame() {
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
    // The pixel at radius r and screen angle deg from the centre.
    static uint32_t at(const Frame& f, double r, double deg) {
        const double a = deg * M_PI / 180.0;
        return f.rgb(static_cast<lv_coord_t>(std::lround(110 + r * std::cos(a))),
                     static_cast<lv_coord_t>(std::lround(110 + r * std::sin(a))));
    }
    lv_obj_t* meter = nullptr;
    lv_meter_scale_t* scale = nullptr;
};

TEST_F(MeterDraw, Golden) {
    lv_meter_set_scale_ticks(meter, scale, 21, 2, 8, lv_color_hex(0x9E9E9E));
    lv_meter_set_scale_major_ticks(meter, scale, 5, 3, 14, lv_color_hex(0x424242), 10);
    lv_meter_indicator_t* arc = lv_meter_add_arc(meter, scale, 6, lv_color_hex(0x43A047), -2);
    lv_meter_set_indicator_start_value(meter, arc, 0);
    lv_meter_set_indicator_end_value(meter, arc, 40);
    lv_meter_indicator_t* lines = lv_meter_add_scale_lines(meter, scale, lv_color_hex(0xFFB300),
                                                           lv_color_hex(0xE53935), false, 1);
    lv_meter_set_indicator_start_value(meter, lines, 60);
    lv_meter_set_indicator_end_value(meter, lines, 100);
    lv_meter_indicator_t* needle = lv_meter_add_needle_line(meter, scale, 4, lv_color_hex(0x1E88E5), -12);
    lv_meter_set_indicator_value(meter, needle, 65);
    expectGolden(frame(), "meter");
}

// As a project's meter hook: no label at the minimum, the others divided
// by 10, written with a size of 10 into the buffer.
void tenths(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    if (!lv_obj_draw_part_check_type(d, &lv_meter_class, LV_METER_DRAW_PART_TICK) || d->text == nullptr) return;
    EXPECT_EQ(d->text_length, 16u);
    if (d->value == 0)
        d->text[0] = '\0';
    else
    {
        // At most 10 bytes, terminator included.
        char tmp[16];
        std::snprintf(tmp, sizeof tmp, "%d", static_cast<int>(d->value / 10));
        tmp[9] = '\0';
        std::memcpy(d->text, tmp, std::strlen(tmp) + 1);
    }
}

TEST_F(MeterDraw, LabelsAsTheHandlerLeavesThem) {
    // Three labelled ticks: 0 at 135 degrees, 50 at 270 (top), 100 at 45.
    lv_meter_set_scale_ticks(meter, scale, 3, 2, 6, lv_color_hex(0xC0C0C0));
    lv_meter_set_scale_major_ticks(meter, scale, 1, 2, 10, lv_color_hex(0xC0C0C0), 12);
    lv_obj_set_style_text_color(meter, lv_color_hex(0x000000), LV_PART_TICKS);
    scale->label_color = lv_color_hex(0x000000);
    lv_obj_add_event_cb(meter, tenths, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    const Frame f = frame();
    // Ink boxes around each label's place (radius 100 - 10 - 12 = 78).
    auto inkBox = [&](double deg) {
        const double a = deg * M_PI / 180.0;
        const int cx = static_cast<int>(std::lround(110 + 78 * std::cos(a)));
        const int cy = static_cast<int>(std::lround(110 + 78 * std::sin(a)));
        int x1 = 1000, x2 = -1, n = 0;
        for (int y = cy - 14; y <= cy + 14; ++y)
            for (int x = cx - 20; x <= cx + 20; ++x)
                if (dark(f.rgb(static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y)))) {
                    x1 = std::min(x1, x);
                    x2 = std::max(x2, x);
                    ++n;
                }
        return std::make_pair(n, x2 - x1 + 1);
    };
    EXPECT_EQ(inkBox(135).first, 0) << "no label at the minimum";
    const auto five = inkBox(270), ten = inkBox(45);
    EXPECT_GT(five.first, 0);
    EXPECT_GT(ten.first, 0);
    EXPECT_GT(ten.second, five.second + 3) << "\"10\" is wider than \"5\"";
}

TEST_F(MeterDraw, ScaleLinesRampOverTheScaleOrTheirOwnRange) {
    // Eleven ticks 0..100 (every 10); the tick at 50 points up.
    lv_meter_set_scale_ticks(meter, scale, 11, 6, 20, lv_color_hex(0xC0C0C0));
    struct Row {
        bool local;
        int32_t start, end;
        uint32_t want;
    } rows[] = {{false, 0, 100, 0x00007F}, {true, 0, 50, 0x0000FF}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.local);
        lv_meter_indicator_t* in = lv_meter_add_scale_lines(meter, scale, lv_color_hex(0x000000),
                                                            lv_color_hex(0x0000FF), r.local, 0);
        lv_meter_set_indicator_start_value(meter, in, r.start);
        lv_meter_set_indicator_end_value(meter, in, r.end);
        const Frame f = frame();
        EXPECT_LE(channelDiff(at(f, 90, 270), r.want), 3);
        lv_obj_del(meter);
        makeMeter();
        lv_meter_set_scale_ticks(meter, scale, 11, 6, 20, lv_color_hex(0xC0C0C0));
    }
}

TEST_F(MeterDraw, IndicatorValuesAreHeldInsideTheScale) {
    lv_meter_indicator_t* needle = lv_meter_add_needle_line(meter, scale, 4, lv_color_hex(0xFF0000), 0);
    lv_meter_set_indicator_value(meter, needle, 1000);  // stored as given
    lv_obj_set_style_width(meter, 0, LV_PART_INDICATOR);
    const Frame f = frame();
    EXPECT_EQ(at(f, 60, 45), 0xFF0000u) << "at the maximum's angle";
    // An empty tick count draws nothing and divides by nothing.
    lv_meter_set_scale_ticks(meter, scale, 1, 2, 8, lv_color_hex(0x000000));
    lv_meter_set_scale_major_ticks(meter, scale, 0, 2, 8, lv_color_hex(0x000000), 10);
    frame();
}

}  // namespace
