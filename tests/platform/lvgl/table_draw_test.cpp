// Table drawing: a cell per ITEMS part with its id, descriptors a handler
// recolours (a selected row, alternating rows, a custom cell), merged cells
// as one rectangle, cropped text on one line, cut with dots where it is
// wider than its cell.
#include "LvTestKit.h"

#include <set>
#include <string>
#include <vector>

#include "lv_internal.h"

using namespace zel::lvkit;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// A 4 x 3 table of 60 x 30 cells at (10, 10), no borders or paddings
// around it, white cells with a text padding of 4.
class TableDraw : public LvKitTest {
protected:
    TableDraw() : LvKitTest(320, 240) {}
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_set_style_bg_color(lv_scr_act(), lv_color_hex(kWhite), 0);
        table = lv_table_create(lv_scr_act());
        lv_obj_set_pos(table, 10, 10);
        lv_obj_set_style_border_width(table, 0, 0);
        lv_obj_set_style_radius(table, 0, 0);
        lv_obj_set_style_border_width(table, 0, LV_PART_ITEMS);
        lv_obj_set_style_bg_color(table, lv_color_hex(kWhite), LV_PART_ITEMS);
        lv_obj_set_style_bg_opa(table, LV_OPA_COVER, LV_PART_ITEMS);
        lv_obj_set_style_text_color(table, lv_color_hex(kBlack), LV_PART_ITEMS);
        for (auto set : {lv_obj_set_style_pad_top, lv_obj_set_style_pad_bottom, lv_obj_set_style_pad_left,
                         lv_obj_set_style_pad_right}) {
            set(table, 0, 0);
            set(table, 4, LV_PART_ITEMS);
        }
        lv_table_set_col_cnt(table, 3);
        lv_table_set_row_cnt(table, 4);
        for (uint16_t c = 0; c < 3; ++c) lv_table_set_col_width(table, c, 60);
        for (uint16_t r = 0; r < 4; ++r)
            for (uint16_t c = 0; c < 3; ++c) lv_table_set_cell_value(table, r, c, "ii");
        rowH = lv_font_get_line_height(LV_FONT_DEFAULT) + 8;
    }
    Frame frame() {
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
    // A background pixel of cell (r, c): its top-left corner area.
    lv_point_t bgOf(int r, int c) const {
        return {static_cast<lv_coord_t>(10 + 60 * c + 1), static_cast<lv_coord_t>(10 + rowH * r + 1)};
    }
    lv_obj_t* table = nullptr;
    lv_coord_t rowH = 0;
};

// As a project's table hook colours its cells (selected row, alternating
// rows, one custom cell), recording every id it sees.
struct Look {
    uint16_t selRow = 1;
    std::vector<uint32_t> ids;
};
Look g_look;
void colourCells(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    if (d->part != LV_PART_ITEMS || d->class_p != &lv_table_class) return;
    lv_obj_t* t = lv_event_get_target(e);
    const uint16_t cols = lv_table_get_col_cnt(t);
    const uint32_t row = d->id / cols, col = d->id % cols;
    g_look.ids.push_back(d->id);
    d->rect_dsc->bg_opa = LV_OPA_COVER;
    d->rect_dsc->bg_grad.dir = LV_GRAD_DIR_NONE;
    if (row == g_look.selRow) {
        d->rect_dsc->bg_color = lv_color_hex(0x0000C0);
        d->label_dsc->color = lv_color_hex(0xFFFF00);
    } else {
        d->rect_dsc->bg_color = lv_color_hex(row % 2 ? 0xE0E0E0 : 0xFFFFFF);
    }
    if (row == 3 && col == 2) {
        d->rect_dsc->bg_color = lv_color_hex(0xC00000);
        d->label_dsc->color = lv_color_hex(0x00C000);
    }
    d->label_dsc->align = LV_TEXT_ALIGN_RIGHT;
}

TEST_F(TableDraw, HandlersColourRowsAndCellsAndSeeEveryId) {
    g_look = Look{};
    lv_table_set_cell_value(table, 1, 0, "WW");
    lv_table_set_cell_value(table, 3, 2, "WW");
    lv_obj_add_event_cb(table, colourCells, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    const Frame f = frame();
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 12; ++i) want.push_back(i);
    EXPECT_EQ(g_look.ids, want);
    auto at = [&](lv_point_t p) { return f.rgb(p.x, p.y); };
    EXPECT_EQ(at(bgOf(0, 0)), 0xFFFFFFu);
    EXPECT_EQ(at(bgOf(1, 1)), 0x0000C0u) << "the selected row";
    EXPECT_EQ(at(bgOf(2, 0)), 0xFFFFFFu);
    EXPECT_EQ(at(bgOf(3, 0)), 0xE0E0E0u) << "odd rows";
    EXPECT_EQ(at(bgOf(3, 2)), 0xC00000u) << "the custom cell";
    // Text colours: yellow ink in the selected row, green in the custom
    // cell, right-aligned (no ink in the cell's left half).
    auto inkIn = [&](int r, int c, uint32_t rgb, int from, int to) {
        int n = 0;
        for (lv_coord_t y = static_cast<lv_coord_t>(10 + rowH * r); y < 10 + rowH * (r + 1); ++y)
            for (lv_coord_t x = static_cast<lv_coord_t>(10 + 60 * c + from); x < 10 + 60 * c + to; ++x)
                n += channelDiff(f.rgb(x, y), rgb) < 100;
        return n;
    };
    EXPECT_GT(inkIn(1, 0, 0xFFFF00, 30, 60), 3);
    EXPECT_GT(inkIn(3, 2, 0x00C000, 30, 60), 3);
    EXPECT_EQ(inkIn(1, 0, 0xFFFF00, 0, 20), 0) << "aligned right";
}

TEST_F(TableDraw, SelectedCellTakesThePressedLook) {
    lv_obj_set_style_bg_color(table, lv_color_hex(0x00C000), LV_PART_ITEMS | LV_STATE_PRESSED);
    const lv_point_t p = bgOf(2, 1);
    pointer().press(static_cast<lv_coord_t>(p.x + 20), static_cast<lv_coord_t>(p.y + 5));
    Frame f = refreshAndGrab();
    EXPECT_EQ(f.rgb(p.x, p.y), 0x00C000u);
    EXPECT_EQ(f.rgb(bgOf(2, 0).x, bgOf(2, 0).y), kWhite);
    pointer().release();
    f = refreshAndGrab();
    EXPECT_EQ(f.rgb(p.x, p.y), kWhite);
}

TEST_F(TableDraw, MergedCellIsOneRectangleAndCroppedTextOneLine) {
    lv_obj_set_style_border_width(table, 2, LV_PART_ITEMS);
    lv_obj_set_style_border_color(table, lv_color_hex(kBlack), LV_PART_ITEMS);
    lv_obj_set_style_border_side(table, LV_BORDER_SIDE_FULL, LV_PART_ITEMS);
    lv_table_add_cell_ctrl(table, 0, 0, LV_TABLE_CELL_CTRL_MERGE_RIGHT);
    lv_table_set_cell_value(table, 0, 0, "");
    const char* longText = "wrap wrap wrap wrap wrap wrap";
    lv_table_set_cell_value(table, 2, 0, longText);
    lv_table_set_cell_value(table, 3, 0, longText);
    lv_table_add_cell_ctrl(table, 3, 0, LV_TABLE_CELL_CTRL_TEXT_CROP);
    const Frame f = frame();
    // No border between the merged columns 0 and 1 of row 0, one between 1
    // and 2.
    const lv_coord_t midY = static_cast<lv_coord_t>(10 + rowH / 2);
    int dark01 = 0, dark12 = 0;
    for (lv_coord_t x = 66; x <= 73; ++x) dark01 += dark(f.rgb(x, midY));
    for (lv_coord_t x = 126; x <= 133; ++x) dark12 += dark(f.rgb(x, midY));
    EXPECT_EQ(dark01, 0);
    EXPECT_GT(dark12, 0);
    // The wrapping cell's row grew to several lines; the cropped one kept a
    // single line (its row no taller than a plain one).
    lv_area_t a;
    lv_obj_get_coords(table, &a);
    const lv_coord_t line = lv_font_get_line_height(LV_FONT_DEFAULT);
    EXPECT_GE(a.y2 - a.y1 + 1, 3 * rowH + 2 * line + 8);
    // Ink rows inside the cropped cell (the last row, inside its borders).
    const lv_coord_t y3 = static_cast<lv_coord_t>(a.y2 - rowH + 1);
    std::set<int> inkRows;
    for (lv_coord_t y = static_cast<lv_coord_t>(y3 + 3); y < a.y2 - 2; ++y)
        for (lv_coord_t x = 14; x < 66; ++x)
            if (dark(f.rgb(x, y))) inkRows.insert(y);
    ASSERT_FALSE(inkRows.empty());
    EXPECT_LE(*inkRows.rbegin() - *inkRows.begin(), line) << "one line of text";
}

// A cropped cell wider than its column shows the start that fits with
// "..." after it, as if that were its text; the cell keeps its whole text.
// A text that fits is drawn as it is.
TEST_F(TableDraw, ACroppedCellTooLongForItsWidthEndsInDots) {
    const lv_coord_t textW = 60 - 2 * 4;
    auto width = [](const std::string& t) {
        lv_point_t size;
        lv_txt_get_size(&size, t.c_str(), LV_FONT_DEFAULT, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
        return size.x;
    };
    // The expected text, from the public measure: as many letters as fit
    // beside the dots.
    std::string cut;
    while (width(cut + "m...") <= textW) cut += "m";
    ASSERT_FALSE(cut.empty());
    struct Case {
        std::string text;
        std::string looksLike;
    } const cases[] = {
        {std::string(100000, 'm'), cut + "..."},
        {std::string(cut.size() + 2, 'm') + "\nsecond line", cut + "..."},
        {"mm", "mm"},
    };
    auto cellPixels = [&](const std::string& text) {
        lv_table_set_cell_value(table, 1, 1, text.c_str());
        lv_table_add_cell_ctrl(table, 1, 1, LV_TABLE_CELL_CTRL_TEXT_CROP);
        const Frame f = frame();
        std::vector<uint32_t> px;
        for (lv_coord_t y = static_cast<lv_coord_t>(10 + rowH); y < 10 + 2 * rowH; ++y)
            for (lv_coord_t x = 70; x < 130; ++x) px.push_back(f.rgb(x, y));
        return px;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.looksLike);
        const std::vector<uint32_t> drawn = cellPixels(c.text);
        EXPECT_EQ(lv_table_get_cell_value(table, 1, 1), c.text);
        EXPECT_EQ(lv_table_get_row_height(table, 1), rowH) << "still one line";
        EXPECT_EQ(drawn, cellPixels(c.looksLike));
        int ink = 0;
        for (uint32_t p : drawn) ink += dark(p);
        EXPECT_GT(ink, 0);
    }
}

}  // namespace
