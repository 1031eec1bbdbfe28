// The tile view widget: grid shapes and swipe directions, a bound variable
// choosing the tile, swipes writing it back and calling the page handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "widgets/ZELTile.h"
#include "widgets/ZELTileView.h"

using namespace zel_test;
using zel::ZELTileView;

namespace {

class Rx : public zel::ZelObject {
public:
    void on(uint16_t code, zel::LvEvent ev) {
        seen.push_back(code);
        target = ev.target;
    }
    std::vector<uint16_t> seen;
    zel::ZELWidget* target = nullptr;
};

// Counts the variable's change signals.
class Emits : public zel::ZelObject {
public:
    void on(zel::ZelObject* sender, zel::IVariable*) {
        ++n;
        last = sender;
    }
    int n = 0;
    zel::ZelObject* last = nullptr;
};

class TileViews : public WidgetTest {
protected:
    // A 300 x 200 tile view at (0, 0) on the screen.
    static std::unique_ptr<ZELTileView> make(int columns, int rows) {
        auto tv = std::make_unique<ZELTileView>(kitRuntime(), nullptr, "tv", columns, rows);
        tv->setMainArg(0, 0, 300, 200);
        return tv;
    }
    void swipe(lv_point_t from, lv_point_t to) {
        pointer().drag(from, to, 8);
        advance(1000);
        pump();
    }
    static lv_obj_t* active(ZELTileView& tv) { return lv_tileview_get_tile_act(tv.getObj()); }
};

}  // namespace

TEST_F(TileViews, GridShapesAndSwipeDirections) {
    struct Case {
        int columns, rows;
        int keptColumns, keptRows;
        lv_point_t from, to;  // a swipe
        int after;            // the tile it ends on
    };
    const std::vector<Case> cases = {
        {4, 4, 3, 1, {250, 100}, {40, 100}, 1},   // too many tiles: 3 x 1, horizontal
        {0, 2, 3, 1, {250, 100}, {40, 100}, 1},
        {1, 3, 1, 3, {150, 180}, {150, 20}, 1},   // a column: vertical
        {1, 3, 1, 3, {250, 100}, {40, 100}, 0},   // no sideways swipe
        {3, 1, 3, 1, {150, 180}, {150, 20}, 0},   // a row: no vertical swipe
        {2, 2, 2, 2, {150, 180}, {150, 20}, 2},   // all directions
        {2, 2, 2, 2, {250, 100}, {40, 100}, 1},
        {12, 1, 12, 1, {250, 100}, {40, 100}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + " ends on " +
                     std::to_string(c.after));
        auto tv = make(c.columns, c.rows);
        EXPECT_EQ(tv->columns(), c.keptColumns);
        EXPECT_EQ(tv->rows(), c.keptRows);
        ASSERT_EQ(tv->tileCount(), c.keptColumns * c.keptRows);
        EXPECT_EQ(tv->getTileIndex(), 0);
        EXPECT_EQ(active(*tv), tv->getTile(0)->getObj());
        for (int i = 0; i < tv->tileCount(); ++i) {
            zel::ZELTile* t = tv->getTile(static_cast<int8_t>(i));
            EXPECT_EQ(t->column(), i % c.keptColumns);
            EXPECT_EQ(t->row(), i / c.keptColumns);
            EXPECT_EQ(t->widgetType(), zel::WidgetType::Tile);
            EXPECT_EQ(lv_obj_get_user_data(t->getObj()), nullptr);
        }
        EXPECT_EQ(tv->getTile(static_cast<int8_t>(tv->tileCount())), nullptr);
        EXPECT_EQ(tv->getTile(-1), nullptr);
        swipe(c.from, c.to);
        EXPECT_EQ(tv->getTileIndex(), c.after);
        EXPECT_EQ(active(*tv), tv->getTile(static_cast<int8_t>(c.after))->getObj());
    }
}

TEST_F(TileViews, TheVariableChoosesTheTileAndSwipesWriteItBack) {
    zel::IVariable* v = vars()->add("tile_no", 0, "0");
    ASSERT_NE(v, nullptr);
    v->set("0");
    pump();
    auto tv = make(3, 1);
    tv->bindData(v);
    Rx rx;
    tv->onEventHandler(LV_EVENT_VALUE_CHANGED, &rx, static_cast<zel::LvEventHandler>(&Rx::on));
    Emits emits;
    v->changed.connect(&emits, &Emits::on, zel::CONNECT_DIRECT);

    v->set("2");
    pump();
    advance(1000);
    EXPECT_EQ(tv->getTileIndex(), 2);
    EXPECT_EQ(active(*tv), tv->getTile(2)->getObj());
    EXPECT_EQ(emits.n, 1) << "nothing written back";
    EXPECT_TRUE(rx.seen.empty());

    // Outside the grid, negative, or beyond eight bits: the tile stays.
    for (const char* value : {"12", "-1", "256", "258", "abc"}) {
        SCOPED_TRACE(value);
        v->set(value);
        pump();
        advance(500);
        EXPECT_EQ(tv->getTileIndex(), 2);
        EXPECT_EQ(active(*tv), tv->getTile(2)->getObj());
    }
    v->set("2");
    pump();

    // A swipe to tile 1 writes "1" once, with the tile view as sender, and
    // calls the page handlers for 28 once.
    emits.n = 0;
    swipe({40, 100}, {250, 100});
    EXPECT_EQ(tv->getTileIndex(), 1);
    EXPECT_EQ(v->toStr(0), "1");
    EXPECT_EQ(emits.n, 1);
    EXPECT_EQ(emits.last, tv.get());
    EXPECT_EQ(rx.seen, std::vector<uint16_t>{LV_EVENT_VALUE_CHANGED});
    EXPECT_EQ(rx.target, tv.get());

    // There and back within one gesture: nothing written, no handler.
    emits.n = 0;
    rx.seen.clear();
    pointer().press(150, 100);
    advance(30);
    for (int x = 140; x >= 20; x -= 20) {
        pointer().move(static_cast<lv_coord_t>(x), 100);
        advance(30);
    }
    for (int x = 40; x <= 150; x += 20) {
        pointer().move(static_cast<lv_coord_t>(x), 100);
        advance(30);
    }
    pointer().release();
    advance(1000);
    pump();
    EXPECT_EQ(tv->getTileIndex(), 1);
    EXPECT_EQ(emits.n, 0);
    EXPECT_TRUE(rx.seen.empty());
    v->changed.disconnect(&emits, &Emits::on);
}
