/*
 * Shows one page of a bound table variable in a body grid under a fixed header grid. setMainArg
 * stores the columns and sizes both grids; bindData swaps the followed variable and calls
 * onDataChanged, which copies the records into body cells, matching columns to table fields by
 * name. Page moves reach a bound view through navigate. The methods share the tp_ record: its
 * columns and pageSize bound the fill, and its sourceName selects the sampling lock held
 * meanwhile. Changes to header texts or column widths end in fitHeader, which acts only once
 * layoutParts has run.
 */
#include "widgets/ZELTable.h"

#include <cstring>

#include "base/Constants.h"
#include "base/ILanguageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "op/SampleMgr.h"
#include "pages/CellEditor.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "widgets/LVTable.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"
#include "zel_lvgl_ext.h"

namespace zel {

using base::internal::Wiring;
using util::StringUtil;

bool ZELTable::isUseTableColor = false;

namespace {

constexpr int kTableItemsPart = LV_PART_ITEMS;

// Every binder gives a view the page size its table widget shows.
[[maybe_unused]] const bool kTablePageSizeInstalled =
    (Wiring::installTablePageSize([](ZELWidget* w) { return ZELTable::getPageSize(w); }), true);

// Types 4, 5 and 6 count as tables; only type 6 is also treated as a view with pages
// (tableViewOf). Callers still test the result of their dynamic_cast.
bool isTableType(const IVariable* v) { return v && (v->type() == 4 || v->type() == 5 || v->type() == 6); }

data::TTableView* tableViewOf(IVariable* v) {
    return v && v->type() == 6 ? dynamic_cast<data::TTableView*>(v) : nullptr;
}

void* tableDefaultFont(IRuntime* rt) { return rt ? rt->getAppDefaultFnt() : nullptr; }

}  // namespace

// The bit-fields are set in this list because default initialisers on bit-fields need C++20. Both
// history dates begin as today, and the label descriptors begin as plain zeroes, so they carry no
// font yet.
ZELTable::Private::Private() : warning(0), sourceKind(TableSource::None), dateMode(0), descending(0) {
    startDate = endDate = util::DateUtil::today();
    for (lv_draw_rect_dsc_t* r : {&headRect, &selRect, &dataRect, &headPressedRect, &selCellRect})
        lv_draw_rect_dsc_init(r);
    for (lv_draw_label_dsc_t* l : {&headLabel, &selLabel, &dataLabel}) std::memset(l, 0, sizeof *l);
}

// If the LVGL object cannot be made, the constructor stops early and leaves the grids, the panel
// and the inner table null. setMainArg, onDataChanged and onLanguageChanged test getObj() first
// for that case.
ZELTable::ZELTable(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), runtime_(runtime), tp_(new Private()) {
    setType(WidgetType::Table);
    lv_obj_t* o = lv_obj_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    tp_->header = new LVTable(runtime, this, "");
    tp_->panel = new ZELPanel(runtime, this, "");
    // The body is a child of the panel, the header is not: scrolling the panel vertically moves
    // the rows while the header stays in place.
    tp_->body = new LVTable(runtime, tp_->panel, "");

    ZELStyle* st = getStyle();
    st->setRadius(0, 0);
    st->border->setWidth(1, 0)->setColor(0xC0C0C0, 0)->setOpa(255, 0)->setPost(true, 0);
    st->outline->setWidth(0, 0)->setColor(0xC0C0C0, 0)->setOpa(255, 0);
    st->pad->setAll(-1, 0)->setGap(0, 0)->setColumn(0, 0);
    ZELWidget::setSize(tp_->width, tp_->height);
    layoutWidget();

    void* font = tableDefaultFont(runtime);
    ZELStyle* bs = tp_->body->getStyle();
    bs->pad->setAll(8, kTableItemsPart);
    bs->border->setSide(LV_BORDER_SIDE_FULL, kTableItemsPart)->setOpa(255, kTableItemsPart)->setWidth(1, kTableItemsPart);
    bs->text->setAlign(LV_TEXT_ALIGN_CENTER, kTableItemsPart)->setColor(0, kTableItemsPart);
    if (font) bs->text->setFont(font, kTableItemsPart);
    bs->border->setWidth(0, 0);
    lv_obj_set_align(tp_->body->getObj(), LV_ALIGN_TOP_MID);

    ZELStyle* hs = tp_->header->getStyle();
    hs->border->setColor(0x00FFFF, 0)->setOpa(255, 0)->setWidth(0, 0);
    hs->pad->setAll(0, kTableItemsPart);
    hs->border->setSide(LV_BORDER_SIDE_FULL, kTableItemsPart)->setOpa(255, kTableItemsPart)->setWidth(1, kTableItemsPart);
    hs->text->setAlign(LV_TEXT_ALIGN_CENTER, kTableItemsPart)->setColor(0, kTableItemsPart);
    if (font) hs->text->setFont(font, kTableItemsPart);

    // Both grids pass this table as the callback's user data, so the handlers reach it without a
    // lookup. The destructor has to remove them before the table goes.
    for (LVTable* grid : {tp_->header, tp_->body})
        lv_obj_add_event_cb(grid->getObj(), &ZELTable::lvDraw_tablerow_event_cb1, LV_EVENT_DRAW_PART_BEGIN, this);
    // Press and release are followed on the body only, so taps on the header grid start no row
    // action.
    lv_obj_add_event_cb(tp_->body->getObj(), &ZELTable::lvTable_body_released, LV_EVENT_RELEASED, this);
    lv_obj_add_event_cb(tp_->body->getObj(), &ZELTable::lvTable_body_pressed, LV_EVENT_PRESSED, this);

    tp_->inner = new data::TTable("", "", "");
    // Inside a constructor this call runs ZELTable's own bindData. It needs the body grid, because
    // it ends in a refill, and so comes after the grids are made.
    bindData(tp_->inner);
    installSourceHooks();
    tp_->editCell = [this](int row, int col) { editRCPCell(row, col); };

    tp_->language = Wiring::varManager()->get(constant::SysVar::Language);
    // Queued: the headers are rewritten from the event queue later, not inside the call that
    // changes the language. The destructor disconnects it again.
    if (tp_->language) tp_->language->changed.connect(this, &ZELTable::onLanguageChanged, CONNECT_QUEUED);
    // The flag is static, so the value read here applies to the tables that already exist as well.
    isUseTableColor = util::KVUtil::getVal("Event_UseTableColor", "0") == "1";
}

ZELTable::~ZELTable() {
    // A cell editor still open writes nothing into a table that is gone.
    if (::CellEditor::editTablePtr == this) ::CellEditor::editTablePtr = nullptr;
    // The language variable comes from the variable manager and is not owned here, so only the
    // connection is dropped.
    if (tp_->language) tp_->language->changed.disconnect(this, &ZELTable::onLanguageChanged);
    for (LVTable* grid : {tp_->header, tp_->body}) {
        lv_obj_t* o = grid ? grid->getObj() : nullptr;
        // LVGL deletes children together with their parent, so a grid's object may already be
        // gone; removing a callback from it would then touch freed memory.
        if (!o || !lv_obj_is_valid(o)) continue;
        // The callbacks go before the grids are deleted, so that events raised during the deletion
        // do not reach a half-destroyed table.
        lv_obj_remove_event_cb(o, &ZELTable::lvDraw_tablerow_event_cb1);
        lv_obj_remove_event_cb(o, &ZELTable::lvTable_body_released);
        lv_obj_remove_event_cb(o, &ZELTable::lvTable_body_pressed);
        lv_obj_remove_event_cb(o, &ZELWidget::lvDragHandler);
    }
    delete tp_->body;  // a child of the panel: before it
    delete tp_->header;
    delete tp_->panel;
    // Unbound while the inner table and a shared variable still live.
    if (getVariable() == tp_->inner || getVariable() == tp_->boundShare.get()) releaseBound();
    if (tp_->startDateVar) tp_->startDateVar->changed.disconnect(this, &ZELTable::onHistoryDateChanged);
    if (tp_->endDateVar) tp_->endDateVar->changed.disconnect(this, &ZELTable::onHistoryDate2Changed);
    // Only after releaseBound above, which still needs the inner table when that is the bound one.
    delete tp_->inner;
    lv_obj_t* o = getObj();
    if (o && lv_obj_is_valid(o)) lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
    delete tp_;
    tp_ = nullptr;
}

// ------------------------------------------------------------------ layout

void ZELTable::layoutWidget() {
    // The widget itself scrolls sideways and the panel vertically. A table wider than its box
    // therefore moves header and body together, and the columns stay aligned.
    lv_obj_t* o = getObj();
    lv_obj_add_flag(o, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_scrollbar_mode(o, LV_SCROLLBAR_MODE_ACTIVE);
    lv_obj_set_scroll_dir(o, LV_DIR_HOR);
}

// Gives header, panel and body the same width, the sum of the column widths: columns of 120, 80
// and 100 make all three 300 pixels wide. If the widget is narrower, its horizontal scrolling
// reaches the rest.
void ZELTable::layoutParts() {
    uint16_t sum = 0;
    for (const Column& c : tp_->columns) sum = static_cast<uint16_t>(sum + c.width);

    lv_obj_t* h = tp_->header->getObj();
    ZELStyle* hs = tp_->header->getStyle();
    hs->pad->setAll(0, 0);
    hs->bg->setOpa(0, 0)->setOpa(0, kTableItemsPart);
    hs->outline->setOpa(0, 0)->setOpa(0, kTableItemsPart);
    lv_obj_align(h, LV_ALIGN_TOP_LEFT, 0, 0);
    lv_obj_set_width(h, sum);
    lv_obj_clear_flag(h, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_clear_flag(h, LV_OBJ_FLAG_SCROLL_ELASTIC);
    hs = tp_->header->getStyle();
    hs->bg->setOpa(0, 0);
    hs->border->setOpa(0, 0);
    lv_obj_invalidate(h);

    lv_obj_t* p = tp_->panel->getObj();
    lv_obj_add_flag(p, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_scrollbar_mode(p, LV_SCROLLBAR_MODE_ACTIVE);
    lv_obj_set_scroll_dir(p, LV_DIR_VER);
    lv_obj_set_width(p, sum);
    ZELStyle* ps = tp_->panel->getStyle();
    ps->bg->setOpa(0, 0);
    ps->border->setWidth(0, 0)->setColor(0x00FFFF, 0);
    ps->pad->setAll(0, 0);
    // Set before the call below, because fitHeader returns at once while this is false.
    tp_->laidOut = true;
    fitHeader();
    lv_obj_invalidate(p);

    lv_obj_t* b = tp_->body->getObj();
    ZELStyle* bs = tp_->body->getStyle();
    bs->pad->setAll(0, 0);
    lv_obj_set_scrollbar_mode(b, LV_SCROLLBAR_MODE_OFF);
    lv_obj_set_width(b, sum);
    lv_obj_align_to(b, p, LV_ALIGN_TOP_MID, 0, 0);
    lv_obj_clear_flag(b, LV_OBJ_FLAG_SCROLL_ELASTIC);
    // The body is made as high as all its rows, so it has nothing to scroll itself and the panel
    // does the scrolling. With ten rows of 30 pixels the body is 300 high; in a panel 170 high,
    // 130 pixels remain to scroll.
    lv_coord_t bodyH = 0;
    for (uint16_t r = 0; r < lv_table_get_row_cnt(b); ++r) bodyH += lv_table_get_row_height(b, r);
    lv_obj_set_height(b, bodyH);
    bs = tp_->body->getStyle();
    bs->bg->setOpa(0, 0);
    bs->border->setOpa(0, 0);
}

void ZELTable::fitHeader() {
    // Before the first layout there is no placement to correct; layoutParts calls this again
    // itself.
    if (!tp_->laidOut) return;
    lv_obj_t* h = tp_->header->getObj();
    lv_obj_t* p = tp_->panel->getObj();
    // The grid measures its rows again for its item font and paddings only
    // when it hears of a style change, which a page being built holds back.
    lv_event_send(h, LV_EVENT_STYLE_CHANGED, nullptr);
    // Read after the event above, which refreshes the row height. With mH 200 and a header row of
    // 36, the panel starts at y 36 and is 164 high.
    const lv_coord_t headH = lv_table_get_row_height(h, 0);
    lv_obj_set_height(h, headH);
    lv_obj_set_height(p, mH - headH);
    lv_obj_set_y(p, headH);
    placeEmptyLine();
    lv_obj_invalidate(getObj());
}

// ------------------------------------------------------------------ columns and headers

std::string ZELTable::translated(const std::string& text) const {
    // The prefix is optional: "_LStart" and "Start" both look up _L("Start"). A bare "_L" leaves
    // nothing and gives "". Without a language manager the text comes back without its prefix.
    const std::string rest = StringUtil::startWith(text, "_L") ? text.substr(2) : text;
    if (rest.empty()) return "";
    ILanguageManager* lm = runtime_ ? runtime_->getILanguageMgr() : nullptr;
    return lm ? lm->getTag("_L(\"" + rest + "\")") : rest;
}

std::string ZELTable::headerDisplay(const std::string& header) const {
    // The length is tested with the prefix included, so a header that is just "_L" is shown as it
    // stands, while translated would make it empty.
    return header.size() <= 2 ? header : translated(header);
}

// Parses the whole list before applying any of it, so a short entry returns with the table
// untouched. "temp,_LTemp,120,1;no,No,60" gives two columns, 120 and 60 pixels wide, with 1 and 0
// decimals.
void ZELTable::setMainArg(int x, int y, int w, int h, const std::string& columns, int rowCnt, bool wrap, int kind) {
    std::vector<std::string> entries;
    StringUtil::split(columns, ";", entries);
    std::vector<Column> list;
    for (const std::string& entry : entries) {
        std::vector<std::string> f;
        StringUtil::split(entry, ",", f);
        if (f.size() < 3) return;
        Column c;
        c.field = f[0];
        c.header = f[1];
        c.width = static_cast<uint16_t>(StringUtil::safeStoi(f[2]));
        c.decimals = f.size() > 3 ? static_cast<uint8_t>(StringUtil::safeStoi(f[3])) : 0;
        list.push_back(std::move(c));
    }
    setMainArg(x, y, w, h, list, rowCnt, wrap, kind);
}

void ZELTable::setMainArg(int x, int y, int w, int h, std::vector<Column>& columns, int rowCnt, bool wrap, int kind) {
    if (!getObj()) return;
    // The mask fits the value to the 4-bit field; 15 is TableSource::None.
    tp_->sourceKind = static_cast<uint8_t>(kind & 15);
    if (w >= 0 && h >= 0) ZELWidget::setMainArg(x, y, w, h);
    const int n = static_cast<int>(columns.size());
    // The column counts come first, since the loop below writes cells and widths for these
    // columns.
    tp_->header->setColCnt(n);
    tp_->body->setColCnt(n);
    if (rowCnt >= 0) {
        tp_->body->setRowCnt(rowCnt);
        tp_->pageSize = static_cast<uint16_t>(rowCnt);
    }
    for (int i = 0; i < n; ++i) {
        tp_->header->setCellValue(0, i, headerDisplay(columns[static_cast<size_t>(i)].header));
        tp_->header->setColWidth(i, columns[static_cast<size_t>(i)].width);
        tp_->body->setColWidth(i, columns[static_cast<size_t>(i)].width);
        // LVGL wraps cell text by default and lets the row grow; the crop flag keeps it to one
        // line. With a negative rowCnt the inner loop does not run, so only header cells get the
        // flag.
        if (wrap) continue;
        tp_->header->addCellCtrl(0, i, LV_TABLE_CELL_CTRL_TEXT_CROP);
        for (int j = 0; j < rowCnt; ++j) tp_->body->addCellCtrl(j, i, LV_TABLE_CELL_CTRL_TEXT_CROP);
    }
    lv_obj_clear_flag(getObj(), LV_OBJ_FLAG_SCROLL_ELASTIC);
    lv_obj_clear_flag(tp_->panel->getObj(), LV_OBJ_FLAG_SCROLL_ELASTIC);
    tp_->columns = columns;
    // A field listed twice shares one inner column: both show it.
    tp_->inner->delColumnAll();
    // The inner table is given the same fields, so that fillColumns finds them there too while
    // nothing else is bound. hasColumn is negative for a missing field, otherwise the column's
    // index.
    for (const Column& c : tp_->columns)
        if (tp_->inner->hasColumn(c.field) < 0) tp_->inner->addColumn(c.field, "", 0);
    fitHeader();
}

void ZELTable::onLanguageChanged(ZelObject*, IVariable*) {
    if (!getObj()) return;
    for (size_t i = 0; i < tp_->columns.size(); ++i) {
        const std::string& h = tp_->columns[i].header;
        // Works from the header text kept in columns, because the grid cell already holds a
        // translation and no longer the key.
        if (h.size() > 2 && StringUtil::startWith(h, "_L"))
            tp_->header->setCellValue(0, static_cast<int>(i), translated(h));
    }
    // A translation may need more lines than the text before it, which changes the header's
    // height.
    fitHeader();
    // Alarm cells show texts in the language too (actions, levels).
    const bool alarms = tp_->sourceKind == TableSource::EventLog || tp_->sourceKind == TableSource::CurrentAlarms;
    // A null sender passes the check in onDataChanged that ignores this table's own changes.
    if (IVariable* bound = alarms ? getVariable() : nullptr) onDataChanged(nullptr, bound);
}

// pageSize and the grid's row count change together because fillColumns writes rows up to
// pageSize. A bound view is not told here; bindData passes it the size on the next binding.
ZELTable* ZELTable::setRowCnt(uint16_t n) {
    tp_->pageSize = n;
    tp_->body->setRowCnt(n);
    return this;
}

ZELTable* ZELTable::setColWidth(uint16_t col, int16_t width) {
    tp_->header->setColWidth(col, width);
    tp_->body->setColWidth(col, width);
    fitHeader();
    return this;
}

ZELTable* ZELTable::addCellCtrl(uint16_t row, uint16_t col, uint8_t ctrl) {
    if (row == 0)
        tp_->header->addCellCtrl(0, col, ctrl);
    else
        tp_->body->addCellCtrl(row - 1, col, ctrl);
    return this;
}

void ZELTable::setHeaderText(int col, std::string text, int decimals) {
    if (col < 0 || static_cast<size_t>(col) >= tp_->columns.size()) return;
    Column& c = tp_->columns[static_cast<size_t>(col)];
    c.header = std::move(text);
    if (decimals >= 0) c.decimals = static_cast<uint8_t>(decimals);
    tp_->header->setCellValue(0, col, c.header);
    fitHeader();
}

std::string ZELTable::getHeaderText(int col) const { return tp_->header->getCellValue(0, col); }

ZELTable* ZELTable::setCellValue(uint16_t row, uint16_t col, const std::string& text) {
    tp_->body->setCellValue(row, col, text);
    return this;
}

// Keeps the selected column and changes only the row; with no cell selected yet it takes column 0.
// A row of -1 turns into 65535 in the cast, the value of LV_TABLE_CELL_NONE.
void ZELTable::setSelected(int row) {
    tp_->selRow = static_cast<int16_t>(row);
    lv_obj_t* b = tp_->body->getObj();
    uint16_t r = LV_TABLE_CELL_NONE, c = LV_TABLE_CELL_NONE;
    lv_table_get_selected_cell(b, &r, &c);
    lv_table_set_selected_cell(b, static_cast<uint16_t>(row), c == LV_TABLE_CELL_NONE ? 0 : c);
    lv_obj_invalidate(b);
}

int ZELTable::getSelectedRow() const { return tp_->body->getSelectedRow(); }

int ZELTable::getSelectedCol() const { return tp_->body->getSelectedCol(); }

void ZELTable::setDateMode(int mode) { tp_->dateMode = static_cast<uint8_t>(mode & 3); }

// ------------------------------------------------------------------ binding

void ZELTable::releaseBound() {
    // The view is found through getVariable(), so its page bindings are released before the base
    // class unbinds it.
    if (data::TTableView* view = tableViewOf(getVariable())) view->disBindAll();
    // The qualified call matters: the virtual disBindData of this class calls releaseBound, so an
    // unqualified call would recurse without end.
    ZELWidget::disBindData();
}

// Lets go of the old variable through releaseBound rather than disBindData, which would bind the
// inner table in between and call back into this method.
void ZELTable::bindData(IVariable* variable) {
    if (!variable) return;
    releaseBound();
    // After the old variable has been let go of: the share may be its last owner.
    tp_->boundShare.reset();
    ZELWidget::bindData(variable);
    // The view gets its page size before the first fill below, so that fill works with the page
    // this table shows.
    if (data::TTableView* view = tableViewOf(variable)) view->setPageSize(tp_->pageSize);
    onDataChanged(nullptr, variable);
}

void ZELTable::disBindData() {
    releaseBound();
    bindData(tp_->inner);
}

// The share is stored last because the raw-pointer overload resets boundShare; stored earlier, it
// would be dropped at once. Until then the parameter keeps the variable alive, also when the same
// variable is bound again.
void ZELTable::bindData(std::shared_ptr<IVariable> variable) {
    if (!variable) return;
    bindData(variable.get());
    tp_->boundShare = std::move(variable);
}

data::TTable* ZELTable::getData() const {
    IVariable* v = getVariable();
    return isTableType(v) ? dynamic_cast<data::TTable*>(v) : nullptr;
}

uint16_t ZELTable::getPageSize() const { return tp_->pageSize; }

int ZELTable::getPageSize(ZELWidget* widget) {
    auto* table = dynamic_cast<ZELTable*>(widget);
    return table ? table->getPageSize() : 0;
}

// Changes the view only. The rows of the grid and tp_->pageSize are set by setRowCnt and
// setMainArg.
void ZELTable::setPageSize(int n) {
    if (data::TTableView* view = tableViewOf(getVariable())) view->setPageSize(n);
}

int ZELTable::getPageIndex() const {
    data::TTableView* view = tableViewOf(getVariable());
    return view ? view->getPageIndex() : 0;
}

int ZELTable::getPageCnt() const {
    data::TTableView* view = tableViewOf(getVariable());
    return view ? view->getPageCnt() : 0;
}

int ZELTable::getRecordCnt() const {
    data::TTable* t = getData();
    return t ? t->getRecordCnt() : 0;
}

int ZELTable::navigate(void (data::TTableView::*move)()) {
    // A copy, so that lock and unlock name the same task even if sourceName changes while the view
    // moves.
    const std::string name = tp_->sourceName;
    if (!name.empty()) op::SampleMgr::locknav(name);
    if (data::TTableView* view = tableViewOf(getVariable())) (view->*move)();
    return name.empty() ? 0 : op::SampleMgr::unlocknav(name);
}

int ZELTable::navFirst() { return navigate(&data::TTableView::navFirst); }
int ZELTable::navNext() { return navigate(&data::TTableView::navNext); }
int ZELTable::navBack() { return navigate(&data::TTableView::navBack); }
int ZELTable::navLast() { return navigate(&data::TTableView::navLast); }

void ZELTable::bindPageSize(IVariable* variable) {
    tp_->pageSizeVar = variable;
    if (data::TTableView* view = tableViewOf(getVariable())) view->bindPageSize(variable);
}

void ZELTable::bindPageIndex(IVariable* variable) {
    tp_->pageIndexVar = variable;
    if (data::TTableView* view = tableViewOf(getVariable())) view->bindPageIndex(variable);
}

void ZELTable::bindPageCnt(IVariable* variable) {
    tp_->pageCntVar = variable;
    if (data::TTableView* view = tableViewOf(getVariable())) view->bindPageCnt(variable);
}

// Unlike the three page bindings above, this one works on any bound table, not only on a view.
void ZELTable::bindRecordCnt(IVariable* variable) {
    tp_->recordCntVar = variable;
    if (data::TTable* t = getData()) t->bindRecordCnt(variable);
}

// ------------------------------------------------------------------ the cell fill

void ZELTable::onDataChanged(ZelObject* sender, IVariable* variable) {
    // These checks return before the lock is taken. From the lock to the end there is no return;
    // one added there must unlock first, or the sampling task's table stays locked.
    if (!getObj() || sender == this || !isTableType(variable)) return;
    auto* table = dynamic_cast<data::TTable*>(variable);
    if (!table) return;
    op::SampleMgr::lock(tp_->sourceName);
    // A type 4 table has no pages: the grid grows or shrinks to hold all its records, so 12
    // records make 12 rows and a pageSize of 12. Other tables keep the page size they were given.
    if (variable->type() == 4) {
        tp_->pageSize = static_cast<uint16_t>(table->size());
        tp_->body->setRowCnt(tp_->pageSize);
    }
    fillColumns(table);
    // Runs after fillColumns because it puts alarm names over cells that are already filled.
    fillEventNames(table);
    showEmptyLine(table);
    const int selected = table->getSelectedIndex();
    if (selected >= 0) setSelected(selected);
    op::SampleMgr::unlock(tp_->sourceName);
}

// Record r goes to body row r, up to pageSize; records beyond that are not shown, and rows beyond
// the records are blanked so that no old text remains.
void ZELTable::fillColumns(data::TTable* table) {
    const int n = table->size();
    const int pageSize = tp_->pageSize;
    for (size_t i = 0; i < tp_->columns.size(); ++i) {
        const Column& col = tp_->columns[i];
        const int c = static_cast<int>(i);
        const int idx = table->hasColumn(col.field);
        // For a field the table lacks, the loop starts at n and only blanks the rows past the
        // records. With 4 records and 10 rows it clears rows 4 to 9 and leaves rows 0 to 3 as they
        // are.
        for (int r = idx < 0 ? n : 0; r < pageSize; ++r) {
            if (r >= n) {
                tp_->body->setCellValue(r, c, "");
                continue;
            }
            // The column's rule comes first and the language lookup second, so text that cellText
            // produces is translated as well.
            tp_->body->setCellValue(r, c, translated(cellText(col, table->getValue(r, idx))));
        }
    }
}

// ------------------------------------------------------------------ widget state

ZELWidget* ZELTable::setEnable(bool enable) {
    tp_->header->setEnable(enable);
    tp_->panel->setEnable(enable);
    tp_->body->setEnable(enable);
    return ZELWidget::setEnable(enable);
}

// LVGL gives a touch to the clickable object on top, which over the table is one of the children,
// so each of them has to follow the widget's setting.
ZELWidget* ZELTable::setClickable(bool on) {
    tp_->header->setClickable(on);
    tp_->panel->setClickable(on);
    tp_->body->setClickable(on);
    return ZELWidget::setClickable(on);
}

void ZELTable::enableDrag() {
    setFlagBit(WidgetFlag::Drag, true);
    for (LVTable* grid : {tp_->body, tp_->header}) {
        // Removed before it is added, so that calling enableDrag twice does not register the
        // handler twice and move the table double the distance.
        lv_obj_remove_event_cb(grid->getObj(), &ZELWidget::lvDragHandler);
        lv_obj_add_event_cb(grid->getObj(), &ZELWidget::lvDragHandler, LV_EVENT_PRESSING, this);
    }
}

}  // namespace zel
