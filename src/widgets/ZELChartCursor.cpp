// The chart's cursor and cursor table: a press that selects a point moves
// the cursor there and copies the time and the visible series' values at
// that point, as one row, into the cursor table.
#include <cstdio>

#include "base/AppRuntime.h"
#include "base/IVariable.h"
#include "base/internal/ShownText.h"
#include "util/StringUtil.h"
#include "widgets/ZELChart.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTable.h"
#include "widgets/internal/ZELChartPrivate.h"

namespace zel {

namespace {

constexpr int kCursorStylePart = 0x70000;
// Top and bottom only, so the cursor is a vertical line through the point with no horizontal arm.
constexpr lv_dir_t kCursorLineDir = LV_DIR_TOP | LV_DIR_BOTTOM;

}  // namespace

void ZELChart::enableCusror(bool on) { setChartFlag(ChartFlag::Cursor, on); }

bool ZELChart::isEnableCursor() const { return (cp_->flags & ChartFlag::Cursor) != 0; }

void ZELChart::setCursorStyle(int colour, int width, int size, std::string title) {
    if (!getObj()) return;
    // A chart has one cursor. An existing one is recoloured in place, otherwise it is made here;
    // buildCursorRow makes a black one if no style was set before the first press.
    if (cp_->cursor) {
        cp_->cursor->color.full = static_cast<uint32_t>(colour);
        invalidate();
    } else {
        lv_color_t c;
        c.full = static_cast<uint32_t>(colour) | 0xFF000000u;
        cp_->cursor = lv_chart_add_cursor(getObj(), c, kCursorLineDir);
    }
    ZELStyle* st = getStyle();
    st->line->setWidth(width, kCursorStylePart);
    st->size->setSize(size, kCursorStylePart);
    cp_->cursorTitle = std::move(title);
}

void ZELChart::setCursorTable(ZELTable* table) {
    if (table) {
        table->setDataSource("", "", true);
        // The table stays hidden until the first value change, when showCursorRow shows it.
        table->setHidden(true);
    }
    cp_->cursorTable = table;
    // The token is kept beside the pointer so that liveCursorTable can learn of the table's
    // deletion without touching the table itself.
    cp_->cursorTableAlive = table ? table->aliveToken() : nullptr;
}

ZELTable* ZELChart::getCursorTable() const { return liveCursorTable(); }

ZELTable* ZELChart::liveCursorTable() const {
    // Not owned: a table deleted before the chart is no cursor table.
    return cp_->cursorTableAlive && *cp_->cursorTableAlive ? cp_->cursorTable : nullptr;
}

LvChartCursor* ZELChart::getCursor() const { return cp_->cursor; }

int ZELChart::getLastPressedPoint() const { return cp_->lastPressed; }

void ZELChart::eventAllHandler(lv_event_t* e) {
    auto* chart = static_cast<ZELChart*>(lv_event_get_user_data(e));
    if (!chart) return;
    // A page handler reached through the base may delete the chart.
    const std::shared_ptr<bool> alive = chart->aliveToken();
    ZELWidget::lvWidgetBaseEventHandler(e);
    // The token is tested first, because the chart may be gone by now; the local shared copy keeps
    // the flag itself readable.
    if (!*alive || lv_event_get_code(e) != LV_EVENT_VALUE_CHANGED) return;
    // An event that bubbled up from a child object is not a press on this chart.
    if (lv_event_get_target(e) != chart->getObj()) return;
    chart->showCursorRow();
}

void ZELChart::showCursorRow() {
    std::vector<std::string> heads;
    std::vector<std::string> values;
    // Built before the table is looked up: buildCursorRow also moves the cursor and records the
    // pressed point, which must happen without a table too. With the cursor switched off nothing
    // is built.
    const bool row = isEnableCursor() && buildCursorRow(heads, values);
    ZELTable* table = liveCursorTable();
    if (!table) return;
    table->setHidden(false);
    if (!row) return;
    // buildCursorRow pushes a heading and a value together, so both lists have the same length.
    for (size_t c = 0; c < heads.size(); ++c) {
        table->setHeaderText(static_cast<int>(c), heads[c], 0);
        table->setCellValue(0, static_cast<uint16_t>(c), values[c]);
    }
}

// Sets `row` to false only for a plain chart without a label at the point. The trend kinds keep
// their row and return an empty time when it is unknown.
std::string ZELChart::cursorTimeText(uint32_t pressed, bool& row) const {
    row = true;
    const RealTrendRecord* trend = cp_->trend;
    switch (trendKind()) {
    case TrendKind::History: {
        if (!cp_->windowStartMs || !cp_->windowEndMs) return "";
        const int64_t start = *cp_->windowStartMs;
        const int64_t end = *cp_->windowEndMs;
        // The points divide the window evenly, with the last one at its end. From 0 to 10000 ms
        // with 11 points, point 3 is 10000 * 3 / 10 = 3000 ms. Multiplying first keeps the
        // precision, and the one-point case avoids a division by zero.
        const int64_t points = getPointCount();
        // A one-point window is its start.
        const int64_t t = points <= 1 ? start : start + (end - start) * static_cast<int64_t>(pressed) / (points - 1);
        return util::StringUtil::formatDate(static_cast<unsigned long long>(t / 1000), "-", ":", true, true, true,
                                            true, true, true, false, true);
    }
    case TrendKind::RealTime:
        if (!trend || pressed >= trend->pointTimes.size()) return "";
        return trend->pointTimes[pressed];
    case TrendKind::Plain:
        if (pressed < cp_->xLabels.size()) return cp_->xLabels[pressed];
        row = false;
        return "";
    default: return "";
    }
}

// Returns false when there is no row to show. Both lists are still empty then, although the cursor
// may already have moved.
bool ZELChart::buildCursorRow(std::vector<std::string>& heads, std::vector<std::string>& values) {
    lv_obj_t* o = getObj();
    if (!cp_->cursor) {
        lv_color_t black;
        black.full = 0xFF000000u;
        cp_->cursor = lv_chart_add_cursor(o, black, kCursorLineDir);
    }
    const uint32_t pressed = lv_chart_get_pressed_point(o);
    if (pressed == LV_CHART_POINT_NONE) return false;

    LvChartSeries* first = getSeries(0);
    if (first) {
        lv_point_t p{0, 0};
        lv_chart_get_point_pos_by_id(o, first, static_cast<uint16_t>(pressed), &p);
        // Only the x of the first series' point matters to a vertical line.
        p.y = 0;
        lv_chart_set_cursor_pos(o, cp_->cursor, &p);
    }

    const uint8_t kind = trendKind();
    // Null for a plain chart, so the later tests of `trend` also exclude that kind.
    const RealTrendRecord* trend = kind != TrendKind::Plain ? cp_->trend : nullptr;
    std::string timeHead = base::internal::shownText(getRuntime(), "_L(\"时间\")");
    if (trend && trend->mode == 1) {
        auto it = trend->settingVars.find(TrendSettingVar::XValue);
        if (it != trend->settingVars.end() && it->second) timeHead = it->second->getName();
    }
    // The order of precedence for the time heading: the title from setCursorStyle, then in mode 1
    // the X variable's name, then the default text.
    if (!cp_->cursorTitle.empty()) timeHead = cp_->cursorTitle;
    // Recorded before the label test, so getLastPressedPoint is up to date even when no row
    // follows.
    cp_->lastPressed = static_cast<int32_t>(pressed);

    bool row = true;
    std::string timeText = cursorTimeText(pressed, row);
    if (!row) return false;
    heads.push_back(timeHead);
    values.push_back(std::move(timeText));

    const int count = getSeriesCount();
    const int64_t points = getPointCount();
    const int64_t firstStart = first ? lv_chart_get_x_start_point(o, first) : 0;
    for (int n = 0; n < count; ++n) {
        LvChartSeries* s = getSeries(n);
        // A hidden series gets no column, but the numbering goes on: with the second hidden, the
        // headings are serial 1 and serial 3.
        if (!s || s->hidden) continue;
        if (kind == TrendKind::Plain) {
            heads.push_back("serial " + std::to_string(n + 1));
        } else {
            const size_t i = static_cast<size_t>(n);
            heads.push_back(trend && i < trend->names.size() ? trend->names[i] : "");
        }
        // The array index shown at the pressed position: a history trend
        // draws its own arrays in place, the others may have shifted.
        int64_t index = pressed;
        if (kind != TrendKind::History) {
            // Turns a position on the screen into an array index, wrapping at the end. With 10
            // points and start 3, position 2 gives -5, so 5, and position 8 gives 1.
            index = pressed + firstStart - points;
            if (index < 0) index += points;
        }
        const lv_coord_t* ys = lv_chart_get_y_array(o, s);
        const lv_coord_t raw = ys && index >= 0 && index < points ? ys[index] : LV_CHART_POINT_NONE;
        // A gap still pushes an empty cell, which keeps the values aligned with their headings.
        if (raw == LV_CHART_POINT_NONE) {
            values.push_back("");
        } else if (kind == TrendKind::Plain) {
            values.push_back(std::to_string(raw));
        } else if (trend) {
            // Trend series hold scaled coordinates, so the real value is calculated back before it
            // is formatted.
            values.push_back(util::StringUtil::formatFloat(calRealValue(s, static_cast<float>(raw)),
                                                           trend->valueDecimals(), false, 0, false, "", ""));
        } else {
            values.push_back("");
        }
    }
    return true;
}

}  // namespace zel
