// test-labels: threads
// The table widget: construction and its styles, columns from text, header
// texts and their translation, the grids, binding (the inner table is bound
// whenever nothing else is), paging over a real table view, the cell fill,
// views outliving the tables bound to them, and the table-source test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/AppRuntime.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/LanguageMgrBase.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "type/TInt.h"
#include "type/TLong.h"
#include "type/TRecipe.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "widgets/LVTable.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELWidgetInfo.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::LVTable;
using zel::ZELTable;
using zel::base::internal::Wiring;
using zel::data::TTable;
using zel::data::TTableView;

namespace {

// Drives a ZELTable through construction, column set-up, binding, paging, dragging and deletion,
// and reads back its grids and its record. Rows come from numbered(), whose contents follow from
// the row number, or from the 120-row database table of TableWidgetPaging. Binding fills the grid
// at once, but later changes of a variable are queued and need pump() before they show. Many tests
// bind a local variable that is destroyed before the table, so they unbind at the end. The
// language is shared by the tests; the fixture sets it back after each one.
zel::IVariable* language() { return Wiring::varManager()->get(zel::constant::SysVar::Language); }

// The body grid's column `col`, rows 0 .. n-1.
std::vector<std::string> bodyColumnTable(ZELTable& t, int col, int n) {
    std::vector<std::string> out;
    for (int r = 0; r < n; ++r) out.push_back(t.bodyGrid()->getCellValue(r, col));
    return out;
}
// Reads one text for each column in the table's record, as getHeaderText gives it, so translated
// headers appear here in their translation.
std::vector<std::string> headers(ZELTable& t) {
    std::vector<std::string> out;
    for (size_t c = 0; c < t.record()->columns.size(); ++c) out.push_back(t.getHeaderText(static_cast<int>(c)));
    return out;
}

// A table of `rows` rows with columns ID, NAME, VAL (row i: i+1, "n<i+1>",
// (i+1) * 1.5).
std::unique_ptr<TTable> numbered(int rows, const std::string& name = "t") {
    auto t = std::make_unique<TTable>(name, "ID", "NAME");
    t->addColumn("ID", "", 0);
    t->addColumn("NAME", "", 0);
    t->addColumn("VAL", "", 0);
    // VAL goes through std::to_string, which writes six decimals: row 1 holds "1.500000". A cell
    // that shows "1.50" has therefore been formatted by the table.
    for (int i = 1; i <= rows; ++i)
        t->addRow(std::vector<std::string>{std::to_string(i), "n" + std::to_string(i), std::to_string(i * 1.5)});
    return t;
}

// Runs each test with a BuiltinDefaultFont and hands the next one a panel in Chinese.
class TableWidget : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        font_ = std::make_unique<BuiltinDefaultFont>();
    }
    void TearDown() override {
        // Runs after a failed assertion too, so a test may stop halfway in another language. The
        // pump delivers the change while the font still exists.
        language()->set("zh_CN");
        pump();
        font_.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<BuiltinDefaultFont> font_;
};

}  // namespace

// ------------------------------------------------------------------ construction and columns

TEST_F(TableWidget, NewTableAndItsStyles) {
    ZELTable t(kitRuntime(), nullptr, "t");
    // LVGL works out sizes lazily; without this the width and height below could still be old
    // values.
    lv_obj_update_layout(lv_scr_act());
    EXPECT_EQ(t.widgetType(), 20);
    EXPECT_EQ(t.getWidth(), 400);
    EXPECT_EQ(t.getHeight(), 200);
    EXPECT_TRUE(t.record()->columns.empty());
    EXPECT_EQ(t.getPageSize(), 0);
    EXPECT_EQ(t.record()->sourceKind, zel::TableSource::None);
    EXPECT_EQ(t.record()->classMax, 99);
    EXPECT_EQ(t.record()->levelMask, 15);
    EXPECT_EQ(t.record()->pressX, -999);
    ASSERT_NE(t.record()->inner, nullptr);
    // A new table is already bound to its own inner table, so getVariable() has something to
    // return before any bindData.
    EXPECT_EQ(t.getVariable(), t.record()->inner);
    EXPECT_EQ(t.getData(), t.record()->inner);
    EXPECT_EQ(t.headerGrid()->widgetType(), 19);
    EXPECT_EQ(t.bodyGrid()->getParentWidget(), t.bodyPanel());

    lv_obj_t* o = t.getObj();
    EXPECT_EQ(lv_obj_get_style_pad_left(o, LV_PART_MAIN), -1) << "paddings -1, not 0";
    EXPECT_EQ(lv_obj_get_style_pad_bottom(o, LV_PART_MAIN), -1);
    // Drawn after the children, so the two grids inside cannot cover the table's border.
    EXPECT_TRUE(lv_obj_get_style_border_post(o, LV_PART_MAIN));
    EXPECT_EQ(lv_obj_get_style_border_width(o, LV_PART_MAIN), 1);
    EXPECT_EQ(lv_obj_get_style_border_color(o, LV_PART_MAIN).full, 0xFFC0C0C0u);
    EXPECT_TRUE(lv_obj_has_flag(o, LV_OBJ_FLAG_SCROLLABLE));
    // Columns may be wider together than the widget; the table scrolls sideways, with header and
    // body moving together.
    EXPECT_EQ(lv_obj_get_scroll_dir(o), LV_DIR_HOR);
    lv_obj_t* body = t.bodyGrid()->getObj();
    // LV_PART_ITEMS is the part that styles a table's cells: the body's cells are padded by 8, the
    // header's by 0.
    EXPECT_EQ(lv_obj_get_style_pad_top(body, LV_PART_ITEMS), 8);
    EXPECT_EQ(lv_obj_get_style_text_align(body, LV_PART_ITEMS), LV_TEXT_ALIGN_CENTER);
    EXPECT_EQ(lv_obj_get_style_border_width(body, LV_PART_MAIN), 0);
    EXPECT_EQ(lv_obj_get_style_pad_top(t.headerGrid()->getObj(), LV_PART_ITEMS), 0);
    EXPECT_EQ(lv_obj_get_style_border_color(t.headerGrid()->getObj(), LV_PART_MAIN).full, 0xFF00FFFFu);
}

TEST_F(TableWidget, ColumnsFromText) {
    ZELTable t(kitRuntime(), nullptr, "t");
    // Entries are separated by semicolons and hold field, header, width and, if wanted, decimals,
    // which default to 0. Only the low four bits of the kind count: 0x31 & 15 is 1.
    t.setMainArg(10, 20, 300, 150, "a,A,80,2;b,B,60", 4, true, 0x31);
    ASSERT_EQ(t.record()->columns.size(), 2u);
    EXPECT_EQ(t.record()->columns[0].field, "a");
    EXPECT_EQ(t.record()->columns[0].decimals, 2);
    EXPECT_EQ(t.record()->columns[1].decimals, 0);
    EXPECT_EQ(t.record()->columns[1].width, 60);
    EXPECT_EQ(t.record()->sourceKind, 1) << "kind & 15";
    EXPECT_EQ(t.getPageSize(), 4);
    EXPECT_EQ(t.bodyGrid()->getRowCnt(), 4);
    EXPECT_EQ(t.headerGrid()->getColCnt(), 2);
    EXPECT_EQ(t.bodyGrid()->getColWidth(0), 80);
    EXPECT_EQ(t.headerGrid()->getColWidth(1), 60);
    EXPECT_EQ(t.record()->inner->getColumnNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(t.headerGrid()->hasCellCtrl(0, 0, LV_TABLE_CELL_CTRL_TEXT_CROP)) << "wrap on";

    // An entry of two fields changes nothing, geometry and kind included.
    t.setMainArg(99, 99, 10, 10, "x,X,50;y,Y", 9, false, 5);
    // Lays the screen out first, so that a wrongly accepted position of 99 would show up in
    // getX().
    lv_obj_update_layout(lv_scr_act());
    EXPECT_EQ(t.record()->columns.size(), 2u);
    EXPECT_EQ(t.record()->sourceKind, 1);
    EXPECT_EQ(t.getX(), 10);
    EXPECT_EQ(t.getPageSize(), 4);

    // Wrap off crops the header and the body rows; rowCnt -1 keeps the page
    // size (and the crop reaches no body row).
    t.setMainArg(10, 20, 300, 150, "a,A,80;b,B,60", 3, false, 0);
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(t.headerGrid()->hasCellCtrl(0, c, LV_TABLE_CELL_CTRL_TEXT_CROP));
        // Three rows were asked for, and each of them must carry the crop flag in both columns.
        for (int r = 0; r < 3; ++r) EXPECT_TRUE(t.bodyGrid()->hasCellCtrl(r, c, LV_TABLE_CELL_CTRL_TEXT_CROP));
    }
    t.setMainArg(-1, -1, -1, -1, "p,P,40;q,Q,40;s,S,40", -1, false, 0);
    EXPECT_EQ(t.getPageSize(), 3);
    EXPECT_EQ(t.record()->columns.size(), 3u);
    EXPECT_EQ(t.getX(), 10) << "negative geometry keeps the place";
    EXPECT_FALSE(t.bodyGrid()->hasCellCtrl(0, 2, LV_TABLE_CELL_CTRL_TEXT_CROP));

    // A field listed twice: both columns show it.
    t.setMainArg(0, 0, 300, 150, "NAME,N1,80;ID,I,40;NAME,N2,80", 2, true, 15);
    // The inner table holds each field once, in the order first seen, while the grid still has
    // three columns.
    EXPECT_EQ(t.record()->inner->getColumnNames(), (std::vector<std::string>{"NAME", "ID"}));
    auto rows = numbered(2);
    t.bindData(rows.get());
    EXPECT_EQ(bodyColumnTable(t, 0, 2), (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ(bodyColumnTable(t, 2, 2), (std::vector<std::string>{"n1", "n2"}));
    // rows is declared after t and destroyed before it, so the binding has to end here.
    t.disBindData();
}

TEST_F(TableWidget, HeadersAndTheirTranslation) {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    db->execute("CREATE TABLE IF NOT EXISTS S_I18N (LANGAUGE TEXT, TAG TEXT, TRANS TEXT, FONT TEXT)");
    // The table may hold other tests' rows, so only the two tags used here are removed before they
    // are inserted anew.
    db->execute("DELETE FROM S_I18N WHERE TAG IN ('温度', '压力值')");
    ASSERT_TRUE(db->execute("INSERT INTO S_I18N VALUES ('en_US', '温度', 'Temperature', ''), "
                            "('en_US', '压力值', 'Pressure', '')"));
    auto* rt = dynamic_cast<zel::AppRuntime*>(kitRuntime());
    ASSERT_NE(rt, nullptr);
    // Remembered because the replacement below is a local object; the runtime must have this one
    // back before the test ends.
    zel::ILanguageManager* before = rt->getILanguageMgr();
    zel::LanguageMgrBase fresh(rt);
    rt->setILanguageMgr(&fresh);

    // The language is changed before the table is built, so the first check is about texts
    // translated while the columns are set, not about a later change.
    language()->set("en_US");
    pump();
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 100, "a,_L温度,80;b,ID,40;c,压力值,80;d,_L,40", 1, true, 15);
    // Both "_L温度" and the unmarked "压力值" are translated on building. "ID" has no translation, and
    // a bare "_L" has no text to look up, so both stay.
    EXPECT_EQ(headers(t), (std::vector<std::string>{"Temperature", "ID", "Pressure", "_L"}));

    language()->set("zh_CN");
    pump();
    EXPECT_EQ(headers(t), (std::vector<std::string>{"温度", "ID", "Pressure", "_L"}))
        << "a language change rewrites the _L headers only";
    language()->set("en_US");
    pump();
    EXPECT_EQ(t.getHeaderText(0), "Temperature");

    // Unlike the column text of setMainArg, the marker is not interpreted here, so it stays
    // visible in the header.
    t.setHeaderText(2, "_L温度", 1);
    t.setHeaderText(4, "none", 1);
    EXPECT_EQ(t.getHeaderText(2), "_L温度") << "setHeaderText shows its text unchanged";
    // Columns run from 0 to 3, so the text for column 4 must not have added a fifth.
    EXPECT_EQ(t.headerGrid()->getColCnt(), 4);

    // fresh is destroyed when the test returns; the runtime would otherwise keep a pointer to it.
    rt->setILanguageMgr(before);
}

// The header is as high as its row of texts (each wrapped in its column,
// with the header's paddings), and the body's panel starts right under it
// and ends with the widget: when the table is built while its page opens
// (style changes held back until the page is complete), and whatever
// changes the header's texts or font afterwards.
TEST_F(TableWidget, HeaderFitsItsTextsWhenTheyOrTheirFontChange) {
    // A pointer, because headerLooks refers to the table before it is built, and it has to be
    // built while style refresh is off.
    std::unique_ptr<ZELTable> table;
    auto headerLooks = [&](int font) {
        // Only the font varies. The four paddings stay at 4, which is where the 8 in textsHeight
        // comes from: top plus bottom, and left plus right.
        table->setHeadCellStyle(0xD8E0EA, 0xD8E0EA, 0, 1, 0xA0A8B0, 4, 4, 4, 4, 0x1E3A5F, font, "", 0);
    };
    lv_obj_enable_style_refresh(false);
    table = std::make_unique<ZELTable>(kitRuntime(), nullptr, "t");
    ZELTable& t = *table;
    t.setMainArg(0, 0, 300, 200, "a,_L用户名,70;b,_L时间,90", 3, true, 15);
    headerLooks(14);
    t.setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0xC8C8C8, 4, 4, 4, 4, 0x202020, 14, "", 0);
    t.setSelCellStyle(0x2F6FB0, 0x2F6FB0, 0, 1, 0xC8C8C8, 4, 4, 4, 4, 0xFFFFFF, 14, "", 0);
    // LVGL only stops skipping refreshes from here on; it does not repeat those it skipped. The
    // header has to get its height without them.
    lv_obj_enable_style_refresh(true);

    lv_obj_t* header = t.headerGrid()->getObj();
    // Works out the expected height apart from the widget: the tallest header text, wrapped in its
    // column, plus 8 for the paddings.
    auto textsHeight = [&] {
        const lv_font_t* font = lv_obj_get_style_text_font(header, LV_PART_ITEMS);
        // Starts at one line, so a header with empty texts still counts as one line high.
        lv_coord_t h = lv_font_get_line_height(font);
        for (int c = 0; c < 2; ++c) {
            lv_point_t size;
            // The text wraps in the column's width less the side paddings: a column of 70 leaves
            // 62 pixels.
            lv_txt_get_size(&size, t.getHeaderText(c).c_str(), font, 0, 0,
                            lv_table_get_col_width(header, static_cast<uint16_t>(c)) - 8, LV_TEXT_FLAG_NONE);
            h = std::max(h, size.y);
        }
        return static_cast<lv_coord_t>(h + 8);
    };
    // Checks that header and body share the height with no gap or overlap: with a header of 30 the
    // panel must start at 30 and reach to the table's content height.
    auto expectFitted = [&](const char* after) {
        SCOPED_TRACE(after);
        lv_obj_update_layout(lv_scr_act());
        lv_obj_t* panel = t.bodyPanel()->getObj();
        EXPECT_EQ(lv_obj_get_height(header), textsHeight()) << "the header's texts are cut";
        EXPECT_EQ(lv_obj_get_y(panel), lv_obj_get_height(header)) << "the body starts under the header";
        EXPECT_EQ(lv_obj_get_y(panel) + lv_obj_get_height(panel), lv_obj_get_content_height(t.getObj()))
            << "the body ends with the widget";
    };
    expectFitted("built while its page opened");
    // Taken with the short Chinese texts in the first font; the steps compare their heights with
    // this one.
    const lv_coord_t oneLine = lv_obj_get_height(header);

    // The steps come in pairs, a change and its reversal, so that the header is seen to shrink
    // again as well as to grow. They run in order, each on the state the previous one left.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool taller;  // than one line of the first font
    } const steps[] = {
        // "Nombre de usuario" wraps in its 70 pixels.
        {"a switch to Spanish", [] { language()->set("es_ES"); }, true},
        {"a switch back to Chinese", [] { language()->set("zh_CN"); }, false},
        {"a header text of two lines", [&] { t.setHeaderText(1, "Temperature of the inlet", -1); }, true},
        {"the short text again", [&] { t.setHeaderText(1, "T", -1); }, false},
        {"a larger header font", [&] { headerLooks(28); }, true},
        {"the first font again", [&] { headerLooks(14); }, false},
    };
    for (const Step& s : steps) {
        s.change();
        // The language change is delivered through the queue, so it must arrive before the heights
        // are measured.
        pump();
        expectFitted(s.what);
        EXPECT_EQ(lv_obj_get_height(header) > oneLine, s.taller) << s.what;
    }
}

TEST_F(TableWidget, GridOperations) {
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 100, "a,A,80;b,B,60", 2, true, 15);
    t.addCellCtrl(0, 1, LV_TABLE_CELL_CTRL_TEXT_CROP);
    t.addCellCtrl(1, 0, LV_TABLE_CELL_CTRL_TEXT_CROP);
    EXPECT_TRUE(t.headerGrid()->hasCellCtrl(0, 1, LV_TABLE_CELL_CTRL_TEXT_CROP)) << "row 0 is the header";
    EXPECT_TRUE(t.bodyGrid()->hasCellCtrl(0, 0, LV_TABLE_CELL_CTRL_TEXT_CROP)) << "row 1 is body row 0";
    EXPECT_FALSE(t.bodyGrid()->hasCellCtrl(1, 0, LV_TABLE_CELL_CTRL_TEXT_CROP));
    // Writing outside the 2 by 2 grid makes it grow just enough: row 9 and column 5 need 10 rows
    // and 6 columns.
    t.setCellValue(9, 5, "x");
    EXPECT_EQ(t.bodyGrid()->getRowCnt(), 10);
    EXPECT_EQ(t.bodyGrid()->getColCnt(), 6);
    EXPECT_EQ(t.bodyGrid()->getCellValue(9, 5), "x");
    // One call sets the width in both grids; with different widths the header would no longer
    // stand over its column.
    t.setColWidth(1, 90);
    EXPECT_EQ(t.headerGrid()->getColWidth(1), 90);
    EXPECT_EQ(t.bodyGrid()->getColWidth(1), 90);
    t.setRowCnt(5);
    // The number of body rows and the page size are one setting, so the grid shrinks from 10 rows
    // to 5 and the page with it.
    EXPECT_EQ(t.getPageSize(), 5);
    EXPECT_EQ(t.bodyGrid()->getRowCnt(), 5);
    // 65535 is LVGL's value for no cell, as nothing has been selected yet.
    EXPECT_EQ(t.getSelectedRow(), 65535);
    t.setSelected(3);
    EXPECT_EQ(t.record()->selRow, 3);
    EXPECT_EQ(t.getSelectedRow(), 3);
    // The modes run from 0 to 3, and a larger number is not stored as given: 7 ends up as 3.
    t.setDateMode(7);
    EXPECT_EQ(t.record()->dateMode, 3);

    // The state must reach the header, the panel and the body as well, since each is an LVGL
    // object with a state of its own.
    t.setEnable(false);
    for (zel::ZELWidget* w : {static_cast<zel::ZELWidget*>(&t), static_cast<zel::ZELWidget*>(t.headerGrid()),
                              static_cast<zel::ZELWidget*>(t.bodyPanel()), static_cast<zel::ZELWidget*>(t.bodyGrid())})
        EXPECT_TRUE(w->hasState(LV_STATE_DISABLED));
    t.setClickable(false);
    EXPECT_FALSE(lv_obj_has_flag(t.bodyGrid()->getObj(), LV_OBJ_FLAG_CLICKABLE));
    EXPECT_FALSE(lv_obj_has_flag(t.getObj(), LV_OBJ_FLAG_CLICKABLE));
}

// ------------------------------------------------------------------ binding and the fill

TEST_F(TableWidget, BindingFollowsOneVariableAndFallsBackToTheInnerTable) {
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 100, "ID,I,40;NAME,N,80", 3, true, 15);
    auto a = numbered(3, "a");
    auto b = numbered(2, "b");
    // Makes the first rows of a and b differ, so the grid shows which of them is bound.
    b->setValue(0, 1, std::string("b-one"));
    t.bindData(a.get());
    EXPECT_EQ(bodyColumnTable(t, 1, 3), (std::vector<std::string>{"n1", "n2", "n3"})) << "filled at once";
    t.bindData(b.get());
    // b has one row less than a, so the third row must be emptied and not keep "n3".
    EXPECT_EQ(bodyColumnTable(t, 1, 3), (std::vector<std::string>{"b-one", "n2", ""}));
    a->setValue(1, 1, std::string("changed"));
    // Gives a connection left over from a the chance to deliver its change, which would then show
    // as "changed" below.
    pump();
    EXPECT_EQ(t.bodyGrid()->getCellValue(1, 1), "n2") << "a no longer refills";
    EXPECT_EQ(t.getRecordCnt(), 2);

    t.bindData(nullptr);
    EXPECT_EQ(t.getVariable(), b.get()) << "null is ignored";
    // Passing null does not release a binding, as just shown; this call does, and it goes back to
    // the inner table.
    t.disBindData();
    EXPECT_EQ(t.getVariable(), t.record()->inner);
    EXPECT_EQ(bodyColumnTable(t, 0, 3), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(t.getRecordCnt(), 0);

    zel::data::TInt number("table_number");
    // Any variable can be bound, but a number has no rows: getData() gives null, and the counts
    // must be 0 and not fail on it.
    t.bindData(&number);
    EXPECT_EQ(t.getData(), nullptr);
    EXPECT_EQ(t.getRecordCnt(), 0);
    EXPECT_EQ(t.getPageIndex(), 0);
    t.setPageSize(20);
    zel::data::TInt pageSize("table_page_size");
    t.bindPageSize(&pageSize);
    EXPECT_EQ(t.record()->pageSizeVar, &pageSize) << "remembered without a view";
    // number is destroyed before t, so it may not stay bound.
    t.disBindData();
}

// Bound through a shared pointer, the table keeps its share for as long as
// the binding holds, whoever else lets go (ASan sees any use after free);
// rebinding, unbinding and destruction each give it back.
TEST_F(TableWidget, ASharedBindingKeepsTheVariableAlive) {
    // Each release is one way to end a shared binding. The plain pointer case matters because no
    // new share arrives that could push out the old one.
    struct Case {
        const char* what;
        std::function<void(ZELTable&)> release;
    } const cases[] = {
        {"rebound to another shared table", [](ZELTable& t) { t.bindData(std::shared_ptr<zel::IVariable>(numbered(1, "o"))); }},
        {"rebound to a plain pointer", [](ZELTable& t) { t.bindData(t.record()->inner); }},
        {"unbound", [](ZELTable& t) { t.disBindData(); }},
    };
    for (const Case& c : cases) {
        auto t = std::make_unique<ZELTable>(kitRuntime(), nullptr, "t");
        t->setMainArg(0, 0, 300, 100, "ID,I,40;NAME,N,80", 3, true, 15);
        std::shared_ptr<zel::IVariable> shared(numbered(3, "s"));
        // Watches without owning: it expires at the moment the last share goes, which makes the
        // table's own share visible.
        std::weak_ptr<zel::IVariable> watch = shared;
        t->bindData(shared);
        shared.reset();  // the last outside owner
        // Stops the test here if the share was not kept, as the refresh below would read a deleted
        // table.
        ASSERT_FALSE(watch.expired()) << c.what;
        t->refresh();
        pump();
        EXPECT_EQ(t->getRecordCnt(), 3) << c.what;
        EXPECT_EQ(bodyColumnTable(*t, 1, 3), (std::vector<std::string>{"n1", "n2", "n3"})) << c.what;
        // The same variable again keeps it.
        t->bindData(watch.lock());
        EXPECT_FALSE(watch.expired()) << c.what;
        c.release(*t);
        // No pump() comes before this check: the share must be gone when the release returns, not
        // at some later delivery.
        EXPECT_TRUE(watch.expired()) << c.what;
        t->refresh();
        pump();
    }
    // Destroyed while bound, with a change of the variable still queued.
    auto t = std::make_unique<ZELTable>(kitRuntime(), nullptr, "t");
    std::shared_ptr<zel::IVariable> shared(numbered(2, "d"));
    std::weak_ptr<zel::IVariable> watch = shared;
    t->bindData(shared);
    // The cast pointer is a temporary and gives its share back at the end of the statement, so
    // only shared and the table keep one.
    std::static_pointer_cast<TTable>(shared)->setValue(0, 1, std::string("queued"));
    shared.reset();
    t.reset();
    EXPECT_TRUE(watch.expired());
    // Delivers the queue after both the table and the variable are gone; nothing in it may reach
    // either.
    pump();
}

// Binds two rows to a page of four, so each column shows what happens to rows with data and to
// rows without.
TEST_F(TableWidget, FillRules) {
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 100, "ID,I,40;VAL,V,80,2;MISSING,M,40;NAME,N,80", 4, true, 15);
    auto rows = numbered(2);
    // Puts text in a column with two decimals, to show that it passes unformatted next to "1.50".
    rows->setValue(1, 2, std::string("abc"));
    rows->setValue(0, 1, std::string("_Lgood"));
    // Fills the cells before binding. What remains afterwards tells a cell that was left alone
    // from one that was cleared.
    for (int r = 0; r < 4; ++r) t.setCellValue(r, 2, "kept" + std::to_string(r));
    for (int r = 0; r < 4; ++r) t.setCellValue(r, 0, "old");
    t.bindData(rows.get());
    EXPECT_EQ(bodyColumnTable(t, 0, 4), (std::vector<std::string>{"1", "2", "", ""})) << "rows from n on are cleared";
    EXPECT_EQ(bodyColumnTable(t, 1, 4), (std::vector<std::string>{"1.50", "abc", "", ""}));
    EXPECT_EQ(bodyColumnTable(t, 2, 4), (std::vector<std::string>{"kept0", "kept1", "", ""}))
        << "a field the table lacks keeps the rows below n";
    EXPECT_EQ(t.bodyGrid()->getCellValue(0, 3), "good") << "_L texts are translated (none here: the text)";

    // A change the table sent itself is ignored; others refill (queued).
    rows->setValue(0, 0, std::string("10"));
    t.onDataChanged(&t, rows.get());
    // Read before any pump(), so only the direct call above can have had an effect: its sender is
    // the table itself, and the new "10" must not show yet.
    EXPECT_EQ(t.bodyGrid()->getCellValue(0, 0), "1");
    rows->notify();
    pump();
    EXPECT_EQ(t.bodyGrid()->getCellValue(0, 0), "10");

    // The selected row follows the table's selection.
    rows->setSelectedIndex(1, nullptr);
    // The selection made in the bound rows is queued like a change of a value, so the table's own
    // selection follows only now.
    pump();
    EXPECT_EQ(t.record()->selRow, 1);
    EXPECT_EQ(t.getSelectedRow(), 1);
    t.disBindData();
}

TEST_F(TableWidget, TranslatedCells) {
    auto* rt = dynamic_cast<zel::AppRuntime*>(kitRuntime());
    ASSERT_NE(rt, nullptr);
    zel::ILanguageManager* before = rt->getILanguageMgr();
    zel::LanguageMgrBase fresh(rt);
    // Adds the translation to this manager directly, so the test needs no rows in the database.
    fresh.setTagLocale("运行", "en_US", "Running", "");
    rt->setILanguageMgr(&fresh);
    language()->set("en_US");
    pump();

    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 100, "S,S,80", 3, true, 15);
    TTable rows("r", "", "");
    rows.addColumn("S", "", 0);
    for (const char* s : {"_L运行", "运行", "_L"}) rows.addRow(std::vector<std::string>{s});
    t.bindData(&rows);
    // With or without the marker the text is translated. A bare "_L" leaves the cell empty,
    // whereas a header shows it as "_L".
    EXPECT_EQ(bodyColumnTable(t, 0, 3), (std::vector<std::string>{"Running", "Running", ""}));
    t.disBindData();
    // Puts the old manager back before fresh, a local, is destroyed.
    rt->setILanguageMgr(before);
}

TEST_F(TableWidget, RecipeShowsAllItsRows) {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    db->execute("DROP TABLE IF EXISTS T_TABLE_RCP");
    ASSERT_TRUE(db->execute("CREATE TABLE T_TABLE_RCP (LID INTEGER, LNAME TEXT, SPEED TEXT)"));
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(db->execute("INSERT INTO T_TABLE_RCP VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) +
                                "', '" + std::to_string(i * 10) + "')"));
    zel::data::TRecipe recipe(nullptr, "table_rcp", "T_TABLE_RCP", "", "", db);
    ZELTable t(kitRuntime(), nullptr, "t");
    // Asks for two rows a page on purpose: a recipe overrides this, and the page grows to its six
    // records.
    t.setMainArg(0, 0, 300, 100, "LNAME,N,80;SPEED,S,60,1", 2, true, 15);
    t.bindData(&recipe);
    EXPECT_EQ(t.getPageSize(), 6);
    EXPECT_EQ(t.bodyGrid()->getRowCnt(), 6);
    EXPECT_EQ(bodyColumnTable(t, 0, 6), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "r6"}));
    // The stored "60" gets the column's one decimal.
    EXPECT_EQ(t.bodyGrid()->getCellValue(5, 1), "60.0");
    EXPECT_EQ(t.getRecordCnt(), 6);
    t.disBindData();
}

// ------------------------------------------------------------------ paging over a real view

class TableWidgetPaging : public TableWidget {
protected:
    void SetUp() override {
        TableWidget::SetUp();
        // The paging table lives in a file of its own, so the check that its connection was closed
        // concerns no other test's tables.
        db_ = zel::db::DBMgr::getdb("./data/table_paging.db", 0, "./data/table_paging.db", 0, "", "", "");
        ASSERT_NE(db_, nullptr);
        db_->execute("DROP TABLE IF EXISTS T");
        ASSERT_TRUE(db_->execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT)"));
        std::list<std::string> inserts;
        // ID and name both follow from the row number, so the record at the top of a page can be
        // worked out from the page index.
        for (int i = 1; i <= 120; ++i)
            inserts.push_back("INSERT INTO T VALUES (" + std::to_string(i) + ", 'row" + std::to_string(i) + "')");
        ASSERT_TRUE(db_->execute(inserts));
    }
    zel::db::IDatabase* db_ = nullptr;
};

TEST_F(TableWidgetPaging, NavigationShowsThePages) {
    TTableView view("table_paged", "T", "ID", "NAME", db_, "", false, "");
    ZELTable t(kitRuntime(), nullptr, "t");
    // 120 records at 25 a page give four full pages and a last one of 20, which makes the five
    // pages checked below.
    t.setMainArg(0, 0, 300, 200, "ID,I,40;NAME,N,80", 25, true, 15);
    t.bindData(&view);
    EXPECT_EQ(view.getPageSize(), 25) << "a bound view gets the page size";
    pump();
    EXPECT_EQ(t.bodyGrid()->getCellValue(0, 0), "1");
    EXPECT_EQ(t.getPageCnt(), 5);
    EXPECT_EQ(t.getRecordCnt(), 120);

    // move points to one of the table's navigation methods, so one loop can run all four.
    struct Step {
        const char* what;
        int (ZELTable::*move)();
        int index;
        std::string first, last;
    };
    // Each step starts where the previous one ended, so the order matters. Page i begins at record
    // i * 25 + 1: page 3 starts at 76 and page 4 at 101. Going on from the last page must stay
    // there.
    const std::vector<Step> steps = {
        {"next", &ZELTable::navNext, 1, "26", "50"},
        {"last", &ZELTable::navLast, 4, "101", "120"},
        {"next at the end", &ZELTable::navNext, 4, "101", "120"},
        {"back", &ZELTable::navBack, 3, "76", "100"},
        {"first", &ZELTable::navFirst, 0, "1", "25"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ((t.*s.move)(), 0) << "no source name: 0";
        pump();
        EXPECT_EQ(t.getPageIndex(), s.index) << s.what;
        EXPECT_EQ(t.bodyGrid()->getCellValue(0, 0), s.first) << s.what;
        // The last page holds 20 records, so its final one is in row 19; a full page ends in row
        // 24.
        const std::string last = s.index == 4 ? t.bodyGrid()->getCellValue(19, 0) : t.bodyGrid()->getCellValue(24, 0);
        EXPECT_EQ(last, s.last) << s.what;
        if (s.index == 4) {
            EXPECT_EQ(t.bodyGrid()->getCellValue(20, 0), "") << "the rest of the last page is empty";
        }
    }

    // The page variables reach the view; a page-size change reloads it.
    zel::data::TInt index("table_page_index"), count("table_page_cnt"), records("table_record_cnt");
    t.bindPageIndex(&index);
    t.bindPageCnt(&count);
    t.bindRecordCnt(&records);
    // The steps ended on the first page, so this move takes the view to page 1, and the variable
    // must say so.
    t.navNext();
    pump();
    EXPECT_EQ(index.toStr(0), "1");
    // 120 records at 60 a page fill two pages exactly, with no empty third one.
    t.setPageSize(60);
    pump();
    EXPECT_EQ(t.getPageCnt(), 2);
    EXPECT_EQ(count.toStr(0), "2");
    EXPECT_EQ(records.toStr(0), "120");

    // An empty source id releases the view's bindings, closes its
    // connection and binds the inner table; the view reads again later.
    t.setDataSource("", "", true);
    EXPECT_EQ(t.getVariable(), t.record()->inner);
    EXPECT_EQ(db_->getDb(), nullptr) << "the idle connection is closed";
    t.bindData(&view);
    // Going to the first page makes the view read again, although its connection was closed a
    // moment ago.
    view.navFirst();
    pump();
    EXPECT_EQ(t.bodyGrid()->getCellValue(0, 1), "row1");
    t.disBindData();
}

// ------------------------------------------------------------------ views outlive their tables

TEST_F(TableWidgetPaging, ViewsOutliveTheTablesBoundToThem) {
    // Declared outside the block below, so it outlives the first table and can be bound to the
    // second.
    TTableView view("table_kept", "T", "ID", "NAME", db_, "", false, "");
    {
        ZELTable first(kitRuntime(), nullptr, "first");
        first.setMainArg(0, 0, 300, 200, "NAME,N,80", 10, true, 15);
        first.bindData(&view);
        TTableView other("table_other", "T", "ID", "NAME", db_, "", true, "");
        first.bindData(&other);
        // Also needed for the order of destruction: other is declared after first and goes before
        // it, so first must have let go of it by then.
        first.bindData(&view);  // rebinding never deletes the previous view
        // The view the table has just left still answers, with all 120 records.
        EXPECT_EQ(other.getRecordCnt(), 120);
        // A change queued by the view now must not reach the table once it is
        // gone.
        view.notify();
    }
    pump();  // ASan: nothing delivered to the deleted table
    ZELTable second(kitRuntime(), nullptr, "second");
    second.setMainArg(0, 0, 300, 200, "NAME,N,80", 10, true, 15);
    second.bindData(&view);
    // Read without a pump(): the view already holds its rows, and binding copies them into the
    // grid at once.
    EXPECT_EQ(second.bodyGrid()->getCellValue(0, 0), "row1");
    second.disBindData();
}

// ------------------------------------------------------------------ the table-source test

TEST_F(TableWidget, InnerTableUnlessATableVariableIsBound) {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    db->execute("CREATE TABLE IF NOT EXISTS T_SOURCE_RCP (LID INTEGER, LNAME TEXT)");
    // A plain test widget is enough, since the check looks at the bound variable and not at the
    // kind of widget.
    TestWidget w(nullptr, "w");
    zel::data::TLong longVar("table_long");
    zel::data::TRecipe recipe(nullptr, "table_source_rcp", "T_SOURCE_RCP", "", "", db);
    TTableView view("table_source_view", "S_CFG", "K", "V", nullptr, "", false, "");
    // Overrides nothing but type(), so the answer for it can rest only on the number 7.
    struct Typed : zel::IVariable {
        Typed() : IVariable("table_typed_7") {}
        uint8_t type() const override { return 7; }
    } seven;
    struct Case {
        zel::IVariable* v;
        bool inner;
    };
    // A long and the made-up type need the inner table; a recipe and a view bring rows of their
    // own and do not.
    for (const Case& k : std::vector<Case>{{&longVar, true}, {&seven, true}, {&recipe, false}, {&view, false}}) {
        w.bindData(k.v);
        EXPECT_EQ(zel::ZELWidgetInfo::isUseInnerTable(&w), k.inner) << int(k.v->type());
        w.disBindData();
    }
}

// ------------------------------------------------------------------ deletion

TEST_F(TableWidget, DeletionWithAParentAndABoundTable) {
    auto rows = numbered(3);
    // Created with new, because the test deletes the parent itself and leaves the deletion of the
    // child table to it.
    auto* parent = new TestWidget(nullptr, "parent");
    parent->setSize(500, 300);
    auto* t = new ZELTable(kitRuntime(), parent, "child");
    t->setMainArg(0, 0, 300, 100, "ID,I,40", 3, true, 15);
    t->bindData(rows.get());
    rows->notify();  // queued to the table
    delete parent;
    pump();
    // No listener is left on rows, which shows that the child was destroyed along with its parent
    // and disconnected on the way.
    EXPECT_EQ(rows->changed.connectionCount(), 0u);
}

// ------------------------------------------------------------------ drag

TEST_F(TableWidget, DraggingAGridMovesTheWholeTable) {
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(20, 20, 300, 150, "a,A,80;b,B,80;c,C,80", 3, true, 15);
    t.setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0xC0C0C0, 0, 0, 0, 0, 0x000000, 14, "", 0);
    t.enableDrag();
    lv_obj_update_layout(lv_scr_act());
    lv_obj_t* header = t.headerGrid()->getObj();
    // Measured from the table's corner, not the screen's, so it must stay the same when the table
    // moves as a whole.
    const lv_coord_t headerX = lv_obj_get_x(header);
    // On the header row, then on the body's first row.
    pointer().drag({60, 25}, {120, 65}, 3);
    lv_obj_update_layout(lv_scr_act());
    // The drag went 60 to the right and 40 down from a table at 20, 20, which gives 80 and 60.
    EXPECT_EQ(t.getX(), 80);
    EXPECT_EQ(t.getY(), 60);
    EXPECT_EQ(lv_obj_get_x(header), headerX) << "the grid keeps its place in the table";
    lv_area_t body;
    // Read only now, because these are screen coordinates and the first drag has moved the grid.
    lv_obj_get_coords(t.bodyGrid()->getObj(), &body);
    pointer().drag({body.x1 + 10, body.y1 + 5}, {body.x1 + 30, body.y1 + 5}, 2);
    lv_obj_update_layout(lv_scr_act());
    // A drag of 20 to the right takes 80 to 100; it had no vertical part, so the height on the
    // screen stays at 60.
    EXPECT_EQ(t.getX(), 100);
    EXPECT_EQ(t.getY(), 60);
}
