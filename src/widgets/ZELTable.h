#pragma once
// The table widget (type 20): a fixed header row over a vertically
// scrolling body of one page of rows, showing the table variable bound to
// it. Built from two thin table widgets (header and body grids) and a panel
// that scrolls the body. The widget always has a bound variable: its own
// empty inner table while nothing else is bound. Binders (sampling, alarms,
// operation log, recipes) bind their views; the views stay theirs.
//
// Row 0 of addCellCtrl is the header cell; body row r is row r + 1 there.
// Colours handed to draw descriptors are made opaque.
// User-interface thread only (the refill holds a sampling task's live-table
// lock while it reads the task's table).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "widgets/ZELWidget.h"

namespace zel {

class IRuntime;
class LVTable;
class ZELLabel;
class ZELPanel;
namespace data {
class TTable;
class TTableView;
}  // namespace data

// Source kinds (ZELTable::Private::sourceKind).
namespace TableSource {
enum : uint8_t {
    LiveSamples = 0,
    StoredSamples = 1,
    EventLog = 2,
    CurrentAlarms = 3,
    Recipe = 4,
    OperationLog = 5,
    Query = 6,
    None = 15,  // 7-15: none
};
}  // namespace TableSource

class ZELTable : public ZELWidget {
public:
    struct Column {
        std::string field;   // column name in the bound table variable
        std::string header;  // shown in the header
        uint16_t width = 0;  // pixels
        uint8_t decimals = 0;  // non-zero: numeric cells with this many decimals
    };

    struct Private {
        Private();
        uint8_t warning : 1;     // shows current alarms
        uint8_t sourceKind : 4;  // TableSource
        uint8_t dateMode : 2;    // 0 time, 1 date, 2 both, 3 per rule
        uint8_t descending : 1;  // sample rows newest first
        uint8_t classMin = 0;
        uint8_t classMax = 99;
        int32_t startDate = 0;  // YYYYMMDD
        int32_t endDate = 0;
        uint8_t levelMask = 15;
        int16_t selRow = -1;
        int16_t selCol = -1;
        uint16_t width = 400;
        uint16_t height = 200;
        uint16_t pageSize = 0;  // body rows
        int16_t pressX = -999;
        int16_t pressY = -999;
        int16_t lastRow = -1;
        bool laidOut = false;  // header, panel and body placed (layoutParts)
        LVTable* header = nullptr;  // child widgets
        ZELPanel* panel = nullptr;
        LVTable* body = nullptr;
        // Over the body of an alarm source that has no row: says so. Made
        // when first needed.
        ZELLabel* emptyLine = nullptr;
        lv_draw_rect_dsc_t headRect;
        lv_draw_label_dsc_t headLabel;
        lv_draw_rect_dsc_t selRect;
        lv_draw_label_dsc_t selLabel;
        lv_draw_rect_dsc_t dataRect;
        lv_draw_label_dsc_t dataLabel;
        lv_draw_rect_dsc_t headPressedRect;
        lv_draw_rect_dsc_t selCellRect;
        data::TTable* inner = nullptr;  // owned
        // The share of a variable bound through the shared pointer, kept
        // while that binding holds.
        std::shared_ptr<IVariable> boundShare;
        IVariable* startDateVar = nullptr;
        IVariable* endDateVar = nullptr;
        std::string sourceName;
        std::string sourceFilter;
        IVariable* pageIndexVar = nullptr;
        IVariable* pageCntVar = nullptr;
        IVariable* recordCntVar = nullptr;
        IVariable* pageSizeVar = nullptr;
        std::map<uint32_t, uint32_t> bodyBg;  // by cell key
        std::map<uint32_t, uint32_t> bodyText;
        std::map<uint32_t, uint32_t> headBg;
        std::map<uint32_t, uint32_t> headText;
        int32_t prevTapMs = 0;
        uint8_t colorMode = 0;
        std::vector<Column> columns;
        std::map<uint32_t, uint8_t> cellAlign;  // absent: 2, centred
        std::map<uint32_t, bool> noDoubleClick;
        std::map<std::string, std::pair<double, double>> cellLimits;  // by field: low, up
        IVariable* language = nullptr;  // "$language", followed
        // What the sources and the recipe editor plug into the looks and the
        // taps: the alarm colouring of a body cell, the acknowledgement of a
        // tap (true: a double tap) and the cell editor of a recipe row.
        std::function<void(lv_obj_draw_part_dsc_t* dsc, int row, int col)> alarmColouring;
        std::function<void(bool doubleTap)> acknowledge;
        std::function<void(int row, int col)> editCell;
    };

    // The key of a cell in the maps above.
    static uint32_t cellKey(uint16_t row, uint16_t col) { return static_cast<uint32_t>(row) << 16 | col; }

    // The S_CFG value of "Event_UseTableColor" is "1" (read by every
    // constructor).
    static bool isUseTableColor;

    ZELTable(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELTable() override;

    // ---- virtual operations ----
    // Null is ignored. The widget follows the variable and fills at once; a
    // table view gets the page size.
    void bindData(IVariable* variable) override;
    // Binds the inner table again.
    void disBindData() override;
    // The widget keeps a share of the variable until it is unbound, bound
    // to another one or destroyed. Null is ignored.
    void bindData(std::shared_ptr<IVariable> variable) override;
    // The refill of the body cells from the bound table.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // Header, panel and body, then the widget.
    ZELWidget* setEnable(bool enable) override;
    ZELWidget* setClickable(bool on) override;
    using ZELWidget::enableDrag;
    // Dragging either grid moves the table.
    virtual void enableDrag();

    // ---- construction and layout ----
    using ZELWidget::setMainArg;
    // "field,header,width[,decimals];..." An entry of fewer than three fields
    // changes nothing at all.
    void setMainArg(int x, int y, int w, int h, const std::string& columns, int rowCnt, bool wrap, int kind);
    // Negative w or h keeps the geometry; a negative rowCnt the page size.
    void setMainArg(int x, int y, int w, int h, std::vector<Column>& columns, int rowCnt, bool wrap, int kind);
    ZELTable* setRowCnt(uint16_t n);
    ZELTable* setColWidth(uint16_t col, int16_t width);
    ZELTable* addCellCtrl(uint16_t row, uint16_t col, uint8_t ctrl);
    // For 0 <= col < the number of columns: the header text (shown
    // unchanged) and, when not negative, the column's decimals.
    void setHeaderText(int col, std::string text, int decimals);
    // The header cell's text.
    std::string getHeaderText(int col) const;
    ZELTable* setCellValue(uint16_t row, uint16_t col, const std::string& text);
    void setSelected(int row);
    // The body grid's selected cell (65535 when none).
    int getSelectedRow() const;
    int getSelectedCol() const;
    void setDateMode(int mode);

    // ---- binding and paging ----
    // The bound variable when it is a table (types 4, 5, 6), else null.
    data::TTable* getData() const;
    uint16_t getPageSize() const;
    // These act on a bound table view only.
    void setPageSize(int n);
    int getPageIndex() const;
    int getPageCnt() const;
    // Records of a bound table (a view: of the whole view); 0 otherwise.
    int getRecordCnt() const;
    // Page moves of a bound table view, under the sampling task's navigation
    // lock while a source name is set (its unlock result, else 0).
    int navFirst();
    int navNext();
    int navBack();
    int navLast();
    // Passed to a bound table view's binding of the same name and
    // remembered for a later source.
    void bindPageSize(IVariable* variable);
    void bindPageIndex(IVariable* variable);
    void bindPageCnt(IVariable* variable);
    void bindRecordCnt(IVariable* variable);

    // ---- looks (ZELTableLooks.cpp) ----
    // Arguments: background, gradient colour, gradient direction, border
    // width, border colour, paddings top, bottom, left, right, text colour,
    // font size, font name, font style. The header's look also pads the
    // cells of both grids and styles the widget's own box; the selected
    // row's pads both grids; the other rows' ignores the paddings and lays
    // the parts out.
    void setHeadCellStyle(int bg, int grad, int gradDir, int borderWidth, int borderColor, int padTop,
                          int padBottom, int padLeft, int padRight, int textColor, int fontSize,
                          const std::string& fontName, int fontStyle);
    void setSelCellStyle(int bg, int grad, int gradDir, int borderWidth, int borderColor, int padTop, int padBottom,
                         int padLeft, int padRight, int textColor, int fontSize, const std::string& fontName,
                         int fontStyle);
    void setDataCellStyle(int bg, int grad, int gradDir, int borderWidth, int borderColor, int padTop,
                          int padBottom, int padLeft, int padRight, int textColor, int fontSize,
                          const std::string& fontName, int fontStyle);
    // Non-zero: body rows alternate between the background and the gradient
    // colour.
    void setColorMode(int mode);
    // Cell ranges: (r, c) one cell; (r, -1) the row's columns; (-1, c) the
    // column over the page's rows; (-1, -1) all of them. Alignments are the
    // layer's (0 auto, 1 left, 2 centre, 3 right); row 0's also aligns the
    // header cell.
    void setCellAlign(int row, int col, int align);
    // 2 (centred) when none is stored.
    int getCellAlign(int row, int col) const;
    // The map by (header, text): header text, header background, body text,
    // body background.
    void addCustomColor(bool header, bool text, uint32_t row, uint32_t col, uint32_t color);
    bool getCustomColor(bool header, bool text, uint32_t row, uint32_t col, uint32_t& color) const;
    int removeCustomColor(bool header, bool text, uint32_t row, uint32_t col);
    void clearCustomColor(bool header, bool text);
    void setCellDoubleClickDisable(int row, int col, bool off);
    bool getCellDoubleClickDisable(int row, int col) const;

    // ---- sources (ZELTableSource.cpp) ----
    // Samples of sampling task `id` (live rows for kind 0, else the stored
    // rows of `day`, YYYYMMDD, "" today). A bound view's page bindings are
    // released and its connection closed first; an empty id then binds the
    // inner table. The views stay the sampling manager's.
    void setDataSource(const std::string& id, const std::string& day, bool desc);
    // Current alarms (`current`) or the alarm history of a class range and a
    // level mask over a date range; the inner table when no view can be
    // bound. Dates are stored only inside 20000101 .. 29990101.
    void setDataSourceOfEvent(const std::string& firstDate, const std::string& lastDate, bool current,
                              int firstClass, int lastClass, int levelMask, bool desc);
    // Kinds 1 and 2: binds the source again for new dates (0 keeps the
    // stored one); others: nothing.
    void setHistoryDate(int firstDate, int lastDate);
    // The first (last) date follows the variable; one holding 0 gets today.
    void bindHistoryDate(IVariable* variable);
    void bindHistoryDate2(IVariable* variable);
    void onHistoryDateChanged(ZelObject* sender, IVariable* variable);
    void onHistoryDate2Changed(ZelObject* sender, IVariable* variable);
    bool isWarningTable() const;

    // Rewrites the "_L" headers in the current language, and the cells of an
    // alarm source.
    void onLanguageChanged(ZelObject* sender, IVariable* variable);

    // ---- recipe records, recipe files and export by kind
    //      (ZELTableRecipe.cpp, ZELTableExport.cpp) ----
    // The recipe manager's binding of the registered variable `name`: 1 when
    // bound, 0 when no variable has that name.
    int rcpBind(const std::string& name);
    // A bound recipe's save(): 1 when written; 0 without a recipe.
    int rcpSave();
    // Record operations on a bound recipe (type 4) at the body grid's
    // selected row; 1 when the recipe changed, 0 (nothing changed) without a
    // recipe, without columns or without a selected record. Afterwards the
    // first column (LID) of every record holds its row index.
    int rcpAdd();     // appends LID, an empty LNAME and "0.00" values
    int rcpInsert();  // the same record before the selected one
    int rcpCopy();    // appends a copy of the selected record, LNAME "1"
    int rcpDel();
    // Any bound table: the selected record changes place with its neighbour,
    // the first column is renumbered and the moved record stays selected.
    void moveUp();
    void moveDown();
    // The bound recipe as CSV in "./data/" + name (a plain file name): a
    // header of "序号", "配方名" and the columns' variable names, then one
    // line per record; a cell holding a comma, a quote, CR or LF is quoted.
    // Message boxes tell the outcome; false without a recipe (no box).
    bool rcpExportAs(const std::string& name);
    // Replaces the bound recipe's records with the lines after the header of
    // "./data/" + name; boxes for a missing, empty or unreadable file, which
    // change nothing. A file the recipe cannot take whole changes nothing
    // either: a first line that is not the header (each field naming its
    // column as the export writes it, by the column's name or by its title
    // here), no record after it, a record with more or fewer fields than
    // columns, a field its column does not take (see TRecipe::fitOf, with
    // the column's cell limits), a record number (LID) given twice. Its box
    // says "import failed" and, on a second line, the first such line, the
    // column (by its title here) and why; a WARN says the same.
    bool rcpImport(const std::string& name);
    // Exports what the table shows by its source kind (0-6; 7-15 false).
    bool exportCSV2UDisk();

    // ---- recipe cell editing (ZELTableCellEdit.cpp) ----
    // Opens the cell editor (a CellEditor page) on body cell (row, col) of a
    // bound recipe, which the double tap does after selecting the row. The
    // LID column, a row past the records and a column the recipe lacks are
    // refused with the last-error text; a column bound to no variable (other
    // than LNAME) silently.
    // A table that is disabled (by its authority helper while the user
    // lacks the right) opens no editor: a box says the right is missing.
    void editRCPCell(int row, int col);
    // The limits of a recipe column's values, both included: its cell
    // editor refuses a value outside them. A column has none until given.
    void setCellLimits(const std::string& field, double low, double up);
    // False when `field` has none.
    bool getCellLimits(const std::string& field, double& low, double& up) const;

    // ---- parts, for the widget's own files and tests ----
    LVTable* headerGrid() const { return tp_->header; }
    LVTable* bodyGrid() const { return tp_->body; }
    ZELPanel* bodyPanel() const { return tp_->panel; }
    const Private* record() const { return tp_; }

    // The page size a binder gives a view bound to `widget` (0 when it is no
    // table widget).
    static int getPageSize(ZELWidget* widget);

    // ---- layer callbacks of the grids ----
    static void lvDraw_tablerow_event_cb1(lv_event_t* e);
    static void lvTable_body_released(lv_event_t* e);
    static void lvTable_body_pressed(lv_event_t* e);

protected:
    // The record with its hooks, for the sources and the editor.
    Private* privateRecord() const { return tp_; }

private:
    friend void lvSingle_click_handler(ZELTable* table);
    friend void lvDouble_click_handler(ZELTable* table);
    // The descriptors of one of the three looks.
    void cellLook(lv_draw_rect_dsc_t& rect, lv_draw_label_dsc_t& label, int bg, int grad, int gradDir,
                  int borderWidth, int borderColor, int textColor, int fontSize, const std::string& fontName,
                  int fontStyle);
    void padBothGrids(int top, int bottom, int left, int right);
    // Calls `fn(row, col)` for each cell of a range.
    void forCellRange(int row, int col, const std::function<void(uint16_t, uint16_t)>& fn);
    std::map<uint32_t, uint32_t>& colourMap(bool header, bool text) const;
    void drawCell(lv_event_t* e);
    // The sources' plug-ins: alarm colouring and acknowledgement.
    void installSourceHooks();
    void colourAlarmRow(lv_obj_draw_part_dsc_t* dsc, int row);
    void acknowledgeTap(bool doubleTap);
    // The text of body cell (row of `table`, column `col`) by the column's
    // rule, before translation.
    std::string cellText(const Column& col, const std::string& text) const;
    // Alarm class and level names over the filled cells.
    void fillEventNames(data::TTable* table);
    // A table of an alarm kind (current alarms, event history) whose source
    // has no record says so over the empty grid, in the data cells' font
    // and colours; any other table, or one with records, shows no such
    // line.
    void showEmptyLine(data::TTable* table);
    // The line over the body, as wide as the grid where it shows.
    void placeEmptyLine();
    void rebindRemembered();
    void pressed();
    void released();
    void layoutWidget();
    void layoutParts();
    // Once laid out: the header as high as its row of texts, the body's
    // panel under it down to the widget's end. Whatever changes the header's
    // texts, widths, font or padding calls it.
    void fitHeader();
    // The header text as shown: translated unless two bytes or shorter.
    std::string headerDisplay(const std::string& header) const;
    // An import refusal's box text, in the current language: "import
    // failed", then the line, the column `field` (none when empty) and why
    // (a dictionary key whose "%s" takes `detail`).
    std::string importRefusal(size_t line, const std::string& field, const std::string& why,
                              const std::string& detail) const;
    // The "_L" step of cells and headers: `text` without a leading "_L",
    // through the language manager ("" stays "").
    std::string translated(const std::string& text) const;
    void fillColumns(data::TTable* table);
    // Step 2 of binding: unfollow the bound variable, release a view's page
    // bindings.
    void releaseBound();
    int navigate(void (data::TTableView::*move)());

    IRuntime* runtime_;
    Private* tp_;
};

// The two tap actions of the body grid (the release handler calls them).
void lvSingle_click_handler(ZELTable* table);
void lvDouble_click_handler(ZELTable* table);

}  // namespace zel
