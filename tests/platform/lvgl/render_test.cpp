// Invalidation, refresh and the drawn pixels of plain objects.
#include "LvTestKit.h"
#include "lv_internal.h"
#include "scenes.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace zel::lvkit;

namespace {

// Drives small object trees through LVGL and checks the stages a change goes through: the screen
// areas it marks dirty, the draw events the next refresh sends, and the pixels that end up in the
// frame. Dirty areas pile up until a refresh draws them and empties the list, so a test first
// flushes what building the objects left behind, then makes its change and looks. Event handlers
// are plain functions and share state with the tests through file-level globals, which each test
// sets before it relies on them. Frames are compared with golden images or with values worked out
// by hand. The last two tests need no display of their own: one converts pixels in plain arrays,
// the other runs the screenshot program through the shell.
bool sameArea(const lv_area_t& a, const lv_area_t& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

std::string str(const std::vector<lv_area_t>& v) {
    std::string s;
    for (const auto& a : v)
        s += "(" + std::to_string(a.x1) + "," + std::to_string(a.y1) + ")-(" + std::to_string(a.x2) + "," +
             std::to_string(a.y2) + ") ";
    // An empty list prints as a word, so a failure message still shows that nothing was marked.
    return s.empty() ? "none" : s;
}

// A plain object with a look of its own: no theme border or radius.
lv_obj_t* plain(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h, uint32_t rgb) {
    // A null parent means the active screen; objects for the top and system layers pass their
    // layer instead.
    lv_obj_t* o = lv_obj_create(parent ? parent : lv_scr_act());
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    // These are local styles for selector 0, the main part in its default state, and they take
    // precedence over what the theme added on creation.
    lv_obj_set_style_radius(o, 0, 0);
    lv_obj_set_style_border_width(o, 0, 0);
    // With no padding and no border, a child at (0, 0) starts exactly on the parent's corner. A
    // test that adds a border later moves the children's origin inwards by its width.
    lv_obj_set_style_pad_top(o, 0, 0);
    lv_obj_set_style_pad_bottom(o, 0, 0);
    lv_obj_set_style_pad_left(o, 0, 0);
    lv_obj_set_style_pad_right(o, 0, 0);
    lv_obj_set_style_bg_color(o, lv_color_hex(rgb), 0);
    lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
    return o;
}

// ------------------------------------------------------------------ invalidation

class Invalidation : public LvKitTest {
protected:
    Invalidation() : LvKitTest(200, 200) {}
    void SetUp() override {
        LvKitTest::SetUp();
        // Areas include their last pixel: 40 x 30 at (20, 20) covers x 20..59 and y 20..49, the
        // figures the tests below expect.
        obj = box(nullptr, 20, 20, 40, 30);
        clean();
    }
    // Draws whatever is pending and checks that nothing is left, so that a later dirty() shows
    // only what was changed after this call. The layout runs first, because moving objects during
    // it can mark areas of its own.
    void clean() {
        lv_obj_update_layout(lv_scr_act());
        lv_refr_now(nullptr);
        ASSERT_TRUE(dirty().empty()) << str(dirty());
    }
    // Applies pending positions and sizes before reading the list; without that, a move or resize
    // just made might not have marked its areas yet. Reading does not empty the list, so a test
    // can call this again in its failure message.
    std::vector<lv_area_t> dirty() {
        lv_obj_update_layout(lv_scr_act());
        return zel::lv::dirtyAreas(kit().disp());
    }
    lv_obj_t* obj = nullptr;
};

TEST_F(Invalidation, WhatEachChangeMarks) {
    const lv_area_t at{20, 20, 59, 49};
    const struct {
        // Names the case in failure messages, since the loop runs every case on the same line of
        // code.
        const char* what;
        std::function<void(lv_obj_t*)> change;
        // The one area expected. For the move, the old x range 20..59 and the new 50..89 overlap
        // and join to 20..89; for the resize, the new box 20..79 already contains the old one.
        lv_area_t want;
    } cases[] = {
        {"move: old and new place, merged", [](lv_obj_t* o) { lv_obj_set_pos(o, 50, 20); }, {20, 20, 89, 49}},
        {"resize", [](lv_obj_t* o) { lv_obj_set_size(o, 60, 30); }, {20, 20, 79, 49}},
        {"colour", [](lv_obj_t* o) { lv_obj_set_style_bg_color(o, lv_color_hex(0x123456), 0); }, at},
        {"pressed state", [](lv_obj_t* o) { lv_obj_add_state(o, LV_STATE_PRESSED); }, at},
        {"hide", [](lv_obj_t* o) { lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN); }, at},
        {"delete", [](lv_obj_t* o) { lv_obj_del(o); }, at},
        {"to the foreground", [](lv_obj_t* o) { lv_obj_move_foreground(o); }, at},
        {"scroll offset", [](lv_obj_t* o) { zel::lv::setScrollOffset(o, 0, 10); }, at},
    };
    for (const auto& tc : cases) {
        // Every case starts from a fresh object at the same place, because some changes, such as
        // hiding or deleting, leave the previous one of no further use.
        lv_obj_t* o = box(nullptr, 20, 20, 40, 30);
        box(nullptr, 150, 150, 10, 10);  // a sibling for the z-order
        // Creating the two boxes marked their areas; they have to go before the change is
        // measured.
        clean();
        tc.change(o);
        const auto got = dirty();
        ASSERT_EQ(got.size(), 1u) << tc.what << ": " << str(got);
        EXPECT_TRUE(sameArea(got[0], tc.want)) << tc.what << ": " << str(got);
        // This deletes the fixture's own object along with the boxes, so obj is reset to keep no
        // dangling pointer. The flush after it removes the marks that the deletions made, which
        // would otherwise count for the next case.
        lv_obj_clean(lv_scr_act());
        obj = nullptr;
        clean();
    }
}

TEST_F(Invalidation, ShowingAHiddenObject) {
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
    // Flushes the mark made by hiding, so the area found below can only come from showing the
    // object again.
    clean();
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_HIDDEN);
    const auto got = dirty();
    ASSERT_EQ(got.size(), 1u) << str(got);
    EXPECT_TRUE(sameArea(got[0], {20, 20, 59, 49})) << str(got);
}

// Covers two ways of being invisible: an object that is not hidden itself but has a hidden parent,
// and one on a screen that is not loaded. Explicit invalidation, a style change and a move must
// each leave the list empty.
TEST_F(Invalidation, NothingForWhatCannotShow) {
    lv_obj_t* child = box(obj, 0, 0, 10, 10);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t* other = lv_obj_create(nullptr);  // a screen not loaded
    lv_obj_t* far = box(other, 10, 10, 20, 20);
    clean();
    lv_obj_invalidate(child);
    lv_obj_set_style_bg_color(child, lv_color_hex(0xFF0000), 0);
    lv_obj_invalidate(far);
    lv_obj_set_pos(far, 30, 30);
    EXPECT_TRUE(dirty().empty()) << str(dirty());
}

TEST_F(Invalidation, OutlineWidensTheArea) {
    lv_obj_set_style_outline_width(obj, 4, 0);
    lv_obj_set_style_outline_pad(obj, 2, 0);
    clean();
    lv_obj_invalidate(obj);
    const auto got = dirty();
    ASSERT_EQ(got.size(), 1u);
    // The outline adds its pad and its width on each side, 2 + 4 = 6 pixels: 20 - 6 = 14 at the
    // top left, 59 + 6 = 65 and 49 + 6 = 55 at the bottom right.
    EXPECT_TRUE(sameArea(got[0], {14, 14, 65, 55})) << str(got);
}

TEST_F(Invalidation, AChildIsCutByItsParentUnlessItOverflows) {
    lv_obj_t* child = box(obj, -40, 0, 20, 10);  // left of the parent's box
    clean();
    lv_obj_invalidate(child);
    EXPECT_TRUE(dirty().empty()) << str(dirty());
    lv_obj_add_flag(obj, LV_OBJ_FLAG_OVERFLOW_VISIBLE);
    // Flushes again, so that a mark made by setting the flag cannot pass for the child's. The same
    // call on the same child then gives one area where it gave none before.
    clean();
    lv_obj_invalidate(child);
    EXPECT_EQ(dirty().size(), 1u) << str(dirty());
}

TEST_F(Invalidation, TheListMergesAndOverflows) {
    lv_disp_t* d = kit().disp();
    zel::lv::invalidateArea(d, {0, 0, 9, 9});
    // Touches the first area without overlapping it (x ends at 9, this starts at 10); together
    // they form the exact rectangle 0..19 by 0..9 and become one entry.
    zel::lv::invalidateArea(d, {10, 0, 19, 9});
    zel::lv::invalidateArea(d, {2, 2, 5, 5});  // inside: dropped
    auto got = dirty();
    ASSERT_EQ(got.size(), 1u) << str(got);
    EXPECT_TRUE(sameArea(got[0], {0, 0, 19, 9})) << str(got);
    clean();
    zel::lv::invalidateArea(d, {0, 0, 9, 9});
    // Far from the first area, so the two stay separate entries instead of growing into one large
    // box.
    zel::lv::invalidateArea(d, {100, 100, 109, 109});
    EXPECT_EQ(dirty().size(), 2u);
    zel::lv::invalidateArea(d, {190, 190, 260, 260});  // clipped to the screen
    // The newest area is at the end of the list. Coordinates run to 199 on this 200 x 200 screen,
    // so 260 is cut to 199.
    EXPECT_TRUE(sameArea(dirty().back(), {190, 190, 199, 199})) << str(dirty());
    clean();
    // Lays out 8 columns and 4 rows of 5 x 5 squares at a pitch of 20, leaving gaps of 15 so that
    // none of them merge. For i = 9 the square is (20,20)-(24,24).
    for (int i = 0; i < 32; ++i) zel::lv::invalidateArea(d, {(i % 8) * 20, (i / 8) * 20, (i % 8) * 20 + 4, (i / 8) * 20 + 4});
    EXPECT_EQ(dirty().size(), 32u);
    // One area more than the 32 held so far, and away from the grid, which ends at x 144 and y 64.
    // It cannot merge with a neighbour, so the list gives way to a single area covering the whole
    // screen.
    zel::lv::invalidateArea(d, {170, 170, 174, 174});
    got = dirty();
    ASSERT_EQ(got.size(), 1u) << str(got);
    EXPECT_TRUE(sameArea(got[0], {0, 0, 199, 199}));
}

TEST_F(Invalidation, StyleRefreshOffHoldsRedrawsUntilOn) {
    lv_obj_t* gone = box(nullptr, 100, 100, 20, 20);
    clean();
    // The switch takes no object: it holds for the whole library until it is turned on again.
    lv_obj_enable_style_refresh(false);
    lv_obj_set_style_bg_color(obj, lv_color_hex(0x00FF00), 0);
    lv_obj_add_state(obj, LV_STATE_PRESSED);
    lv_obj_set_style_bg_color(gone, lv_color_hex(0x00FF00), 0);
    EXPECT_TRUE(dirty().empty()) << str(dirty());
    lv_obj_del(gone);  // deleting still redraws its place
    clean();
    lv_obj_enable_style_refresh(true);
    // The two changes to obj come out as one area. The object deleted meanwhile adds nothing,
    // although its colour was changed while the switch was off too.
    auto got = dirty();
    ASSERT_EQ(got.size(), 1u) << str(got);
    EXPECT_TRUE(sameArea(got[0], {20, 20, 59, 49})) << str(got);
    // Geometry goes on invalidating while style refresh is off.
    clean();
    lv_obj_enable_style_refresh(false);
    lv_obj_set_pos(obj, 120, 120);
    // Old place 20..59 and new place 120..159 lie far apart, so they stay two areas, unlike the
    // short move in the table above.
    EXPECT_EQ(dirty().size(), 2u) << str(dirty());
    // Turned on again because the setting is global and would otherwise outlast this test.
    lv_obj_enable_style_refresh(true);
}

int g_drawMains = 0;
// Marks the object again while it is being drawn. That mark has to survive the end of the running
// refresh and wait for the next one, neither getting lost nor causing a second draw in the same
// pass.
void invalidateSelf(lv_event_t* e) {
    ++g_drawMains;
    lv_obj_invalidate(lv_event_get_target(e));
}

TEST_F(Invalidation, ADrawHandlerInvalidatingItsObjectIsRedrawnNextTime) {
    // The counter is a global and keeps its value between tests, so it starts from zero here.
    g_drawMains = 0;
    lv_obj_add_event_cb(obj, invalidateSelf, LV_EVENT_DRAW_MAIN, nullptr);
    lv_obj_invalidate(obj);
    lv_refr_now(nullptr);
    EXPECT_EQ(g_drawMains, 1);
    ASSERT_EQ(dirty().size(), 1u);
    lv_refr_now(nullptr);
    EXPECT_EQ(g_drawMains, 2);
    // As long as the handler is attached, each refresh that draws the object leaves it dirty
    // again.
    lv_obj_remove_event_cb(obj, invalidateSelf);
}

// ------------------------------------------------------------------ refresh

const std::set<lv_event_code_t> kDrawCodes{LV_EVENT_DRAW_MAIN_BEGIN, LV_EVENT_DRAW_MAIN, LV_EVENT_DRAW_MAIN_END,
                                           LV_EVENT_DRAW_POST_BEGIN, LV_EVENT_DRAW_POST, LV_EVENT_DRAW_POST_END};

class Refresh : public LvKitTest {
protected:
    Refresh() : LvKitTest(200, 200) {}
};

// Starts true and can only be turned false by the handler, so a single draw event without a
// context is enough to fail the test.
bool g_ctxSeen = true;
void checkCtx(lv_event_t* e) {
    // The handler is attached for every event code, but only draw events carry a draw context, so
    // the code is checked before the context is asked for.
    if (kDrawCodes.count(lv_event_get_code(e)) && lv_event_get_draw_ctx(e) == nullptr) g_ctxSeen = false;
}

TEST_F(Refresh, DrawEventsInTreeOrder) {
    lv_obj_t* parent = box(nullptr, 10, 10, 100, 100);
    lv_obj_t* child = box(parent, 0, 0, 30, 30);
    lv_obj_t* hidden = box(parent, 40, 0, 20, 20);
    lv_obj_add_flag(hidden, LV_OBJ_FLAG_HIDDEN);
    lv_obj_t* outside = box(nullptr, 150, 150, 20, 20);
    // Draws the new objects before recording starts; otherwise their first drawing would show up
    // in the recorder.
    lv_refr_now(nullptr);
    Recorder rec;
    rec.setCodes(kDrawCodes);
    for (lv_obj_t* o : {parent, child, hidden, outside}) {
        rec.attach(o);
        lv_obj_add_event_cb(o, checkCtx, LV_EVENT_ALL, nullptr);
    }
    g_ctxSeen = true;
    lv_refr_now(nullptr);
    EXPECT_TRUE(rec.events().empty()) << "nothing dirty, nothing drawn";
    // The parent's area also covers the child, which is therefore drawn too. The box at (150, 150)
    // lies beyond the parent's 10..109 and must receive no event.
    lv_obj_invalidate(parent);
    lv_refr_now(nullptr);
    using V = std::vector<lv_event_code_t>;
    const V main{LV_EVENT_DRAW_MAIN_BEGIN, LV_EVENT_DRAW_MAIN, LV_EVENT_DRAW_MAIN_END};
    const V post{LV_EVENT_DRAW_POST_BEGIN, LV_EVENT_DRAW_POST, LV_EVENT_DRAW_POST_END};
    // A parent's post phase waits until its children are finished, so the order is parent main,
    // child main, child post, parent post.
    V all = main;
    all.insert(all.end(), main.begin(), main.end());
    all.insert(all.end(), post.begin(), post.end());
    all.insert(all.end(), post.begin(), post.end());
    EXPECT_EQ(rec.codes(), all);
    V parentWant = main;
    parentWant.insert(parentWant.end(), post.begin(), post.end());
    EXPECT_EQ(rec.codesOf(parent), parentWant);
    EXPECT_EQ(rec.codesOf(child), parentWant);
    // Codes alone do not tell which object got them. Entries 0..2 are the parent's main, 3..5 the
    // child's main, 6..8 the child's post and 9..11 the parent's post, so checking the object at 3
    // and at 8 pins both ends of the child's run.
    ASSERT_EQ(rec.events().size(), 12u);
    EXPECT_EQ(rec.events()[3].obj, child);  // the child's six come between the parent's three and three
    EXPECT_EQ(rec.events()[8].obj, child);
    EXPECT_TRUE(rec.codesOf(hidden).empty());
    EXPECT_TRUE(rec.codesOf(outside).empty());
    EXPECT_TRUE(g_ctxSeen);
}

TEST_F(Refresh, TheTimerRedrawsAtMostEvery30Ms) {
    lv_obj_t* o = box(nullptr, 10, 10, 50, 50);
    lv_refr_now(nullptr);
    Recorder rec;
    rec.setCodes({LV_EVENT_DRAW_MAIN});
    rec.attach(o);
    lv_obj_invalidate(o);
    EXPECT_EQ(rec.count(LV_EVENT_DRAW_MAIN), 0u) << "not drawn before the timer runs";
    // A second mark before the refresh must not lead to a second draw.
    lv_obj_invalidate(o);
    lv_refr_now(nullptr);
    EXPECT_EQ(rec.count(LV_EVENT_DRAW_MAIN), 1u) << "lv_refr_now draws at once";
    rec.clear();
    // Thirty steps of 10 ms make 300 ms with the object dirty throughout. One redraw per 30 ms
    // gives 10; the bounds of 9 and 11 allow for where the timer stands in its period when the
    // loop starts.
    for (int step = 0; step < 30; ++step) {
        lv_obj_invalidate(o);
        advance(10);
    }
    EXPECT_GE(rec.count(LV_EVENT_DRAW_MAIN), 9u);
    EXPECT_LE(rec.count(LV_EVENT_DRAW_MAIN), 11u);
}

void nestedRefresh(lv_event_t*) { lv_refr_now(nullptr); }

TEST_F(Refresh, ANestedRefreshIsIgnored) {
    lv_obj_t* o = box(nullptr, 10, 10, 50, 50);
    lv_obj_add_event_cb(o, nestedRefresh, LV_EVENT_DRAW_MAIN, nullptr);
    // Drops earlier log entries, so the one warning counted is that of the nested call. One
    // warning also shows that the handler ran once and that the inner refresh did not start
    // drawing again.
    kit().clearLog();
    lv_refr_now(nullptr);
    EXPECT_EQ(kit().warnings(), 1u);
    lv_obj_remove_event_cb(o, nestedRefresh);
}

// ------------------------------------------------------------------ pixels

class Pixels : public LvKitTest {
protected:
    Pixels() : LvKitTest(64, 64) {}
    void SetUp() override {
        LvKitTest::SetUp();
        // A fixed white page keeps the theme's background colour out of the golden images.
        lv_obj_set_style_bg_color(lv_scr_act(), lv_color_hex(0xFFFFFF), 0);
    }
};

TEST_F(Pixels, Goldens) {
    const struct {
        const char* name;
        // Runs only after the screen has been emptied, so a scene never shares the page with the
        // one before it.
        std::function<void()> build;
    } cases[] = {
        {"page_border_under_child",
         [] {
             lv_obj_t* page = plain(nullptr, 4, 4, 56, 56, 0xC0D0E0);
             lv_obj_set_style_border_width(page, 2, 0);
             lv_obj_set_style_border_color(page, lv_color_hex(0x000080), 0);
             // The border is drawn together with the page itself, before the children, so the
             // child ends up on top of it.
             lv_obj_set_style_border_post(page, false, 0);
             // Children are placed inside border and padding. A padding of -2 cancels the border
             // of 2, so the child at (0, 0) starts on the page's outer corner and covers part of
             // the border.
             for (auto set : {lv_obj_set_style_pad_top, lv_obj_set_style_pad_bottom, lv_obj_set_style_pad_left,
                              lv_obj_set_style_pad_right})
                 set(page, -2, 0);
             plain(page, 0, 0, 20, 20, 0xE02020);
         }},
        {"grad_hor_stops",
         [] {
             lv_obj_t* o = plain(nullptr, 0, 0, 64, 64, 0xFF0000);
             lv_obj_set_style_bg_grad_color(o, lv_color_hex(0x0000FF), 0);
             lv_obj_set_style_bg_grad_dir(o, LV_GRAD_DIR_HOR, 0);
             // Stops are on a scale of 0 to 255. On 64 pixels, 64 and 192 fall near columns 16 and
             // 48: plain red to the left, plain blue to the right and the blend in between.
             lv_obj_set_style_bg_main_stop(o, 64, 0);
             lv_obj_set_style_bg_grad_stop(o, 192, 0);
         }},
        {"grad_ver",
         [] {
             lv_obj_t* o = plain(nullptr, 0, 0, 64, 64, 0xFFFF00);
             lv_obj_set_style_bg_grad_color(o, lv_color_hex(0x008000), 0);
             lv_obj_set_style_bg_grad_dir(o, LV_GRAD_DIR_VER, 0);
         }},
        {"radius_8",
         [] {
             lv_obj_t* o = plain(nullptr, 8, 8, 48, 48, 0x3060C0);
             lv_obj_set_style_radius(o, 8, 0);
         }},
        {"border_bottom",
         [] {
             lv_obj_t* o = plain(nullptr, 8, 8, 48, 48, 0xE0E0E0);
             lv_obj_set_style_radius(o, 8, 0);
             lv_obj_set_style_border_width(o, 4, 0);
             lv_obj_set_style_border_side(o, LV_BORDER_SIDE_BOTTOM, 0);
         }},
        {"border_left_right",
         [] {
             lv_obj_t* o = plain(nullptr, 8, 8, 48, 48, 0xE0E0E0);
             lv_obj_set_style_border_width(o, 4, 0);
             lv_obj_set_style_border_color(o, lv_color_hex(0x0000C0), 0);
             lv_obj_set_style_border_side(o, LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT, 0);
         }},
        {"border_post",
         [] {
             lv_obj_t* page = plain(nullptr, 4, 4, 56, 56, 0xC0D0E0);
             lv_obj_set_style_border_width(page, 3, 0);
             lv_obj_set_style_border_color(page, lv_color_hex(0x000000), 0);
             // The opposite of the first scene: the border is drawn after the children. The child
             // at (-3, -3) is shifted back over the border of 3, so the border must show on top of
             // it.
             lv_obj_set_style_border_post(page, true, 0);
             plain(page, -3, -3, 30, 30, 0xE02020);
         }},
        {"outline_pad",
         [] {
             lv_obj_t* o = plain(nullptr, 16, 16, 32, 32, 0x2E7D32);
             lv_obj_set_style_radius(o, 6, 0);
             lv_obj_set_style_outline_width(o, 3, 0);
             // The gap comes first, then the ring: from the box edge at 16, four pixels of white
             // page and three of outline, so the ring's outer edge is at 16 - 4 - 3 = 9.
             lv_obj_set_style_outline_pad(o, 4, 0);
             lv_obj_set_style_outline_color(o, lv_color_hex(0x1E88E5), 0);
         }},
        {"child_cut_and_overflowing",
         [] {
             lv_obj_t* cut = plain(nullptr, 4, 4, 24, 56, 0xC0C0C0);
             // Spans 12..35 in a parent only 24 wide, so its right half is cut off.
             plain(cut, 12, 20, 24, 12, 0xE02020);
             lv_obj_t* over = plain(nullptr, 36, 4, 24, 56, 0xC0C0C0);
             lv_obj_add_flag(over, LV_OBJ_FLAG_OVERFLOW_VISIBLE);
             // Starts 12 pixels left of its parent, at screen x 24..47, and is drawn whole because
             // of the flag. Its first four columns lie over the left-hand box, which ends at x 27.
             plain(over, -12, 40, 24, 12, 0x2020E0);
         }},
    };
    for (const auto& tc : cases) {
        lv_obj_clean(lv_scr_act());
        tc.build();
        expectGolden(refreshAndGrab(), tc.name);
    }
}

TEST_F(Pixels, KnownValues) {
    lv_obj_t* base = plain(nullptr, 0, 0, 64, 64, 0x404040);
    lv_obj_t* half = plain(base, 0, 0, 16, 16, 0xFF0000);
    // Opacity 128 of 255 is about half: red gives (255 x 128 + 64 x 127) / 255 = 160 = 0xA0, green
    // and blue 64 x 127 / 255 = 32 = 0x20.
    lv_obj_set_style_bg_opa(half, 128, 0);
    lv_obj_t* add = plain(base, 16, 0, 16, 16, 0x303030);
    lv_obj_set_style_blend_mode(add, LV_BLEND_MODE_ADDITIVE, 0);
    lv_obj_t* sub = plain(base, 32, 0, 16, 16, 0x302010);
    // Subtracts per channel from 0x404040: 0x40 - 0x30 = 0x10, 0x40 - 0x20 = 0x20 and 0x40 - 0x10
    // = 0x30. The channels differ so that a mix-up in their order would show.
    lv_obj_set_style_blend_mode(sub, LV_BLEND_MODE_SUBTRACTIVE, 0);
    lv_obj_t* mul = plain(base, 48, 0, 16, 16, 0x808080);
    // Multiplies per channel on a scale of 255: 64 x 128 / 255 = 32 = 0x20.
    lv_obj_set_style_blend_mode(mul, LV_BLEND_MODE_MULTIPLY, 0);
    lv_obj_t* noAlpha = plain(base, 0, 16, 16, 16, 0);
    lv_color_t red;
    red.full = 0x00FF0000u;  // alpha byte 0: still red
    lv_obj_set_style_bg_color(noAlpha, red, 0);
    lv_obj_t* faint = plain(base, 16, 16, 16, 16, 0xFFFFFF);
    lv_obj_set_style_bg_opa(faint, 2, 0);  // too faint to draw
    lv_obj_t* top = plain(lv_layer_top(), 32, 16, 24, 24, 0x00FF00);
    lv_obj_t* sys = plain(lv_layer_sys(), 48, 32, 16, 16, 0x0000FF);
    // Created last, yet it has to stay below: creation order counts among siblings, while the
    // layers come above the screen regardless. At (52, 36) this box and both layer boxes overlap
    // and the system layer wins.
    plain(nullptr, 32, 16, 32, 32, 0xFFFF00);  // on the screen, under both layers
    (void)top;
    (void)sys;
    const Frame f = refreshAndGrab();
    const struct {
        const char* what;
        lv_coord_t x, y;
        uint32_t want;
        // Largest difference allowed in a channel: 1 where blending has to round, 0 where a colour
        // should arrive unchanged.
        int tol;
    } probes[] = {
        {"opacity 128 of red over 0x404040", 8, 8, 0xA02020, 1},
        {"additive", 24, 8, 0x707070, 1},
        {"subtractive", 40, 8, 0x102030, 1},
        {"multiply", 56, 8, 0x202020, 1},
        {"alpha byte ignored", 8, 24, 0xFF0000, 0},
        {"opacity 2 draws nothing", 24, 24, 0x404040, 0},
        {"top layer over the screen", 36, 20, 0x00FF00, 0},
        {"system layer over the top layer", 52, 36, 0x0000FF, 0},
        {"screen where no layer draws", 36, 44, 0xFFFF00, 0},
    };
    for (const auto& p : probes)
        EXPECT_LE(channelDiff(f.rgb(p.x, p.y), p.want), p.tol)
            << p.what << ": got " << std::hex << f.rgb(p.x, p.y) << " want " << p.want;
}

// Filled by the test and read by the handler whenever the object is drawn, so it has to hold its
// values until the refresh is over.
lv_draw_rect_dsc_t g_dsc;
void drawDsc(lv_event_t* e) {
    lv_area_t a{8, 8, 55, 55};
    lv_draw_rect(lv_event_get_draw_ctx(e), &g_dsc, &a);
}

TEST_F(Pixels, DrawRectInAHandler) {
    lv_obj_t* o = plain(nullptr, 0, 0, 64, 64, 0x000000);
    lv_obj_add_event_cb(o, drawDsc, LV_EVENT_DRAW_MAIN, nullptr);
    std::memset(&g_dsc, 0, sizeof g_dsc);  // a descriptor left at zero: draws nothing
    Frame f = refreshAndGrab();
    EXPECT_TRUE(f.all({0, 0, 63, 63}, 0x000000));
    lv_draw_rect_dsc_init(&g_dsc);  // the defaults: an opaque white box
    // Changing the descriptor marks nothing dirty by itself; without this the next refresh would
    // not call the handler again.
    lv_obj_invalidate(o);
    f = refreshAndGrab();
    EXPECT_TRUE(f.all({8, 8, 55, 55}, 0xFFFFFF));
    // The rows above the box stay black, so the rectangle did not simply fill the whole object.
    EXPECT_TRUE(f.all({0, 0, 63, 7}, 0x000000));
    lv_obj_remove_event_cb(o, drawDsc);
}

TEST_F(Pixels, CoverCheckDoesNotChangeTheFrame) {
    size_t n = 0;
    const zel::lvscenes::Scene* scenes = zel::lvscenes::all(&n);
    for (size_t i = 0; i < n; ++i) {
        lv_obj_clean(lv_scr_act());
        scenes[i].build(lv_scr_act());
        lv_obj_invalidate(lv_scr_act());
        zel::lv::setCoverCheck(true);
        const Frame with = refreshAndGrab();
        // The first refresh emptied the dirty list. Without a new mark the second frame would be
        // the old pixels again and the comparison would pass without anything being drawn.
        lv_obj_invalidate(lv_scr_act());
        zel::lv::setCoverCheck(false);
        const Frame without = refreshAndGrab();
        // The check is a global setting and is left switched on for the next scene and for later
        // tests.
        zel::lv::setCoverCheck(true);
        EXPECT_EQ(with.px, without.px) << scenes[i].name;
    }
}

TEST(PixelBoundary, RoundTrips) {
    const uint32_t straight[] = {0xFF123456u, 0x00FFFFFFu, 0x80C86432u, 0x01FF0000u, 0x80000000u};
    uint32_t pm[5], back[5];
    zel::lv::draw::premultiply(straight, pm, 5);
    zel::lv::draw::unpremultiply(pm, back, 5);
    EXPECT_EQ(back[0], 0xFF123456u) << "opaque: exact";
    EXPECT_EQ(pm[1], 0u);
    EXPECT_EQ(back[1], 0u) << "transparent: all zero";
    EXPECT_EQ(pm[2] >> 24, 0x80u);
    // Eight bits lose a little on the way: 0xC8 = 200 at alpha 128 becomes 200 x 128 / 255 = 100,
    // and 100 x 255 / 128 comes back as 199. Hence a tolerance of 1 here and exact values for
    // opaque pixels.
    EXPECT_LE(channelDiff(back[2], straight[2]), 1) << std::hex << back[2];
    EXPECT_EQ(back[4], 0x80000000u);
    // In place.
    uint32_t inPlace[] = {0x80C86432u};
    // Source and destination may be the same array; the result must equal that of separate arrays.
    zel::lv::draw::premultiply(inPlace, inPlace, 1);
    EXPECT_EQ(inPlace[0], pm[2]);
}

// ------------------------------------------------------------------ the screenshot tool

int runShot(const std::string& args) {
    // The arguments reach the shell unquoted, which lets a caller add a redirection, as the --list
    // call below does.
    const std::string cmd = std::string(ZEL_TEST_BIN_DIR) + "/bin/zel-lvgl-shot " + args + " 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    // -1 stands for a run that did not exit normally. It lies outside the range of exit statuses,
    // so no expectation can match it by accident.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(ScreenshotTool, WritesTheSceneAndRefusesBadInput) {
    const std::string out = std::string(ZEL_TEST_BIN_DIR) + "/shot_plain_page.png";
    // Removes the picture of an earlier run, so the file read below must have been written by this
    // one.
    std::remove(out.c_str());
    ASSERT_EQ(runShot("--scene plain_page " + out), 0);
    const Frame f = readPng(out);
    ASSERT_EQ(f.w, 320);
    ASSERT_EQ(f.h, 240);
    expectGolden(f, "shot_plain_page");
    // The exit status tells the failures apart: 2 for arguments the tool refuses, 1 when the
    // output cannot be written.
    EXPECT_EQ(runShot("--scene no_such_scene " + out), 2);
    EXPECT_EQ(runShot("--rotation 5 --scene plain_page " + out), 2);
    EXPECT_EQ(runShot("--size 0x10 --scene plain_page " + out), 2);
    EXPECT_EQ(runShot("--scene plain_page /nonexistent-folder/x.png"), 1);
    EXPECT_EQ(runShot("--rotation 1 --scene plain_page " + out), 0);
    // A quarter turn swaps the sides of the 320 x 240 picture, so the width becomes 240.
    EXPECT_EQ(readPng(out).w, 240);
    EXPECT_EQ(runShot("--list >/dev/null"), 0);
}

}  // namespace
