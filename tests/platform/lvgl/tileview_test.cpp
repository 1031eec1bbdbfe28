// Tile view: tiles placed on their grid, made active from code (silently)
// and by swipes (one VALUE_CHANGED per change of tile), swipe directions
// limited by the active tile, tiles re-placed on a resize, and the tiles'
// own events kept away from the view.
#include "LvTestKit.h"

#include <vector>

#include "lv_internal.h"

using zel::lvkit::LvKitTest;
using zel::lvkit::Recorder;

namespace {

// Each tile is as large as the view, so column 2 is expected at x = 2 * 400 = 800 and row 1 at y =
// 300.
constexpr lv_coord_t kW = 400;
constexpr lv_coord_t kH = 300;

class Tileview : public LvKitTest {
protected:
    void SetUp() override {
        LvKitTest::SetUp();
        tv = lv_tileview_create(lv_scr_act());
        ASSERT_NE(tv, nullptr);
        lv_obj_set_pos(tv, 0, 0);
        lv_obj_set_size(tv, kW, kH);
        // Only VALUE_CHANGED is recorded, so the counts in the tests are changes of tile and
        // nothing else the view sends, such as its scroll events.
        rec.setCodes({LV_EVENT_VALUE_CHANGED});
        rec.attach(tv);
    }
    // A columns x rows grid, swiped as a widget builds it.
    void grid(int cols, int rows) {
        // One row allows only horizontal swipes, one column only vertical ones, and a real grid
        // both.
        const lv_dir_t dir = rows == 1 ? LV_DIR_HOR : (cols == 1 ? LV_DIR_VER : LV_DIR_ALL);
        // Tiles are stored row by row, so the tile at column c and row r is tiles[r * cols + c].
        // In a 2 x 2 grid tiles[2] is column 0 of row 1.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                tiles.push_back(
                    lv_tileview_add_tile(tv, static_cast<uint8_t>(c), static_cast<uint8_t>(r), dir));
        // Positions and sizes are settled here, so that a test can read coordinates or swipe
        // without waiting for a refresh.
        lv_obj_update_layout(tv);
    }
    void swipe(lv_point_t from, lv_point_t to) {
        pointer().drag(from, to, 10);
        advance(1500);  // snapping and momentum run out
    }
    lv_obj_t* tv = nullptr;
    std::vector<lv_obj_t*> tiles;
    Recorder rec;
};

TEST_F(Tileview, GridsArePlacedTileByTile) {
    struct Case {
        int cols, rows;
        lv_dir_t dir;
    };
    const Case cases[] = {{3, 1, LV_DIR_HOR}, {1, 3, LV_DIR_VER}, {2, 2, LV_DIR_ALL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows);
        // Cleaning deletes the tiles of the previous case. The pointers kept in the vector dangle
        // from then on and must be dropped before grid() appends new ones, or the indexes below
        // would reach deleted objects.
        lv_obj_clean(tv);
        tiles.clear();
        // A view without tiles has no active tile and answers null.
        EXPECT_EQ(lv_tileview_get_tile_act(tv), nullptr);
        grid(c.cols, c.rows);
        for (int r = 0; r < c.rows; ++r) {
            for (int col = 0; col < c.cols; ++col) {
                lv_obj_t* t = tiles[r * c.cols + col];
                EXPECT_EQ(lv_obj_get_x(t), col * kW);
                EXPECT_EQ(lv_obj_get_y(t), r * kH);
                EXPECT_EQ(lv_obj_get_width(t), kW);
                EXPECT_EQ(lv_obj_get_height(t), kH);
                EXPECT_EQ(lv_obj_get_user_data(t), nullptr);
                // Bubbling is off on a new tile; BubblingTileEventsAreNotTheViews has to switch it
                // on by hand.
                EXPECT_FALSE(lv_obj_has_flag(t, LV_OBJ_FLAG_EVENT_BUBBLE));
            }
        }
        EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[0]) << "the first tile counts as active";
        // The view's scroll directions are those of its active tile, here the ones grid() passed
        // when it added the tile.
        EXPECT_EQ(lv_obj_get_scroll_dir(tv), c.dir);
    }
    // With one snap point per gesture and centre snapping on both axes, a swipe comes to rest on a
    // whole tile, never between two.
    EXPECT_TRUE(lv_obj_has_flag(tv, LV_OBJ_FLAG_SCROLL_ONE));
    EXPECT_EQ(lv_obj_get_scroll_snap_x(tv), LV_SCROLL_SNAP_CENTER);
    EXPECT_EQ(lv_obj_get_scroll_snap_y(tv), LV_SCROLL_SNAP_CENTER);
}

TEST_F(Tileview, SetTileIdFromCodeIsSilent) {
    grid(3, 1);
    lv_obj_set_tile_id(tv, 2, 0, LV_ANIM_ON);
    // The new tile is active as soon as the call returns, although the animated scroll has not
    // advanced by a single tick yet.
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[2]);
    advance(1000);
    EXPECT_EQ(lv_obj_get_scroll_x(tv), 2 * kW);
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[2]);
    lv_obj_set_tile_id(tv, 0, 0, LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_x(tv), 0);
    lv_obj_set_tile_id(tv, 5, 0, LV_ANIM_OFF);  // no such tile
    // Row 1 does not exist in a 3 x 1 grid either. Both calls must leave the active tile and the
    // scroll position as they were.
    lv_obj_set_tile_id(tv, 0, 1, LV_ANIM_OFF);
    advance(100);
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[0]);
    EXPECT_EQ(lv_obj_get_scroll_x(tv), 0);
    // Neither the animated change, the immediate one nor the two refused ones may send the event.
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 0u);
}

TEST_F(Tileview, SwipeMovesOneTileAndReportsOnce) {
    grid(3, 1);
    // The pointer goes 200 px to the left, half the view's width, which brings in the next tile at
    // x = 400.
    swipe({300, 150}, {100, 150});
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[1]);
    EXPECT_EQ(lv_obj_get_scroll_x(tv), kW);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u);
    // A long fast swipe still moves one tile only.
    swipe({390, 150}, {10, 150});
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[2]);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 2u);
    // Moving the pointer to the right goes back a tile, and this counts as a change like the
    // others.
    swipe({100, 150}, {300, 150});
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[1]);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 3u);
}

TEST_F(Tileview, SwipeThereAndBackInOnePressReportsNothing) {
    grid(3, 1);
    pointer().press(300, 150);
    // The pointer travels 200 px left and the same way back before it is released. The net
    // movement is zero, so snapping ends on the tile it started from and there is no change to
    // report.
    for (lv_coord_t x = 280; x >= 100; x -= 20) pointer().move(x, 150);
    for (lv_coord_t x = 120; x <= 300; x += 20) pointer().move(x, 150);
    pointer().release();
    advance(1500);
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[0]);
    EXPECT_EQ(lv_obj_get_scroll_x(tv), 0);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 0u);
}

TEST_F(Tileview, ActiveTileLimitsTheSwipeDirections) {
    grid(3, 1);
    // A vertical swipe of 200 px would be long enough to change the tile, as the 2 x 2 test shows,
    // but the tiles of a single row allow only horizontal movement.
    swipe({200, 250}, {200, 50});
    EXPECT_EQ(lv_obj_get_scroll_y(tv), 0);
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[0]);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 0u);
}

TEST_F(Tileview, GridOfTwoByTwoSwipesBothWays) {
    grid(2, 2);
    // Moving up brings in the row below: tiles[2] is column 0, row 1, at y = 300.
    swipe({200, 250}, {200, 50});
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[2]);
    EXPECT_EQ(lv_obj_get_scroll_y(tv), kH);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u);
    // From there a swipe to the left stays in row 1 and reaches tiles[3] at column 1.
    swipe({300, 150}, {100, 150});
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[3]);
    EXPECT_EQ(lv_obj_get_scroll_x(tv), kW);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 2u);
}

TEST_F(Tileview, ResizeReplacesTheTiles) {
    grid(3, 1);
    // The middle tile is chosen because its offset depends on the tile width: 400 before the
    // resize and 500 after it. Tile 0 would stay at 0 and prove nothing.
    lv_obj_set_tile_id(tv, 1, 0, LV_ANIM_OFF);
    lv_obj_set_size(tv, 500, 200);
    lv_obj_update_layout(tv);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(lv_obj_get_x(tiles[c]), c * 500);
        EXPECT_EQ(lv_obj_get_width(tiles[c]), 500);
        EXPECT_EQ(lv_obj_get_height(tiles[c]), 200);
    }
    EXPECT_EQ(lv_obj_get_scroll_x(tv), 500) << "the active tile stays in view";
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[1]);
    // This swipe starts at x = 450, which lies beyond the old width of 400, so it also needs the
    // view's new size.
    swipe({450, 100}, {150, 100});
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[2]);
    EXPECT_EQ(lv_obj_get_scroll_x(tv), 1000);
}

// A tile that lets its events bubble must not make the view act on them:
// its size change and its scroll end belong to the tile.
TEST_F(Tileview, BubblingTileEventsAreNotTheViews) {
    grid(3, 1);
    lv_obj_t* tall = lv_obj_create(tiles[1]);
    // The child is 1000 px high in a much lower tile, which gives the tile a scroll range of its
    // own.
    lv_obj_set_size(tall, 100, 1000);
    lv_obj_add_flag(tiles[1], LV_OBJ_FLAG_EVENT_BUBBLE);
    lv_obj_set_height(tiles[1], 250);  // its size change bubbles up
    lv_obj_update_layout(tv);
    lv_obj_set_tile_id(tv, 2, 0, LV_ANIM_ON);
    advance(60);  // the view is on its way, over tile 1
    // Between 200 and 600 tile 1 is the one nearest the view's centre. If the view took the tile's
    // scroll end for its own here, it would settle on tile 1 instead of tile 2, so the rest of the
    // test means something only inside this span.
    ASSERT_GT(lv_obj_get_scroll_x(tv), kW / 2);
    ASSERT_LT(lv_obj_get_scroll_x(tv), 3 * kW / 2);
    // A short scroll of the tile ends while the view still moves.
    lv_obj_scroll_to(tiles[1], 0, 100, LV_ANIM_ON);
    // Without animation the tile reaches its target at once, so its scroll ends while the view is
    // still moving.
    lv_obj_scroll_to(tiles[1], 0, 100, LV_ANIM_OFF);
    advance(1000);
    EXPECT_EQ(lv_obj_get_scroll_y(tiles[1]), 100);
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[2]);
    EXPECT_EQ(lv_obj_get_scroll_x(tv), 2 * kW);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 0u);
}

TEST_F(Tileview, DeletedActiveTileFallsBackToTheFirst) {
    grid(3, 1);
    lv_obj_set_tile_id(tv, 2, 0, LV_ANIM_OFF);
    // The view is scrolled to the tile being deleted. It must not keep the stale pointer as its
    // active tile.
    lv_obj_del(tiles[2]);
    EXPECT_EQ(lv_tileview_get_tile_act(tv), tiles[0]);
    lv_obj_t* plain = lv_obj_create(lv_scr_act());
    // Clearing the log first leaves just the two refused calls below to be counted, one warning
    // for each.
    kit().clearLog();
    EXPECT_EQ(lv_tileview_add_tile(plain, 0, 0, LV_DIR_ALL), nullptr);
    EXPECT_EQ(lv_tileview_get_tile_act(plain), nullptr);
    EXPECT_EQ(kit().warnings(), 2u);
}

}  // namespace
