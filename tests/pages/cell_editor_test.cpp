// test-labels: threads
// Editing a recipe cell: the double tap on a table bound to a real recipe
// (made through the recipe manager in ./data/default.db) opens the cell
// editor or leaves the last-error text; the editor's text area answers
// through the widget base's cell-editor seam; confirming writes the cell of
// the recipe variable and the close timer (driven on the real "varop"
// ticker through the pinned clock) deletes the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RecipeKit.h"
#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/ZelLooper.h"
#include "op/RcpMgr.h"
#include "pages/CellEditor.h"
#include "support/TickerClock.h"
#include "type/DInt.h"
#include "type/TRecipe.h"
#include "util/Debug.h"
#include "widgets/LVTable.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTimer.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::ZELTable;
using zel::base::internal::Wiring;
using zel::util::DEBUG::getLastErrorString;
using zel::util::DEBUG::setLastErrorString;

namespace {

// 2024-01-01 00:00:00 UTC.
constexpr int64_t kBase = 1704067200000LL;

// Columns of the table, by index: 0 LID, 1 LNAME, 2 A (a number variable),
// 3 N (a text variable), 4 C (no variable), 5 Z (not in the recipe).
enum Col { kLid, kName, kA, kN, kC, kZ };

class CellEditorTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        font_ = std::make_unique<BuiltinDefaultFont>();
        clock_ = std::make_unique<TickerClock>(kBase);
        selectAll_ = zel::ZELTextArea::isSelectAllOnFocus;
        zel::ZELTextArea::isSelectAllOnFocus = true;
        setLastErrorString("");
    }
    void TearDown() override {
        // An editor a failed check left open goes before the graphics layer.
        delete CellEditor::cellEdtor;
        table_.reset();
        recipe_.reset();
        zel::ZELTextArea::isSelectAllOnFocus = selectAll_;
        clock_.reset();
        font_.reset();
        WidgetTest::TearDown();
    }

    // A recipe of two records shown by a table of six columns at (20, 20);
    // A's variable of type `aType` (< 0: the test declares it).
    void build(const std::string& name, int aType = 1) {
        recipe_ = std::make_unique<KitRecipe>(name,
                                              std::vector<KitRecipe::Column>{{"A", name + "_a", aType},
                                                                             {"N", name + "_n", 2},
                                                                             {"C", "", 0}},
                                              std::vector<std::vector<std::string>>{{"first", "1.5", "x", "c1"},
                                                                                    {"second", "2.5", "y", "c2"}});
        ASSERT_NE(recipe_->get(), nullptr);
        table_ = std::make_unique<ZELTable>(kitRuntime(), nullptr, "tbl");
        table_->setMainArg(20, 20, 420, 240, "LID,ID,50;LNAME,Name,80;A,A,60;N,N,60;C,C,60;Z,Z,60", 5, true, 4);
        table_->setHeadCellStyle(0xC0C0C0, 0xA0A0A0, 0, 1, 0x808080, 4, 4, 2, 2, 0x000000, 14, "", 0);
        table_->setSelCellStyle(0x3060C0, 0x204080, 0, 1, 0x808080, 4, 4, 2, 2, 0xFFFFFF, 14, "", 0);
        table_->setDataCellStyle(0xFFFFFF, 0xE0E0E0, 0, 1, 0x808080, 4, 4, 4, 4, 0x202020, 14, "", 0);
        ASSERT_TRUE(zel::op::RcpMgr::bind(table_.get(), name));
        pump();
        lv_obj_update_layout(lv_scr_act());
    }
    zel::data::TRecipe* recipe() { return recipe_->get(); }

    // The centre of body cell (row, col).
    lv_point_t cell(uint16_t row, uint16_t col) {
        return zel::lvkit::table_cell_centre(table_->bodyGrid()->getObj(), row, col);
    }
    // Two taps on the cell 100 ms apart, as a user opens the editor.
    void doubleTap(uint16_t row, uint16_t col) {
        const lv_point_t p = cell(row, col);
        TickerClock::pin(now_ += 1000);
        pointer().click(p.x, p.y);
        TickerClock::pin(now_ += 100);
        pointer().click(p.x, p.y);
    }
    // Types on the editor's input method: the whole text is selected, so
    // the keys replace it.
    void type(const std::string& keys) {
        for (char k : keys) ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), std::string(1, k).c_str())) << k;
    }
    // One ticker pass at `ms` after the last pinned time, then the loop.
    void passAfter(int64_t ms) {
        clock_->at(now_ += ms);
        pump();
    }

    std::unique_ptr<BuiltinDefaultFont> font_;
    std::unique_ptr<TickerClock> clock_;
    std::unique_ptr<KitRecipe> recipe_;
    std::unique_ptr<ZELTable> table_;
    int64_t now_ = kBase;
    bool selectAll_ = true;
};

TEST_F(CellEditorTest, RefusedCellsOpenNothing) {
    build("ce_refused");
    struct Case {
        int row, col;
        bool tapped;  // a double tap; else a direct call
        const char* error;
    } const cases[] = {
        {0, kLid, true, "配方表的ID不能修改"},
        {1, kLid, false, "配方表的ID不能修改"},
        {2, kName, false, "行号大于总行数"},
        {-1, kA, false, "行号大于总行数"},
        {0, kZ, true, "字段不存在"},
        {0, 9, false, "字段不存在"},
        {1, kC, true, "sentinel"},  // no variable: refused without a word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        setLastErrorString("sentinel");
        if (c.tapped)
            doubleTap(static_cast<uint16_t>(c.row), static_cast<uint16_t>(c.col));
        else
            table_->editRCPCell(c.row, c.col);
        EXPECT_EQ(getLastErrorString(), c.error);
        EXPECT_FALSE(CellEditor::isCellEdit);
        EXPECT_EQ(CellEditor::cellEdtor, nullptr);
        EXPECT_FALSE(Wiring::cellEditor()->isCellEdit());
    }
    EXPECT_EQ(recipe()->getSelectedIndex(), 1) << "the double tap selected the row first";

    // Only a recipe is edited.
    zel::data::TTable plain("ce_plain", "", "");
    plain.addColumn("LNAME", "", 2);
    plain.addRow(std::vector<std::string>{"a"});
    table_->bindData(&plain);
    table_->editRCPCell(0, kName);
    EXPECT_EQ(CellEditor::cellEdtor, nullptr);
    EXPECT_EQ(getLastErrorString(), "sentinel");
    table_->disBindData();
}

TEST_F(CellEditorTest, TheColumnDecidesTheInputMethod) {
    build("ce_modes");
    struct Case {
        int row, col;
        int recipeCol;
        uint8_t imeMode;  // 0 text, 2 numbers
        const char* text;
    } const cases[] = {
        {0, kName, 1, 0, "first"},
        {1, kA, 2, 2, "2.5"},
        {0, kN, 3, 0, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        doubleTap(static_cast<uint16_t>(c.row), static_cast<uint16_t>(c.col));
        CellEditor* editor = CellEditor::cellEdtor;
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(CellEditor::isCellEdit);
        EXPECT_TRUE(Wiring::cellEditor()->isCellEdit());
        EXPECT_EQ(CellEditor::editTablePtr, table_.get());
        EXPECT_EQ(CellEditor::editCellRow, c.row);
        EXPECT_EQ(CellEditor::editCellCol, c.recipeCol);
        zel::ZELTextArea* ta = editor->textArea();
        ASSERT_NE(ta, nullptr);
        EXPECT_EQ(ta->getImeMode(), c.imeMode);
        EXPECT_EQ(ta->getText(), c.text);
        EXPECT_EQ(zel_ime_get_ta(), ta->getObj()) << "the input method is open on the field";
        EXPECT_EQ(getLastErrorString(), "");
        editor->close();
        EXPECT_FALSE(CellEditor::isCellEdit);
        EXPECT_EQ(CellEditor::cellEdtor, nullptr);
    }
}

TEST_F(CellEditorTest, ThePanelSitsAboveTheMiddleOfTheScreen) {
    build("ce_layout");
    doubleTap(0, kA);
    CellEditor* editor = CellEditor::cellEdtor;
    ASSERT_NE(editor, nullptr);
    lv_obj_update_layout(lv_scr_act());
    lv_area_t page, panel;
    lv_obj_get_coords(editor->getObj(), &page);
    lv_obj_get_coords(editor->panel()->getObj(), &panel);
    EXPECT_EQ(page.x1, 0);
    EXPECT_EQ(page.y1, 0);
    // The page is screen-wide; the open input method has taken the lower
    // part of its height.
    EXPECT_EQ(page.x2 - page.x1 + 1, 800);
    EXPECT_EQ(panel.x1, 249);
    EXPECT_EQ(panel.y1, 87);
    EXPECT_EQ(panel.x2 - panel.x1 + 1, 302);
    EXPECT_EQ(panel.y2 - panel.y1 + 1, 217);
    EXPECT_EQ(lv_obj_get_parent(editor->textArea()->getObj()), editor->panel()->getObj());
    EXPECT_EQ(editor->screenWidth, 800);
    EXPECT_EQ(editor->screenHeight, 480);
    EXPECT_EQ(editor->fontSize1, 16);
    if (const char* out = std::getenv("ZEL_CELL_EDITOR_PNG")) editor->snapshotToPng(out, false);
    editor->close();
}

// The panel stays where it was placed while the keyboard is up: a finger
// dragged over the page or the panel does not scroll it up over what the
// page below shows at its top (a title bar with the clock and the user).
TEST_F(CellEditorTest, ADragLeavesThePanelWhereItWasPlaced) {
    build("ce_drag");
    doubleTap(0, kA);
    CellEditor* editor = CellEditor::cellEdtor;
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(zel_ime_get_ta(), editor->textArea()->getObj()) << "the keyboard is up";
    const struct {
        const char* name;
        lv_point_t from, to;
    } kCases[] = {
        {"on the page, upwards", {150, 200}, {150, 40}},
        {"on the panel, upwards", {300, 228}, {300, 60}},
        {"on the page, downwards", {150, 60}, {150, 230}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        pointer().drag(c.from, c.to, 8);
        advance(1000);  // a throw's scrolling ends
        pump();
        lv_obj_update_layout(lv_scr_act());
        lv_area_t panel;
        lv_obj_get_coords(editor->panel()->getObj(), &panel);
        EXPECT_EQ(panel.x1, 249);
        EXPECT_EQ(panel.y1, 87);
    }
    editor->close();
}

// What a user sees while a record name is edited: the page lets the table
// show through, the panel, the field and the two labels in the colours they
// were given, the field above the input method.
TEST_F(CellEditorTest, TheEditorDrawsInTheColoursItWasGiven) {
    build("ce_look");
    lv_area_t tableArea;
    lv_obj_get_coords(table_->getObj(), &tableArea);
    const lv_point_t headLeft{static_cast<lv_coord_t>(tableArea.x1 + 4), static_cast<lv_coord_t>(tableArea.y1 + 4)};
    const uint32_t head = zel::lvkit::refreshAndGrab().rgb(headLeft.x, headLeft.y);
    doubleTap(0, kName);
    CellEditor* editor = CellEditor::cellEdtor;
    ASSERT_NE(editor, nullptr);
    lv_obj_update_layout(lv_scr_act());
    const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
    lv_area_t panel, field, title, type, ime;
    lv_obj_get_coords(editor->panel()->getObj(), &panel);
    lv_obj_get_coords(editor->textArea()->getObj(), &field);
    lv_obj_get_coords(editor->titleLabel()->getObj(), &title);
    lv_obj_get_coords(editor->typeLabel()->getObj(), &type);
    ASSERT_NE(zel_ime_get_def(), nullptr);
    lv_obj_get_coords(zel_ime_get_def(), &ime);

    EXPECT_EQ(f.rgb(headLeft.x, headLeft.y), head) << "the page is see-through";
    const lv_coord_t midY = static_cast<lv_coord_t>((field.y1 + field.y2) / 2);
    EXPECT_EQ(f.rgb(panel.x1, midY), 0x808080u) << "the panel's border";
    EXPECT_LE(zel::lvkit::channelDiff(f.rgb(panel.x1 + 5, panel.y1 + 6), 0xC0C0C0), 4) << "the gradient's top";
    EXPECT_EQ(f.rgb(field.x1, midY), 0x000000u) << "the field's border";
    // The field's padding left of its centred text, while the field is
    // being edited (pressed from code, never released).
    EXPECT_TRUE(lv_obj_has_state(editor->textArea()->getObj(), LV_STATE_PRESSED));
    // Clear of the rounded corners.
    const lv_area_t pad{static_cast<lv_coord_t>(field.x1 + 1), static_cast<lv_coord_t>(field.y1 + 3),
                        static_cast<lv_coord_t>(field.x1 + 4), static_cast<lv_coord_t>(field.y2 - 3)};
    EXPECT_TRUE(f.all(pad, 0xFFFFFF)) << std::hex << f.rgb(pad.x1, midY);

    // Both labels show their text in black ink, whole: no ink on the rows
    // where the label ends, and the type label's ink below the field.
    auto inkRows = [&f](const lv_area_t& a, lv_coord_t* first, lv_coord_t* last) {
        int n = 0;
        *first = a.y2;
        *last = a.y1;
        for (lv_coord_t y = a.y1; y <= a.y2; ++y)
            for (lv_coord_t x = a.x1; x <= a.x2; ++x)
                if (zel::lvkit::dark(f.rgb(x, y))) {
                    ++n;
                    *first = std::min(*first, y);
                    *last = std::max(*last, y);
                }
        return n;
    };
    lv_coord_t first = 0, last = 0;
    EXPECT_GT(inkRows(title, &first, &last), 40);
    EXPECT_LT(last, title.y2) << "the title is not cut";
    EXPECT_LT(last, field.y1);
    const lv_area_t typeBelowField{type.x1, static_cast<lv_coord_t>(field.y2 + 1), type.x2, type.y2};
    EXPECT_GT(inkRows(typeBelowField, &first, &last), 20);
    EXPECT_GT(first, field.y2 + 1) << "the type label's text clears the field";
    EXPECT_LT(last, type.y2) << "the type label is not cut";
    EXPECT_GT(ime.y1, field.y2) << "the input method leaves the field in sight";
    editor->close();
}

TEST_F(CellEditorTest, ConfirmWritesTheCellAndTheTimerClosesThePage) {
    build("ce_confirm");
    doubleTap(1, kA);
    CellEditor* editor = CellEditor::cellEdtor;
    ASSERT_NE(editor, nullptr);
    const std::shared_ptr<bool> alive = editor->aliveToken();
    type("75");
    ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
    EXPECT_EQ(recipe()->getValue(1, "A"), "75");
    EXPECT_EQ(recipe()->getValue(0, "A"), "1.5");
    pump();
    EXPECT_EQ(table_->bodyGrid()->getCellValue(1, kA), "75") << "the table refilled";
    EXPECT_TRUE(*alive) << "the page stays until its timer fires";
    ASSERT_NE(editor->closeTimer(), nullptr);
    EXPECT_TRUE(editor->closeTimer()->status());
    clock_->arm();
    passAfter(100);
    EXPECT_FALSE(*alive);
    EXPECT_FALSE(CellEditor::isCellEdit);
    EXPECT_EQ(CellEditor::cellEdtor, nullptr);
    EXPECT_FALSE(Wiring::cellEditor()->isCellEdit());
    EXPECT_EQ(zel_ime_get_ta(), nullptr);

    // Not saved: the recipe's table keeps the old value until rcpSave.
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->query("SELECT A FROM " +
                        db->query("SELECT RTBL FROM S_RECIPES WHERE RNAME='ce_confirm'").getValue(0, 0) +
                        " WHERE LNAME='second'")
                  .getValue(0, 0),
              "2.5");

    // A text column through the text input method's own keys.
    doubleTap(0, kName);
    ASSERT_NE(CellEditor::cellEdtor, nullptr);
    type("q");
    ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
    EXPECT_EQ(recipe()->getValue(0, "LNAME"), "q");
    clock_->rearm();
    passAfter(100);
    EXPECT_EQ(CellEditor::cellEdtor, nullptr);
}

// A value the column's register cannot hold is refused where it is typed:
// the cell keeps its value and the editor stays open showing it.
TEST_F(CellEditorTest, AValueTheColumnsRegisterCannotHoldIsRefused) {
    auto* reg = new zel::data::DInt(17, "ce_range_a", R"({"c":"4","a":"1"})");
    ASSERT_EQ(kitVars()->reg(reg), 1);
    build("ce_range", -1);
    ASSERT_TRUE(recipe()->setValue(1, recipe()->hasColumn("A"), std::string("85")));
    pump();
    doubleTap(1, kA);
    CellEditor* editor = CellEditor::cellEdtor;
    ASSERT_NE(editor, nullptr);
    type("77777");
    ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
    pump();
    EXPECT_EQ(recipe()->getValue(1, "A"), "85");
    EXPECT_EQ(CellEditor::cellEdtor, editor);
    EXPECT_EQ(editor->closeTimer(), nullptr) << "the editor stays open";
    EXPECT_EQ(editor->textArea()->getText(), "85");
    EXPECT_FALSE(getLastErrorString().empty());

    ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_CLOSE));
    EXPECT_EQ(recipe()->getValue(1, "A"), "85");
    clock_->arm();
    passAfter(100);
    EXPECT_EQ(CellEditor::cellEdtor, nullptr);
    table_.reset();
    recipe_.reset();
    kitVars()->remove("ce_range_a");
}

// What the editor refuses it says on the screen, under the field, in the
// panel's language: a text that is no number in a number column (whatever
// the variable's own conversion would make of it), and a number outside the
// column's limits. A text column takes any text; a number within the
// limits is written.
TEST_F(CellEditorTest, ARefusedValueIsToldUnderTheField) {
    build("ce_told");
    table_->setCellLimits("A", 10, 95);
    zel::IVariable* language = Wiring::varManager()->get(zel::constant::SysVar::Language);
    const struct {
        const char* language;
        int col;
        const char* typed;
        const char* shown;  // "" when written
    } kCases[] = {
        {"en_US", kA, "abc", "The value is not a number"},
        {"en_US", kA, "12,5", "The value is not a number"},
        // Plain decimal numbers only: hexadecimal and exponent notation are
        // read otherwise by one reader or another.
        {"en_US", kA, "0x1A", "The value is not a number"},
        {"en_US", kA, "5e1", "The value is not a number"},
        {"en_US", kA, "", "The value is not a number"},
        {"en_US", kA, "200", "The value is out of range"},
        {"en_US", kA, "9.5", "The value is out of range"},
        {"zh_CN", kA, "96", "输入值超出范围"},
        {"en_US", kN, "abc", ""},
        {"en_US", kA, "95", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.language) + " \"" + c.typed + "\"");
        language->set(std::string(c.language));
        doubleTap(1, static_cast<uint16_t>(c.col));
        CellEditor* editor = CellEditor::cellEdtor;
        ASSERT_NE(editor, nullptr);
        const std::string before = recipe()->getValue(1, c.col == kA ? "A" : "N");
        editor->textArea()->setText(c.typed);
        ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
        pump();
        lv_obj_update_layout(lv_scr_act());
        zel::ZELLabel* message = editor->messageLabel();
        ASSERT_NE(message, nullptr);
        if (!*c.shown) {
            EXPECT_EQ(recipe()->getValue(1, c.col == kA ? "A" : "N"), c.typed);
            EXPECT_STREQ(lv_label_get_text(message->getObj()), "");
            EXPECT_NE(editor->closeTimer(), nullptr) << "closing";
            editor->close();
            pump();
            continue;
        }
        EXPECT_EQ(recipe()->getValue(1, "A"), before) << "the cell keeps its value";
        EXPECT_EQ(editor->textArea()->getText(), before);
        EXPECT_STREQ(lv_label_get_text(message->getObj()), c.shown);
        // Drawn: red ink in the message's box, which the keyboard leaves in
        // sight.
        lv_area_t box;
        lv_obj_get_coords(message->getObj(), &box);
        EXPECT_GT(zel::lvkit::refreshAndGrab().count(box, zel::lvkit::red), 30) << "the message is drawn";
        lv_area_t ime;
        lv_obj_get_coords(zel_ime_get_def(), &ime);
        EXPECT_GT(ime.y1, box.y2) << "not under the keyboard";
        editor->close();
        pump();
    }
    language->set(std::string("zh_CN"));
}

// After a refusal the editor shows the cell's value again, all of it
// selected: the next try replaces it, on the editor's keys or on a
// keyboard, rather than being added to it (which would be refused again).
TEST_F(CellEditorTest, ATryAfterARefusalReplacesTheKeptValue) {
    build("ce_retry");
    table_->setCellLimits("A", 10, 95);
    const struct {
        const char* first;
        const char* second;
        bool keyboard;  // typed on a keypad; else on the editor's keys
    } kCases[] = {
        {"200", "80", false},
        {"9.5", "12.5", false},
        {"1..2", "50", false},
        {"200", "85", true},
    };
    lv_group_t* g = lv_group_create();
    zel::lvkit::FakeKeypad& kp = keypad(g);
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second + (c.keyboard ? " on a keyboard" : ""));
        doubleTap(1, kA);
        CellEditor* editor = CellEditor::cellEdtor;
        ASSERT_NE(editor, nullptr);
        zel::ZELTextArea* field = editor->textArea();
        const std::string kept = recipe()->getValue(1, "A");
        lv_group_add_obj(g, field->getObj());
        lv_group_focus_obj(field->getObj());
        auto enter = [&](const char* text) {
            if (c.keyboard)
                for (const char* k = text; *k; ++k) kp.key(static_cast<uint8_t>(*k));
            else
                type(text);
            ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
            pump();
        };
        enter(c.first);
        EXPECT_EQ(recipe()->getValue(1, "A"), kept);
        EXPECT_EQ(field->getText(), kept);
        EXPECT_TRUE(field->textIsSelected()) << "the kept value is selected";
        EXPECT_EQ(editor->closeTimer(), nullptr);
        EXPECT_NE(editor->messageLabel()->getText(), "") << "the refusal is told";
        // The next try's first key takes the last refusal's message away.
        const std::string first(c.second, 1);
        if (c.keyboard)
            kp.key(static_cast<uint8_t>(first[0]));
        else
            type(first);
        EXPECT_EQ(editor->messageLabel()->getText(), "") << "after the first key";
        enter(c.second + 1);
        EXPECT_EQ(recipe()->getValue(1, "A"), c.second) << "taken whole";
        EXPECT_NE(editor->closeTimer(), nullptr) << "closing";
        editor->close();
        pump();
    }
}

// The type label says what the cell takes: the kind of the variable its
// column feeds and the numbers it takes, its limits within what an integer
// register holds, in the panel's language.
TEST_F(CellEditorTest, TheTypeLabelSaysWhatTheCellTakes) {
    zel::IVariable* language = Wiring::varManager()->get(zel::constant::SysVar::Language);
    const struct {
        int aType;  // 17: a 16-bit register
        int col;
        bool limited;
        double low, up;
        const char* language;
        const char* said;
    } kCases[] = {
        {1, kA, true, 10, 95, "en_US", "Type: Decimal, 10 - 95"},
        {1, kA, true, 0.5, 1e6, "en_US", "Type: Decimal, 0.5 - 1000000"},
        {1, kA, false, 0, 0, "en_US", "Type: Decimal"},
        {1, kN, false, 0, 0, "en_US", "Type: Text"},
        {1, kName, false, 0, 0, "en_US", "Type: Text"},
        {17, kA, true, 10, 95, "en_US", "Type: Integer, 10 - 95"},
        {17, kA, false, 0, 0, "en_US", "Type: Integer, 0 - 65535"},
        {17, kA, true, -5, 70000, "en_US", "Type: Integer, 0 - 65535"},
        {17, kA, true, 10, 95, "es_ES", "Tipo: Entero, 10 - 95"},
        {17, kA, true, 10, 95, "zh_CN", "类型：整数, 10 - 95"},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.said));
        const std::string name = "ce_type" + std::to_string(n++);
        if (c.aType == 17) {
            ASSERT_EQ(kitVars()->reg(new zel::data::DInt(17, name + "_a", R"({"c":"4","a":"1"})")), 1);
        }
        build(name, c.aType == 17 ? -1 : c.aType);
        if (c.limited) table_->setCellLimits(c.col == kA ? "A" : "N", c.low, c.up);
        language->set(std::string(c.language));
        doubleTap(0, static_cast<uint16_t>(c.col));
        CellEditor* editor = CellEditor::cellEdtor;
        ASSERT_NE(editor, nullptr);
        EXPECT_STREQ(lv_label_get_text(editor->typeLabel()->getObj()), c.said);
        editor->close();
        pump();
        table_.reset();
        recipe_.reset();
        if (c.aType == 17) kitVars()->remove(name + "_a");
    }
    language->set(std::string("zh_CN"));
}

// A table its authority helper disables (nobody of its groups logged in)
// opens no editor: a double tap does not reach it, and asked from code it
// shows a box saying the right is missing. With the right, the editor
// opens.
TEST_F(CellEditorTest, ATableWithoutTheRightOpensNoEditor) {
    build("ce_right");
    zel::IVariable* groups = Wiring::varManager()->get(zel::constant::SysVar::UserGrp);
    ASSERT_NE(groups, nullptr);
    groups->set(std::string(""));
    table_->setAuth(true, "7");
    table_->refresh();
    pump();
    kitPages().reset();
    doubleTap(1, kA);
    EXPECT_EQ(CellEditor::cellEdtor, nullptr);
    table_->editRCPCell(1, kA);
    EXPECT_EQ(CellEditor::cellEdtor, nullptr);
    ASSERT_NE(kitPages().lastBox(), nullptr);
    EXPECT_EQ(kitPages().lastBox()->kind, "message");
    EXPECT_EQ(kitPages().lastBox()->text, "_L(\"用户无权限！\")");
    EXPECT_EQ(kitPages().lastBox()->shown, 1);

    groups->set(std::string("3,7"));
    pump();
    doubleTap(1, kA);
    ASSERT_NE(CellEditor::cellEdtor, nullptr);
    CellEditor::cellEdtor->close();
    pump();
    groups->set(std::string(""));
}

TEST_F(CellEditorTest, CancelWritesNothingAndClosesToo) {
    build("ce_cancel");
    doubleTap(0, kA);
    CellEditor* editor = CellEditor::cellEdtor;
    ASSERT_NE(editor, nullptr);
    const std::shared_ptr<bool> alive = editor->aliveToken();
    type("9");
    ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_CLOSE));
    EXPECT_TRUE(*alive);
    clock_->arm();
    passAfter(100);
    EXPECT_FALSE(*alive);
    EXPECT_FALSE(CellEditor::isCellEdit);
    EXPECT_EQ(recipe()->getValue(0, "A"), "1.5");
}

TEST_F(CellEditorTest, TheSeamCarriesTheFieldsTwoAnswers) {
    build("ce_seam");
    doubleTap(1, kN);
    CellEditor* editor = CellEditor::cellEdtor;
    ASSERT_NE(editor, nullptr);
    lv_obj_t* ta = editor->textArea()->getObj();
    // Leaving the field is not an answer while a cell is edited.
    lv_event_send(ta, LV_EVENT_DEFOCUSED, nullptr);
    lv_event_send(ta, LV_EVENT_LEAVE, nullptr);
    EXPECT_EQ(editor->closeTimer(), nullptr);
    editor->textArea()->setText("zz");
    lv_event_send(ta, LV_EVENT_VALUE_CHANGED, nullptr);  // 28
    EXPECT_EQ(recipe()->getValue(1, "N"), "zz");
    ASSERT_NE(editor->closeTimer(), nullptr);
    lv_event_send(ta, LV_EVENT_CANCEL, nullptr);  // 32: only the count starts again
    EXPECT_EQ(recipe()->getValue(1, "N"), "zz");
    clock_->arm();
    passAfter(100);
    EXPECT_EQ(CellEditor::cellEdtor, nullptr);

    // Without an editor the seam answers nothing and writes nothing.
    Wiring::cellEditor()->onConfirm("nobody");
    Wiring::cellEditor()->onCancel();
    EXPECT_EQ(recipe()->getValue(1, "N"), "zz");
}

TEST_F(CellEditorTest, ATableGoneWhileEditingGetsNothingWritten) {
    build("ce_gone");
    doubleTap(1, kA);
    CellEditor* editor = CellEditor::cellEdtor;
    ASSERT_NE(editor, nullptr);
    const std::shared_ptr<bool> alive = editor->aliveToken();
    table_.reset();
    EXPECT_EQ(CellEditor::editTablePtr, nullptr);
    editor->onConfirm("3");  // ASan: the table is not touched
    EXPECT_EQ(recipe()->getValue(1, "A"), "2.5");
    clock_->arm();
    passAfter(100);
    EXPECT_FALSE(*alive);
}

TEST_F(CellEditorTest, AnOlderEditorLeavesTheNewerOnesState) {
    auto* older = new CellEditor(kitRuntime(), nullptr, "");
    auto* newer = new CellEditor(kitRuntime(), nullptr, "");
    EXPECT_EQ(CellEditor::cellEdtor, newer);
    older->close();
    EXPECT_EQ(CellEditor::cellEdtor, newer);
    EXPECT_TRUE(CellEditor::isCellEdit);
    EXPECT_TRUE(Wiring::cellEditor()->isCellEdit());
    newer->close();
    EXPECT_EQ(CellEditor::cellEdtor, nullptr);
    EXPECT_FALSE(CellEditor::isCellEdit);
}

TEST_F(CellEditorTest, AClosePendingForAPageGoneOtherwiseDoesNothing) {
    auto* editor = new CellEditor(kitRuntime(), nullptr, "");
    editor->show();
    editor->onCancel();
    editor->wMTimer1_timer_cb(31, zel::LvEvent{});  // queues the close
    editor->close();                                // gone first: the queued close goes with it
    zel::ZelLooper::currentLooper()->exec(0);        // ASan: nothing runs on the page
    EXPECT_EQ(CellEditor::cellEdtor, nullptr);
}

}  // namespace
