/*
 * Drives widget layout through LVGL calls and compares sizes, positions and events with numbers
 * worked out by hand from border, padding and parent size. Tests change styles or sizes and then
 * read them back; the size and position getters settle a pending layout first, so an explicit
 * update is rare. Parents with a known content box come from makeParent, fed by the two Box
 * constants, and many expected values rest on those numbers. Plain callbacks share data with the
 * tests through file-level variables, which outlive a single test, so their inputs are set again
 * before use.
 */
#include "platform/lvgl/LvFixture.h"

#include "lv_internal.h"

using namespace zel::lvtest;

namespace {

// Two parent boxes: border 2 with paddings top 10, bottom 20, left 5,
// right 15 (content box at +7/+12, 276 x 166 for a 300 x 200 parent), and
// border 2 with padding -2 (content box = outer box).
struct Box {
    const char* name;
    // The initialisers below are positional, in the order top, bottom, left, right. Swapping two
    // values still compiles but shifts every expected coordinate that depends on the box.
    lv_coord_t pt, pb, pl, pr;
};
const Box kPadded{"padded", 10, 20, 5, 15};
const Box kNegative{"negative padding", -2, -2, -2, -2};

class Geometry : public LvTest {
protected:
    // w and h are the outer size, border included. The place, border and paddings are set
    // explicitly so that nothing depends on the theme: for kPadded the content width is 300 - 2 *
    // 2 - 5 - 15 = 276.
    lv_obj_t* makeParent(const Box& b, lv_coord_t w = 300, lv_coord_t h = 200) {
        lv_obj_t* p = lv_obj_create(scr);
        lv_obj_set_pos(p, 100, 50);
        lv_obj_set_size(p, w, h);
        lv_obj_set_style_border_width(p, 2, 0);
        lv_obj_set_style_pad_top(p, b.pt, 0);
        lv_obj_set_style_pad_bottom(p, b.pb, 0);
        lv_obj_set_style_pad_left(p, b.pl, 0);
        lv_obj_set_style_pad_right(p, b.pr, 0);
        return p;
    }
};

// A child's position counts from the parent's content box, while lv_obj_get_coords gives absolute
// coordinates. With kPadded the left edge is 100 + 2 + 5 + 10 = 117; with kNegative border and
// padding cancel, which leaves 100 + 10 = 110.
TEST_F(Geometry, PositionAndSizeAreRelativeToTheContentBox) {
    const struct {
        const Box& box;
        lv_coord_t contentW, contentH, absX1, absY1;
    } cases[] = {{kPadded, 276, 166, 100 + 2 + 5 + 10, 50 + 2 + 10 + 20}, {kNegative, 300, 200, 110, 70}};
    for (const auto& tc : cases) {
        lv_obj_t* p = makeParent(tc.box);
        lv_obj_t* c = lv_obj_create(p);
        lv_obj_set_pos(c, 10, 20);
        lv_obj_set_size(c, 50, 40);
        EXPECT_EQ(lv_obj_get_content_width(p), tc.contentW) << tc.box.name;
        EXPECT_EQ(lv_obj_get_content_height(p), tc.contentH) << tc.box.name;
        EXPECT_EQ(lv_obj_get_x(c), 10) << tc.box.name;
        EXPECT_EQ(lv_obj_get_y(c), 20) << tc.box.name;
        EXPECT_EQ(lv_obj_get_width(c), 50) << tc.box.name;
        lv_area_t a;
        lv_obj_get_coords(c, &a);
        EXPECT_EQ(a.x1, tc.absX1) << tc.box.name;
        EXPECT_EQ(a.y1, tc.absY1) << tc.box.name;
        // Area ends are inclusive, so 50 pixels starting at x1 end at x1 + 49.
        EXPECT_EQ(a.x2, tc.absX1 + 49) << tc.box.name;
        EXPECT_EQ(a.y2, tc.absY1 + 39) << tc.box.name;
    }
}

// The alignment is kept as a rule and worked out again when the parent changes size. The centre is
// half of the free space: (276 - 50) / 2 = 113 across and (166 - 40) / 2 = 63 down, then 163 and
// 113 once the parent has grown by 100 both ways.
TEST_F(Geometry, InnerAlignmentsFollowParentResizes) {
    // A 50 x 40 child; content 276 x 166, then 376 x 266 after the resize.
    const struct {
        lv_align_t align;
        // x2 and y2 are the position after the resize, not the far corner of an area.
        lv_coord_t x, y, x2, y2;
    } cases[] = {
        {LV_ALIGN_TOP_LEFT, 0, 0, 0, 0},          {LV_ALIGN_TOP_MID, 113, 0, 163, 0},
        {LV_ALIGN_TOP_RIGHT, 226, 0, 326, 0},     {LV_ALIGN_BOTTOM_LEFT, 0, 126, 0, 226},
        {LV_ALIGN_BOTTOM_MID, 113, 126, 163, 226}, {LV_ALIGN_BOTTOM_RIGHT, 226, 126, 326, 226},
        {LV_ALIGN_LEFT_MID, 0, 63, 0, 113},       {LV_ALIGN_RIGHT_MID, 226, 63, 326, 113},
        {LV_ALIGN_CENTER, 113, 63, 163, 113},
    };
    for (const auto& tc : cases) {
        lv_obj_t* p = makeParent(kPadded);
        lv_obj_t* c = lv_obj_create(p);
        lv_obj_set_size(c, 50, 40);
        lv_obj_align(c, tc.align, 0, 0);
        EXPECT_EQ(lv_obj_get_x(c), tc.x) << int(tc.align);
        EXPECT_EQ(lv_obj_get_y(c), tc.y) << int(tc.align);
        lv_obj_set_size(p, 400, 300);
        EXPECT_EQ(lv_obj_get_x(c), tc.x2) << int(tc.align);
        EXPECT_EQ(lv_obj_get_y(c), tc.y2) << int(tc.align);
        // Deleting the parent takes the child with it, so the next alignment starts from a new
        // pair.
        lv_obj_del(p);
    }
    // The offset adds to the aligned place.
    lv_obj_t* p = makeParent(kNegative);
    lv_obj_t* c = lv_obj_create(p);
    lv_obj_set_size(c, 50, 40);
    // The content box is the full 300 x 200 here, so the centre before the offset is (300 - 50) /
    // 2 = 125 and (200 - 40) / 2 = 80.
    lv_obj_align(c, LV_ALIGN_CENTER, 3, -4);
    EXPECT_EQ(lv_obj_get_x(c), 125 + 3);
    EXPECT_EQ(lv_obj_get_y(c), 80 - 4);
}

// Inner alignments measure against the base's content box, the OUT ones against its outer box.
// Bottom right inside gives 105 + 66 - 20 = 151 and 56 + 46 - 10 = 92; OUT_BOTTOM_RIGHT gives 100
// + 80 - 20 = 160 and 50 + 60 = 110.
TEST_F(Geometry, AlignToASibling) {
    // Base at (100, 50), 80 x 60, border 2, paddings t4 b6 l3 r7: content box
    // starts 5 right and 6 down and is 66 x 46. The object is 20 x 10.
    const struct {
        lv_align_t align;
        // Places without the offset, relative to the content box of the common parent; the loop
        // adds 3 and -4.
        lv_coord_t x, y;
    } cases[] = {
        {LV_ALIGN_DEFAULT, 105, 56},           {LV_ALIGN_TOP_LEFT, 105, 56},
        {LV_ALIGN_TOP_MID, 128, 56},           {LV_ALIGN_TOP_RIGHT, 151, 56},
        {LV_ALIGN_BOTTOM_LEFT, 105, 92},       {LV_ALIGN_BOTTOM_MID, 128, 92},
        {LV_ALIGN_BOTTOM_RIGHT, 151, 92},      {LV_ALIGN_LEFT_MID, 105, 74},
        {LV_ALIGN_RIGHT_MID, 151, 74},         {LV_ALIGN_CENTER, 128, 74},
        {LV_ALIGN_OUT_TOP_LEFT, 100, 40},      {LV_ALIGN_OUT_TOP_MID, 130, 40},
        {LV_ALIGN_OUT_TOP_RIGHT, 160, 40},     {LV_ALIGN_OUT_BOTTOM_LEFT, 100, 110},
        {LV_ALIGN_OUT_BOTTOM_MID, 130, 110},   {LV_ALIGN_OUT_BOTTOM_RIGHT, 160, 110},
        {LV_ALIGN_OUT_LEFT_TOP, 80, 50},       {LV_ALIGN_OUT_LEFT_MID, 80, 75},
        {LV_ALIGN_OUT_LEFT_BOTTOM, 80, 100},   {LV_ALIGN_OUT_RIGHT_TOP, 180, 50},
        {LV_ALIGN_OUT_RIGHT_MID, 180, 75},     {LV_ALIGN_OUT_RIGHT_BOTTOM, 180, 100},
    };
    lv_obj_t* p = makeParent(kPadded, 500, 400);
    lv_obj_t* base = lv_obj_create(p);
    lv_obj_set_pos(base, 100, 50);
    lv_obj_set_size(base, 80, 60);
    lv_obj_set_style_border_width(base, 2, 0);
    lv_obj_set_style_pad_top(base, 4, 0);
    lv_obj_set_style_pad_bottom(base, 6, 0);
    lv_obj_set_style_pad_left(base, 3, 0);
    lv_obj_set_style_pad_right(base, 7, 0);
    lv_obj_t* o = lv_obj_create(p);
    lv_obj_set_size(o, 20, 10);
    for (const auto& tc : cases) {
        lv_obj_align_to(o, base, tc.align, 3, -4);
        EXPECT_EQ(lv_obj_get_x(o), tc.x + 3) << int(tc.align);
        EXPECT_EQ(lv_obj_get_y(o), tc.y - 4) << int(tc.align);
    }
    // Computed once: moving the base later leaves the object where it is.
    lv_obj_set_pos(base, 0, 0);
    // The 180 comes from the last row of the table, so a row added at the end can change this
    // number.
    EXPECT_EQ(lv_obj_get_x(o), 180 + 3);
}

// Percentages are taken of the parent's content box, not its outer size: half of 166 is 83. At
// height 300 the content is 300 - 4 - 30 = 266, and half of that is 133.
TEST_F(Geometry, PercentSizesFollowTheParent) {
    lv_obj_t* p = makeParent(kPadded);
    lv_obj_t* half = lv_obj_create(p);
    lv_obj_t* full = lv_obj_create(p);
    lv_obj_set_height(half, LV_PCT(50));
    lv_obj_set_size(full, LV_PCT(100), LV_PCT(100));
    EXPECT_EQ(lv_obj_get_height(half), 83);
    EXPECT_EQ(lv_obj_get_height(full), 166);
    EXPECT_EQ(lv_obj_get_width(full), 276);
    lv_obj_set_height(p, 300);  // no update_layout: the getters settle
    EXPECT_EQ(lv_obj_get_height(half), 133);
    EXPECT_EQ(lv_obj_get_height(full), 266);
}

// When the limits cross, the result is as if max were applied first and min second: 50 passes max
// 60 and is then raised to 100.
TEST_F(Geometry, MinAndMaxClamp) {
    const struct {
        const char* what;
        // LV_COORD_MAX stands for no upper limit. A limit may be a percentage too: half of the 276
        // content width is 138.
        lv_coord_t w, min, max, expected;
    } cases[] = {
        {"raised to min", 50, 80, LV_COORD_MAX, 80},
        {"cut to max", 500, 0, 200, 200},
        {"min wins over max", 50, 100, 60, 100},
        {"percent max of the parent's content", 1000, 0, LV_PCT(50), 138},
        {"within bounds", 120, 100, 200, 120},
    };
    lv_obj_t* p = makeParent(kPadded);
    for (const auto& tc : cases) {
        lv_obj_t* c = lv_obj_create(p);
        lv_obj_set_width(c, tc.w);
        // The limits come after the width and still count, because the size is settled only when
        // the getter asks.
        lv_obj_set_style_min_width(c, tc.min, 0);
        lv_obj_set_style_max_width(c, tc.max, 0);
        EXPECT_EQ(lv_obj_get_width(c), tc.expected) << tc.what;
    }
}

// Both paddings and two borders of 2 are added, which makes the outer size 124 x 84.
TEST_F(Geometry, ContentWidthAddsPaddingAndBorder) {
    lv_obj_t* p = makeParent(kPadded);
    lv_obj_set_content_width(p, 100);
    lv_obj_set_content_height(p, 50);
    EXPECT_EQ(lv_obj_get_width(p), 100 + 5 + 15 + 4);
    EXPECT_EQ(lv_obj_get_height(p), 50 + 10 + 20 + 4);
    EXPECT_EQ(lv_obj_get_content_width(p), 100);
}

// The content box reaches to the furthest child edge, separately in each direction: b sets the
// width with 100 + 30 = 130, a the height with 20 + 40 = 60. The outer size is therefore 154 x 94.
TEST_F(Geometry, SizeToContentFromChildren) {
    lv_obj_t* p = makeParent(kPadded);
    lv_obj_set_size(p, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_t* a = lv_obj_create(p);
    lv_obj_set_pos(a, 10, 20);
    lv_obj_set_size(a, 50, 40);
    lv_obj_t* b = lv_obj_create(p);
    lv_obj_set_pos(b, 100, 5);
    lv_obj_set_size(b, 30, 30);
    lv_obj_t* hidden = lv_obj_create(p);
    lv_obj_set_pos(hidden, 500, 500);
    lv_obj_add_flag(hidden, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t* floating = lv_obj_create(p);
    // Placed further right than the hidden child, so that counting it would also spoil the last
    // width check, which expects 600.
    lv_obj_set_pos(floating, 600, 0);
    lv_obj_add_flag(floating, LV_OBJ_FLAG_FLOATING);
    // Its size depends on the parent and the parent's on its children; treating it as empty breaks
    // that circle.
    lv_obj_t* pct = lv_obj_create(p);  // percent of a content-sized parent: counts as empty
    lv_obj_set_size(pct, LV_PCT(100), LV_PCT(100));

    EXPECT_EQ(lv_obj_get_width(p), 130 + 5 + 15 + 4);
    EXPECT_EQ(lv_obj_get_height(p), 60 + 10 + 20 + 4);
    // Empty: only its own border and padding (the theme's) remain.
    EXPECT_EQ(lv_obj_get_width(pct), 2 * lv_obj_get_style_border_width(pct, 0) + lv_obj_get_style_pad_left(pct, 0) +
                                         lv_obj_get_style_pad_right(pct, 0));

    lv_obj_clear_flag(hidden, LV_OBJ_FLAG_HIDDEN);  // now it counts: 500 + 100
    EXPECT_EQ(lv_obj_get_width(p), 600 + 5 + 15 + 4);
}

lv_coord_t g_selfW = 0, g_selfH = 0;
// The handler is called for other events as well, hence the filter. The answer goes into the point
// passed as parameter, and taking the larger value keeps a bigger size that is already there.
void selfSizeHandler(const lv_obj_class_t*, lv_event_t* e) {
    if (lv_event_get_code(e) != LV_EVENT_GET_SELF_SIZE) return;
    auto* p = static_cast<lv_point_t*>(lv_event_get_param(e));
    p->x = std::max(p->x, g_selfW);
    p->y = std::max(p->y, g_selfH);
}
// The content-sized defaults are what bring the self size into play; an object with a fixed size
// has no use for the answer.
const lv_obj_class_t kSelfSized = {&lv_obj_class, nullptr, nullptr, selfSizeHandler, LV_SIZE_CONTENT, LV_SIZE_CONTENT,
                                   ZEL_LV_CLASS_ATTR_INHERIT, ZEL_LV_CLASS_ATTR_INHERIT, "self-sized", nullptr};

// The answer of the class is remembered: raising g_selfW to 90 leaves the width at 40 + 3 = 43
// until the refresh, which makes it 90 + 3 = 93.
TEST_F(Geometry, SizeToContentAsksTheClassAgainOnRefresh) {
    g_selfW = 40;
    g_selfH = 12;
    lv_obj_t* o = zel::lv::objCreate(&kSelfSized, scr);
    lv_obj_set_style_pad_left(o, 3, 0);
    EXPECT_EQ(lv_obj_get_width(o), 43);
    EXPECT_EQ(lv_obj_get_height(o), 12);
    g_selfW = 90;
    EXPECT_EQ(lv_obj_get_width(o), 43);  // nothing asked again yet
    EXPECT_TRUE(lv_obj_refresh_self_size(o));
    EXPECT_EQ(lv_obj_get_width(o), 93);
    EXPECT_FALSE(lv_obj_refresh_self_size(lv_obj_create(scr)));  // fixed size: nothing to refresh
}

// Three ways to shift an object without changing its x style of 10. A move lasts until the next
// layout, a translation as long as its style is set, and a scroll shows only in the absolute
// coordinates.
TEST_F(Geometry, MoveTranslateAndScroll) {
    lv_obj_t* p = makeParent(kPadded);
    lv_obj_t* c = lv_obj_create(p);
    lv_obj_set_pos(c, 10, 20);
    lv_obj_t* grandchild = lv_obj_create(c);
    lv_area_t before, gBefore, a;
    lv_obj_get_coords(c, &before);
    lv_obj_get_coords(grandchild, &gBefore);

    lv_obj_move_to(c, 50, 60);
    EXPECT_EQ(lv_obj_get_x(c), 50);
    EXPECT_EQ(lv_obj_get_y(c), 60);
    EXPECT_EQ(lv_obj_get_style_x(c, 0), 10);
    lv_obj_get_coords(grandchild, &a);
    EXPECT_EQ(a.x1, gBefore.x1 + 40);  // the subtree moves along
    lv_obj_mark_layout_as_dirty(c);
    lv_obj_update_layout(c);
    EXPECT_EQ(lv_obj_get_x(c), 10);  // the next layout puts it back

    lv_obj_set_style_translate_x(c, 7, 0);
    EXPECT_EQ(lv_obj_get_x(c), 17);
    EXPECT_EQ(lv_obj_get_style_x(c, 0), 10);
    // Back to 0, because the scroll checks compare with the area taken before any shift.
    lv_obj_set_style_translate_x(c, 0, 0);

    zel::lv::setScrollOffset(p, 5, 8);
    EXPECT_EQ(lv_obj_get_scroll_x(p), 5);
    EXPECT_EQ(lv_obj_get_scroll_y(p), 8);
    lv_obj_get_coords(c, &a);
    EXPECT_EQ(a.x1, before.x1 - 5);
    EXPECT_EQ(a.y1, before.y1 - 8);
    EXPECT_EQ(lv_obj_get_x(c), 10);  // relative position excludes the scroll
}

int g_sizeEvents = 0;
lv_coord_t g_widthSeen = 0, g_oldWidth = 0;
lv_obj_t* g_follower = nullptr;
// The target already has its new size here, and the parameter holds the old area. With g_follower
// set, the handler resizes a second object, which gives the layout new work after the event.
void onSizeChanged(lv_event_t* e) {
    ++g_sizeEvents;
    lv_obj_t* t = lv_event_get_target(e);
    g_widthSeen = lv_obj_get_width(t);  // no recursion: reads the values as they stand
    auto* old = static_cast<lv_area_t*>(lv_event_get_param(e));
    g_oldWidth = old->x2 - old->x1 + 1;
    if (g_follower) lv_obj_set_width(g_follower, g_widthSeen / 2);
}

// The event follows a settled layout that ends in a different size, not the setter call. Going to
// 10 and back to 150 between two reads therefore sends nothing.
TEST_F(Geometry, SizeChangedOncePerRealChange) {
    g_sizeEvents = 0;
    g_follower = nullptr;
    lv_obj_t* p = makeParent(kPadded);
    lv_obj_t* o = lv_obj_create(p);
    lv_obj_set_size(o, 100, 100);
    lv_obj_add_event_cb(o, onSizeChanged, LV_EVENT_SIZE_CHANGED, nullptr);
    lv_obj_update_layout(o);
    EXPECT_EQ(g_sizeEvents, 0);  // a first size is no change

    const struct {
        const char* what;
        void (*change)(lv_obj_t*);
        // Rows build on each other: each starts from the size the row before it left.
        int events;
    } cases[] = {
        {"width", [](lv_obj_t* x) { lv_obj_set_width(x, 200); }, 1},
        {"same width again", [](lv_obj_t* x) { lv_obj_set_width(x, 200); }, 0},
        {"both dimensions", [](lv_obj_t* x) { lv_obj_set_size(x, 150, 60); }, 1},
        {"there and back", [](lv_obj_t* x) { lv_obj_set_width(x, 10); lv_obj_set_width(x, 150); }, 0},
        {"position only", [](lv_obj_t* x) { lv_obj_set_pos(x, 30, 30); }, 0},
        {"percent of a resized parent", [](lv_obj_t* x) {
             lv_obj_set_width(x, LV_PCT(50));
             // Settles 50% of 276 = 138 as the first event, before the wider parent makes it 376 /
             // 2 = 188. Without this call both steps would merge into one event.
             lv_obj_update_layout(x);
             lv_obj_set_width(lv_obj_get_parent(x), 400);
         }, 2},
    };
    for (const auto& tc : cases) {
        g_sizeEvents = 0;
        tc.change(o);
        // The first read settles the change; the second shows that a settled size sends nothing
        // more.
        lv_obj_get_width(o);
        lv_obj_get_width(o);
        EXPECT_EQ(g_sizeEvents, tc.events) << tc.what;
    }
    EXPECT_EQ(g_widthSeen, (400 - 4 - 20) / 2);

    // A handler that resizes something else is settled afterwards.
    g_follower = lv_obj_create(p);
    // The width drops from 188 to 120, and the handler then gives the follower 120 / 2 = 60.
    lv_obj_set_width(o, 120);
    EXPECT_EQ(lv_obj_get_width(o), 120);
    EXPECT_EQ(g_oldWidth, (400 - 4 - 20) / 2);
    EXPECT_EQ(lv_obj_get_width(g_follower), 60);
    g_follower = nullptr;
}

}  // namespace
