#pragma once
// The chart widget (type 6): line, bar and scatter charts over the graphics
// layer's chart, inside a white container whose margins leave room for the
// tick labels of the four axes. Each series has a real-value range: values
// are handed in as reals and scaled into the display range of the series'
// axis (and back for display). Each axis may carry text tick labels, given
// as one text with one label per line. A pressed point can be marked by a
// vertical cursor and copied as one row into a cursor table, and line
// series can be drawn with a faded area under the line.
//
// The real-time and history trends derive from it: their constructors set
// the trend kind and link the trend's record (setTrendLink).
//
// Colours are 0xRRGGBB; where the chart hands a colour to the graphics layer
// itself it makes it opaque. User-interface thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "widgets/RealTrendRecord.h"
#include "widgets/ZELWidget.h"

namespace zel {

using LvChartSeries = lv_chart_series_t;
using LvChartCursor = lv_chart_cursor_t;

// The trend kind occupies bits 2-7 of the chart flags and is stored as
// kind << 2. Read as a number the stored byte (flags & 0xFC) is 0 for a plain
// chart, 4 for a real-time trend and 8 for a history trend; shifted down it
// is the kind 0, 1 or 2.
namespace TrendKind {
enum : uint8_t {
    Plain = 0,
    RealTime = 1,
    History = 2,
};
constexpr uint8_t kShift = 2;
constexpr uint8_t kMask = 0xFC;
}  // namespace TrendKind

// Bits 0 and 1 of the chart flags.
namespace ChartFlag {
enum : uint8_t {
    Fade = 1u << 0,    // faded area under line series
    Cursor = 1u << 1,  // a press moves the cursor and builds the cursor row
};
}  // namespace ChartFlag

// The real value that stands for a missing value in setAllValue.
constexpr float kChartGapValue = 2139095040.0f;

// What the chart keeps besides its graphics object (widgets/internal).
struct ZELChartPrivate;

class ZELChart : public ZELWidget {
public:
    ZELChart(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELChart() override;

    // ---- virtual operations ----
    // lv_chart_refresh and the binding helpers; a bound variable is not
    // delivered again.
    void refresh() override;
    // The container, then the chart.
    ZELWidget* setHidden(bool hidden) override;
    // Container w x h; the chart inside it less the margins, at (left, top).
    ZELWidget* setSize(int w, int h) override;
    // setSize with the container's stored other dimension.
    ZELWidget* setWidth(int w) override;
    ZELWidget* setHeight(int h) override;
    using ZELWidget::enableDrag;
    // Dragging the container moves it with the chart in it.
    virtual void enableDrag();

    // ---- construction, geometry, style ----
    // Place the container (through a ZELWidget pointer the base operation
    // places the chart inside its container).
    ZELChart* setPos(int x, int y);
    ZELChart* center();
    // Division lines count the lines between the two border lines: 0 the
    // borders only, -1 none. An empty font name takes the application's
    // default font; a font that is not found leaves the font unchanged.
    void setMainArg(int x, int y, int w, int h, int type, int pointCount, int hDivLines, int vDivLines, int fontSize,
                    const std::string& fontName, int tickTextColour, int fontStyle);
    void setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                      int shadowWidth, int shadowColour, int left, int right, int top, int bottom);
    void setChartBgStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                         int seriesLineWidth, int pointSize, int divLineWidth, int divLineColour, int dashWidth,
                         int dashGap);
    void setTickStyle(int width, int colour);

    // ---- pass-throughs to the graphics layer ----
    ZELChart* setType(int type);
    int getType() const;
    ZELChart* setPointCount(int count);
    int getPointCount() const;
    ZELChart* setRange(int axis, int min, int max);
    ZELChart* setUpdateMode(int mode);
    // A count of 1 is passed as 0.
    ZELChart* setDivLineCount(uint16_t h, uint16_t v);
    int getDivLineCountH() const;
    int getDivLineCountV() const;
    ZELChart* setZoomX(float factor);
    ZELChart* setZoomY(float factor);
    float getZoomX() const;
    float getZoomY() const;
    ZELChart* setAxisTick(int axis, int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable,
                          int drawSize);
    LvChartSeries* addSeries(int colour, int axis);
    // A null series: nothing, in every series setter below.
    ZELChart* removeSeries(LvChartSeries* series);
    ZELChart* hideSeries(LvChartSeries* series, bool hide);
    ZELChart* setSeriesColor(LvChartSeries* series, int colour);
    ZELChart* setXStartPoint(LvChartSeries* series, int id);
    int getXStartPoint(LvChartSeries* series) const;
    LvChartSeries* getSeriesNext(const LvChartSeries* series) const;
    ZELChart* getPointPosById(LvChartSeries* series, uint16_t id, LvPoint* out);
    ZELChart* setValueById(LvChartSeries* series, int id, int value);
    ZELChart* setValueById2(LvChartSeries* series, int id, int x, int y);
    // The caller keeps the arrays alive, point count entries long.
    ZELChart* setExtYArray(LvChartSeries* series, int* values);
    ZELChart* setExtXArray(LvChartSeries* series, int* values);
    int* getYArray(LvChartSeries* series) const;
    int* getXArray(LvChartSeries* series) const;
    // The pressed display slot; 0x7FFFFFFF when none.
    int getPressedPoint() const;
    LvChartCursor* addCursor(int colour, int dir);
    ZELChart* setCursorPos(LvChartCursor* cursor, LvPoint* pos);
    ZELChart* setCursorPoint(LvChartCursor* cursor, LvChartSeries* series, int id);
    ZELChart* getCursorPoint(LvChartCursor* cursor, LvPoint* out);

    // ---- series by index (creation order) ----
    int getSeriesCount() const;
    // Null when index is negative or not below the count.
    LvChartSeries* getSeries(int index) const;
    // Sets the layer's fix-first-line bit of a valid series.
    void fixFirstSeriesLine(LvChartSeries* series);

    // ---- real values ----
    void setSeriesMinMax(LvChartSeries* series, float min, float max);
    // 0.0, entered for the series, when it has none.
    float getSeriesMin(LvChartSeries* series);
    float getSeriesMax(LvChartSeries* series);
    // Every series that already has a minimum (maximum) gets `min` (`max`).
    void setAllSeriesMinMax(float min, float max);
    // Real to display value of the series' axis. An empty real range shows
    // the axis minimum.
    float calShowValue(LvChartSeries* series, float real);
    // Display to real value. An empty display range gives the real minimum.
    float calRealValue(LvChartSeries* series, float display);
    // The gap value makes every point a point without value.
    ZELChart* setAllValue(LvChartSeries* series, float real);
    ZELChart* setNextValue(LvChartSeries* series, float real);
    // x is not scaled.
    ZELChart* setNextValue2(LvChartSeries* series, float x, float realY);
    // Fill backwards from the right end; one position for all series. With
    // no points nothing happens.
    ZELChart* setPrevValue(LvChartSeries* series, float real);
    ZELChart* setPrevValue2(LvChartSeries* series, float x, float realY);
    // A new series with its real range: `values` right-aligned behind real
    // zeros when shorter than the point count, cut to it when longer.
    LvChartSeries* setAddSeries(int axis, int colour, std::vector<float>* values, float min, float max);

    // ---- axes and tick labels ----
    // `labels`: one label per line. On a trend, setYAxis also stores the
    // integer range in the trend and scales it by 10^decimals.
    void setYAxis(int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable, const std::string& labels,
                  float min, float max);
    void setY2Axis(int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable,
                   const std::string& labels, float min, float max);
    void setXAxis(int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable, const std::string& labels);
    void setX2Axis(int majorLen, int minorLen, int majorCnt, int minorCnt, bool labelEnable,
                   const std::string& labels);
    // Axis index 0 primary Y, 1 primary X, 2 secondary Y, 3 secondary X;
    // kind 0 major length, 1 minor length, 2 major count, 3 minor count,
    // 4 label enable, 5 draw size; 0 otherwise.
    int getTickParam(int axisIndex, int kind) const;

    // ---- fade area ----
    void setFadeArea(bool on);
    bool getFadeArea() const;

    // ---- cursor and cursor table ----
    void enableCusror(bool on);
    bool isEnableCursor() const;
    // An existing cursor takes the colour as given; a new one is opaque and
    // vertical.
    void setCursorStyle(int colour, int width, int size, std::string title);
    // Detaches the table's data source, hides it and keeps it (not owned).
    void setCursorTable(ZELTable* table);
    ZELTable* getCursorTable() const;
    LvChartCursor* getCursor() const;
    int getLastPressedPoint() const;

    // ---- event callbacks of the chart object ----
    // Every event to the widget base; a value change builds the cursor row.
    static void eventAllHandler(lv_event_t* e);
    // Draw part begin: the tick label hook, then the fade area.
    static void draw_chart_event_cb(lv_event_t* e);
    // Replaces the layer's tick numbers by the axes' text labels.
    static void lvChartDrawTickLabelEventHandler(lv_event_t* e);

protected:
    // The trend constructors: the kind (TrendKind) and the trend's record;
    // a history trend adds its window (ms since 1970). The cursor flag and
    // the fade flag stay as they are.
    void setTrendLink(uint8_t kind, RealTrendRecord* record, const int64_t* windowStartMs = nullptr,
                      const int64_t* windowEndMs = nullptr);
    uint8_t trendKind() const;
    ZELChartPrivate* chartRecord() const { return cp_; }

private:
    class Box;
    void setChartFlag(uint8_t bit, bool on);
    // The display range of the series' Y axis.
    void axisRange(LvChartSeries* series, float& ymin, float& ymax) const;
    // setPrevValue's step: the shared position, then the series' start
    // point; false when there is nothing to write to.
    bool stepBackward(LvChartSeries* series);
    // The cursor row of the pressed point into the cursor table.
    void showCursorRow();
    // Fills `heads` and `values`; false when no row is built.
    bool buildCursorRow(std::vector<std::string>& heads, std::vector<std::string>& values);
    std::string cursorTimeText(uint32_t pressed, bool& row) const;
    void drawFade(lv_event_t* e);
    void setAxisLabels(std::vector<std::string>& list, const std::string& labels);
    ZELTable* liveCursorTable() const;

    ZELChartPrivate* cp_;
};

}  // namespace zel
