// The flex layout: flows, wrapping, placement, grow, hidden and excluded
// items, content-sized containers and the layout registry.
#include "LvTestKit.h"

#include <vector>

using zel::lvkit::LvKitTest;

namespace {

void padAll(lv_obj_t* o, lv_coord_t p) {
    lv_obj_set_style_pad_top(o, p, 0);
    lv_obj_set_style_pad_bottom(o, p, 0);
    lv_obj_set_style_pad_left(o, p, 0);
    lv_obj_set_style_pad_right(o, p, 0);
}

class Flex : public LvKitTest {
protected:
    // A flex container whose content box is w x h (no padding, no border).
    static lv_obj_t* container(lv_coord_t w, lv_coord_t h, lv_flex_flow_t flow) {
        lv_obj_t* c = lv_obj_create(lv_scr_act());
        padAll(c, 0);
        lv_obj_set_style_border_width(c, 0, 0);
        lv_obj_set_style_pad_row(c, 0, 0);
        lv_obj_set_style_pad_column(c, 0, 0);
        lv_obj_set_size(c, w, h);
        lv_obj_set_layout(c, LV_LAYOUT_FLEX);
        lv_obj_set_flex_flow(c, flow);
        return c;
    }
    static lv_obj_t* item(lv_obj_t* parent, lv_coord_t w, lv_coord_t h) {
        lv_obj_t* o = lv_obj_create(parent);
        lv_obj_set_size(o, w, h);
        return o;
    }
    static std::vector<lv_coord_t> xs(const std::vector<lv_obj_t*>& v) {
        std::vector<lv_coord_t> r;
        for (lv_obj_t* o : v) r.push_back(lv_obj_get_x(o));
        return r;
    }
    static std::vector<lv_coord_t> ys(const std::vector<lv_obj_t*>& v) {
        std::vector<lv_coord_t> r;
        for (lv_obj_t* o : v) r.push_back(lv_obj_get_y(o));
        return r;
    }
};

TEST_F(Flex, LayoutIdsAreRegisteredAtInitAndStayTheSame) {
    EXPECT_NE(LV_LAYOUT_FLEX, 0);
    EXPECT_NE(LV_LAYOUT_GRID, 0);
    EXPECT_NE(LV_LAYOUT_FLEX, LV_LAYOUT_GRID);
    const uint16_t flex = LV_LAYOUT_FLEX, grid = LV_LAYOUT_GRID;
    lv_deinit();
    lv_init();
    EXPECT_EQ(LV_LAYOUT_FLEX, flex);
    EXPECT_EQ(LV_LAYOUT_GRID, grid);
    ASSERT_NE(zel_lv_headless_display_create(800, 480), nullptr);
    lv_obj_t* c = container(300, 200, LV_FLEX_FLOW_COLUMN);
    EXPECT_EQ(lv_obj_get_style_layout(c, 0), LV_LAYOUT_FLEX);
    lv_obj_t* a = item(c, 50, 30);
    lv_obj_t* b = item(c, 50, 30);
    EXPECT_EQ(lv_obj_get_y(a), 0);
    EXPECT_EQ(lv_obj_get_y(b), 30);
}

TEST_F(Flex, AFlowAloneMakesAFlexContainer) {
    // Programs written for the graphics library set only the flow.
    struct Case {
        lv_flex_flow_t flow;
        std::vector<lv_coord_t> x, y;  // of three 40 x 20 items in 100 x 50
    };
    const Case cases[] = {
        {LV_FLEX_FLOW_ROW, {0, 40, 80}, {0, 0, 0}},
        {LV_FLEX_FLOW_COLUMN, {0, 0, 0}, {0, 20, 40}},
        {LV_FLEX_FLOW_ROW_WRAP, {0, 40, 0}, {0, 0, 20}},
        {LV_FLEX_FLOW_COLUMN_WRAP, {0, 0, 40}, {0, 20, 0}},
    };
    for (const Case& tc : cases) {
        for (bool layoutToo : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "flow " << int(tc.flow) << (layoutToo ? " with the layout" : ""));
            lv_obj_t* c = lv_obj_create(lv_scr_act());
            padAll(c, 0);
            lv_obj_set_style_border_width(c, 0, 0);
            lv_obj_set_style_pad_row(c, 0, 0);
            lv_obj_set_style_pad_column(c, 0, 0);
            lv_obj_set_size(c, 100, 50);
            if (layoutToo) lv_obj_set_layout(c, LV_LAYOUT_FLEX);
            lv_obj_set_flex_flow(c, tc.flow);
            std::vector<lv_obj_t*> v{item(c, 40, 20), item(c, 40, 20), item(c, 40, 20)};
            lv_obj_update_layout(c);
            EXPECT_EQ(lv_obj_get_style_layout(c, 0), LV_LAYOUT_FLEX);
            EXPECT_EQ(xs(v), tc.x);
            EXPECT_EQ(ys(v), tc.y);
            lv_obj_del(c);
        }
    }
}

TEST_F(Flex, ColumnPlacesChildrenWithTheRowGap) {
    // The setting pages' column: h1 + 10, h1 + h2 + 20.
    lv_obj_t* c = lv_obj_create(lv_scr_act());  // themed: padding 12, border 2
    lv_obj_set_size(c, 300, 400);
    lv_obj_set_layout(c, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(c, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_style_pad_row(c, 10, 0);
    std::vector<lv_obj_t*> v{item(c, 100, 30), item(c, 100, 45), item(c, 100, 20)};
    EXPECT_EQ(ys(v), (std::vector<lv_coord_t>{0, 40, 95}));
    EXPECT_EQ(xs(v), (std::vector<lv_coord_t>{0, 0, 0}));
    lv_area_t a;
    lv_obj_get_coords(v[1], &a);
    EXPECT_EQ(a.y1, 14 + 40);  // border and padding of the container
    // A resized item pushes the next ones.
    lv_obj_set_height(v[0], 50);
    EXPECT_EQ(ys(v), (std::vector<lv_coord_t>{0, 60, 115}));
}

TEST_F(Flex, RowWrapStartsANewTrackWhenTheNextItemDoesNotFit) {
    // The file dialog's tiles: 193 x 122 with gaps of 8 in 600 pixels.
    lv_obj_t* c = container(600, 400, LV_FLEX_FLOW_ROW_WRAP);
    lv_obj_set_style_pad_row(c, 8, 0);
    lv_obj_set_style_pad_column(c, 8, 0);
    std::vector<lv_obj_t*> v;
    for (int i = 0; i < 5; ++i) v.push_back(item(c, 193, 122));
    EXPECT_EQ(xs(v), (std::vector<lv_coord_t>{0, 201, 402, 0, 201}));
    EXPECT_EQ(ys(v), (std::vector<lv_coord_t>{0, 0, 0, 130, 130}));
    // Narrower: two a row.
    lv_obj_set_width(c, 500);
    EXPECT_EQ(xs(v), (std::vector<lv_coord_t>{0, 201, 0, 201, 0}));
    EXPECT_EQ(ys(v), (std::vector<lv_coord_t>{0, 0, 130, 130, 260}));
}

TEST_F(Flex, HiddenAndExcludedChildren) {
    lv_obj_t* c = container(300, 400, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_style_pad_row(c, 10, 0);
    std::vector<lv_obj_t*> v{item(c, 50, 30), item(c, 50, 40), item(c, 50, 50)};
    // Hiding closes the gap at once; showing restores it, no explicit update.
    lv_obj_add_flag(v[1], LV_OBJ_FLAG_HIDDEN);
    EXPECT_EQ(lv_obj_get_y(v[2]), 40);
    lv_obj_clear_flag(v[1], LV_OBJ_FLAG_HIDDEN);
    EXPECT_EQ(lv_obj_get_y(v[2]), 90);

    // Children outside the layout keep their own position and take no room.
    lv_obj_t* ignored = item(c, 20, 20);
    lv_obj_set_pos(ignored, 100, 7);
    lv_obj_add_flag(ignored, LV_OBJ_FLAG_IGNORE_LAYOUT);
    lv_obj_t* floating = lv_obj_create(c);
    lv_obj_set_size(floating, 20, 20);
    lv_obj_set_pos(floating, 150, 9);
    lv_obj_add_flag(floating, LV_OBJ_FLAG_FLOATING);
    lv_obj_t* last = item(c, 50, 10);
    EXPECT_EQ(lv_obj_get_x(ignored), 100);
    EXPECT_EQ(lv_obj_get_y(ignored), 7);
    EXPECT_EQ(lv_obj_get_x(floating), 150);
    EXPECT_EQ(lv_obj_get_y(floating), 9);
    EXPECT_EQ(lv_obj_get_y(last), 150);
}

TEST_F(Flex, MainCrossAndTrackPlacement) {
    // Three 50-pixel items in a 300-pixel row: 150 pixels free.
    const struct {
        lv_flex_align_t place;
        std::vector<lv_coord_t> x;
    } mains[] = {
        {LV_FLEX_ALIGN_START, {0, 50, 100}},         {LV_FLEX_ALIGN_END, {150, 200, 250}},
        {LV_FLEX_ALIGN_CENTER, {75, 125, 175}},      {LV_FLEX_ALIGN_SPACE_EVENLY, {37, 124, 211}},
        {LV_FLEX_ALIGN_SPACE_AROUND, {25, 125, 225}}, {LV_FLEX_ALIGN_SPACE_BETWEEN, {0, 125, 250}},
    };
    for (const auto& tc : mains) {
        lv_obj_t* c = container(300, 100, LV_FLEX_FLOW_ROW);
        std::vector<lv_obj_t*> v{item(c, 50, 20), item(c, 50, 60), item(c, 50, 40)};
        lv_obj_set_flex_align(c, tc.place, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START);
        EXPECT_EQ(xs(v), tc.x) << "main place " << int(tc.place);
        // Centred across the line, which spans the container's height.
        EXPECT_EQ(ys(v), (std::vector<lv_coord_t>{40, 20, 30})) << "main place " << int(tc.place);
        lv_obj_del(c);
    }

    // A single item cannot be spread: the space-* places centre it.
    lv_obj_t* one = container(300, 100, LV_FLEX_FLOW_ROW);
    lv_obj_t* only = item(one, 50, 20);
    lv_obj_set_flex_align(one, LV_FLEX_ALIGN_SPACE_BETWEEN, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_START);
    EXPECT_EQ(lv_obj_get_x(only), 125);
    EXPECT_EQ(lv_obj_get_y(only), 80);

    // Wrapped tracks: cross place inside each track, track place in the box.
    lv_obj_t* w = container(120, 200, LV_FLEX_FLOW_ROW_WRAP);
    std::vector<lv_obj_t*> v{item(w, 60, 20), item(w, 60, 40), item(w, 60, 30)};
    lv_obj_set_flex_align(w, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_CENTER);
    // Tracks 40 and 30 high: 130 free, the pair starts at 65.
    EXPECT_EQ(ys(v), (std::vector<lv_coord_t>{85, 65, 105}));
    EXPECT_EQ(xs(v), (std::vector<lv_coord_t>{0, 60, 0}));
}

TEST_F(Flex, GrowSharesTheFreeSpaceAndKeepsIt) {
    lv_obj_t* c = container(400, 100, LV_FLEX_FLOW_ROW);
    lv_obj_t* fixed = item(c, 100, 20);
    lv_obj_t* g1 = item(c, 10, 20);
    lv_obj_t* g2 = item(c, 10, 20);
    lv_obj_set_flex_grow(g1, 1);
    lv_obj_set_flex_grow(g2, 2);
    EXPECT_EQ(lv_obj_get_style_flex_grow(g2, 0), 2);
    EXPECT_EQ(lv_obj_get_width(g1), 100);
    EXPECT_EQ(lv_obj_get_width(g2), 200);
    EXPECT_EQ(lv_obj_get_x(g2), 200);
    // Another settle (the items re-measured) keeps the grown sizes.
    lv_obj_mark_layout_as_dirty(g1);
    lv_obj_mark_layout_as_dirty(g2);
    lv_obj_update_layout(c);
    EXPECT_EQ(lv_obj_get_width(g1), 100);
    EXPECT_EQ(lv_obj_get_width(g2), 200);
    EXPECT_EQ(lv_obj_get_width(fixed), 100);

    // A maximum stops an item; the others share what is left.
    lv_obj_set_style_max_width(g1, 50, 0);
    EXPECT_EQ(lv_obj_get_width(g1), 50);
    EXPECT_EQ(lv_obj_get_width(g2), 250);

    // No longer growing (or out of the layout): the style size again.
    lv_obj_set_flex_grow(g2, 0);
    EXPECT_EQ(lv_obj_get_width(g2), 10);
    lv_obj_add_flag(g1, LV_OBJ_FLAG_IGNORE_LAYOUT);
    EXPECT_EQ(lv_obj_get_width(g1), 10);
}

int g_sizeChanged = 0;
void countSize(lv_event_t*) { ++g_sizeChanged; }

TEST_F(Flex, AGrownSizeIsARealSizeChange) {
    lv_obj_t* c = container(300, 100, LV_FLEX_FLOW_ROW);
    lv_obj_t* g = item(c, 10, 20);
    lv_obj_t* inner = lv_obj_create(g);
    lv_obj_set_width(inner, LV_PCT(50));
    lv_obj_update_layout(c);
    g_sizeChanged = 0;
    lv_obj_add_event_cb(g, countSize, LV_EVENT_SIZE_CHANGED, nullptr);
    lv_obj_set_flex_grow(g, 1);
    EXPECT_EQ(lv_obj_get_width(g), 300);
    EXPECT_EQ(g_sizeChanged, 1);
    // The item's children follow its new size.
    EXPECT_EQ(lv_obj_get_width(inner), (300 - 2 * 2 - 2 * 12) / 2);
    // The grow factor is 8 bits.
    lv_obj_set_flex_grow(g, static_cast<uint8_t>(300));
    EXPECT_EQ(lv_obj_get_style_flex_grow(g, 0), 44);
}

TEST_F(Flex, ReverseFlows) {
    lv_obj_t* r = container(300, 100, LV_FLEX_FLOW_ROW_REVERSE);
    std::vector<lv_obj_t*> v{item(r, 50, 20), item(r, 30, 20), item(r, 20, 20)};
    EXPECT_EQ(xs(v), (std::vector<lv_coord_t>{50, 20, 0}));
    lv_obj_t* col = container(300, 100, LV_FLEX_FLOW_COLUMN_REVERSE);
    std::vector<lv_obj_t*> w{item(col, 50, 20), item(col, 50, 30)};
    EXPECT_EQ(ys(w), (std::vector<lv_coord_t>{30, 0}));
}

TEST_F(Flex, ContentSizedContainerTakesTheFlexResult) {
    lv_obj_t* c = container(LV_SIZE_CONTENT, LV_SIZE_CONTENT, LV_FLEX_FLOW_ROW);
    lv_obj_set_style_pad_column(c, 10, 0);
    padAll(c, 5);
    lv_obj_t* a = item(c, 50, 20);
    item(c, 60, 35);
    item(c, 40, 10);
    EXPECT_EQ(lv_obj_get_width(c), 50 + 60 + 40 + 2 * 10 + 2 * 5);
    EXPECT_EQ(lv_obj_get_height(c), 35 + 2 * 5);
    lv_obj_add_flag(a, LV_OBJ_FLAG_HIDDEN);
    EXPECT_EQ(lv_obj_get_width(c), 60 + 40 + 10 + 2 * 5);
    // A column container sized by its items, inside a wrapping row.
    lv_obj_t* col = container(LV_SIZE_CONTENT, LV_SIZE_CONTENT, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_parent(col, c);
    item(col, 30, 30);
    item(col, 30, 30);
    EXPECT_EQ(lv_obj_get_height(col), 60);
    EXPECT_EQ(lv_obj_get_height(c), 60 + 2 * 5);
}

TEST_F(Flex, LayoutZeroAndGridLeaveStylePositions) {
    lv_obj_t* c = container(300, 200, LV_FLEX_FLOW_COLUMN);
    lv_obj_t* a = item(c, 50, 30);
    lv_obj_t* b = item(c, 50, 30);
    lv_obj_set_pos(a, 40, 50);
    lv_obj_set_pos(b, 60, 70);
    EXPECT_EQ(lv_obj_get_x(b), 0);  // the laid-out position, not the style's
    EXPECT_EQ(lv_obj_get_y(b), 30);
    EXPECT_EQ(lv_obj_get_style_x(b, 0), 60);
    lv_obj_set_layout(c, 0);
    EXPECT_EQ(lv_obj_get_x(a), 40);
    EXPECT_EQ(lv_obj_get_y(b), 70);
    lv_obj_set_layout(c, LV_LAYOUT_GRID);
    EXPECT_EQ(lv_obj_get_x(b), 60);
    EXPECT_EQ(lv_obj_get_y(b), 70);
    lv_obj_set_layout(c, LV_LAYOUT_FLEX);
    EXPECT_EQ(lv_obj_get_y(b), 30);
    // Unknown ids are refused.
    kit().clearLog();
    lv_obj_set_layout(c, 99);
    EXPECT_EQ(lv_obj_get_style_layout(c, 0), LV_LAYOUT_FLEX);
    EXPECT_EQ(kit().warnings(), 1u);
}

TEST_F(Flex, ScrolledContainerLaysOutAtTheOffset) {
    lv_obj_t* c = container(200, 100, LV_FLEX_FLOW_COLUMN);
    std::vector<lv_obj_t*> v{item(c, 50, 80), item(c, 50, 80)};
    lv_obj_scroll_to_y(c, 40, LV_ANIM_OFF);
    lv_area_t a;
    lv_obj_get_coords(v[1], &a);
    lv_area_t cc;
    lv_obj_get_coords(c, &cc);
    EXPECT_EQ(a.y1, cc.y1 + 80 - 40);
    // A new layout pass keeps the offset.
    item(c, 50, 10);
    lv_obj_get_coords(v[1], &a);
    EXPECT_EQ(a.y1, cc.y1 + 80 - 40);
    EXPECT_EQ(lv_obj_get_y(v[1]), 80);
}

}  // namespace
