// The table widget's sources and cell formatting: sampling and alarm
// sources, history dates that follow variables, the timestamp, cut and
// duration rules of the cell fill, alarm class and level names, and the
// alarm colouring and acknowledgement plugged into the looks and the taps.
#include <algorithm>
#include <string>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "op/EventMgr.h"
#include "op/SampleMgr.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "util/StringUtil.h"
#include "widgets/LVTable.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTable.h"
#include "zel_lvgl_ext.h"

namespace zel {

using base::internal::Wiring;
using util::StringUtil;

namespace {

// The first day a stored-sample source takes; earlier ones mean today.
constexpr int kFirstSampleDay = 20240101;

// The type code is tested before the cast, and the result is null for a table bound to anything
// but a view. Callers take null to mean there is no view to unbind or to acknowledge in.
data::TTableView* sourceViewOf(IVariable* v) {
    return v && v->type() == 6 ? dynamic_cast<data::TTableView*>(v) : nullptr;
}

// Range check on a yyyymmdd number, both ends included. 0 falls outside it, so the "keep the old
// date" value of setHistoryDate is never remembered as a date.
bool isStorableDate(int v) { return v >= 20000101 && v <= 29990101; }

// Starts from 0, so a null variable reads as 0, which setHistoryDate takes as "keep the remembered
// date".
int intOfVariable(IVariable* v) {
    int out = 0;
    if (v) Wiring::varManager()->getInt(v->getName(), out, false);
    return out;
}

// Prefers the manager that already exists and asks for one only when there is a runtime to give
// it. With neither the result is null, which callers must check.
op::EventMgr* alarmManager(IRuntime* rt) {
    op::EventMgr* m = op::EventMgr::existing();
    return m ? m : rt ? op::EventMgr::getInstance(rt) : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ sources

void ZELTable::setDataSource(const std::string& id, const std::string& day, bool desc) {
    // The old view lets go of its bindings and is closed before another source is bound to this
    // table.
    if (data::TTableView* view = sourceViewOf(getVariable())) {
        view->disBindAll();
        view->close();
    }
    // The chart detaches its cursor table this way: the inner table is
    // bound, so no view refills the cells over the cursor row.
    if (id.empty()) {
        disBindData();
        return;
    }
    op::SampleMgr::getInstance(runtime_)->bind(this, id, day, tp_->pageSize,
                                               tp_->sourceKind == TableSource::LiveSamples, desc);
    // Remembered so that setHistoryDate can bind the same source again with only the day changed.
    tp_->sourceName = id;
    tp_->sourceFilter = day;
    tp_->descending = desc ? 1 : 0;
}

// Binds the table to the alarm manager and remembers the filter, which setHistoryDate replays when
// a date changes. The warning flag set here also decides later how rows are coloured, what the
// empty line says and which acknowledgement a single tap makes.
void ZELTable::setDataSourceOfEvent(const std::string& firstDate, const std::string& lastDate, bool current,
                                    int firstClass, int lastClass, int levelMask, bool desc) {
    if (data::TTableView* view = sourceViewOf(getVariable())) view->disBindAll();
    tp_->warning = current ? 1 : 0;
    tp_->classMin = static_cast<uint8_t>(firstClass);
    tp_->classMax = static_cast<uint8_t>(lastClass);
    tp_->levelMask = static_cast<uint8_t>(levelMask);
    int v = 0;
    // A text that is no number or lies out of range leaves the remembered date alone. bind2 below
    // still gets the texts as they were passed.
    if (StringUtil::safeStoi(firstDate, v) && isStorableDate(v)) tp_->startDate = v;
    if (StringUtil::safeStoi(lastDate, v) && isStorableDate(v)) tp_->endDate = v;
    op::EventMgr* m = alarmManager(runtime_);
    const bool bound = m && m->bind2(this, current, firstClass, lastClass, levelMask, firstDate, lastDate,
                                     tp_->pageSize, false, desc);
    // Without a manager, or when it refuses the binding, the table ends unbound instead of going
    // on showing its former source.
    if (!bound) disBindData();
}

bool ZELTable::isWarningTable() const { return tp_->warning != 0; }

// Binds the current source again for other dates; 0 keeps the remembered one. With 20240510 to
// 20240520 remembered in an event log, (20240515, 0) lists 20240515 to 20240520. Stored samples
// use the first date only, and other source kinds ignore the call.
void ZELTable::setHistoryDate(int firstDate, int lastDate) {
    const int first = firstDate == 0 ? tp_->startDate : firstDate;
    const int last = lastDate == 0 ? tp_->endDate : lastDate;
    if (tp_->sourceKind == TableSource::StoredSamples) {
        // A copy, because setDataSource takes its id by reference and assigns this very member.
        const std::string sourceName = tp_->sourceName;
        // 20231231 is before the first sample day and goes on as an empty text, while 20240102
        // goes on as "20240102".
        setDataSource(sourceName, first < kFirstSampleDay ? "" : std::to_string(first), tp_->descending != 0);
    } else if (tp_->sourceKind == TableSource::EventLog) {
        setDataSourceOfEvent(std::to_string(first), std::to_string(last), tp_->warning != 0, tp_->classMin,
                             tp_->classMax, tp_->levelMask, true);
    }
}

// Runs after setHistoryDate has bound the source anew, so that the page and record variables are
// bound to the table again. Variables that were never bound are null and skipped.
void ZELTable::rebindRemembered() {
    if (tp_->pageCntVar) bindPageCnt(tp_->pageCntVar);
    if (tp_->pageIndexVar) bindPageIndex(tp_->pageIndexVar);
    if (tp_->pageSizeVar) bindPageSize(tp_->pageSizeVar);
    if (tp_->recordCntVar) bindRecordCnt(tp_->recordCntVar);
}

void ZELTable::onHistoryDateChanged(ZelObject*, IVariable* variable) {
    setHistoryDate(intOfVariable(variable), 0);
    rebindRemembered();
}

void ZELTable::onHistoryDate2Changed(ZelObject*, IVariable* variable) {
    setHistoryDate(0, intOfVariable(variable));
    rebindRemembered();
}

// Makes the variable drive the first date. A variable that already holds a date is applied at
// once. One that holds 0 is set to today instead, and the table then follows through the changed
// signal, so the connection has to be made before the value is written.
void ZELTable::bindHistoryDate(IVariable* variable) {
    if (!variable) return;
    // The former variable is disconnected first, so it no longer moves the date, and binding the
    // same variable twice does not connect it twice.
    if (tp_->startDateVar) tp_->startDateVar->changed.disconnect(this, &ZELTable::onHistoryDateChanged);
    variable->changed.connect(this, &ZELTable::onHistoryDateChanged, CONNECT_QUEUED);
    tp_->startDateVar = variable;
    if (intOfVariable(variable) != 0)
        onHistoryDateChanged(nullptr, variable);
    else
        Wiring::varManager()->setInt(variable->getName(), util::DateUtil::today(), false);
}

// The same for the last date: the handler passes 0 for the first one, which therefore stays as
// remembered.
void ZELTable::bindHistoryDate2(IVariable* variable) {
    if (!variable) return;
    if (tp_->endDateVar) tp_->endDateVar->changed.disconnect(this, &ZELTable::onHistoryDate2Changed);
    variable->changed.connect(this, &ZELTable::onHistoryDate2Changed, CONNECT_QUEUED);
    tp_->endDateVar = variable;
    if (intOfVariable(variable) != 0)
        onHistoryDate2Changed(nullptr, variable);
    else
        Wiring::varManager()->setInt(variable->getName(), util::DateUtil::today(), false);
}

// ------------------------------------------------------------------ cell texts

std::string ZELTable::cellText(const Column& col, const std::string& text) const {
    const uint8_t kind = tp_->sourceKind;
    const std::string& f = col.field;
    // Which rule applies depends on the source kind as well as the field: LTIME is a millisecond
    // count in the event log but a ready date text among the current alarms.
    const bool timestamp = ((kind == TableSource::LiveSamples || kind == TableSource::StoredSamples) && f == "STIME") ||
                           (kind == TableSource::EventLog && (f == "LTIME" || f == "EXT2"));
    const bool cut = (kind == TableSource::CurrentAlarms && (f == "LTIME" || f == "EXT2")) ||
                     (kind == TableSource::OperationLog && f == "TDATE");
    const bool duration = kind == TableSource::EventLog && f == "EXT1";
    if (timestamp) {
        long long ms = 0;
        // Only a 13-character millisecond count is converted; other texts are shown as they are.
        // "1700000000000" becomes 1700000000 seconds.
        if (text.size() != 13 || !StringUtil::safeStoll(text, ms)) return text;
        // Mode 1 shows the date alone, mode 2 date and time, and every other mode the time alone.
        const bool date = tp_->dateMode == 1 || tp_->dateMode == 2;
        const bool time = tp_->dateMode != 1;
        return StringUtil::formatDate(static_cast<unsigned long long>(ms / 1000), "", "", date, date, date, time,
                                      time, time, false, true);
    }
    if (cut) {
        // "2024-05-01 12:30:00" gives "2024-05-01" in mode 1 and "12:30:00" in mode 0; other modes
        // keep it whole. The length test also keeps substr(11) within the text, since it throws
        // when the start is past the end.
        if (tp_->dateMode == 1 && text.size() > 10) return text.substr(0, 10);
        if (tp_->dateMode == 0 && text.size() > 10) return text.substr(11);
        return text;
    }
    double number = 0;
    // Milliseconds shown as seconds with one decimal: "1500" becomes 1.5.
    if (duration && !text.empty()) {
        if (!StringUtil::safeStod(text, number)) return text;
        return StringUtil::formatFloat(number / 1000.0, 1, false, 0, false, "", "");
    }
    // A column with 0 decimals keeps its text untouched, so "3.70" is not reformatted there.
    if (col.decimals != 0 && StringUtil::safeStod(text, number))
        return StringUtil::formatFloat(number, col.decimals, false, 0, false, "", "");
    return text;
}

// Writes the translated class and level names over the codes in the grid's cells. The table's own
// data keeps the codes. A code without a name stays as it was filled in.
void ZELTable::fillEventNames(data::TTable* table) {
    if (tp_->sourceKind != TableSource::EventLog && tp_->sourceKind != TableSource::CurrentAlarms) return;
    struct Names {
        const char* field;
        const std::map<std::string, std::string>& map;
    };
    // The grid shows one page, so rows of the table beyond the page size are not touched.
    const int rows = std::min(table->size(), static_cast<int>(tp_->pageSize));
    for (const Names& n : {Names{"CLSS", op::EventMgr::mapEventCatalog}, Names{"WLVL", op::EventMgr::mapEventLevel}}) {
        if (table->hasColumn(n.field) < 0) continue;
        for (size_t i = 0; i < tp_->columns.size(); ++i) {
            if (tp_->columns[i].field != n.field) continue;
            for (int r = 0; r < rows; ++r) {
                auto it = n.map.find(table->getValue(r, n.field));
                // The cell is addressed by the column's place in the grid, which need not be its
                // place in the data table.
                if (it != n.map.end()) tp_->body->setCellValue(r, static_cast<int>(i), translated(it->second));
            }
            break;
        }
    }
}

// ------------------------------------------------------------------ the empty alarm table

void ZELTable::showEmptyLine(data::TTable* table) {
    // A table of an alarm kind; what it lists is what its source was bound
    // as (the current alarms, else the history), or its kind before that.
    const uint8_t kind = tp_->sourceKind;
    const bool alarmKind = kind == TableSource::EventLog || kind == TableSource::CurrentAlarms;
    const bool current = tp_->warning != 0 || kind == TableSource::CurrentAlarms;
    // Records of the whole source: a page past the last one is not "none".
    const bool none = alarmKind && table && table->getRecordCnt() == 0;
    // The label is only hidden, and serves again the next time the source is empty.
    if (!none) {
        if (tp_->emptyLine) tp_->emptyLine->setHidden(true);
        return;
    }
    if (!tp_->emptyLine) {
        tp_->emptyLine = new ZELLabel(runtime_, this, "");
        lv_obj_t* o = tp_->emptyLine->getObj();
        if (!o) return;
        // In the table's own object whatever the widget pool says; taps go
        // through to the grid.
        if (lv_obj_get_parent(o) != getObj()) lv_obj_set_parent(o, getObj());
        lv_obj_clear_flag(o, LV_OBJ_FLAG_CLICKABLE);
        tp_->emptyLine->getStyle()->text->setAlign(LV_TEXT_ALIGN_CENTER, 0);
    }
    lv_obj_t* o = tp_->emptyLine->getObj();
    if (!o) return;
    // The data cells' look, without the empty cells' lines under the text;
    // without a look of the data cells, the grid's own.
    lv_obj_t* body = tp_->body->getObj();
    // A null font means that no look of the data cells is known.
    const bool styled = tp_->dataLabel.font != nullptr;
    lv_obj_set_style_text_font(o, styled ? tp_->dataLabel.font : lv_obj_get_style_text_font(body, LV_PART_ITEMS), 0);
    lv_obj_set_style_text_color(o, styled ? tp_->dataLabel.color : lv_obj_get_style_text_color(body, LV_PART_ITEMS),
                                0);
    lv_obj_set_style_bg_color(o, styled ? tp_->dataRect.bg_color : lv_obj_get_style_bg_color(body, LV_PART_ITEMS), 0);
    lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
    placeEmptyLine();
    tp_->emptyLine->setText(current ? "_L(\"无报警\")" : "_L(\"无事件记录\")");
    tp_->emptyLine->setHidden(false);
    // The grid is a sibling that may have been drawn later, so the label is raised above it.
    lv_obj_move_foreground(o);
}

void ZELTable::placeEmptyLine() {
    if (!tp_->emptyLine) return;
    lv_obj_t* h = tp_->header->getObj();
    // Until the table is laid out the header object has no usable height, so the height of its
    // single row is taken.
    const lv_coord_t top = tp_->laidOut ? lv_obj_get_height(h) : lv_table_get_row_height(h, 0);
    int grid = 0;
    for (const Column& c : tp_->columns) grid += c.width;
    // Columns of 100, 150 and 80 in a table 400 wide give 330. Columns adding up to 520, or to 0,
    // give the full 400.
    const int width = grid > 0 && grid < mW ? grid : mW;
    tp_->emptyLine->setPos(0, top);
    tp_->emptyLine->setSize(width, std::max(0, mH - top));
    // Centred again in its new height.
    tp_->emptyLine->refresh();
}

// ------------------------------------------------------------------ alarm colouring and acknowledgement

void ZELTable::installSourceHooks() {
    // Both hooks capture this widget, so they must not be called once it is gone.
    tp_->alarmColouring = [this](lv_obj_draw_part_dsc_t* dsc, int row, int) { colourAlarmRow(dsc, row); };
    tp_->acknowledge = [this](bool doubleTap) { acknowledgeTap(doubleTap); };
}

// Recolours one row while it is being drawn, changing only the draw descriptors. The current-alarm
// rule runs first and the history rule second, so where both apply the second has the last word.
void ZELTable::colourAlarmRow(lv_obj_draw_part_dsc_t* dsc, int row) {
    const bool current = tp_->warning != 0;
    const bool history = tp_->sourceKind == TableSource::EventLog;
    if (!current && !history) return;
    data::TTable* table = getData();
    op::EventMgr* m = op::EventMgr::existing();
    // Rows past the table's own are not alarm rows.
    if (!table || !m || row < 0 || row >= table->size()) return;
    const std::string eid = table->getValue(row, "EID");
    const std::string ext1 = table->getValue(row, "EXT1");
    const std::string ext2 = table->getValue(row, "EXT2");
    lv_draw_rect_dsc_t* rect = dsc->rect_dsc;
    lv_draw_label_dsc_t* label = dsc->label_dsc;
    // An event without a colour or font of its own keeps what the descriptor already holds.
    auto textAndFont = [&] {
        auto fg = m->mapFgColor.find(eid);
        if (label && fg != m->mapFgColor.end()) label->color.full = fg->second;
        auto font = m->mapFont.find(eid);
        if (label && font != m->mapFont.end() && font->second) label->font = static_cast<const lv_font_t*>(font->second);
    };
    auto confirmed = op::EventMgr::mapBgColorConfirmed.find(eid);
    const bool isConfirmed = !ext2.empty() && confirmed != op::EventMgr::mapBgColorConfirmed.end();
    if (current && ext1.empty()) {
        auto bg = m->mapBgColor.find(eid);
        if (rect && bg != m->mapBgColor.end()) rect->bg_color.full = bg->second;
        // The confirmed colour replaces the event's own. The OR fills the top byte, the alpha of a
        // 32-bit colour: 0x00FF8000 becomes 0xFFFF8000.
        if (rect && isConfirmed) rect->bg_color.full = confirmed->second | 0xFF000000u;
        textAndFont();
    }
    if (!history) return;
    const std::string action = table->getValue(row, "ACTN");
    // Only rows with one of these two actions are coloured, and with isUseTableColor set a row
    // whose EXT1 is filled keeps the table's look.
    if ((isUseTableColor && !ext1.empty()) || (action != "触发" && action != "自动复位")) return;
    if (rect && isConfirmed) {
        // A gradient left in the descriptor would blend another colour into the confirmed one.
        rect->bg_grad.dir = LV_GRAD_DIR_NONE;
        rect->bg_color.full = confirmed->second | 0xFF000000u;
    } else if (rect) {
        auto bg = m->mapBgColor.find(eid);
        if (bg != m->mapBgColor.end()) rect->bg_color.full = bg->second;
    }
    textAndFont();
}

// Acknowledges the selected row. A single tap counts only while double-click confirmation is off,
// and chooses by the warning flag first; a double tap chooses by the source kind alone.
void ZELTable::acknowledgeTap(bool doubleTap) {
    data::TTableView* view = sourceViewOf(getVariable());
    if (!view) return;
    const int row = tp_->body->getSelectedRow();
    if (row == LV_TABLE_CELL_NONE) return;
    // Copied before anything is confirmed, because the redraw that follows may change what this
    // row holds.
    const std::string eid = view->getValue(row, "EID");
    const std::string lid = view->getValue(row, "LID");
    const std::string ext2 = view->getValue(row, "EXT2");
    op::EventMgr* m = op::EventMgr::existing();
    const bool byDoubleTap = op::EventMgr::isConfirmWithDoubleClick;
    auto warn = [&] {
        op::EventMgr::confirmWarn(eid, ext2);
        view->drawData(true);
        if (m) m->drawData(false);
    };
    auto event = [&] {
        op::EventMgr::confirmEvent(view, lid, eid, ext2);
        view->drawData(true);
        if (m) m->drawData(true);
    };
    if (!doubleTap) {
        if (tp_->warning && !byDoubleTap)
            warn();
        else if (!tp_->warning && tp_->sourceKind == TableSource::EventLog && !byDoubleTap)
            event();
    } else if (tp_->sourceKind == TableSource::EventLog) {
        event();
    } else if (tp_->sourceKind == TableSource::CurrentAlarms) {
        warn();
    }
}

}  // namespace zel
