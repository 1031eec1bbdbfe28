// Scrolling: the offset API, animated scrolls and their events, snapping,
// scrolling into view, scrollbar areas and drag-scrolling with a pointer.
#include "LvTestKit.h"

#include <vector>

using zel::lvkit::LvKitTest;
using zel::lvkit::Recorder;

namespace {

void bare(lv_obj_t* o) {
    lv_obj_set_style_pad_top(o, 0, 0);
    lv_obj_set_style_pad_bottom(o, 0, 0);
    lv_obj_set_style_pad_left(o, 0, 0);
    lv_obj_set_style_pad_right(o, 0, 0);
    lv_obj_set_style_pad_row(o, 0, 0);
    lv_obj_set_style_pad_column(o, 0, 0);
    lv_obj_set_style_border_width(o, 0, 0);
}

lv_area_t coords(const lv_obj_t* o) {
    lv_area_t a;
    lv_obj_get_coords(o, &a);
    return a;
}

bool inside(const lv_area_t& a, const lv_area_t& box) {
    return a.x1 >= box.x1 && a.y1 >= box.y1 && a.x2 <= box.x2 && a.y2 <= box.y2;
}

class Scroll : public LvKitTest {
protected:
    // A 200 x 200 view at (100, 100) on 500 x 500 content.
    void SetUp() override {
        LvKitTest::SetUp();
        view = lv_obj_create(lv_scr_act());
        bare(view);
        lv_obj_set_pos(view, 100, 100);
        lv_obj_set_size(view, 200, 200);
        content = lv_obj_create(view);
        lv_obj_set_size(content, 500, 500);
    }
    lv_obj_t* view = nullptr;
    lv_obj_t* content = nullptr;
};

TEST_F(Scroll, PositionsAndLimits) {
    auto expectSides = [&](lv_coord_t t, lv_coord_t b, lv_coord_t l, lv_coord_t r) {
        EXPECT_EQ(lv_obj_get_scroll_top(view), t);
        EXPECT_EQ(lv_obj_get_scroll_bottom(view), b);
        EXPECT_EQ(lv_obj_get_scroll_left(view), l);
        EXPECT_EQ(lv_obj_get_scroll_right(view), r);
    };
    expectSides(0, 300, 0, 300);
    // Programmatic scrolls go exactly where asked, past the content too.
    lv_obj_scroll_to(view, -20, 0, LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_x(view), -20);
    expectSides(0, 300, -20, 320);
    lv_obj_scroll_by(view, -30, -40, LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_x(view), 10);
    EXPECT_EQ(lv_obj_get_scroll_y(view), 40);
    lv_obj_scroll_to_x(view, 100, LV_ANIM_OFF);
    lv_obj_scroll_to_y(view, 50, LV_ANIM_OFF);
    expectSides(50, 250, 100, 200);
    // The children move with the offset; their relative position does not.
    EXPECT_EQ(coords(content).x1, 100 - 100);
    EXPECT_EQ(coords(content).y1, 100 - 50);
    EXPECT_EQ(lv_obj_get_x(content), 0);
    lv_point_t end;
    lv_obj_get_scroll_end(view, &end);
    EXPECT_EQ(end.x, 100);
    EXPECT_EQ(end.y, 50);

    // Padding counts as content: the last child can scroll up to it.
    lv_obj_set_style_pad_bottom(view, 10, 0);
    EXPECT_EQ(lv_obj_get_scroll_bottom(view), 260);
    // Hidden and floating children are not content.
    lv_obj_t* far = lv_obj_create(view);
    lv_obj_set_pos(far, 0, 900);
    lv_obj_add_flag(far, LV_OBJ_FLAG_HIDDEN);
    EXPECT_EQ(lv_obj_get_scroll_bottom(view), 260);
}

TEST_F(Scroll, ReadjustBringsTheViewBackInside) {
    lv_obj_scroll_to_y(view, 300, LV_ANIM_OFF);
    lv_obj_set_height(content, 300);
    EXPECT_EQ(lv_obj_get_scroll_bottom(view), -200);
    lv_obj_readjust_scroll(view, LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_y(view), 100);
    EXPECT_EQ(lv_obj_get_scroll_bottom(view), 0);
    lv_obj_scroll_to_x(view, -40, LV_ANIM_OFF);
    lv_obj_readjust_scroll(view, LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_x(view), 0);
    // Content smaller than the view: back to the start.
    lv_obj_set_size(content, 50, 50);
    lv_obj_scroll_to(view, 30, 30, LV_ANIM_OFF);
    lv_obj_readjust_scroll(view, LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_x(view), 0);
    EXPECT_EQ(lv_obj_get_scroll_y(view), 0);
}

TEST_F(Scroll, AnimatedScrollEventsAndState) {
    Recorder rec;
    rec.setCodes({LV_EVENT_SCROLL_BEGIN, LV_EVENT_SCROLL, LV_EVENT_SCROLL_END});
    rec.attach(view);
    lv_obj_scroll_to_y(view, 200, LV_ANIM_ON);
    lv_point_t end;
    lv_obj_get_scroll_end(view, &end);
    EXPECT_EQ(end.y, 200);
    EXPECT_EQ(lv_obj_get_scroll_y(view), 0);
    EXPECT_TRUE(lv_obj_is_scrolling(view));
    EXPECT_TRUE(lv_obj_has_state(view, LV_STATE_SCROLLED));
    advance(90);
    lv_coord_t mid = lv_obj_get_scroll_y(view);
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 200);
    // A new scroll replaces the running one, without an end in between.
    lv_obj_scroll_to_y(view, 100, LV_ANIM_ON);
    lv_obj_get_scroll_end(view, &end);
    EXPECT_EQ(end.y, 100);
    advance(500);
    EXPECT_EQ(lv_obj_get_scroll_y(view), 100);
    EXPECT_FALSE(lv_obj_is_scrolling(view));
    EXPECT_FALSE(lv_obj_has_state(view, LV_STATE_SCROLLED));
    auto codes = rec.codes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), LV_EVENT_SCROLL_BEGIN);
    EXPECT_EQ(codes.back(), LV_EVENT_SCROLL_END);
    EXPECT_EQ(rec.count(LV_EVENT_SCROLL_BEGIN), 1u);
    EXPECT_EQ(rec.count(LV_EVENT_SCROLL_END), 1u);
    EXPECT_GE(rec.count(LV_EVENT_SCROLL), 2u);

    // A plain scroll sends SCROLL only; no change sends nothing.
    rec.clear();
    lv_obj_scroll_by(view, 0, 10, LV_ANIM_OFF);
    lv_obj_scroll_by(view, 0, 0, LV_ANIM_OFF);
    EXPECT_EQ(rec.codes(), (std::vector<lv_event_code_t>{LV_EVENT_SCROLL}));
}

TEST_F(Scroll, DeletingAScrollingObjectIsSafe) {
    lv_obj_scroll_to(view, 200, 200, LV_ANIM_ON);
    lv_obj_del(view);
    advance(500);
}

TEST_F(Scroll, UpdateSnapLinesUpTheNearestChild) {
    lv_obj_del(content);
    lv_obj_set_layout(view, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(view, LV_FLEX_FLOW_COLUMN);
    for (int i = 0; i < 10; ++i) lv_obj_set_size(lv_obj_create(view), 100, 60);
    const struct {
        lv_scroll_snap_t snap;
        lv_coord_t from, to;
    } cases[] = {
        {LV_SCROLL_SNAP_START, 70, 60},   {LV_SCROLL_SNAP_START, 95, 120}, {LV_SCROLL_SNAP_END, 70, 40},
        {LV_SCROLL_SNAP_CENTER, 70, 50},  {LV_SCROLL_SNAP_NONE, 70, 70},
    };
    for (const auto& tc : cases) {
        lv_obj_set_scroll_snap_y(view, tc.snap);
        lv_obj_scroll_to_y(view, tc.from, LV_ANIM_OFF);
        lv_obj_update_snap(view, LV_ANIM_OFF);
        EXPECT_EQ(lv_obj_get_scroll_y(view), tc.to) << "snap " << int(tc.snap) << " from " << tc.from;
    }
    EXPECT_EQ(lv_obj_get_scroll_snap_y(view), LV_SCROLL_SNAP_NONE);
}

TEST_F(Scroll, ScrollbarAreas) {
    // The theme's scrollbar part: 5 wide, 3 from the right and bottom edges.
    lv_obj_set_width(content, 100);  // only taller than the view
    const lv_area_t none{0, 0, -1, -1};
    auto eq = [](const lv_area_t& a, const lv_area_t& b) {
        return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
    };
    const struct {
        lv_scrollbar_mode_t mode;
        bool larger;
        lv_area_t hor, ver;
    } cases[] = {
        {LV_SCROLLBAR_MODE_OFF, true, none, none},
        {LV_SCROLLBAR_MODE_AUTO, true, none, {292, 100, 296, 177}},
        {LV_SCROLLBAR_MODE_AUTO, false, none, none},
        {LV_SCROLLBAR_MODE_ACTIVE, true, none, none},  // nothing drags it
        // On shows both bars, full length where nothing can scroll.
        {LV_SCROLLBAR_MODE_ON, true, {100, 292, 291, 296}, {292, 100, 296, 175}},
        {LV_SCROLLBAR_MODE_ON, false, {100, 292, 291, 296}, {292, 100, 296, 291}},
    };
    EXPECT_EQ(lv_obj_get_scrollbar_mode(view), LV_SCROLLBAR_MODE_AUTO);
    for (const auto& tc : cases) {
        lv_obj_set_height(content, tc.larger ? 500 : 100);
        lv_obj_set_scrollbar_mode(view, tc.mode);
        lv_area_t hor, ver;
        lv_obj_get_scrollbar_area(view, &hor, &ver);
        EXPECT_TRUE(eq(hor, tc.hor)) << "mode " << int(tc.mode) << " larger " << tc.larger << ": " << hor.x1 << ","
                                     << hor.y1 << "," << hor.x2 << "," << hor.y2;
        EXPECT_TRUE(eq(ver, tc.ver)) << "mode " << int(tc.mode) << " larger " << tc.larger << ": " << ver.x1 << ","
                                     << ver.y1 << "," << ver.x2 << "," << ver.y2;
    }
    // Scrolled to the end, the bar ends at the bottom of its track.
    lv_obj_set_height(content, 500);
    lv_obj_set_scrollbar_mode(view, LV_SCROLLBAR_MODE_AUTO);
    lv_obj_scroll_to_y(view, 300, LV_ANIM_OFF);
    lv_area_t hor, ver;
    lv_obj_get_scrollbar_area(view, &hor, &ver);
    EXPECT_EQ(ver.y2, 296);
    EXPECT_EQ(ver.y1, 219);
    // A view that may not scroll vertically shows no vertical bar.
    lv_obj_set_scroll_dir(view, LV_DIR_HOR);
    lv_obj_get_scrollbar_area(view, &hor, &ver);
    EXPECT_TRUE(eq(ver, none));

    // ACTIVE: while a pointer drags the view.
    lv_obj_set_scroll_dir(view, LV_DIR_ALL);
    lv_obj_scroll_to_y(view, 0, LV_ANIM_OFF);
    lv_obj_set_scrollbar_mode(view, LV_SCROLLBAR_MODE_ACTIVE);
    pointer().press(150, 250);
    pointer().move(150, 200);
    lv_obj_get_scrollbar_area(view, &hor, &ver);
    EXPECT_FALSE(eq(ver, none));
    EXPECT_TRUE(eq(hor, none));
    pointer().release();
    advance(1000);
    lv_obj_get_scrollbar_area(view, &hor, &ver);
    EXPECT_TRUE(eq(ver, none));
}

// ------------------------------------------------------------------ into view

class IntoView : public LvKitTest {
protected:
    // A 300-pixel-high column page at (0, 0) with items 60 high.
    static lv_obj_t* page(lv_obj_t* parent, lv_coord_t h) {
        lv_obj_t* p = lv_obj_create(parent);
        bare(p);
        lv_obj_set_size(p, 300, h);
        lv_obj_set_layout(p, LV_LAYOUT_FLEX);
        lv_obj_set_flex_flow(p, LV_FLEX_FLOW_COLUMN);
        return p;
    }
    static lv_obj_t* item(lv_obj_t* parent, lv_coord_t h) {
        lv_obj_t* o = lv_obj_create(parent);
        lv_obj_set_size(o, 200, h);
        return o;
    }
};

TEST_F(IntoView, ListItemBelowTheFold) {
    lv_obj_t* list = page(lv_scr_act(), 300);
    std::vector<lv_obj_t*> items;
    for (int i = 0; i < 10; ++i) items.push_back(item(list, 60));
    EXPECT_FALSE(inside(coords(items[7]), coords(list)));
    lv_obj_scroll_to_view(items[7], LV_ANIM_OFF);
    // At once, and by the least amount: its bottom at the view's bottom.
    EXPECT_EQ(lv_obj_get_scroll_y(list), 480 - 300);
    EXPECT_TRUE(inside(coords(items[7]), coords(list)));
    // Already visible: nothing moves. Above the view: its top at the top.
    lv_obj_scroll_to_view(items[6], LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_y(list), 180);
    lv_obj_scroll_to_view(items[1], LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_y(list), 60);
    // Animated: there after the animation.
    lv_obj_scroll_to_view(items[9], LV_ANIM_ON);
    EXPECT_TRUE(lv_obj_is_scrolling(list));
    advance(500);
    EXPECT_EQ(lv_obj_get_scroll_y(list), 300);
}

TEST_F(IntoView, RecursiveThroughTwoScrollableLevels) {
    for (lv_anim_enable_t anim : {LV_ANIM_OFF, LV_ANIM_ON}) {
        lv_obj_t* outer = page(lv_scr_act(), 300);
        item(outer, 400);
        lv_obj_t* inner = page(outer, 150);
        item(inner, 200);
        lv_obj_t* field = item(inner, 40);
        lv_obj_scroll_to_view_recursive(field, anim);
        advance(500);
        EXPECT_EQ(lv_obj_get_scroll_y(inner), 90) << anim;
        EXPECT_EQ(lv_obj_get_scroll_y(outer), 250) << anim;
        EXPECT_TRUE(inside(coords(field), coords(inner))) << anim;
        EXPECT_TRUE(inside(coords(field), coords(outer))) << anim;
        lv_obj_del(outer);
    }
}

TEST_F(IntoView, FocusScrollsTheFocusedObjectIn) {
    lv_obj_t* list = page(lv_scr_act(), 300);
    std::vector<lv_obj_t*> items;
    for (int i = 0; i < 10; ++i) items.push_back(item(list, 60));
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, items[0]);
    lv_group_add_obj(g, items[8]);
    lv_obj_t* still = item(list, 60);
    lv_obj_clear_flag(still, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    lv_group_add_obj(g, still);
    lv_group_focus_next(g);
    advance(500);
    EXPECT_TRUE(inside(coords(items[8]), coords(list)));
    lv_coord_t y = lv_obj_get_scroll_y(list);
    lv_group_focus_next(g);  // without the flag: stays where it is
    advance(500);
    EXPECT_EQ(lv_obj_get_scroll_y(list), y);
}

// ------------------------------------------------------------------ dragging

class Drag : public LvKitTest {
protected:
    // A 400 x 300 page at (0, 0) with ten 360 x 60 buttons in a column.
    void SetUp() override {
        LvKitTest::SetUp();
        page = lv_obj_create(lv_scr_act());
        bare(page);
        lv_obj_set_size(page, 400, 300);
        lv_obj_set_layout(page, LV_LAYOUT_FLEX);
        lv_obj_set_flex_flow(page, LV_FLEX_FLOW_COLUMN);
        for (int i = 0; i < 10; ++i) {
            lv_obj_t* b = lv_obj_create(page);
            lv_obj_set_size(b, 360, 60);
            buttons.push_back(b);
        }
        rec.setCodes({LV_EVENT_PRESSED, LV_EVENT_PRESSING, LV_EVENT_RELEASED, LV_EVENT_SHORT_CLICKED,
                      LV_EVENT_CLICKED, LV_EVENT_LONG_PRESSED, LV_EVENT_VALUE_CHANGED});
        scrollRec.setCodes({LV_EVENT_SCROLL_BEGIN, LV_EVENT_SCROLL_END});
        scrollRec.attach(page);
    }
    lv_coord_t y() const { return lv_obj_get_scroll_y(page); }
    lv_obj_t* page = nullptr;
    std::vector<lv_obj_t*> buttons;
    Recorder rec;
    Recorder scrollRec;
};

TEST_F(Drag, ADragScrollsThePageAndIsNoClick) {
    rec.attach(buttons[4]);  // y 240..299
    pointer().drag({100, 270}, {100, 120}, 5);
    EXPECT_GT(y(), 100);
    EXPECT_EQ(rec.count(LV_EVENT_PRESSED), 1u);
    EXPECT_EQ(rec.count(LV_EVENT_RELEASED), 1u);
    EXPECT_GE(rec.count(LV_EVENT_PRESSING), 5u);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 0u);
    EXPECT_EQ(rec.count(LV_EVENT_SHORT_CLICKED), 0u);
    EXPECT_TRUE(lv_obj_is_scrolling(page));  // the momentum runs on
    advance(2000);
    EXPECT_FALSE(lv_obj_is_scrolling(page));
    EXPECT_FALSE(lv_obj_has_state(page, LV_STATE_SCROLLED));
    EXPECT_EQ(scrollRec.codes(), (std::vector<lv_event_code_t>{LV_EVENT_SCROLL_BEGIN, LV_EVENT_SCROLL_END}));
    EXPECT_GE(y(), 0);
    EXPECT_LE(y(), 300);
}

TEST_F(Drag, SmallMovesLongHoldsAndFittingPagesStayClicks) {
    rec.attach(buttons[1]);
    pointer().drag({100, 90}, {100, 82}, 2);  // 8 pixels: below the limit
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
    EXPECT_EQ(y(), 0);

    // A page whose content fits does not scroll, whatever the drag.
    for (size_t i = 4; i < buttons.size(); ++i) lv_obj_add_flag(buttons[i], LV_OBJ_FLAG_HIDDEN);
    rec.clear();
    pointer().drag({100, 90}, {100, 40}, 5);
    EXPECT_EQ(y(), 0);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
    EXPECT_TRUE(scrollRec.codes().empty());

    // The dragged object gets no long press either.
    for (size_t i = 4; i < buttons.size(); ++i) lv_obj_clear_flag(buttons[i], LV_OBJ_FLAG_HIDDEN);
    rec.attach(buttons[4]);
    rec.clear();
    pointer().press(100, 250);
    pointer().move(100, 200);
    advance(1000);
    pointer().release();
    EXPECT_EQ(rec.count(LV_EVENT_LONG_PRESSED), 0u);
}

TEST_F(Drag, TheSearchForTheObjectToScroll) {
    // A child that cannot scroll passes the drag on to the page.
    lv_obj_clear_flag(buttons[3], LV_OBJ_FLAG_SCROLLABLE);
    pointer().drag({100, 200}, {100, 100}, 4);
    advance(2000);
    EXPECT_GT(y(), 0);

    // A checkable child dragged over is not toggled.
    lv_obj_scroll_to_y(page, 0, LV_ANIM_OFF);
    lv_obj_add_flag(buttons[2], LV_OBJ_FLAG_CHECKABLE);
    rec.attach(buttons[2]);
    pointer().drag({100, 150}, {100, 50}, 4);
    advance(2000);
    EXPECT_FALSE(lv_obj_has_state(buttons[2], LV_STATE_CHECKED));
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 0u);
    lv_obj_scroll_to_y(page, 0, LV_ANIM_OFF);
    pointer().click(100, 150);  // a plain click still toggles
    EXPECT_TRUE(lv_obj_has_state(buttons[2], LV_STATE_CHECKED));

    // A child without the chain flag of the axis ends the search.
    lv_obj_scroll_to_y(page, 0, LV_ANIM_OFF);
    lv_obj_clear_flag(buttons[1], LV_OBJ_FLAG_SCROLL_CHAIN_VER);
    pointer().drag({100, 90}, {100, 20}, 4);
    advance(2000);
    EXPECT_EQ(y(), 0);

    // A page that scrolls horizontally only ignores a vertical drag.
    lv_obj_set_scroll_dir(page, LV_DIR_HOR);
    pointer().drag({100, 250}, {100, 50}, 4);
    advance(2000);
    EXPECT_EQ(y(), 0);
}

TEST_F(Drag, ElasticOvershootReturnsInside) {
    // Pulling down at the top moves the content past its limit, slowed.
    pointer().press(100, 50);
    pointer().move(100, 100);
    pointer().move(100, 150);
    pointer().move(100, 200);
    EXPECT_LT(y(), 0);
    EXPECT_GT(y(), -150);
    pointer().release();
    advance(1000);
    EXPECT_EQ(y(), 0);
    EXPECT_FALSE(lv_obj_is_scrolling(page));

    // Without elasticity the content stops at the limit.
    lv_obj_clear_flag(page, LV_OBJ_FLAG_SCROLL_ELASTIC);
    pointer().press(100, 50);
    pointer().move(100, 100);
    pointer().move(100, 200);
    EXPECT_EQ(y(), 0);
    pointer().release();
    advance(1000);
}

TEST_F(Drag, MomentumEndsInsideTheLimits) {
    // A fast throw towards the end of the content.
    pointer().press(100, 290);
    pointer().move(100, 150);
    pointer().move(100, 10);
    lv_coord_t atRelease = y();
    pointer().release();
    advance(3000);
    EXPECT_GT(y(), atRelease);  // it went on after the release
    EXPECT_EQ(y(), 300);        // and came back to the limit
    EXPECT_EQ(scrollRec.count(LV_EVENT_SCROLL_END), 1u);

    // No momentum without the flag.
    lv_obj_scroll_to_y(page, 0, LV_ANIM_OFF);
    lv_obj_clear_flag(page, LV_OBJ_FLAG_SCROLL_MOMENTUM);
    pointer().drag({100, 290}, {100, 190}, 2);
    atRelease = y();
    advance(1000);
    EXPECT_EQ(y(), atRelease);

    // A new press stops a running momentum.
    lv_obj_add_flag(page, LV_OBJ_FLAG_SCROLL_MOMENTUM);
    lv_obj_scroll_to_y(page, 0, LV_ANIM_OFF);
    pointer().drag({100, 290}, {100, 150}, 2);
    pointer().press(390, 20);
    lv_coord_t held = y();
    advance(300);
    EXPECT_EQ(y(), held);
    pointer().release();
    EXPECT_FALSE(lv_obj_is_scrolling(page));
}

TEST_F(Drag, SnappingAfterADrag) {
    const struct {
        lv_scroll_snap_t snap;
        lv_coord_t offset;  // scroll positions that line a child up: 60 k + offset
    } cases[] = {{LV_SCROLL_SNAP_START, 0}, {LV_SCROLL_SNAP_CENTER, 45}};
    // 330 high: the centre line (164) lines children up at 60 k + 29 - 164.
    lv_obj_set_height(page, 330);
    for (const auto& tc : cases) {
        lv_obj_scroll_to_y(page, 0, LV_ANIM_OFF);
        for (lv_obj_t* b : buttons) EXPECT_TRUE(lv_obj_has_flag(b, LV_OBJ_FLAG_SNAPPABLE));
        lv_obj_set_scroll_snap_y(page, tc.snap);
        pointer().drag({100, 250}, {100, 160}, 3);
        advance(1000);
        EXPECT_FALSE(lv_obj_is_scrolling(page));
        EXPECT_EQ(((y() - tc.offset) % 60 + 60) % 60, 0) << "snap " << int(tc.snap) << " y " << y();
        EXPECT_GT(y(), 0) << "snap " << int(tc.snap);
    }
}

TEST_F(Drag, ScrollOneMovesOneChildPerGesture) {
    // A row of five full-width tiles, as a tile view has.
    lv_obj_set_flex_flow(page, LV_FLEX_FLOW_ROW);
    for (lv_obj_t* b : buttons) lv_obj_set_size(b, 400, 300);
    for (size_t i = 5; i < buttons.size(); ++i) lv_obj_del(buttons[i]);
    lv_obj_set_scroll_snap_x(page, LV_SCROLL_SNAP_START);
    lv_obj_set_scroll_dir(page, LV_DIR_HOR);
    lv_obj_add_flag(page, LV_OBJ_FLAG_SCROLL_ONE);
    // A long, fast swipe to the left still moves one tile.
    pointer().drag({390, 150}, {10, 150}, 2);
    advance(1000);
    EXPECT_EQ(lv_obj_get_scroll_x(page), 400);
    pointer().drag({390, 150}, {10, 150}, 2);
    advance(1000);
    EXPECT_EQ(lv_obj_get_scroll_x(page), 800);
    // Back to the right.
    pointer().drag({10, 150}, {390, 150}, 2);
    advance(1000);
    EXPECT_EQ(lv_obj_get_scroll_x(page), 400);
    EXPECT_EQ(lv_obj_get_scroll_y(page), 0);
}

TEST_F(Drag, DeletingThePageWhileDraggingIsSafe) {
    rec.attach(buttons[4]);
    pointer().press(100, 270);
    pointer().move(100, 200);
    pointer().move(100, 150);
    EXPECT_TRUE(lv_obj_is_scrolling(page));
    lv_obj_del(page);
    pointer().move(100, 100);
    pointer().release();
    advance(500);
    // Deleted during the throw, too.
    lv_obj_t* p2 = lv_obj_create(lv_scr_act());
    bare(p2);
    lv_obj_set_size(p2, 400, 300);
    lv_obj_t* tall = lv_obj_create(p2);
    lv_obj_set_size(tall, 300, 1000);
    pointer().drag({100, 290}, {100, 10}, 2);
    lv_obj_del(p2);
    advance(500);
}

}  // namespace
