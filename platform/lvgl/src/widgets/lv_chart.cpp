// The chart: series of point arrays (own or the caller's), axis ranges,
// division lines, zoom, tick records, cursors and the pressed point.
#include "widgets/lv_chart_internal.h"
#include "indev/lv_indev_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace zel::lv {
namespace {

// Setters look up the chart with chartOrWarn or seriesOrWarn, change its ChartExt record and
// usually end in chartChanged, which asks for a redraw; the drawing later reads the record afresh.
// Each series is a ring of pointCnt values whose start_point is the index the next value
// overwrites. fitArrays must run after a change of point count or type, so that the arrays match
// what the drawing will index. chartEvent ties the record to the object's events: drawing, extra
// draw size, scrollable size and the pressed point.
constexpr lv_coord_t kNone = LV_CHART_POINT_NONE;

// Named in lv_chart_class as the maker of the object's data. The casts from obj->ext to ChartExt
// in the event handler and the drawing rely on it.
ObjExt* makeChartExt() { return new ChartExt; }

// The cast is valid only after the class check. The record comes back writable even for a const
// object, so getters and setters share this lookup.
ChartExt* chartOrWarn(const lv_obj_t* obj, const char* func) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_chart_class)) {
        logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a chart");
        return nullptr;
    }
    return static_cast<ChartExt*>(obj->ext.get());
}

// Compares addresses without reading through ser, so NULL or the pointer of a removed series is
// simply not found. The result points into the container: don't keep it across adding or removing
// a series.
SeriesRec* findSeries(ChartExt* c, const lv_chart_series_t* ser) {
    for (SeriesRec& r : c->series)
        if (r.pub.get() == ser) return &r;
    return nullptr;
}

// The chart and the series' own record; warns about a series that is not
// this chart's.
SeriesRec* seriesOrWarn(lv_obj_t* obj, const lv_chart_series_t* ser, ChartExt** chart, const char* func) {
    ChartExt* c = chartOrWarn(obj, func);
    if (c == nullptr) return nullptr;
    SeriesRec* r = findSeries(c, ser);
    if (r == nullptr) logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a series of this chart");
    // Filled in even when the series is unknown, but left alone when obj is no chart. Callers
    // start with nullptr and test the returned record before they use the chart.
    if (chart != nullptr) *chart = c;
    return r;
}

// As with series, only the address is compared, so a stale or NULL cursor is rejected without
// being read.
bool ownsCursor(const ChartExt* c, const lv_chart_cursor_t* cur) {
    return std::any_of(c->cursors.begin(), c->cursors.end(), [cur](const auto& p) { return p.get() == cur; });
}

// Sizes the own arrays to the point count, keeping what fits, and points
// the record at the arrays in use.
void fitArrays(const ChartExt* c, SeriesRec& r) {
    lv_chart_series_t* s = r.pub.get();
    // New entries start as "no point" and a smaller count drops the tail. resize may move the
    // storage, so y_points must be set again each time. An array of the caller's is left as it is
    // and has to hold at least pointCnt values.
    if (!s->y_ext_buf_assigned) {
        r.y.resize(c->pointCnt, kNone);
        s->y_points = r.y.data();
    }
    // Only a scatter chart needs x values, so the own x array first appears when a series is
    // fitted in that type.
    if (c->type == LV_CHART_TYPE_SCATTER && !s->x_ext_buf_assigned) {
        r.x.resize(c->pointCnt, kNone);
        s->x_points = r.x.data();
    }
    // Keeps the write index inside the ring. With a count of 0 it also falls back to 0, and the
    // functions that write at it check for that count first.
    if (s->start_point >= c->pointCnt) s->start_point = 0;
}

// The display slot nearest to x within the plot.
uint32_t slotAt(const ChartExt* c, lv_coord_t w, lv_coord_t x) {
    if (c->pointCnt == 0) return LV_CHART_POINT_NONE;
    if (x <= 0 || w <= 0) return 0;
    if (x >= w) return c->pointCnt - 1u;
    // Bars own equal stretches, so the division rounds down: with 10 points on 200 pixels, x 50
    // gives 500 / 200 = slot 2.
    if (c->type == LV_CHART_TYPE_BAR) return static_cast<uint32_t>(static_cast<int64_t>(x) * c->pointCnt / w);
    // Points sit on the gaps' ends, the first at 0 and the last at w, so half of w is added to
    // round to the nearest. With 11 points on 200 pixels they are 20 apart: x 49 gives 590 / 200 =
    // 2 and x 50 gives 600 / 200 = 3.
    return static_cast<uint32_t>((static_cast<int64_t>(x) * (c->pointCnt - 1) + w / 2) / w);
}

void chartPress(lv_obj_t* obj, ChartExt* c, lv_indev_t* indev) {
    settleFor(obj);
    lv_point_t p;
    lv_indev_get_point(indev, &p);
    const lv_area_t cb = contentBox(obj);
    // Turns the screen position into one within the plot. With the content starting at 20 and
    // scrolled by 100, a press at 70 is plot position 150.
    const uint32_t id = slotAt(c, chartPlotW(obj, c), p.x - cb.x1 + lv_obj_get_scroll_x(obj));
    // PRESSING repeats while the finger rests, so handlers hear of a change only when another slot
    // is reached.
    if (id == c->pressed) return;
    c->pressed = id;
    lv_obj_invalidate(obj);
    // Sent last, after the new slot is stored: a handler can read it with
    // lv_chart_get_pressed_point, and nothing here touches the object afterwards should the
    // handler delete it.
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

void chartEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    // Handling in the base class may have led to the object's deletion; its data must not be read
    // then.
    if (e->deleted) return;
    lv_obj_t* obj = e->current_target;
    // Events bubbling up from a child carry another target and must not press or draw the chart.
    if (e->target != obj) return;
    ChartExt* c = static_cast<ChartExt*>(obj->ext.get());
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN:
        chartDrawMain(obj, static_cast<lv_draw_ctx_t*>(e->param));
        break;
    case LV_EVENT_REFR_EXT_DRAW_SIZE:
        // Takes the larger value, so space already asked for by the base class is kept.
        if (auto* s = static_cast<lv_coord_t*>(e->param)) *s = std::max(*s, chartExtDrawSize(obj));
        break;
    case LV_EVENT_PRESSED:
    case LV_EVENT_PRESSING: {
        // There is no acting device when the event was sent by code. Only pointers and buttons
        // stand for a place on the screen; a key or an encoder has no x to look up.
        lv_indev_t* indev = lv_indev_get_act();
        if (indev != nullptr && (lv_indev_get_type(indev) == LV_INDEV_TYPE_POINTER ||
                                 lv_indev_get_type(indev) == LV_INDEV_TYPE_BUTTON))
            chartPress(obj, c, indev);
        break;
    }
    case LV_EVENT_RELEASED:
    case LV_EVENT_PRESS_LOST:
        // Letting go forgets the point without sending VALUE_CHANGED, so a handler that needs the
        // end of a press has to listen for the release itself.
        if (c->pressed != LV_CHART_POINT_NONE) {
            c->pressed = LV_CHART_POINT_NONE;
            lv_obj_invalidate(obj);
        }
        break;
    case LV_EVENT_GET_SELF_SIZE: {
        // A zoomed plot is larger than the content box: it scrolls.
        auto* p = static_cast<lv_point_t*>(e->param);
        if (p == nullptr) break;
        p->x = std::max(p->x, chartPlotW(obj, c));
        p->y = std::max(p->y, chartPlotH(obj, c));
        break;
    }
    default: break;
    }
}

// The position of an axis in ChartExt::tick. drawTicks repeats this mapping and
// lv_chart_get_tick_dsc takes the bare index, so the three must agree. Anything but exactly one
// known axis gives -1.
int tickIndex(lv_chart_axis_t axis) {
    switch (axis) {
    case LV_CHART_AXIS_PRIMARY_Y: return 0;
    case LV_CHART_AXIS_PRIMARY_X: return 1;
    case LV_CHART_AXIS_SECONDARY_Y: return 2;
    case LV_CHART_AXIS_SECONDARY_X: return 3;
    default: return -1;
    }
}

void chartChanged(lv_obj_t* obj) { lv_obj_invalidate(obj); }

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_chart_class = {
    &lv_obj_class, nullptr, nullptr, chartEvent, LV_PCT(100), 260, ZEL_LV_CLASS_ATTR_FALSE,
    ZEL_LV_CLASS_ATTR_FALSE, "lv_chart", makeChartExt,
};

lv_obj_t* lv_chart_create(lv_obj_t* parent) { return objCreate(&lv_chart_class, parent); }

void lv_chart_set_type(lv_obj_t* obj, lv_chart_type_t type) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr || c->type == type) return;
    c->type = type;
    // A change to scatter gives each series lacking one an own x array filled with "no point", so
    // its points stay undrawn until their x is set.
    for (SeriesRec& r : c->series) fitArrays(c, r);
    chartChanged(obj);
}

lv_chart_type_t lv_chart_get_type(const lv_obj_t* obj) {
    ChartExt* c = chartOrWarn(obj, __func__);
    return c ? c->type : static_cast<lv_chart_type_t>(LV_CHART_TYPE_NONE);
}

void lv_chart_set_point_count(lv_obj_t* obj, uint16_t cnt) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr || c->pointCnt == cnt) return;
    c->pointCnt = cnt;
    for (SeriesRec& r : c->series) fitArrays(c, r);
    // A pressed slot that no longer exists is dropped: going from 10 points to 5 while 7 is
    // pressed leaves none pressed. No event is sent.
    if (c->pressed != LV_CHART_POINT_NONE && c->pressed >= cnt) c->pressed = LV_CHART_POINT_NONE;
    chartChanged(obj);
}

uint16_t lv_chart_get_point_count(const lv_obj_t* obj) {
    ChartExt* c = chartOrWarn(obj, __func__);
    return c ? c->pointCnt : 0;
}

void lv_chart_set_range(lv_obj_t* obj, lv_chart_axis_t axis, lv_coord_t min, lv_coord_t max) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr) return;
    // The limits are stored unchecked. With min above max the span turns negative and the axis
    // runs the other way: for 100 to 0, the value 100 lies at the bottom and 0 at the top. With
    // equal limits the drawing puts every value at the axis's start.
    switch (axis) {
    case LV_CHART_AXIS_PRIMARY_Y: c->yMin[0] = min; c->yMax[0] = max; break;
    case LV_CHART_AXIS_SECONDARY_Y: c->yMin[1] = min; c->yMax[1] = max; break;
    case LV_CHART_AXIS_PRIMARY_X: c->xMin[0] = min; c->xMax[0] = max; break;
    case LV_CHART_AXIS_SECONDARY_X: c->xMin[1] = min; c->xMax[1] = max; break;
    default: ZEL_LV_LOG_WARN("unknown axis %u", static_cast<unsigned>(axis)); return;
    }
    chartChanged(obj);
}

void lv_chart_get_range(lv_obj_t* obj, lv_chart_axis_t axis, lv_coord_t* min, lv_coord_t* max) {
    ChartExt* c = chartOrWarn(obj, __func__);
    // An object that is no chart or an unknown axis reports 0 to 0, so the outputs are set on each
    // path.
    lv_coord_t lo = 0, hi = 0;
    if (c != nullptr) {
        switch (axis) {
        case LV_CHART_AXIS_PRIMARY_Y: lo = c->yMin[0]; hi = c->yMax[0]; break;
        case LV_CHART_AXIS_SECONDARY_Y: lo = c->yMin[1]; hi = c->yMax[1]; break;
        case LV_CHART_AXIS_PRIMARY_X: lo = c->xMin[0]; hi = c->xMax[0]; break;
        case LV_CHART_AXIS_SECONDARY_X: lo = c->xMin[1]; hi = c->xMax[1]; break;
        default: break;
        }
    }
    if (min) *min = lo;
    if (max) *max = hi;
}

void lv_chart_set_update_mode(lv_obj_t* obj, lv_chart_update_mode_t update_mode) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr) return;
    c->mode = update_mode;
    chartChanged(obj);
}

void lv_chart_set_div_line_count(lv_obj_t* obj, uint8_t hdiv, uint8_t vdiv) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr) return;
    c->hdiv = hdiv;
    c->vdiv = vdiv;
    chartChanged(obj);
}

void lv_chart_get_div_line_count(lv_obj_t* obj, uint8_t* hdiv, uint8_t* vdiv) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (hdiv) *hdiv = c ? c->hdiv : 0;
    if (vdiv) *vdiv = c ? c->vdiv : 0;
}

void lv_chart_set_zoom_x(lv_obj_t* obj, uint16_t zoom_x) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr) return;
    c->zoomX = zoom_x;
    // The zoom changes the plot's size, and with it the answer to GET_SELF_SIZE and how far the
    // chart scrolls. 256 is natural size.
    lv_obj_refresh_self_size(obj);
    chartChanged(obj);
}

void lv_chart_set_zoom_y(lv_obj_t* obj, uint16_t zoom_y) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr) return;
    c->zoomY = zoom_y;
    lv_obj_refresh_self_size(obj);
    chartChanged(obj);
}

uint16_t lv_chart_get_zoom_x(const lv_obj_t* obj) {
    ChartExt* c = chartOrWarn(obj, __func__);
    return c ? c->zoomX : 0;
}

uint16_t lv_chart_get_zoom_y(const lv_obj_t* obj) {
    ChartExt* c = chartOrWarn(obj, __func__);
    return c ? c->zoomY : 0;
}

void lv_chart_set_axis_tick(lv_obj_t* obj, lv_chart_axis_t axis, lv_coord_t major_len, lv_coord_t minor_len,
                            lv_coord_t major_cnt, lv_coord_t minor_cnt, bool label_en, lv_coord_t draw_size) {
    ChartExt* c = chartOrWarn(obj, __func__);
    const int i = tickIndex(axis);
    if (c == nullptr) return;
    if (i < 0) {
        ZEL_LV_LOG_WARN("unknown axis %u", static_cast<unsigned>(axis));
        return;
    }
    lv_chart_tick_dsc_t& t = c->tick[i];
    t.major_len = major_len;
    t.minor_len = minor_len;
    // Counts are cut to 15 bits, so at most 32767 is kept.
    t.major_cnt = static_cast<uint32_t>(major_cnt) & 0x7FFFu;
    t.minor_cnt = static_cast<uint32_t>(minor_cnt) & 0x7FFFu;
    t.label_en = label_en ? 1u : 0u;
    t.draw_size = draw_size;
    // Ticks lie outside the object, and the new draw_size counts towards the margin that
    // chartExtDrawSize reports; without this they could be cut off.
    refreshExtDrawSize(obj);
    chartChanged(obj);
}

// Index 0 to 3 follows tickIndex: primary y, primary x, secondary y, secondary x. The pointer
// leads into the chart's own record, so writing through it causes neither a redraw nor a new extra
// draw size.
lv_chart_tick_dsc_t* lv_chart_get_tick_dsc(lv_obj_t* obj, uint8_t index) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr || index > 3) return nullptr;
    return &c->tick[index];
}

void lv_chart_set_trend_flag(lv_obj_t* obj, uint8_t flag) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c != nullptr) c->trendFlag = flag;
}

uint8_t lv_chart_get_trend_flag(const lv_obj_t* obj) {
    ChartExt* c = chartOrWarn(obj, __func__);
    return c ? c->trendFlag : 0;
}

void lv_chart_get_point_pos_by_id(lv_obj_t* obj, lv_chart_series_t* ser, uint16_t id, lv_point_t* p_out) {
    if (p_out == nullptr) return;
    *p_out = {0, 0};
    ChartExt* c = nullptr;
    SeriesRec* r = seriesOrWarn(obj, ser, &c, __func__);
    if (r == nullptr) return;
    if (id >= c->pointCnt) {
        ZEL_LV_LOG_WARN("point %u is beyond the %u points", static_cast<unsigned>(id), static_cast<unsigned>(c->pointCnt));
        return;
    }
    settleFor(obj);
    const lv_area_t cb = contentBox(obj);
    // The result is relative to the object's corner, not to the screen. With the object at 100,
    // its content at 110 and a scroll of 30, the plot starts at 110 - 100 - 30 = -20.
    const lv_coord_t ox = cb.x1 - obj->coords.x1 - lv_obj_get_scroll_x(obj);
    const lv_coord_t oy = cb.y1 - obj->coords.y1 - lv_obj_get_scroll_y(obj);
    const lv_coord_t w = chartPlotW(obj, c), h = chartPlotH(obj, c);
    p_out->x = ox + chartSlotX(c, w, id);
    // id is a display slot, which chartSlotIndex turns into an index of the array.
    const lv_coord_t v = ser->y_points ? ser->y_points[chartSlotIndex(c, ser, id)] : kNone;
    if (v == kNone) {
        // An empty point keeps its x and gets NONE as y; drawCursors skips a cursor that lands on
        // one.
        p_out->y = kNone;
        return;
    }
    const int sec = ser->y_axis_sec ? 1 : 0;
    const int64_t span = static_cast<int64_t>(c->yMax[sec]) - c->yMin[sec];
    // Range 0 to 100, plot height 200, value 25: 25 * 200 / 100 = 50 pixels above the bottom. The
    // 64-bit product can't overflow, and a span of 0 is kept out of the division.
    const int64_t fromBottom = span == 0 ? 0 : (static_cast<int64_t>(v) - c->yMin[sec]) * h / span;
    p_out->y = static_cast<lv_coord_t>(oy + h - fromBottom);
}

// Needed after writing straight into an array from lv_chart_get_y_array or a caller's own, as the
// chart can't notice such writes.
void lv_chart_refresh(lv_obj_t* obj) {
    if (chartOrWarn(obj, __func__) != nullptr) lv_obj_invalidate(obj);
}

lv_chart_series_t* lv_chart_add_series(lv_obj_t* obj, lv_color_t color, lv_chart_axis_t axis) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr) return nullptr;
    SeriesRec r;
    // Allocated on its own so that the pointer handed to the caller stays valid while records move
    // about in the container.
    r.pub = std::make_unique<lv_chart_series_t>();
    std::memset(r.pub.get(), 0, sizeof(lv_chart_series_t));  // the flag byte is read whole
    r.pub->color = color;
    r.pub->y_axis_sec = (axis & LV_CHART_AXIS_SECONDARY_Y) ? 1 : 0;
    r.pub->x_axis_sec = (axis & LV_CHART_AXIS_SECONDARY_X) ? 1 : 0;
    fitArrays(c, r);
    // The newest series goes first; the drawing walks from the back, so later series are painted
    // over earlier ones. Moving r keeps its arrays' storage, so the pointers fitArrays set still
    // hold.
    c->series.insert(c->series.begin(), std::move(r));
    chartChanged(obj);
    return c->series.front().pub.get();
}

void lv_chart_remove_series(lv_obj_t* obj, lv_chart_series_t* series) {
    ChartExt* c = nullptr;
    if (seriesOrWarn(obj, series, &c, __func__) == nullptr) return;
    // Cursors tied to this series are released before it is freed, or the next redraw would follow
    // a dangling pointer. They then fall back to their own position.
    for (auto& cur : c->cursors)
        if (cur->ser == series) cur->ser = nullptr;
    c->series.erase(std::find_if(c->series.begin(), c->series.end(),
                                 [series](const SeriesRec& r) { return r.pub.get() == series; }));
    chartChanged(obj);
}

void lv_chart_hide_series(lv_obj_t* chart, lv_chart_series_t* series, bool hide) {
    if (seriesOrWarn(chart, series, nullptr, __func__) == nullptr) return;
    series->hidden = hide ? 1 : 0;
    chartChanged(chart);
}

void lv_chart_set_series_color(lv_obj_t* chart, lv_chart_series_t* series, lv_color_t color) {
    if (seriesOrWarn(chart, series, nullptr, __func__) == nullptr) return;
    series->color = color;
    chartChanged(chart);
}

// Moves the index at which the next value is written. An index beyond the points is ignored
// without a message.
void lv_chart_set_x_start_point(lv_obj_t* obj, lv_chart_series_t* ser, uint16_t id) {
    ChartExt* c = nullptr;
    if (seriesOrWarn(obj, ser, &c, __func__) == nullptr || id >= c->pointCnt) return;
    ser->start_point = id;
    chartChanged(obj);
}

uint16_t lv_chart_get_x_start_point(const lv_obj_t* obj, lv_chart_series_t* ser) {
    ChartExt* c = nullptr;
    return seriesOrWarn(const_cast<lv_obj_t*>(obj), ser, &c, __func__) ? ser->start_point : 0;
}

// Starts at NULL and goes from newest to oldest: after adding A, B and C it yields C, B, A and
// then nullptr. An unknown series also ends the walk.
lv_chart_series_t* lv_chart_get_series_next(const lv_obj_t* chart, const lv_chart_series_t* ser) {
    ChartExt* c = chartOrWarn(chart, __func__);
    if (c == nullptr || c->series.empty()) return nullptr;
    if (ser == nullptr) return c->series.front().pub.get();
    for (size_t i = 0; i + 1 < c->series.size(); ++i)
        if (c->series[i].pub.get() == ser) return c->series[i + 1].pub.get();
    return nullptr;
}

lv_chart_cursor_t* lv_chart_add_cursor(lv_obj_t* obj, lv_color_t color, lv_dir_t dir) {
    ChartExt* c = chartOrWarn(obj, __func__);
    if (c == nullptr) return nullptr;
    auto cur = std::make_unique<lv_chart_cursor_t>();
    std::memset(cur.get(), 0, sizeof(lv_chart_cursor_t));
    // A new cursor has no place and stays undrawn until it gets a position or a point.
    cur->pos = {LV_CHART_POINT_NONE, LV_CHART_POINT_NONE};
    cur->point_id = static_cast<uint16_t>(LV_CHART_POINT_NONE);
    cur->color = color;
    cur->dir = dir;
    c->cursors.push_back(std::move(cur));
    chartChanged(obj);
    return c->cursors.back().get();
}

void lv_chart_set_cursor_pos(lv_obj_t* chart, lv_chart_cursor_t* cursor, lv_point_t* pos) {
    ChartExt* c = chartOrWarn(chart, __func__);
    if (c == nullptr || pos == nullptr || !ownsCursor(c, cursor)) return;
    cursor->pos = *pos;
    // From now on the fixed position wins over any point the cursor followed. It is relative to
    // the object's corner, as drawCursors adds the object's coordinates.
    cursor->pos_set = 1;
    chartChanged(chart);
}

void lv_chart_set_cursor_point(lv_obj_t* chart, lv_chart_cursor_t* cursor, lv_chart_series_t* ser,
                               uint16_t point_id) {
    ChartExt* c = chartOrWarn(chart, __func__);
    if (c == nullptr || !ownsCursor(c, cursor)) return;
    // NULL is accepted and detaches the cursor from its series. The point id isn't checked here
    // but on each lookup, so it may start to count once more points exist.
    if (ser != nullptr && findSeries(c, ser) == nullptr) return;
    cursor->ser = ser;
    cursor->point_id = point_id;
    cursor->pos_set = 0;
    chartChanged(chart);
}

lv_point_t lv_chart_get_cursor_point(lv_obj_t* chart, lv_chart_cursor_t* cursor) {
    ChartExt* c = chartOrWarn(chart, __func__);
    if (c == nullptr || !ownsCursor(c, cursor)) return {0, 0};
    // The place is worked out anew on each call, so a cursor on a point follows new values, zoom
    // and scroll.
    if (!cursor->pos_set && cursor->ser != nullptr && cursor->point_id < c->pointCnt) {
        lv_point_t p;
        lv_chart_get_point_pos_by_id(chart, cursor->ser, cursor->point_id, &p);
        return p;
    }
    return cursor->pos;
}

void lv_chart_set_all_value(lv_obj_t* obj, lv_chart_series_t* ser, lv_coord_t value) {
    ChartExt* c = nullptr;
    if (seriesOrWarn(obj, ser, &c, __func__) == nullptr || ser->y_points == nullptr) return;
    std::fill(ser->y_points, ser->y_points + c->pointCnt, value);
    ser->start_point = 0;
    chartChanged(obj);
}

void lv_chart_set_next_value(lv_obj_t* obj, lv_chart_series_t* ser, lv_coord_t value) {
    ChartExt* c = nullptr;
    if (seriesOrWarn(obj, ser, &c, __func__) == nullptr || c->pointCnt == 0 || ser->y_points == nullptr) return;
    ser->y_points[ser->start_point] = value;
    // The ring wraps: with 4 points and start_point 3, the value goes to index 3 and the next one
    // to index 0. The check for a count of 0 above also guards this modulo.
    ser->start_point = static_cast<uint16_t>((ser->start_point + 1) % c->pointCnt);
    chartChanged(obj);
}

void lv_chart_set_next_value2(lv_obj_t* obj, lv_chart_series_t* ser, lv_coord_t x_value, lv_coord_t y_value) {
    ChartExt* c = nullptr;
    if (seriesOrWarn(obj, ser, &c, __func__) == nullptr || c->pointCnt == 0 || ser->y_points == nullptr) return;
    // Without an x array the x value is dropped, yet y is still stored and the ring moves on.
    if (ser->x_points != nullptr) ser->x_points[ser->start_point] = x_value;
    ser->y_points[ser->start_point] = y_value;
    ser->start_point = static_cast<uint16_t>((ser->start_point + 1) % c->pointCnt);
    chartChanged(obj);
}

void lv_chart_set_value_by_id(lv_obj_t* obj, lv_chart_series_t* ser, uint16_t id, lv_coord_t value) {
    ChartExt* c = nullptr;
    if (seriesOrWarn(obj, ser, &c, __func__) == nullptr || id >= c->pointCnt || ser->y_points == nullptr) return;
    // Here id is the index in the array, not the display slot that lv_chart_get_point_pos_by_id
    // takes, and the ring's write index stays put.
    ser->y_points[id] = value;
    chartChanged(obj);
}

void lv_chart_set_value_by_id2(lv_obj_t* obj, lv_chart_series_t* ser, uint16_t id, lv_coord_t x_value,
                               lv_coord_t y_value) {
    ChartExt* c = nullptr;
    if (seriesOrWarn(obj, ser, &c, __func__) == nullptr || id >= c->pointCnt || ser->y_points == nullptr) return;
    if (ser->x_points != nullptr) ser->x_points[id] = x_value;
    ser->y_points[id] = y_value;
    chartChanged(obj);
}

void lv_chart_set_ext_y_array(lv_obj_t* obj, lv_chart_series_t* ser, lv_coord_t array[]) {
    ChartExt* c = nullptr;
    SeriesRec* r = seriesOrWarn(obj, ser, &c, __func__);
    if (r == nullptr || array == nullptr) return;
    // The series' own storage is given back, so pointers from an earlier lv_chart_get_y_array end
    // here. The caller keeps ownership of array, which must outlive its use and hold pointCnt
    // values; later setters write into it.
    r->y.clear();
    r->y.shrink_to_fit();
    ser->y_points = array;
    ser->y_ext_buf_assigned = 1;
    chartChanged(obj);
}

void lv_chart_set_ext_x_array(lv_obj_t* obj, lv_chart_series_t* ser, lv_coord_t array[]) {
    ChartExt* c = nullptr;
    SeriesRec* r = seriesOrWarn(obj, ser, &c, __func__);
    if (r == nullptr || array == nullptr) return;
    r->x.clear();
    r->x.shrink_to_fit();
    ser->x_points = array;
    ser->x_ext_buf_assigned = 1;
    chartChanged(obj);
}

// The pointer to an own array goes stale when the point count changes, since fitArrays may move
// the storage; fetch it again then.
lv_coord_t* lv_chart_get_y_array(const lv_obj_t* obj, lv_chart_series_t* ser) {
    return seriesOrWarn(const_cast<lv_obj_t*>(obj), ser, nullptr, __func__) ? ser->y_points : nullptr;
}

lv_coord_t* lv_chart_get_x_array(const lv_obj_t* obj, lv_chart_series_t* ser) {
    return seriesOrWarn(const_cast<lv_obj_t*>(obj), ser, nullptr, __func__) ? ser->x_points : nullptr;
}

uint32_t lv_chart_get_pressed_point(const lv_obj_t* obj) {
    ChartExt* c = chartOrWarn(obj, __func__);
    return c ? c->pressed : static_cast<uint32_t>(LV_CHART_POINT_NONE);
}

}  // extern "C"
