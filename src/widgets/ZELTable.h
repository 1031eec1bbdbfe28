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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "widgets/ZELWidget.h"

namespace zel {

class IRuntime;
class LVTable;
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
        LVTable* header = nullptr;  // child widgets
        ZELPanel* panel = nullptr;
        LVTable* body = nullptr;
        lv_draw_rect_dsc_t headRect;
        lv_draw_label_dsc_t headLabel;
        lv_draw_rect_dsc_t selRect;
        lv_draw_label_dsc_t selLabel;
        lv_draw_rect_dsc_t dataRect;
        lv_draw_label_dsc_t dataLabel;
        lv_draw_rect_dsc_t headPressedRect;
        lv_draw_rect_dsc_t selCellRect;
        data::TTable* inner = nullptr;  // owned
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
        IVariable* language = nullptr;  // "$language", followed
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
    // The widget keeps no share: the caller keeps the variable alive.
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

    // ---- sources ----
    // A bound view's page bindings are released and its connection closed;
    // an empty id then binds the inner table.
    void setDataSource(const std::string& id, const std::string& day, bool desc);

    // Rewrites the "_L" headers in the current language.
    void onLanguageChanged(ZelObject* sender, IVariable* variable);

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

private:
    void layoutWidget();
    void layoutParts();
    // The header text as shown: translated unless two bytes or shorter.
    std::string headerDisplay(const std::string& header) const;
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

}  // namespace zel
