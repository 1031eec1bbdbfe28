/*
 * Wraps an LVGL chart that sits inside a separate box widget: position, outer size and dragging go
 * to the box, and the chart fills it less four margins. Real values are converted to the chart's
 * integers when they are written, so the series' real range and the axis range must be set before
 * the values. The axis setters use the margins as drawing room and setYAxis looks at the trend
 * link, so setMainStyle and setTrendLink come before them. During drawing one callback swaps tick
 * numbers for label texts and can shade the area below a line.
 */
#include "widgets/ZELChart.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/AppRuntime.h"
#include "base/IFontManager.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTable.h"
#include "widgets/internal/ZELChartPrivate.h"
#include "zel_lvgl_ext.h"

namespace zel {

namespace {

// LVGL style selectors: a part in the upper bits, with the state bits left at zero for the default
// state.
constexpr int kChartTicksPart = 0x60000;
constexpr int kChartItemsPart = 0x50000;
constexpr int kChartIndicatorPart = 0x20000;

lv_color_t chartColour(int rgb) {
    lv_color_t c;
    c.full = static_cast<uint32_t>(rgb) | 0xFF000000u;
    return c;
}

// A display value for the layer: truncated toward zero, never undefined and
// never the no-point value by accident. NaN has no place on an axis: no
// point.
lv_coord_t chartDisplayInt(double v) {
    // The range tests come before the cast because converting an out-of-range double to an integer
    // is undefined. In range, 3.9 gives 3 and -3.9 gives -3.
    if (std::isnan(v)) return LV_CHART_POINT_NONE;
    // Stops one below the no-point value, so a huge reading such as 1e12 is still a point at the
    // top and not a gap.
    if (v >= 2147483647.0) return LV_CHART_POINT_NONE - 1;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<lv_coord_t>(v);
}

}  // namespace

// The white box around the chart: a plain widget with an object of its own.
class ZELChart::Box : public ZELWidget {
public:
    // Creates its own object under the chart's parent, or on the active screen when there is none.
    Box(IRuntime* runtime, ZELWidget* parent) : ZELWidget(runtime, parent, "") {
        setObj(lv_obj_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act()));
    }
};

ZELChart::ZELChart(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), cp_(new ZELChartPrivate()) {
    cp_->container = new Box(runtime, parent);
    lv_obj_t* box = cp_->container->getObj();
    // The chart's object lives in the box: cleaning the parent deletes the
    // chart, which deletes its box.
    holdObject(box);
    ZELStyle* bs = cp_->container->getStyle();
    bs->setRadius(0, 0);
    bs->bg->setOpa(255, 0)->setColor(0xFFFFFF, 0);
    bs->pad->setAll(0, 0);

    lv_obj_t* o = lv_chart_create(box);
    setObj(o);
    setType(WidgetType::Chart);
    // Without a chart object the box stays in place; the callbacks and the chart's own style are
    // skipped.
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELChart::eventAllHandler, LV_EVENT_ALL, this);
    // This callback runs the tick label handler itself. Registering that handler as well would
    // take two labels from the Y lists for one tick.
    lv_obj_add_event_cb(o, &ZELChart::draw_chart_event_cb, LV_EVENT_DRAW_PART_BEGIN, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
    ZELStyle* st = ZELStyleHelper::attach(this, 0);
    st->pad->setAll(0, 0);
    st->pad->setRight(1, 0);
    st->pad->setBottom(1, 0);
}

// Takes things apart in a fixed order: callbacks first, so none runs on a half-destroyed chart,
// then the chart object out of the box, then the box, and cp_ last because the steps before it
// still read it.
ZELChart::~ZELChart() {
    lv_obj_t* o = getObj();
    // The chart object may have been deleted by LVGL already; the result is kept because the box
    // steps below need it too.
    const bool live = o && lv_obj_is_valid(o);
    if (live) {
        lv_obj_remove_event_cb(o, &ZELChart::eventAllHandler);
        lv_obj_remove_event_cb(o, &ZELChart::lvChartDrawTickLabelEventHandler);
        lv_obj_remove_event_cb(o, &ZELChart::draw_chart_event_cb);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
    if (ZELWidget* box = cp_->container) {
        // Out of the box first: deleting the box must not take the chart
        // object with it (the widget base deletes that one).
        lv_obj_t* bo = box->getObj();
        releaseObject(bo);
        // Moves the chart up to the box's own parent, but only while it still sits in this box; it
        // may have been given another parent.
        if (live && bo && lv_obj_is_valid(bo) && lv_obj_get_parent(o) == bo)
            lv_obj_set_parent(o, lv_obj_get_parent(bo));
        // Cleared before the delete, so code reached from the box's destructor does not find a box
        // that is going away.
        cp_->container = nullptr;
        delete box;
    }
    delete cp_;
    cp_ = nullptr;
}

// Reads back the bits setTrendLink stored; they share the flags byte with the fade switch.
uint8_t ZELChart::trendKind() const {
    return static_cast<uint8_t>((cp_->flags & TrendKind::kMask) >> TrendKind::kShift);
}

// ------------------------------------------------------------------ virtual operations

void ZELChart::refresh() {
    if (getObj()) lv_chart_refresh(getObj());
    refreshHelpers();
}

ZELWidget* ZELChart::setHidden(bool hidden) {
    // Hiding the box alone would take the chart off the screen, but the chart's own hidden state
    // would then disagree with what is shown.
    cp_->container->setHidden(hidden);
    return ZELWidget::setHidden(hidden);
}

// The size given is the outer one. With margins of 40 left, 10 right, 10 top and 30 bottom, 400 x
// 300 makes a 400 x 300 box and a 350 x 260 chart at (40, 10) inside it.
ZELWidget* ZELChart::setSize(int w, int h) {
    cp_->container->setSize(w, h);
    ZELWidget::setSize(w - cp_->leftMargin - cp_->rightMargin, h - cp_->topMargin - cp_->bottomMargin);
    // The base version is named on purpose: the chart's own setPos would move the box.
    ZELWidget::setPos(cp_->leftMargin, cp_->topMargin);
    return this;
}

// Takes the other side from the box. The chart's own height already has the margins taken off, so
// using it would shrink the chart with each call.
ZELWidget* ZELChart::setWidth(int w) { return setSize(w, cp_->container->storedHeight()); }

ZELWidget* ZELChart::setHeight(int h) { return setSize(cp_->container->storedWidth(), h); }

void ZELChart::enableDrag() {
    setFlagBit(WidgetFlag::Drag, true);
    // The press callback sits on the box, since the box is what carries the chart's position.
    // Removing it first keeps a second call from registering it twice.
    lv_obj_t* bo = cp_->container->getObj();
    lv_obj_remove_event_cb(bo, &ZELWidget::lvDragHandler);
    lv_obj_add_event_cb(bo, &ZELWidget::lvDragHandler, LV_EVENT_PRESSING, this);
}

// ------------------------------------------------------------------ construction, geometry, style

ZELChart* ZELChart::setPos(int x, int y) {
    // Moves the box, and the chart goes with it; the chart's own offset inside the box is set by
    // the margins.
    cp_->container->setPos(x, y);
    return this;
}

ZELChart* ZELChart::center() {
    cp_->container->center();
    return this;
}

void ZELChart::setMainArg(int x, int y, int w, int h, int type, int pointCount, int hDivLines, int vDivLines,
                          int fontSize, const std::string& fontName, int tickTextColour, int fontStyle) {
    if (!getObj()) return;
    cp_->container->setPos(x, y);
    // Uses the margins known at this moment; a later setMainStyle works out the chart's size again
    // from the box.
    setSize(w, h);
    lv_chart_set_point_count(getObj(), static_cast<uint16_t>(pointCount));
    lv_chart_set_type(getObj(), static_cast<lv_chart_type_t>(type));
    // The arguments count inner lines only. LVGL spreads its division lines from edge to edge, so
    // 3 inner lines need a count of 5.
    setDivLineCount(static_cast<uint16_t>(hDivLines + 2), static_cast<uint16_t>(vDivLines + 2));
    IRuntime* rt = zel::getRuntime();
    if (!fontName.empty()) {
        IFontManager* fonts = rt ? rt->getIFntMgr() : nullptr;
        void* font = fonts ? fonts->getFont(fontName, static_cast<uint16_t>(fontSize), static_cast<uint16_t>(fontStyle))
                           : nullptr;
        // A named font that cannot be had leaves the current font in place; the application's
        // default is used only when no name was given.
        if (font) getStyle()->text->setFont(font, 0);
    } else if (void* font = rt ? rt->getAppDefaultFnt() : nullptr) {
        getStyle()->text->setFont(font, 0);
    }
    getStyle()->text->setColor(tickTextColour, kChartTicksPart)->setOpa(255, kChartTicksPart);
}

void ZELChart::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                            int shadowWidth, int shadowColour, int left, int right, int top, int bottom) {
    ZELWidget* box = cp_->container;
    ZELStyle* bs = box->getStyle();
    bs->setRadius(radius, 0);
    bs->bg->setOpa(255, 0)->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0);
    bs->border->setOpa(255, 0)->setWidth(borderWidth, 0)->setColor(borderColour, 0);
    bs->shadow->setWidth(shadowWidth, 0)->setColor(shadowColour, 0);
    // The axis setters pass these margins on as the room for ticks and labels, and they do not run
    // again by themselves: after a margin change the axes have to be set again.
    cp_->leftMargin = static_cast<int16_t>(left);
    cp_->rightMargin = static_cast<int16_t>(right);
    cp_->topMargin = static_cast<int16_t>(top);
    cp_->bottomMargin = static_cast<int16_t>(bottom);
    // The box style and the margins are kept even without a chart object; only the resizing needs
    // one.
    if (!getObj()) return;
    // Same calculation as setSize, but from the box's stored size, because only the margins have
    // changed.
    ZELWidget::setSize(box->storedWidth() - cp_->leftMargin - cp_->rightMargin,
                       box->storedHeight() - cp_->topMargin - cp_->bottomMargin);
    ZELWidget::setPos(cp_->leftMargin, cp_->topMargin);
}

void ZELChart::setChartBgStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                               int borderColour, int seriesLineWidth, int pointSize, int divLineWidth,
                               int divLineColour, int dashWidth, int dashGap) {
    if (!getObj()) return;
    ZELStyle* st = ZELStyleHelper::attach(this, 0);
    st->setRadius(radius, 0);
    st->bg->setOpa(255, 0)->setColor(bgColour, 0)->setGradColor(gradColour, 0)->setGradDir(gradDir, 0);
    st->border->setOpa(255, 0)->setWidth(borderWidth, 0)->setColor(borderColour, 0);
    // One style serves several parts: the items selector sets the series lines and the indicator
    // selector the points, while selector 0 below sets the division lines.
    st->line->setWidth(seriesLineWidth, kChartItemsPart);
    st->size->setSize(pointSize, kChartIndicatorPart);
    st->line->setWidth(divLineWidth, 0)->setColor(divLineColour, 0)->setDashWidth(dashWidth, 0)->setDashGap(dashGap, 0);
    // With a border the padding goes back to zero on all sides, which also drops the one pixel on
    // the right and bottom set in the constructor.
    if (borderWidth > 0) st->pad->setAll(0, 0);
}

void ZELChart::setTickStyle(int width, int colour) {
    if (!getObj()) return;
    getStyle()->line->setWidth(width, kChartTicksPart)->setColor(colour, kChartTicksPart);
}

// ------------------------------------------------------------------ pass-throughs

ZELChart* ZELChart::setType(int type) {
    lv_chart_set_type(getObj(), static_cast<lv_chart_type_t>(type));
    return this;
}

int ZELChart::getType() const { return lv_chart_get_type(getObj()); }

ZELChart* ZELChart::setPointCount(int count) {
    lv_chart_set_point_count(getObj(), static_cast<uint16_t>(count));
    return this;
}

int ZELChart::getPointCount() const { return lv_chart_get_point_count(getObj()); }

// The limits are display units, not real values. Points already stored keep their integers, so
// after a change of range their real values read differently until they are written again.
ZELChart* ZELChart::setRange(int axis, int min, int max) {
    lv_chart_set_range(getObj(), static_cast<lv_chart_axis_t>(axis), min, max);
    return this;
}

ZELChart* ZELChart::setUpdateMode(int mode) {
    lv_chart_set_update_mode(getObj(), static_cast<lv_chart_update_mode_t>(mode));
    return this;
}

ZELChart* ZELChart::setDivLineCount(uint16_t h, uint16_t v) {
    // LVGL spaces the lines over count - 1 intervals, so a count of 1 leaves nothing to divide by
    // and is turned into no lines at all.
    lv_chart_set_div_line_count(getObj(), static_cast<uint8_t>(h == 1 ? 0 : h), static_cast<uint8_t>(v == 1 ? 0 : v));
    return this;
}

int ZELChart::getDivLineCountH() const {
    uint8_t h = 0, v = 0;
    lv_chart_get_div_line_count(getObj(), &h, &v);
    return h;
}

int ZELChart::getDivLineCountV() const {
    uint8_t h = 0, v = 0;
    lv_chart_get_div_line_count(getObj(), &h, &v);
    return v;
}

ZELChart* ZELChart::setZoomX(float factor) {
    // LVGL counts zoom in 256ths: a factor of 1.5 becomes 384, and getZoomX turns 384 back into
    // 1.5. The result is narrowed to 16 bits, so the factor has to stay below 256.
    lv_chart_set_zoom_x(getObj(), static_cast<uint16_t>(chartDisplayInt(factor * 256.0f)));
    return this;
}

ZELChart* ZELChart::setZoomY(float factor) {
    lv_chart_set_zoom_y(getObj(), static_cast<uint16_t>(chartDisplayInt(factor * 256.0f)));
    return this;
}

float ZELChart::getZoomX() const { return lv_chart_get_zoom_x(getObj()) / 256.0f; }

float ZELChart::getZoomY() const { return lv_chart_get_zoom_y(getObj()) / 256.0f; }

ZELChart* ZELChart::setAxisTick(int axis, int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable,
                                int drawSize) {
    lv_chart_set_axis_tick(getObj(), static_cast<lv_chart_axis_t>(axis), majorLen, minorLen, majorCnt, minorCnt,
                           labelEnable, drawSize);
    return this;
}

// A new series has no real range yet. Until setSeriesMinMax is called both its limits read as 0,
// and calShowValue puts each value at the bottom of the axis.
LvChartSeries* ZELChart::addSeries(int colour, int axis) {
    return lv_chart_add_series(getObj(), chartColour(colour), static_cast<lv_chart_axis_t>(axis));
}

ZELChart* ZELChart::removeSeries(LvChartSeries* series) {
    if (!series) return this;
    bool ours = false;
    // Looks for the series before removing it, because afterwards it is no longer in the list. A
    // pointer that is not in this chart's list must not erase any stored range.
    for (LvChartSeries* s = lv_chart_get_series_next(getObj(), nullptr); s && !ours;
         s = lv_chart_get_series_next(getObj(), s))
        ours = s == series;
    lv_chart_remove_series(getObj(), series);
    // The layer reuses the address for the next series: it starts without
    // a real range.
    if (ours) {
        cp_->realMin.erase(series);
        cp_->realMax.erase(series);
    }
    return this;
}

ZELChart* ZELChart::hideSeries(LvChartSeries* series, bool hide) {
    if (series) lv_chart_hide_series(getObj(), series, hide);
    return this;
}

ZELChart* ZELChart::setSeriesColor(LvChartSeries* series, int colour) {
    if (series) lv_chart_set_series_color(getObj(), series, chartColour(colour));
    return this;
}

ZELChart* ZELChart::setXStartPoint(LvChartSeries* series, int id) {
    if (series) lv_chart_set_x_start_point(getObj(), series, static_cast<uint16_t>(id));
    return this;
}

int ZELChart::getXStartPoint(LvChartSeries* series) const { return lv_chart_get_x_start_point(getObj(), series); }

LvChartSeries* ZELChart::getSeriesNext(const LvChartSeries* series) const {
    return lv_chart_get_series_next(getObj(), series);
}

ZELChart* ZELChart::getPointPosById(LvChartSeries* series, uint16_t id, LvPoint* out) {
    if (series && out) lv_chart_get_point_pos_by_id(getObj(), series, id, reinterpret_cast<lv_point_t*>(out));
    return this;
}

ZELChart* ZELChart::setValueById(LvChartSeries* series, int id, int value) {
    if (series) lv_chart_set_value_by_id(getObj(), series, static_cast<uint16_t>(id), value);
    return this;
}

ZELChart* ZELChart::setValueById2(LvChartSeries* series, int id, int x, int y) {
    if (series) lv_chart_set_value_by_id2(getObj(), series, static_cast<uint16_t>(id), x, y);
    return this;
}

// LVGL keeps the pointer and does not copy the values, so the array must hold at least
// getPointCount() entries and outlive its use by the chart. The same goes for setExtXArray.
ZELChart* ZELChart::setExtYArray(LvChartSeries* series, int* values) {
    if (series) lv_chart_set_ext_y_array(getObj(), series, values);
    return this;
}

ZELChart* ZELChart::setExtXArray(LvChartSeries* series, int* values) {
    if (series) lv_chart_set_ext_x_array(getObj(), series, values);
    return this;
}

int* ZELChart::getYArray(LvChartSeries* series) const { return lv_chart_get_y_array(getObj(), series); }

int* ZELChart::getXArray(LvChartSeries* series) const { return lv_chart_get_x_array(getObj(), series); }

// LVGL answers with its no-point value when no point is pressed, so compare with that before using
// the result as an index.
int ZELChart::getPressedPoint() const { return static_cast<int>(lv_chart_get_pressed_point(getObj())); }

LvChartCursor* ZELChart::addCursor(int colour, int dir) {
    return lv_chart_add_cursor(getObj(), chartColour(colour), static_cast<lv_dir_t>(dir));
}

ZELChart* ZELChart::setCursorPos(LvChartCursor* cursor, LvPoint* pos) {
    lv_chart_set_cursor_pos(getObj(), cursor, reinterpret_cast<lv_point_t*>(pos));
    return this;
}

ZELChart* ZELChart::setCursorPoint(LvChartCursor* cursor, LvChartSeries* series, int id) {
    lv_chart_set_cursor_point(getObj(), cursor, series, static_cast<uint16_t>(id));
    return this;
}

ZELChart* ZELChart::getCursorPoint(LvChartCursor* cursor, LvPoint* out) {
    if (!out) return this;
    const lv_point_t p = lv_chart_get_cursor_point(getObj(), cursor);
    out->x = p.x;
    out->y = p.y;
    return this;
}

// ------------------------------------------------------------------ series by index

int ZELChart::getSeriesCount() const {
    int n = 0;
    for (LvChartSeries* s = lv_chart_get_series_next(getObj(), nullptr); s; s = lv_chart_get_series_next(getObj(), s))
        ++n;
    return n;
}

LvChartSeries* ZELChart::getSeries(int index) const {
    const int count = getSeriesCount();
    if (index < 0 || index >= count) return nullptr;
    // The layer's list runs newest first.
    LvChartSeries* s = nullptr;
    // Starting from null, the first step reaches the newest series. With three series, index 0
    // takes three steps to the oldest and index 2 takes one step to the newest, so indexes follow
    // the order of adding.
    for (int i = 0; i < count - index; ++i) s = lv_chart_get_series_next(getObj(), s);
    return s;
}

void ZELChart::fixFirstSeriesLine(LvChartSeries* series) { series->fix_first_line = 1; }

// ------------------------------------------------------------------ real values

void ZELChart::setSeriesMinMax(LvChartSeries* series, float min, float max) {
    // The range is kept by series address and is used at conversion time; points already in the
    // chart are not converted again.
    cp_->realMin[series] = min;
    cp_->realMax[series] = max;
}

// Reading a series without a range stores a 0 for it, and from then on setAllSeriesMinMax changes
// that entry too.
float ZELChart::getSeriesMin(LvChartSeries* series) { return cp_->realMin[series]; }

float ZELChart::getSeriesMax(LvChartSeries* series) { return cp_->realMax[series]; }

void ZELChart::setAllSeriesMinMax(float min, float max) {
    // Only series that already have an entry are changed; one whose range was never set or read is
    // passed over.
    for (auto& e : cp_->realMin) e.second = min;
    for (auto& e : cp_->realMax) e.second = max;
}

void ZELChart::axisRange(LvChartSeries* series, float& ymin, float& ymax) const {
    lv_coord_t lo = 0, hi = 0;
    // Each series belongs to one of the two Y axes, so two series with the same real range can
    // still map to different integers.
    lv_chart_get_range(getObj(), series->y_axis_sec ? LV_CHART_AXIS_SECONDARY_Y : LV_CHART_AXIS_PRIMARY_Y, &lo, &hi);
    ymin = static_cast<float>(lo);
    ymax = static_cast<float>(hi);
}

// Linear mapping from the real range to the axis range. With a real range of -50 to 50 on an axis
// of 0 to 100, a real 25 gives (25 + 50) * 100 / 100 + 0 = 75.
float ZELChart::calShowValue(LvChartSeries* series, float real) {
    float ymin = 0, ymax = 0;
    axisRange(series, ymin, ymax);
    const float min = getSeriesMin(series);
    const float max = getSeriesMax(series);
    // An empty real range would divide by zero, so the value goes to the bottom of the axis.
    if (max == min) return ymin;
    return (real - min) * (ymax - ymin) / (max - min) + ymin;
}

// The inverse of calShowValue: with a real range of -50 to 50 on an axis of 0 to 100, 75 gives 25
// again. Stored points are whole numbers, so the fraction cut off when writing does not come back:
// 0.4 maps to 50.4, is stored as 50 and reads as 0.
float ZELChart::calRealValue(LvChartSeries* series, float display) {
    float ymin = 0, ymax = 0;
    axisRange(series, ymin, ymax);
    const float min = getSeriesMin(series);
    const float max = getSeriesMax(series);
    if (ymax == ymin) return min;
    return (max - min) * (display - ymin) / (ymax - ymin) + min;
}

ZELChart* ZELChart::setAllValue(LvChartSeries* series, float real) {
    if (!series) return this;
    // The gap value is tested before the mapping, which would turn it into an ordinary point. It
    // has to be passed exactly, as the test is for equality.
    const lv_coord_t v = real == kChartGapValue ? LV_CHART_POINT_NONE : chartDisplayInt(calShowValue(series, real));
    lv_chart_set_all_value(getObj(), series, v);
    return this;
}

ZELChart* ZELChart::setNextValue(LvChartSeries* series, float real) {
    // LVGL writes at the series' start point and then moves that point on by one, which is what
    // stepBackward builds on.
    if (series) lv_chart_set_next_value(getObj(), series, chartDisplayInt(calShowValue(series, real)));
    return this;
}

// Only Y goes through the series' real range; X is truncated to an integer and used as a display
// value as it is.
ZELChart* ZELChart::setNextValue2(LvChartSeries* series, float x, float realY) {
    if (series)
        lv_chart_set_next_value2(getObj(), series, chartDisplayInt(x), chartDisplayInt(calShowValue(series, realY)));
    return this;
}

// Sets the start point so that the next write lands one place further back than the last backward
// step. With 10 points, position 0 becomes 1 and the write goes to point 8; position 9 wraps to 0
// and the write goes to point 9.
bool ZELChart::stepBackward(LvChartSeries* series) {
    const int count = getPointCount();
    if (count == 0) return false;
    // The position belongs to the chart, not to the series, and it moves on even when the series
    // is null.
    cp_->backwardPos = (cp_->backwardPos + 1) % count;
    if (!series) return false;
    setXStartPoint(series, count - 1 - cp_->backwardPos);
    return true;
}

ZELChart* ZELChart::setPrevValue(LvChartSeries* series, float real) {
    // The step is taken before the type is looked at, so the position moves on a scatter chart
    // too, though nothing is written. Scatter points need an X and go through setPrevValue2.
    if (stepBackward(series) && getType() <= LV_CHART_TYPE_BAR) setNextValue(series, real);
    return this;
}

ZELChart* ZELChart::setPrevValue2(LvChartSeries* series, float x, float realY) {
    if (stepBackward(series) && getType() == LV_CHART_TYPE_SCATTER) setNextValue2(series, x, realY);
    return this;
}

LvChartSeries* ZELChart::setAddSeries(int axis, int colour, std::vector<float>* values, float min, float max) {
    LvChartSeries* s = addSeries(colour, axis);
    if (!s) return nullptr;
    // Has to come before the values, because setNextValue converts with the range in force at that
    // moment.
    setSeriesMinMax(s, min, max);
    if (!values) return s;
    const size_t n = values->size();
    const size_t points = static_cast<size_t>(getPointCount());
    // Short data is padded in front with real zeros, so the given values end up last: 3 and 4 in a
    // chart of five points give 0, 0, 0, 3, 4. Of longer data only the first getPointCount()
    // values are used.
    for (size_t i = n; i < points; ++i) setNextValue(s, 0.0f);
    for (size_t i = 0; i < std::min(n, points); ++i) setNextValue(s, (*values)[i]);
    return s;
}

// ------------------------------------------------------------------ axes

void ZELChart::setAxisLabels(std::vector<std::string>& list, const std::string& labels) {
    // Cleared first, so an empty text takes the old labels away and the ticks show their numbers
    // again.
    list.clear();
    if (labels.empty()) return;
    // Every line feed ends a label (two in a row: an empty one); what
    // follows the last one is a label only when it is not empty.
    size_t from = 0;
    for (size_t lf = labels.find('\n'); lf != std::string::npos; lf = labels.find('\n', from)) {
        list.push_back(labels.substr(from, lf - from));
        from = lf + 1;
    }
    // Examples: "a\n\nb\n" gives a, an empty label and b; "a\nb" gives a and b; a single line feed
    // gives one empty label.
    if (from < labels.size()) list.push_back(labels.substr(from));
}

void ZELChart::setYAxis(int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable,
                        const std::string& labels, float min, float max) {
    // Null unless a trend kind is set and a record is linked; the plain scaling is used then.
    RealTrendRecord* trend = trendKind() != TrendKind::Plain ? cp_->trend : nullptr;
    if (trend) {
        trend->y1Min = chartDisplayInt(min);
        trend->y1Max = chartDisplayInt(max);
    }
    // Starts the turn again, so the next tick drawn takes the first label of the new list.
    cp_->yLabelPos = 0;
    setAxisLabels(cp_->yLabels, labels);
    if (!getObj()) return;
    lv_chart_set_axis_tick(getObj(), LV_CHART_AXIS_PRIMARY_Y, majorLen, minorLen, majorCnt, minorCnt, labelEnable,
                           cp_->leftMargin);
    if (!trend) {
        lv_chart_set_range(getObj(), LV_CHART_AXIS_PRIMARY_Y, chartDisplayInt(min), chartDisplayInt(max));
        return;
    }
    // A trend chart plots values as integers with their decimals shifted in: limits 0 and 50 with
    // two decimals make an axis from 0 to 5000.
    const double scale = std::pow(10.0, trend->valueDecimals());
    lv_chart_set_range(getObj(), LV_CHART_AXIS_PRIMARY_Y, chartDisplayInt(trend->y1Min * scale),
                       chartDisplayInt(trend->y1Max * scale));
}

// Unlike the first Y axis, this one takes its limits as they are, with a trend link or without.
void ZELChart::setY2Axis(int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable,
                         const std::string& labels, float min, float max) {
    cp_->y2LabelPos = 0;
    setAxisLabels(cp_->y2Labels, labels);
    if (!getObj()) return;
    lv_chart_set_axis_tick(getObj(), LV_CHART_AXIS_SECONDARY_Y, majorLen, minorLen, majorCnt, minorCnt, labelEnable,
                           cp_->rightMargin);
    lv_chart_set_range(getObj(), LV_CHART_AXIS_SECONDARY_Y, chartDisplayInt(min), chartDisplayInt(max));
}

void ZELChart::setXAxis(int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable,
                        const std::string& labels) {
    // X labels are looked up by tick value, so there is no position to start again as there is for
    // Y.
    setAxisLabels(cp_->xLabels, labels);
    if (!getObj()) return;
    lv_chart_set_axis_tick(getObj(), LV_CHART_AXIS_PRIMARY_X, majorLen, minorLen, majorCnt, minorCnt, labelEnable,
                           cp_->bottomMargin);
}

void ZELChart::setX2Axis(int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable,
                         const std::string& labels) {
    setAxisLabels(cp_->x2Labels, labels);
    if (!getObj()) return;
    lv_chart_set_axis_tick(getObj(), LV_CHART_AXIS_SECONDARY_X, majorLen, minorLen, majorCnt, minorCnt, labelEnable,
                           cp_->topMargin);
}

// A result of 0 also stands for an unknown axis, an unknown kind or no chart object, so it cannot
// be told from a tick setting that really is 0.
int ZELChart::getTickParam(int axisIndex, int kind) const {
    if (axisIndex < 0 || axisIndex > 3 || !getObj()) return 0;
    const lv_chart_tick_dsc_t* t = lv_chart_get_tick_dsc(getObj(), static_cast<uint8_t>(axisIndex));
    if (!t) return 0;
    switch (kind) {
    case 0: return t->major_len;
    case 1: return t->minor_len;
    case 2: return static_cast<int>(t->major_cnt);
    case 3: return static_cast<int>(t->minor_cnt);
    case 4: return t->label_en ? 1 : 0;
    case 5: return t->draw_size;
    default: return 0;
    }
}

// ------------------------------------------------------------------ tick labels and fade

namespace {

// The label at the descriptor's value, when the list has one there.
const std::string* chartLabelAt(const std::vector<std::string>& list, int32_t value) {
    // The sign is tested first: a negative value turned into size_t would be huge.
    if (value < 0 || static_cast<size_t>(value) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(value)];
}

// Y labels are handed out in turn, one per drawn tick.
const std::string* chartNextLabel(const std::vector<std::string>& list, uint32_t& pos, bool scatter) {
    // With labels A, B and C, successive calls give A, B, C, A. The position is kept between
    // draws, so a list as long as the number of labelled ticks begins at A again with each
    // complete redraw.
    if (list.empty()) return nullptr;
    if (scatter) {
        if (pos >= list.size()) pos = 0;
        return &list[pos++];
    }
    if (pos < list.size()) return &list[pos++];
    pos = 1;
    return &list[0];
}

}  // namespace

void ZELChart::lvChartDrawTickLabelEventHandler(lv_event_t* e) {
    auto* chart = static_cast<ZELChart*>(lv_event_get_user_data(e));
    lv_obj_draw_part_dsc_t* dsc = lv_event_get_draw_part_dsc(e);
    if (!chart || !dsc || !dsc->text || dsc->text_length == 0) return;
    // LVGL sends this event for lines, points and other parts as well; only tick labels carry text
    // to replace.
    if (!lv_obj_draw_part_check_type(dsc, &lv_chart_class, LV_CHART_DRAW_PART_TICK_LABEL)) return;
    ZELChartPrivate* cp = chart->cp_;
    const bool scatter = chart->getType() == LV_CHART_TYPE_SCATTER;
    const std::string* label = nullptr;
    switch (dsc->id) {
    case LV_CHART_AXIS_PRIMARY_Y: label = chartNextLabel(cp->yLabels, cp->yLabelPos, scatter); break;
    case LV_CHART_AXIS_SECONDARY_Y: label = chartNextLabel(cp->y2Labels, cp->y2LabelPos, scatter); break;
    case LV_CHART_AXIS_SECONDARY_X: label = chartLabelAt(cp->x2Labels, dsc->value); break;
    case LV_CHART_AXIS_PRIMARY_X:
        // On a scatter chart the main X axis measures values, so its ticks keep their numbers.
        if (!scatter) label = chartLabelAt(cp->xLabels, dsc->value);
        break;
    default: break;
    }
    // LVGL has already put the number into the buffer, so leaving it alone shows the number.
    if (!label) return;
    // Bounded by the descriptor's buffer: a longer label is cut to it.
    std::snprintf(dsc->text, dsc->text_length, "%s", label->c_str());
}

void ZELChart::draw_chart_event_cb(lv_event_t* e) {
    lvChartDrawTickLabelEventHandler(e);
    auto* chart = static_cast<ZELChart*>(lv_event_get_user_data(e));
    if (chart && (chart->cp_->flags & ChartFlag::Fade)) chart->drawFade(e);
}

// Shades the area under one line segment: two masks limit the drawing to what lies below the line
// and fade it out downwards, then a plain rectangle is drawn through them down to the chart's
// bottom edge.
void ZELChart::drawFade(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* dsc = lv_event_get_draw_part_dsc(e);
    // Only the segments of line series come with both end points; other drawn items are skipped.
    if (!dsc || dsc->part != LV_PART_ITEMS || !dsc->p1 || !dsc->p2) return;
    lv_obj_t* obj = lv_event_get_target(e);
    lv_area_t coords;
    lv_obj_get_coords(obj, &coords);
    const lv_point_t p1 = *dsc->p1;
    const lv_point_t p2 = *dsc->p2;

    lv_draw_mask_line_param_t line;
    lv_draw_mask_line_points_init(&line, p1.x, p1.y, p2.x, p2.y, LV_DRAW_MASK_LINE_SIDE_BOTTOM);
    const int16_t lineId = lv_draw_mask_add(&line, nullptr);

    const lv_coord_t h = coords.y2 - coords.y1 + 1;
    lv_draw_mask_fade_param_t fade;
    // Full strength down to an eighth of the height, then fading to nothing at the bottom: for a
    // chart 160 pixels high with its top at 0, from y = 20 to y = 159.
    lv_draw_mask_fade_init(&fade, &coords, LV_OPA_COVER, coords.y1 + h / 8, LV_OPA_TRANSP, coords.y2);
    const int16_t fadeId = lv_draw_mask_add(&fade, nullptr);

    lv_draw_rect_dsc_t rect;
    lv_draw_rect_dsc_init(&rect);
    // 51 of 255 is 20 per cent, so the division lines stay visible through the shading.
    rect.bg_opa = 51;
    rect.bg_color = dsc->line_dsc ? dsc->line_dsc->color : lv_color_hex(0);
    lv_area_t a;
    a.x1 = p1.x;
    // Ends one column short of the next point, so neighbours do not shade a shared column twice:
    // points at x = 10, 20 and 30 give 10 to 19 and 20 to 29. The maximum keeps one column when
    // both ends have the same x.
    a.x2 = std::max(p2.x - 1, p1.x);
    // Starts at the higher of the two ends; the line mask cuts off the corner above the segment.
    a.y1 = std::min(p1.y, p2.y);
    a.y2 = coords.y2;
    lv_draw_rect(dsc->draw_ctx, &rect, &a);

    lv_draw_mask_free_param(&line);
    lv_draw_mask_free_param(&fade);
    // The masks refer to variables of this function, so they must be gone before it returns, or
    // later drawing would read dead memory. The id is invalid when LVGL had no free mask slot.
    if (lineId != LV_MASK_ID_INV) lv_draw_mask_remove_id(lineId);
    if (fadeId != LV_MASK_ID_INV) lv_draw_mask_remove_id(fadeId);
}

// Changes the given bit only; the trend kind in the same byte stays as it is.
void ZELChart::setChartFlag(uint8_t bit, bool on) {
    if (on)
        cp_->flags |= bit;
    else
        cp_->flags &= static_cast<uint8_t>(~bit);
}

// Does not redraw by itself; the shading appears or goes with the next drawing of the chart.
void ZELChart::setFadeArea(bool on) { setChartFlag(ChartFlag::Fade, on); }

bool ZELChart::getFadeArea() const { return (cp_->flags & ChartFlag::Fade) != 0; }

// ------------------------------------------------------------------ trend link

void ZELChart::setTrendLink(uint8_t kind, RealTrendRecord* record, const int64_t* windowStartMs,
                            const int64_t* windowEndMs) {
    // Old kind bits are cleared before the new ones go in, and the mask keeps an oversized kind
    // from reaching the fade switch.
    cp_->flags = static_cast<uint8_t>((cp_->flags & ~TrendKind::kMask) | ((kind << TrendKind::kShift) & TrendKind::kMask));
    // Only the pointers are stored, so the record and both window times must outlive the link. The
    // Y range is not worked out again here; that happens in setYAxis.
    cp_->trend = record;
    cp_->windowStartMs = windowStartMs;
    cp_->windowEndMs = windowEndMs;
}

}  // namespace zel
