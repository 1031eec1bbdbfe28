// test-labels: threads
// The table widget's looks and touch: the three cell looks and their
// colour arithmetic, cell ranges of the per-cell attributes, the draw hook
// driven with hand-built draw-part records, and taps on the body grid with
// the fake pointer and the pinned clock (single, double, scroll, outside
// every cell, a handler deleting the table).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "type/TRecipe.h"
#include "type/TTable.h"
#include "util/internal/ClockSource.h"
#include "widgets/LVTable.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTable.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::LVTable;
using zel::ZELTable;
using zel::util::internal::ClockSource;

namespace {

// The table with its hooks open to the test.
class Probe : public ZELTable {
public:
    // Each probe is named "t", runs on the kit's runtime and has no parent unless one is passed.
    // The using-declaration makes privateRecord public, so tests can install their own callbacks
    // in the record.
    explicit Probe(zel::ZELWidget* parent = nullptr) : ZELTable(kitRuntime(), parent, "t") {}
    using ZELTable::privateRecord;
};

// Counts the code-7 handlers' calls.
struct Clicks : zel::ZelObject {
    // Records the call before any deletion, so the counter and sender are filled in even when the
    // handler destroys its own table. After the delete, sender is a dangling pointer and may only
    // be compared, not followed.
    void on(uint16_t code, zel::LvEvent ev) {
        ++n;
        lastCode = code;
        sender = ev.target;
        if (deleteOnClick) {
            // The member is cleared before the delete, so a second call of the handler would find
            // null and not delete the same table twice.
            auto* t = deleteOnClick;
            deleteOnClick = nullptr;
            delete t;
        }
    }
    int n = 0;
    uint16_t lastCode = 0;
    zel::ZELWidget* sender = nullptr;
    ZELTable* deleteOnClick = nullptr;
};

// Sets the alpha byte to opaque, because the setters take 0xRRGGBB while a 32-bit lv_color_t
// compares with its alpha: 0x3060C0 becomes 0xFF3060C0.
uint32_t full(uint32_t rgb) { return rgb | 0xFF000000u; }

// What the draw hook writes for cell `id` of `grid`.
struct Drawn {
    lv_draw_rect_dsc_t rect;
    lv_draw_label_dsc_t label;
};
// Starts from LVGL's initial descriptors, so whatever differs in the result was written by the
// hook. lv_event_send runs the handlers before it returns, so the record may point at locals of
// this function.
Drawn draw(LVTable* grid, uint32_t id, uint32_t part = LV_PART_ITEMS) {
    Drawn d;
    lv_draw_rect_dsc_init(&d.rect);
    lv_draw_label_dsc_init(&d.label);
    lv_obj_draw_part_dsc_t p;
    // Fields that are not set below stay zero or null instead of holding stack garbage that a
    // handler could read.
    std::memset(&p, 0, sizeof p);
    p.class_p = &lv_table_class;
    p.part = part;
    p.id = id;
    p.rect_dsc = &d.rect;
    p.label_dsc = &d.label;
    lv_event_send(grid->getObj(), LV_EVENT_DRAW_PART_BEGIN, &p);
    return d;
}

class TableLooks : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        font_ = std::make_unique<BuiltinDefaultFont>();
        // Every test begins at the same instant. kT0 is in milliseconds and the factor 1000000
        // turns it into nanoseconds.
        ClockSource::pin(0, kT0 * 1000000);
    }
    void TearDown() override {
        // The pin is static state that outlives the fixture, so it has to be undone here or later
        // tests would run on a frozen clock.
        ClockSource::unpin();
        font_.reset();
        WidgetTest::TearDown();
    }
    // Moves the clock to ms milliseconds after the start of the test; at(299) pins 1000299 ms.
    // Nothing advances by itself, so the gap between two taps is exactly the difference of their
    // arguments.
    static void at(int64_t ms) { ClockSource::pin(0, (kT0 + ms) * 1000000); }

    // Three columns of 80 px, five rows, laid out at (20, 20).
    void build(Probe& t) {
        t.setMainArg(20, 20, 300, 240, "A,A,80;B,B,80;C,C,80", 5, true, 15);
        t.setHeadCellStyle(0xC0C0C0, 0xA0A0A0, 0, 1, 0x808080, 4, 4, 2, 2, 0x000000, 14, "", 0);
        t.setSelCellStyle(0x3060C0, 0x204080, 0, 1, 0x808080, 4, 4, 2, 2, 0xFFFFFF, 14, "", 0);
        t.setDataCellStyle(0xFFFFFF, 0xE0E0E0, 0, 1, 0x808080, 9, 9, 9, 9, 0x202020, 14, "", 0);
        // Each cell holds its own row and column digits, so row 1, column 2 reads "12".
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c) t.setCellValue(r, c, std::to_string(r) + std::to_string(c));
        // LVGL postpones layout. Without this call the cell centres would be computed from
        // coordinates that are not yet settled.
        lv_obj_update_layout(lv_scr_act());
    }
    // The centre of body cell (row, col).
    static lv_point_t cell(Probe& t, uint16_t row, uint16_t col) {
        // The point is computed from the grid's current coordinates, so the layout must be up to
        // date and the table still alive.
        return zel::lvkit::table_cell_centre(t.bodyGrid()->getObj(), row, col);
    }
    void tap(Probe& t, uint16_t row, uint16_t col) {
        const lv_point_t p = cell(t, row, col);
        pointer().click(p.x, p.y);
    }

    static constexpr int64_t kT0 = 1000000;
    std::unique_ptr<BuiltinDefaultFont> font_;
};

}  // namespace

// ------------------------------------------------------------------ cell looks

TEST_F(TableLooks, SettersBeforeAnyColumnAndTheColourArithmetic) {
    struct Case {
        uint32_t bg;
        uint32_t pressed;
    };
    // The pressed colour is the background minus 0x202020 as one 32-bit number, with the alpha
    // byte then set. It is not clamped per channel: 0xC0C0C0 gives 0xA0A0A0, but 0x101010 borrows
    // through all bytes and gives 0xFFEFEFF0, and 0 gives 0xFFDFDFE0.
    for (const Case& k : std::vector<Case>{{0xC0C0C0, 0xFFA0A0A0u}, {0x101010, 0xFFEFEFF0u}, {0x000000, 0xFFDFDFE0u}}) {
        Probe t;
        t.setHeadCellStyle(static_cast<int>(k.bg), 0x123456, 2, 3, 0x654321, 1, 2, 3, 4, 0xFF0000, 14, "", 0);
        const auto* r = t.record();
        EXPECT_EQ(r->headPressedRect.bg_color.full, k.pressed) << std::hex << k.bg;
        EXPECT_EQ(r->headRect.bg_color.full, full(k.bg));
        EXPECT_EQ(r->headRect.bg_opa, 255);
        EXPECT_EQ(r->headRect.bg_grad.stops[1].color.full, 0xFF123456u);
        EXPECT_EQ(r->headRect.bg_grad.dir, 2u);
        EXPECT_EQ(r->headRect.border_width, 3);
        EXPECT_EQ(r->headLabel.color.full, 0xFFFF0000u);
        // The paddings passed are 1, 2, 3, 4, all different, so a swapped pair would show: the
        // third is the left one and the second the bottom one.
        EXPECT_EQ(lv_obj_get_style_pad_left(t.bodyGrid()->getObj(), LV_PART_ITEMS), 3) << "pads both grids";
        EXPECT_EQ(lv_obj_get_style_pad_bottom(t.headerGrid()->getObj(), LV_PART_ITEMS), 2);
        // The header look also reaches the table's own object, which takes over its border width
        // and background colour.
        EXPECT_EQ(lv_obj_get_style_border_width(t.getObj(), LV_PART_MAIN), 3);
        EXPECT_EQ(lv_obj_get_style_bg_color(t.getObj(), LV_PART_MAIN).full, full(k.bg));
    }
    Probe t;
    lv_draw_rect_dsc_t init;
    lv_draw_rect_dsc_init(&init);
    t.setSelCellStyle(0x3060C0, 0x204080, 0, 1, 0x808080, 5, 5, 5, 5, 0xFFFFFF, 14, "", 0);
    t.setDataCellStyle(0xFFFFFF, 0xE0E0E0, 1, 1, 0x808080, 9, 9, 9, 9, 0x202020, 14, "", 0);
    EXPECT_EQ(t.record()->selCellRect.bg_opa, 200);
    EXPECT_EQ(t.record()->selCellRect.bg_color.full, 0xFF3060C0u);
    EXPECT_EQ(t.record()->selRect.bg_opa, init.bg_opa) << "only the header setter sets the opacity";
    EXPECT_EQ(t.record()->dataRect.bg_opa, init.bg_opa);
    // The selected look passed 5 and the data look, set later, passed 9; the grid still has 5.
    EXPECT_EQ(lv_obj_get_style_pad_top(t.bodyGrid()->getObj(), LV_PART_ITEMS), 5) << "the data look ignores paddings";
    EXPECT_EQ(t.record()->dataLabel.font, static_cast<const lv_font_t*>(t.getFont(14, "", 0)));
}

TEST_F(TableLooks, CellRangesAndColourMaps) {
    Probe t;
    t.setCellAlign(-1, -1, 3);
    EXPECT_TRUE(t.record()->cellAlign.empty()) << "page size 0: no rows";
    t.setMainArg(0, 0, 300, 200, "A,A,80;B,B,80;C,C,80", 5, true, 15);
    struct Case {
        int row, col;
        size_t entries;
    };
    // -1 stands for all rows or all columns. On 5 rows by 3 columns that gives 5 * 3 = 15 entries
    // for both, 3 for one row, 5 for one column and 1 for a single cell.
    for (const Case& k : std::vector<Case>{{-1, -1, 15}, {2, -1, 3}, {-1, 1, 5}, {4, 2, 1}}) {
        // A new table for each case, since entries stored by an earlier range would add to the
        // count.
        Probe u;
        u.setMainArg(0, 0, 300, 200, "A,A,80;B,B,80;C,C,80", 5, true, 15);
        u.setCellAlign(k.row, k.col, 1);
        EXPECT_EQ(u.record()->cellAlign.size(), k.entries) << k.row << "," << k.col;
        u.setCellDoubleClickDisable(k.row, k.col, true);
        EXPECT_EQ(u.record()->noDoubleClick.size(), k.entries);
    }
    t.setCellAlign(1, 1, 3);
    EXPECT_EQ(t.getCellAlign(1, 1), 3);
    EXPECT_EQ(t.getCellAlign(1, 2), 2) << "centred when none is stored";
    EXPECT_FALSE(t.getCellDoubleClickDisable(0, 0));

    struct Map {
        bool header, text;
        const std::map<uint32_t, uint32_t> ZELTable::Private::*map;
    };
    // The header and text flags together choose one of four separate maps; the member pointer lets
    // one loop body check them all.
    for (const Map& m : std::vector<Map>{{true, true, &ZELTable::Private::headText},
                                         {true, false, &ZELTable::Private::headBg},
                                         {false, true, &ZELTable::Private::bodyText},
                                         {false, false, &ZELTable::Private::bodyBg}}) {
        t.addCustomColor(m.header, m.text, 2, 1, 0x112233);
        t.addCustomColor(m.header, m.text, 2, 1, 0x445566);  // replaced
        EXPECT_EQ((t.record()->*m.map).size(), 1u);
        uint32_t c = 0;
        EXPECT_TRUE(t.getCustomColor(m.header, m.text, 2, 1, c));
        // The map keeps the colour as it was given, without the alpha byte that the draw hook's
        // output carries.
        EXPECT_EQ(c, 0x445566u);
        EXPECT_EQ(t.removeCustomColor(m.header, m.text, 2, 1), 1);
        EXPECT_EQ(t.removeCustomColor(m.header, m.text, 2, 1), 0);
        // Puts an entry back, since the removal above left the map empty and clearing it would
        // prove nothing.
        t.addCustomColor(m.header, m.text, 0, 0, 1);
        t.clearCustomColor(m.header, m.text);
        EXPECT_FALSE(t.getCustomColor(m.header, m.text, 0, 0, c));
    }
}

// ------------------------------------------------------------------ the draw hook

TEST_F(TableLooks, DrawHookGivesEachCellItsLook) {
    Probe t;
    // Before any setter: the initial descriptors and text colour 0.
    t.setMainArg(0, 0, 300, 200, "A,A,80;B,B,80;C,C,80", 5, true, 15);
    lv_draw_rect_dsc_t init;
    lv_draw_rect_dsc_init(&init);
    // Cell ids count row by row: with three columns, id 4 is row 1, column 1.
    Drawn d = draw(t.bodyGrid(), 4);
    EXPECT_EQ(d.rect.bg_color.full, init.bg_color.full);
    EXPECT_EQ(d.label.color.full, 0u);
    EXPECT_EQ(d.label.font, LV_FONT_DEFAULT) << "the font the drawing chose stays";

    build(t);
    t.setSelected(1);
    // setSelected names only a row, so the column that a tap would record is written straight into
    // the record.
    const_cast<ZELTable::Private*>(t.record())->selCol = 2;
    struct Case {
        const char* what;
        LVTable* grid;
        uint32_t id;
        uint32_t bg, text;
    };
    const std::vector<Case> cases = {
        {"header cell", t.headerGrid(), 0, 0xFFC0C0C0u, 0xFF000000u},
        {"header of the tapped column", t.headerGrid(), 2, 0xFFA0A0A0u, 0xFF000000u},
        {"selected row", t.bodyGrid(), 3 * 1 + 0, 0xFF3060C0u, 0xFFFFFFFFu},
        {"selected cell", t.bodyGrid(), 3 * 1 + 2, 0xFF3060C0u, 0xFFFFFFFFu},
        {"plain row", t.bodyGrid(), 3 * 3 + 1, 0xFFFFFFFFu, 0xFF202020u},
    };
    for (const Case& k : cases) {
        d = draw(k.grid, k.id);
        EXPECT_EQ(d.rect.bg_color.full, k.bg) << k.what;
        EXPECT_EQ(d.label.color.full, k.text) << k.what;
    }
    // Row and cell share the background 0x3060C0, so only the opacity tells the selected cell from
    // the rest of its row.
    EXPECT_EQ(draw(t.bodyGrid(), 3 + 2).rect.bg_opa, 200) << "the selected cell";
    EXPECT_EQ(draw(t.bodyGrid(), 3 + 1).rect.bg_opa, 255);

    // Alignment: row 0's also aligns the header cell.
    t.setCellAlign(0, 1, 3);
    EXPECT_EQ(draw(t.headerGrid(), 1).label.align, 3);
    EXPECT_EQ(draw(t.bodyGrid(), 1).label.align, 3);
    EXPECT_EQ(draw(t.bodyGrid(), 3 + 1).label.align, 2);

    // Alternating rows.
    t.setColorMode(1);
    // Row 1 is selected and would not alternate, so rows 2 and 3 are used. Even rows take the
    // first data colour and odd rows the second, in both gradient stops, which makes each row a
    // flat colour.
    for (uint32_t row : {2u, 3u}) {
        d = draw(t.bodyGrid(), row * 3);
        EXPECT_EQ(d.rect.bg_grad.dir, static_cast<uint32_t>(LV_GRAD_DIR_VER));
        const uint32_t want = row % 2 ? 0xFFE0E0E0u : 0xFFFFFFFFu;
        EXPECT_EQ(d.rect.bg_grad.stops[0].color.full, want) << row;
        EXPECT_EQ(d.rect.bg_grad.stops[1].color.full, want) << row;
    }
    EXPECT_EQ(draw(t.bodyGrid(), 3).rect.bg_grad.dir, 0u) << "the selected row keeps its own look";

    // Custom colours win, on the grid they name; not on the selected row.
    t.addCustomColor(false, false, 3, 0, 0x00FF00);
    t.addCustomColor(false, true, 3, 0, 0x0000FF);
    t.addCustomColor(true, false, 0, 1, 0xFF0000);
    // Row 1 is the selected row, so this colour is stored but must not appear when id 3 is drawn
    // below.
    t.addCustomColor(false, false, 1, 0, 0x00FF00);
    d = draw(t.bodyGrid(), 9);
    EXPECT_EQ(d.rect.bg_color.full, 0xFF00FF00u);
    EXPECT_EQ(d.label.color.full, 0xFF0000FFu);
    EXPECT_EQ(draw(t.headerGrid(), 1).rect.bg_color.full, 0xFFFF0000u);
    // Body id 1 is row 0, column 1, the same coordinates the header colour was stored under.
    EXPECT_EQ(draw(t.bodyGrid(), 1).rect.bg_color.full, 0xFFFFFFFFu) << "a header colour is not a body colour";
    EXPECT_EQ(draw(t.bodyGrid(), 3).rect.bg_color.full, 0xFF3060C0u);

    // Other parts are left alone.
    d = draw(t.bodyGrid(), 9, LV_PART_MAIN);
    // Cell 9 has a custom background by now, so a hook that ignored the part would show here.
    EXPECT_EQ(d.rect.bg_color.full, init.bg_color.full);
}

// ------------------------------------------------------------------ touch

TEST_F(TableLooks, TapsSinglesDoublesAndScrolls) {
    Probe t;
    build(t);
    zel::data::TTable rows("looks_rows", "", "");
    rows.addColumn("A", "", 0);
    for (int r = 0; r < 5; ++r) rows.addRow(std::vector<std::string>{std::to_string(r)});
    t.bindData(&rows);
    Clicks clicks;
    t.onEventHandler(LV_EVENT_CLICKED, &clicks, static_cast<zel::LvEventHandler>(&Clicks::on));
    std::vector<bool> acks;
    // Replaces the record's acknowledge callback to log each call; true means a double tap.
    t.privateRecord()->acknowledge = [&](bool doubleTap) { acks.push_back(doubleTap); };

    struct Step {
        const char* what;
        int64_t ms;
        uint16_t row, col;
        std::vector<bool> acks;  // this step's acknowledgements
    };
    // Two taps on one row pair up when less than 300 ms apart: 299 - 0 = 299 does, 599 - 299 = 300
    // does not. The column may differ, as in the second step, but another row never pairs, even
    // after 100 ms.
    const std::vector<Step> steps = {
        {"first tap", 0, 1, 0, {false}},
        {"same row 299 ms later: single, then double", 299, 1, 1, {false, true}},
        {"same row 300 ms later: single", 599, 1, 1, {false}},
        {"another row 100 ms later: single", 699, 2, 0, {false}},
    };
    int evdev = pages().evdevCount();
    int n = 0;
    for (const Step& s : steps) {
        acks.clear();
        at(s.ms);
        tap(t, s.row, s.col);
        ++n;
        EXPECT_EQ(acks, s.acks) << s.what;
        EXPECT_EQ(clicks.n, n) << s.what;
        EXPECT_EQ(t.record()->selRow, s.row) << s.what;
        EXPECT_EQ(t.record()->selCol, s.col) << s.what;
        EXPECT_GE(pages().evdevCount(), evdev + 2) << "press and release notify";
        evdev = pages().evdevCount();
    }
    EXPECT_EQ(clicks.lastCode, LV_EVENT_CLICKED);
    EXPECT_EQ(clicks.sender, &t);
    EXPECT_EQ(rows.getSelectedIndex(), 2) << "the bound table's selection follows";
    uint16_t hr = 0, hc = 0;
    lv_table_get_selected_cell(t.headerGrid()->getObj(), &hr, &hc);
    EXPECT_EQ(hc, 0) << "the header's active column is the tapped one";

    // A release 6 px from its press is a scroll: nothing runs, the selection
    // is as before the press.
    acks.clear();
    at(800);
    const lv_point_t p = cell(t, 3, 2);
    pointer().press(p.x, p.y);
    pointer().move(p.x, static_cast<lv_coord_t>(p.y + 6));
    pointer().release();
    EXPECT_TRUE(acks.empty());
    EXPECT_EQ(clicks.n, n);
    EXPECT_EQ(t.record()->selRow, 2);
    EXPECT_EQ(t.getSelectedRow(), 2);

    // Outside every cell: never a double tap.
    lv_obj_set_width(t.bodyPanel()->getObj(), 300);
    // The three columns cover 3 * 80 = 240 px, so widening panel and grid to 300 leaves a strip
    // that belongs to the grid but to no cell.
    lv_obj_set_width(t.bodyGrid()->getObj(), 300);
    lv_obj_update_layout(lv_scr_act());
    const lv_point_t right = cell(t, 0, 2);
    for (int64_t ms : {900, 950}) {
        acks.clear();
        at(ms);
        // The last column's centre is 200 px into the grid; 60 more gives 260, which is 20 px past
        // the last cell. The two clicks are 50 ms apart, close enough to pair if they had hit a
        // row.
        pointer().click(static_cast<lv_coord_t>(right.x + 60), right.y);
        EXPECT_EQ(t.record()->selRow, -1);
        EXPECT_EQ(acks, (std::vector<bool>{false})) << ms;
    }
    // rows is declared after t and so destroyed first; the table has to let go of it before that.
    t.disBindData();
}

TEST_F(TableLooks, ARowDoubleTappedOnARecipe) {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    db->execute("DROP TABLE IF EXISTS T_LOOKS_RCP");
    ASSERT_TRUE(db->execute("CREATE TABLE T_LOOKS_RCP (LID INTEGER, LNAME TEXT)"));
    ASSERT_TRUE(db->execute("INSERT INTO T_LOOKS_RCP VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    zel::data::TRecipe recipe(nullptr, "looks_rcp", "T_LOOKS_RCP", "", "", db);
    Probe t;
    build(t);
    t.bindData(&recipe);
    lv_obj_update_layout(lv_scr_act());
    std::vector<std::pair<int, int>> edits;
    t.privateRecord()->editCell = [&](int row, int col) { edits.emplace_back(row, col); };
    t.setCellDoubleClickDisable(0, 1, true);

    at(0);
    tap(t, 0, 1);
    at(100);
    tap(t, 0, 1);
    EXPECT_TRUE(edits.empty()) << "double tap disabled for the cell";

    // 900 ms after the last tap, so this one starts a new pair; the tap at 1100 completes it and
    // asks for exactly one edit.
    at(1000);
    tap(t, 2, 0);
    at(1100);
    tap(t, 2, 0);
    EXPECT_EQ(edits, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(recipe.getSelectedIndex(), 2);
    t.disBindData();
}

TEST_F(TableLooks, AHandlerDeletingTheTableEndsTheRelease) {
    // Allocated with new because the click handler, not the test, deletes it.
    auto* t = new Probe();
    build(*t);
    Clicks clicks;
    clicks.deleteOnClick = t;
    t->onEventHandler(LV_EVENT_CLICKED, &clicks, static_cast<zel::LvEventHandler>(&Clicks::on));
    at(0);
    // Taken before the click, as the table can no longer be asked for its cells once the handler
    // has run.
    const lv_point_t p = cell(*t, 1, 1);
    pointer().click(p.x, p.y);  // ASan: nothing touches the table afterwards
    EXPECT_EQ(clicks.n, 1);
    EXPECT_EQ(clicks.deleteOnClick, nullptr);
    at(100);
    // The same spot again, 100 ms later: with the table gone, the click must not reach the
    // handler, so the count stays at 1.
    pointer().click(p.x, p.y);
    EXPECT_EQ(clicks.n, 1);
}
