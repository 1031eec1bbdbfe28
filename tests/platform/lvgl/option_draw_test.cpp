// Drawing of the option widgets: the roller's band and the picked row's
// colour, the dropdown's box and its open list with the highlighted option.
#include "LvTestKit.h"

#include <algorithm>

#include "lv_internal.h"

using namespace zel::lvkit;

namespace {

// The colours differ by more than 60 in at least one channel from each other, so one pixel cannot
// count for two of them in near().
constexpr uint32_t kWhiteOptionDraw = 0xFFFFFF, kBand = 0x2040C0, kSelText = 0xFFFF00;

// Draws on a display of 320 by 240 with a white screen behind the widgets, then judges the grabbed
// frame by counting pixels. Counts are compared with loose limits, since smoothed glyph edges mix
// text and background colour.
class OptionDraw : public LvKitTest {
protected:
    OptionDraw() : LvKitTest(320, 240) {}
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_set_style_bg_color(lv_scr_act(), lv_color_hex(kWhiteOptionDraw), 0);
    }
    // Invalidating the whole screen makes the grabbed frame a full redraw, not just the areas
    // changed last.
    Frame frame() {
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
    // Pixels of colour near rgb (within 60 per channel) inside an area.
    static int near(const Frame& f, const lv_area_t& a, uint32_t rgb) {
        int n = 0;
        // Areas include both end coordinates, hence the limits of h - 1 and w - 1. Clipping keeps
        // the reads inside the frame when a widget reaches past the display.
        for (lv_coord_t y = std::max<lv_coord_t>(a.y1, 0); y <= std::min<lv_coord_t>(a.y2, f.h - 1); ++y)
            for (lv_coord_t x = std::max<lv_coord_t>(a.x1, 0); x <= std::min<lv_coord_t>(a.x2, f.w - 1); ++x)
                n += channelDiff(f.rgb(x, y), rgb) < 60;
        return n;
    }
};

TEST_F(OptionDraw, RollerBandAcrossTheMiddleWithThePickedRow) {
    lv_obj_t* r = lv_roller_create(lv_scr_act());
    lv_roller_set_options(r, "Alpha\nBravo\nCharlie\nDelta\nEcho", LV_ROLLER_MODE_NORMAL);
    lv_roller_set_visible_row_count(r, 3);
    lv_obj_set_pos(r, 20, 20);
    lv_obj_set_width(r, 140);
    lv_obj_set_style_bg_color(r, lv_color_hex(kBand), LV_PART_SELECTED);
    lv_obj_set_style_text_color(r, lv_color_hex(kSelText), LV_PART_SELECTED);
    lv_obj_set_style_text_color(r, lv_color_hex(0x000000), 0);
    lv_obj_set_style_anim_time(r, 0, 0);
    // Picks with the pointer, as a user would, so the wheel has to move. The time that passes
    // afterwards lets it come to rest before the frame is taken.
    pickRollerRow(pointer(), r, 1);
    ASSERT_EQ(lv_roller_get_selected(r), 1);
    advance(500);
    const Frame f = frame();
    lv_area_t a;
    lv_obj_get_coords(r, &a);
    // The distance between two rows is the font's line height plus the line space.
    const lv_coord_t rowH = lv_font_get_line_height(LV_FONT_DEFAULT) + lv_obj_get_style_text_line_space(r, 0);
    const lv_coord_t mid = static_cast<lv_coord_t>((a.y1 + a.y2 + 1) / 2);
    // Pulled in a little from the edges of the middle row. With rowH 20 and mid 100 the band is
    // sampled from 91 to 108, and the row above from 71 to 88.
    const lv_area_t band{static_cast<lv_coord_t>(a.x1 + 3), static_cast<lv_coord_t>(mid - rowH / 2 + 1),
                         static_cast<lv_coord_t>(a.x2 - 3), static_cast<lv_coord_t>(mid + rowH / 2 - 2)};
    const lv_area_t above{band.x1, static_cast<lv_coord_t>(band.y1 - rowH), band.x2, static_cast<lv_coord_t>(band.y1 - 3)};
    // More than half must have the band's colour; the text takes up some of the rest.
    EXPECT_GT(near(f, band, kBand), (band.x2 - band.x1) * (band.y2 - band.y1) / 2) << "the band";
    EXPECT_GT(near(f, band, kSelText), 5) << "the picked row's text in the band's colour";
    EXPECT_EQ(near(f, above, kBand), 0);
    EXPECT_EQ(near(f, above, kSelText), 0);
    int dark = 0;
    // Looks at the red channel alone. The band's red is below the limit too, so this count means
    // text only because the area was just found to hold no band colour.
    for (lv_coord_t y = above.y1; y <= above.y2; ++y)
        for (lv_coord_t x = above.x1; x <= above.x2; ++x) dark += (f.rgb(x, y) >> 16) < 0x60;
    EXPECT_GT(dark, 5) << "the row above in the main text colour";
}

TEST_F(OptionDraw, DropdownBoxAndItsListWithTheHighlightedOption) {
    lv_obj_t* dd = lv_dropdown_create(lv_scr_act());
    // Drops the options a new dropdown starts with, so row 0 is Red.
    lv_dropdown_clear_options(dd);
    lv_dropdown_add_option(dd, "Red", 0);
    lv_dropdown_add_option(dd, "Green", 1);
    lv_dropdown_add_option(dd, "Blue", 2);
    lv_obj_set_pos(dd, 20, 20);
    lv_obj_set_width(dd, 160);
    lv_obj_set_style_text_color(dd, lv_color_hex(0x000000), 0);
    // The list can be styled while it is closed.
    lv_obj_t* list = lv_dropdown_get_list(dd);
    // Part and state are combined in one selector: the selected part in the checked state is the
    // highlighted option. The plain text colour set on the list itself is what the other rows use.
    lv_obj_set_style_bg_color(list, lv_color_hex(kBand), LV_PART_SELECTED | LV_STATE_CHECKED);
    lv_obj_set_style_text_color(list, lv_color_hex(kSelText), LV_PART_SELECTED | LV_STATE_CHECKED);
    lv_obj_set_style_text_color(list, lv_color_hex(0x000000), 0);
    lv_dropdown_set_selected(dd, 1);
    Frame f = frame();
    lv_area_t box;
    lv_obj_get_coords(dd, &box);
    int ink = 0;
    for (lv_coord_t y = box.y1; y <= box.y2; ++y)
        for (lv_coord_t x = box.x1; x <= box.x2; ++x) ink += (f.rgb(x, y) >> 16) < 0x60;
    EXPECT_GT(ink, 10) << "the selected option and the symbol";
    // The symbol at the right end: ink in the box's last fifth.
    int right = 0;
    for (lv_coord_t y = box.y1; y <= box.y2; ++y)
        for (lv_coord_t x = static_cast<lv_coord_t>(box.x2 - 30); x <= box.x2; ++x) right += (f.rgb(x, y) >> 16) < 0x60;
    EXPECT_GT(right, 3);

    lv_dropdown_open(dd);
    // A new frame is needed, as the one above shows the closed box. The list's coordinates are
    // read after this refresh.
    f = frame();
    lv_area_t la;
    lv_obj_get_coords(list, &la);
    EXPECT_GE(la.y1, box.y2) << "opens below";
    const lv_coord_t rowH = lv_font_get_line_height(LV_FONT_DEFAULT) + lv_obj_get_style_text_line_space(list, 0);
    // The first row starts below the list's border and top padding.
    const lv_coord_t top = static_cast<lv_coord_t>(la.y1 + lv_obj_get_style_border_width(list, 0) +
                                                   lv_obj_get_style_pad_top(list, 0));
    // With rowH 20 and top 100, row 1 covers 120 to 139 and is sampled from 121 to 138; row 0 is
    // sampled from 101 to 118. The margins keep neighbouring rows out of the count.
    const lv_area_t row1{static_cast<lv_coord_t>(la.x1 + 4), static_cast<lv_coord_t>(top + rowH + 1),
                         static_cast<lv_coord_t>(la.x2 - 4), static_cast<lv_coord_t>(top + 2 * rowH - 2)};
    const lv_area_t row0{row1.x1, static_cast<lv_coord_t>(top + 1), row1.x2, static_cast<lv_coord_t>(top + rowH - 2)};
    EXPECT_GT(near(f, row1, kBand), (row1.x2 - row1.x1) * (row1.y2 - row1.y1) / 2) << "the highlighted option";
    EXPECT_GT(near(f, row1, kSelText), 3) << "its text in the part's colour";
    // This has to hold for the ink count below to mean text, since the band's dark red channel
    // would count as ink as well.
    EXPECT_EQ(near(f, row0, kBand), 0);
    int ink0 = 0;
    for (lv_coord_t y = row0.y1; y <= row0.y2; ++y)
        for (lv_coord_t x = row0.x1; x <= row0.x2; ++x) ink0 += (f.rgb(x, y) >> 16) < 0x60;
    EXPECT_GT(ink0, 5) << "the other options as plain text";
}

}  // namespace
