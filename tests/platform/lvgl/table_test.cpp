// Table: the grid growing and shrinking, formatted texts, cell controls,
// row heights from the item style, the selected cell under presses, code
// and arrow keys.
#include "LvTestKit.h"

#include <numeric>
#include <string>

#include "lv_internal.h"

using zel::lvkit::LvKitTest;
using zel::lvkit::Recorder;

namespace {

// Drives a table widget through its setters, a pointer and a keypad, then reads the outcome back
// through the table's getters. SetUp builds the one table that the tests share as `table`, with
// item paddings of 8 and a fixed font, and measures `line`, the height of one text line. Expected
// row heights are built from these two: a row of n lines is n * line + 16. Selection tests compare
// selected() with a row and column pair, where kNone twice means no cell.
class Table : public LvKitTest {
protected:
    // Overriding SetUp replaces the base one, so it is called by hand, ahead of the first lv_
    // call.
    void SetUp() override {
        LvKitTest::SetUp();
        table = lv_table_create(lv_scr_act());
        // A fatal failure inside SetUp makes GoogleTest skip the test body, so no test runs on a
        // null table.
        ASSERT_NE(table, nullptr);
        lv_obj_set_pos(table, 10, 10);
        // Top and bottom together are the 16 added to row heights below. Left and right take 16
        // from a column, so one of 46 pixels leaves 30 for text.
        lv_obj_set_style_pad_top(table, 8, LV_PART_ITEMS);
        lv_obj_set_style_pad_bottom(table, 8, LV_PART_ITEMS);
        lv_obj_set_style_pad_left(table, 8, LV_PART_ITEMS);
        lv_obj_set_style_pad_right(table, 8, LV_PART_ITEMS);
        lv_obj_set_style_text_font(table, &lv_font_montserrat_14, LV_PART_ITEMS);
        line = lv_font_get_line_height(&lv_font_montserrat_14);
    }
    // The width limit is LV_COORD_MAX, so the text is not wrapped and the result is its natural
    // width.
    lv_coord_t textWidth(const char* t) {
        lv_point_t s;
        lv_txt_get_size(&s, t, &lv_font_montserrat_14, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
        return s.x;
    }
    // The point in the middle of cell (row, col) on the screen.
    lv_point_t cellCentre(uint16_t row, uint16_t col) { return zel::lvkit::table_cell_centre(table, row, col); }
    // Gives {kNone, kNone} when nothing is selected.
    std::pair<uint16_t, uint16_t> selected() {
        uint16_t r = 0, c = 0;
        lv_table_get_selected_cell(table, &r, &c);
        return {r, c};
    }
    lv_obj_t* table = nullptr;
    // Height of one line without padding, read from the font so that the expectations hold no
    // fixed pixel height.
    lv_coord_t line = 0;
};

// Marks a missing row as well as a missing column, so "no selection" is this value in both places.
constexpr uint16_t kNone = LV_TABLE_CELL_NONE;
using Cell = std::pair<uint16_t, uint16_t>;

// The grid starts as 1 x 1. Writing cell (5, 3) must make it 6 rows by 4 columns, since indexes
// count from zero.
TEST_F(Table, GridGrowsToACellWrittenBeyondItAndShrinkFreesCells) {
    EXPECT_EQ(lv_table_get_row_cnt(table), 1);
    EXPECT_EQ(lv_table_get_col_cnt(table), 1);
    // Written before the grid grows, so this text has to survive the column count going from 1 to
    // 4.
    lv_table_set_cell_value(table, 0, 0, "keep");
    lv_table_set_cell_value(table, 5, 3, "far");
    EXPECT_EQ(lv_table_get_row_cnt(table), 6);
    EXPECT_EQ(lv_table_get_col_cnt(table), 4);
    EXPECT_STREQ(lv_table_get_cell_value(table, 0, 0), "keep");
    EXPECT_STREQ(lv_table_get_cell_value(table, 5, 3), "far");
    EXPECT_STREQ(lv_table_get_cell_value(table, 2, 2), "");
    EXPECT_STREQ(lv_table_get_cell_value(table, 60, 60), "") << "outside the grid";

    // The string is overwritten after the call, so the cell can only still read "copied" if the
    // table holds its own copy.
    std::string owned = "copied";
    lv_table_set_cell_value(table, 1, 1, owned.c_str());
    owned.assign("changed");
    EXPECT_STREQ(lv_table_get_cell_value(table, 1, 1), "copied");

    lv_table_set_cell_value_fmt(table, 2, 0, "%d-%s-%.1f", 7, "x", 2.5);
    EXPECT_STREQ(lv_table_get_cell_value(table, 2, 0), "7-x-2.5");

    // Columns added later are as wide as the first ones were made.
    lv_table_set_col_cnt(table, 2);
    // In the 2 x 2 grid cells (0, 0) and (1, 1) remain, while (5, 3) and (2, 0) fall outside it.
    lv_table_set_row_cnt(table, 2);
    EXPECT_STREQ(lv_table_get_cell_value(table, 1, 1), "copied");
    EXPECT_STREQ(lv_table_get_cell_value(table, 5, 3), "");
    // Back to 6 x 4, which puts (5, 3) in range again. It must now read as a new empty cell, not
    // as "far".
    lv_table_set_col_cnt(table, 4);
    lv_table_set_row_cnt(table, 6);
    EXPECT_STREQ(lv_table_get_cell_value(table, 5, 3), "") << "a dropped cell does not come back";
    EXPECT_STREQ(lv_table_get_cell_value(table, 0, 0), "keep");
    EXPECT_EQ(lv_table_get_col_width(table, 3), lv_table_get_col_width(table, 0));
}

// Both oversized requests must leave the 1 x 1 grid and its text as they were. The first would
// need 60001 x 60001 cells, about 3.6 billion.
TEST_F(Table, GridTooLargeIsRefusedAndChangesNothing) {
    lv_table_set_cell_value(table, 0, 0, "a");
    // Cleared here so that the count at the end covers just the two refused calls, one warning
    // each.
    kit().clearLog();
    lv_table_set_cell_value(table, 60000, 60000, "huge");
    lv_table_set_row_cnt(table, LV_TABLE_CELL_NONE);
    EXPECT_EQ(lv_table_get_row_cnt(table), 1);
    EXPECT_EQ(lv_table_get_col_cnt(table), 1);
    EXPECT_STREQ(lv_table_get_cell_value(table, 0, 0), "a");
    EXPECT_EQ(kit().warnings(), 2u);
}

TEST_F(Table, CellControlsArePerCell) {
    lv_table_set_col_cnt(table, 2);
    lv_table_set_row_cnt(table, 2);
    // Controls are bits, so two can be set in one call. The checks then ask for each bit alone,
    // and look at the cells above and to the right for leaks.
    lv_table_add_cell_ctrl(table, 1, 0, LV_TABLE_CELL_CTRL_MERGE_RIGHT | LV_TABLE_CELL_CTRL_CUSTOM_2);
    EXPECT_TRUE(lv_table_has_cell_ctrl(table, 1, 0, LV_TABLE_CELL_CTRL_MERGE_RIGHT));
    EXPECT_TRUE(lv_table_has_cell_ctrl(table, 1, 0, LV_TABLE_CELL_CTRL_CUSTOM_2));
    EXPECT_FALSE(lv_table_has_cell_ctrl(table, 1, 0, LV_TABLE_CELL_CTRL_TEXT_CROP));
    EXPECT_FALSE(lv_table_has_cell_ctrl(table, 0, 0, LV_TABLE_CELL_CTRL_MERGE_RIGHT));
    EXPECT_FALSE(lv_table_has_cell_ctrl(table, 1, 1, LV_TABLE_CELL_CTRL_CUSTOM_2));
    lv_table_set_cell_value(table, 1, 0, "text");
    EXPECT_TRUE(lv_table_has_cell_ctrl(table, 1, 0, LV_TABLE_CELL_CTRL_CUSTOM_2)) << "kept when the text changes";
    // Clearing one bit must leave the other bit of the same cell set.
    lv_table_clear_cell_ctrl(table, 1, 0, LV_TABLE_CELL_CTRL_CUSTOM_2);
    EXPECT_FALSE(lv_table_has_cell_ctrl(table, 1, 0, LV_TABLE_CELL_CTRL_CUSTOM_2));
    EXPECT_TRUE(lv_table_has_cell_ctrl(table, 1, 0, LV_TABLE_CELL_CTRL_MERGE_RIGHT));
    // Asking about a cell outside the 2 x 2 grid answers false.
    EXPECT_FALSE(lv_table_has_cell_ctrl(table, 9, 9, LV_TABLE_CELL_CTRL_MERGE_RIGHT));
}

// Row heights with item paddings of 8 in the 14-pixel font.
TEST_F(Table, RowHeightFollowsTheTallestCell) {
    // Two short words that fit a 30-pixel text width one at a time only.
    ASSERT_LE(textWidth("ab"), 30);
    // These checks tie the font to the cases: 46 pixels less 16 of padding leave 30, so each word
    // fits alone but "ab cd" has to break at its space.
    ASSERT_LE(textWidth("cd"), 30);
    ASSERT_GT(textWidth("ab cd"), 30);
    ASSERT_LE(textWidth("ab cd"), 200);
    // Text and control go to cell (0, 0), and `lines` is the number of text lines expected in row
    // 0.
    struct Case {
        const char* name;
        lv_coord_t col0, col1;
        const char* text;
        lv_table_cell_ctrl_t ctrl;
        int lines;
    };
    // Wrapping at 46 gives two lines, so 2 * line + 16. Merged with its 200-pixel neighbour the
    // same cell has 46 + 200 - 16 = 230 for text and needs one line. An empty row still counts as
    // one line.
    const Case cases[] = {
        {"one line", 200, 100, "ab cd", 0, 1},
        {"wraps in a narrow column", 46, 100, "ab cd", 0, 2},
        {"cropped stays one line", 46, 100, "ab cd", LV_TABLE_CELL_CTRL_TEXT_CROP, 1},
        {"merged right uses both widths", 46, 200, "ab cd", LV_TABLE_CELL_CTRL_MERGE_RIGHT, 1},
        {"empty row", 46, 100, "", 0, 1},
        {"line breaks", 200, 100, "a\nb\nc", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_table_set_col_cnt(table, 2);
        lv_table_set_row_cnt(table, 2);
        lv_table_set_col_width(table, 0, c.col0);
        lv_table_set_col_width(table, 1, c.col1);
        // All cases use the same table and controls outlive a text change. Without this, the crop
        // bit of the third case would still be set when "a\nb\nc" is expected to take three lines.
        lv_table_clear_cell_ctrl(table, 0, 0, 0xFF);
        lv_table_add_cell_ctrl(table, 0, 0, c.ctrl);
        lv_table_set_cell_value(table, 0, 0, c.text);
        // Row 1 is the constant: it must stay one line high whatever happens to row 0.
        lv_table_set_cell_value(table, 1, 1, "x");
        EXPECT_EQ(lv_table_get_row_height(table, 0), c.lines * line + 16);
        EXPECT_EQ(lv_table_get_row_height(table, 1), line + 16);
    }
    EXPECT_EQ(lv_table_get_row_height(table, 7), 0) << "outside the grid";
}

// Each height is read straight after a change, with no layout update in between, so the getter
// itself must give the new value.
TEST_F(Table, RowHeightsFollowStyleAndWidthChanges) {
    lv_table_set_col_width(table, 0, 46);
    lv_table_set_cell_value(table, 0, 0, "ab cd");
    EXPECT_EQ(lv_table_get_row_height(table, 0), 2 * line + 16);
    lv_table_set_col_width(table, 0, 300);
    EXPECT_EQ(lv_table_get_row_height(table, 0), line + 16);
    lv_obj_set_style_pad_top(table, 20, LV_PART_ITEMS);
    // The top padding is now 20 and the bottom one still 8, which makes 28.
    EXPECT_EQ(lv_table_get_row_height(table, 0), line + 28);
    // Line space counts between lines only, so two lines add a single gap of 4.
    lv_obj_set_style_text_line_space(table, 4, LV_PART_ITEMS);
    lv_table_set_cell_value(table, 0, 0, "a\nb");
    EXPECT_EQ(lv_table_get_row_height(table, 0), 2 * line + 4 + 28);
}

// The header grid's height is its first row's height; the body's the sum
// of its rows; a content-sized table is exactly as large as its cells.
TEST_F(Table, ContentSizeIsTheSumOfColumnsAndRows) {
    // Only the columns are set by count; the three rows come from the writes to rows 1 and 2
    // below.
    lv_table_set_col_cnt(table, 3);
    lv_table_set_col_width(table, 0, 80);
    lv_table_set_col_width(table, 1, 46);
    lv_table_set_col_width(table, 2, 120);
    lv_table_set_cell_value(table, 0, 0, "head");
    // This text wraps in its 46-pixel column, so row 1 is two lines high while rows 0 and 2 have
    // one each.
    lv_table_set_cell_value(table, 1, 1, "ab cd");
    lv_table_set_cell_value(table, 2, 2, "x");
    lv_coord_t sum = 0;
    for (uint16_t r = 0; r < lv_table_get_row_cnt(table); ++r) sum += lv_table_get_row_height(table, r);
    EXPECT_EQ(lv_table_get_row_height(table, 0), line + 16);
    EXPECT_EQ(sum, (line + 16) * 2 + 2 * line + 16);
    // The object's size comes from the layout, so it must be brought up to date before the size
    // getters are read.
    lv_obj_update_layout(table);
    EXPECT_EQ(lv_obj_get_content_width(table), 80 + 46 + 120);
    EXPECT_EQ(lv_obj_get_content_height(table), sum);
    // Both side borders. The width check adds nothing else to the 246 pixels of columns, so it
    // also relies on the main part having no side padding.
    const lv_coord_t frame = 2 * lv_obj_get_style_border_width(table, LV_PART_MAIN);
    EXPECT_EQ(lv_obj_get_width(table), 246 + frame);
}

TEST_F(Table, PressSelectsTheCellUnderThePointer) {
    lv_table_set_row_cnt(table, 3);
    lv_table_set_col_cnt(table, 3);
    for (uint16_t c = 0; c < 3; ++c) lv_table_set_col_width(table, c, 100);
    lv_table_set_cell_value(table, 0, 0, "merged");
    lv_table_add_cell_ctrl(table, 0, 0, LV_TABLE_CELL_CTRL_MERGE_RIGHT);
    // The columns take 300 of the 500 pixels, so a tap beyond them can still land on the table.
    lv_obj_set_size(table, 500, 300);  // room outside every cell
    Recorder rec;
    rec.attach(table);

    lv_point_t p = cellCentre(2, 1);
    pointer().press(p.x, p.y);
    // The cell is selected as soon as the pointer goes down, before any release.
    EXPECT_EQ(selected(), Cell(2, 1));
    // While held it follows the finger.
    p = cellCentre(1, 2);
    pointer().move(p.x, p.y);
    EXPECT_EQ(selected(), Cell(1, 2));
    pointer().release();
    EXPECT_EQ(selected(), Cell(1, 2)) << "kept after the release";
    // The pointer visited two cells, but press, move and release together report one change.
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u);

    p = cellCentre(0, 1);  // the second column of a merged cell
    pointer().click(p.x, p.y);
    // The covered column belongs to the merged cell, so the selection names the cell where the
    // merge starts.
    EXPECT_EQ(selected(), Cell(0, 0));

    // The centre lies 50 pixels from the column's right edge, so 120 further is 70 past the
    // columns. This tap must also clear the selection of (0, 0).
    p = cellCentre(1, 2);
    pointer().click(static_cast<lv_coord_t>(p.x + 120), p.y);  // right of the last column
    EXPECT_EQ(selected(), std::make_pair(kNone, kNone));
    p = cellCentre(2, 0);
    pointer().click(p.x, static_cast<lv_coord_t>(p.y + 100));  // below the last row
    EXPECT_EQ(selected(), std::make_pair(kNone, kNone));
    // One event comes from the drag and one from the merged cell; the two outside taps add none.
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 2u) << "a tap outside every cell reports nothing";
}

TEST_F(Table, SelectedCellFromCodeIsSilent) {
    lv_table_set_row_cnt(table, 4);
    lv_table_set_col_cnt(table, 2);
    Recorder rec;
    // Limits the recorder to these three codes, so an empty list at the end means that none of
    // them was sent.
    rec.setCodes({LV_EVENT_VALUE_CHANGED, LV_EVENT_PRESSED, LV_EVENT_RELEASED});
    rec.attach(table);
    struct Case {
        uint16_t row, col;
        std::pair<uint16_t, uint16_t> expect;
    };
    // A valid cell comes before the first outside one and before the explicit kNone pair, so there
    // the empty result is the work of that call and not a leftover.
    const Case cases[] = {
        {3, 0, {3, 0}},
        {1, 1, {1, 1}},
        {4, 0, {kNone, kNone}},  // row outside
        {0, 2, {kNone, kNone}},  // column outside
        {0, 0, {0, 0}},
        {kNone, kNone, {kNone, kNone}},
    };
    for (const Case& c : cases) {
        lv_table_set_selected_cell(table, c.row, c.col);
        EXPECT_EQ(selected(), c.expect) << c.row << "," << c.col;
    }
    lv_table_set_selected_cell(table, 3, 1);
    // Row 3 no longer exists in two rows, so the selection must be dropped, again without an
    // event.
    lv_table_set_row_cnt(table, 2);
    EXPECT_EQ(selected(), std::make_pair(kNone, kNone)) << "the selected row went away";
    EXPECT_TRUE(rec.events().empty());
}

TEST_F(Table, ArrowKeysMoveTheSelection) {
    lv_table_set_row_cnt(table, 2);
    lv_table_set_col_cnt(table, 2);
    ASSERT_TRUE(lv_obj_has_flag(table, LV_OBJ_FLAG_CLICKABLE));
    // A default group may or may not exist by now; one is made only if it is missing.
    lv_group_t* g = lv_group_get_default();
    if (g == nullptr) {
        g = lv_group_create();
        lv_group_set_default(g);
    }
    // Keys go to the focused object of the group, so the table has to be both a member and
    // focused.
    lv_group_add_obj(g, table);
    lv_group_focus_obj(table);
    struct Step {
        uint32_t key;
        std::pair<uint16_t, uint16_t> expect;
    };
    // Every step starts from the cell the one before it left, so the order matters. Right moves on
    // to the next row at a row's end, and the first and last cells hold the selection at the
    // edges.
    const Step steps[] = {
        {LV_KEY_DOWN, {0, 0}},   // the first key selects the first cell
        {LV_KEY_RIGHT, {0, 1}},
        {LV_KEY_RIGHT, {1, 0}},  // wraps into the next row
        {LV_KEY_RIGHT, {1, 1}},
        {LV_KEY_RIGHT, {1, 1}},  // the last cell stays
        {LV_KEY_DOWN, {1, 1}},
        {LV_KEY_UP, {0, 1}},
        {LV_KEY_LEFT, {0, 0}},
        {LV_KEY_LEFT, {0, 0}},
    };
    for (const Step& s : steps) {
        keypad(g).key(s.key);
        EXPECT_EQ(selected(), s.expect) << "key " << s.key;
    }
}

TEST_F(Table, IsEditableAndJoinsTheDefaultGroup) {
    lv_group_t* g = lv_group_create();
    // A widget joins the default group when it is created, so the group is set first and a second
    // table is made; the one from SetUp is older than this group.
    lv_group_set_default(g);
    lv_obj_t* t = lv_table_create(lv_scr_act());
    EXPECT_EQ(lv_obj_get_group(t), g);
    EXPECT_TRUE(zel::lv::classAttr(t->class_p, &lv_obj_class_t::editable));
}

}  // namespace
