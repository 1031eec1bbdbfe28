#pragma once
// The chart's own record: margins, axis labels, real-value ranges, the
// cursor and the link to a trend's data. Apart from the public chart header
// so that a project application including it does not see (or come to rely
// on) the chart's bookkeeping; the chart, its trends and their tests do.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "widgets/ZELChart.h"

namespace zel {

struct RealTrendRecord;
class ZELTable;
class ZELWidget;

struct ZELChartPrivate {
    uint8_t flags = 0;  // ChartFlag bits, trend kind << 2
    int16_t leftMargin = 30;    // also the draw size of the primary Y labels
    int16_t rightMargin = 30;   // secondary Y
    int16_t topMargin = 30;     // secondary X
    int16_t bottomMargin = 30;  // primary X
    uint32_t yLabelPos = 0;     // next Y label handed out
    uint32_t y2LabelPos = 0;
    ZELWidget* container = nullptr;  // owned
    std::vector<std::string> xLabels;  // by major tick index
    std::vector<std::string> x2Labels;
    std::vector<std::string> yLabels;  // handed out in turn
    std::vector<std::string> y2Labels;
    std::map<LvChartSeries*, float> realMin;
    std::map<LvChartSeries*, float> realMax;
    LvChartCursor* cursor = nullptr;
    ZELTable* cursorTable = nullptr;  // not owned
    std::shared_ptr<bool> cursorTableAlive;  // false once the table is gone
    std::string cursorTitle;
    int32_t backwardPos = 0;  // setPrevValue's position, one for all series
    int32_t lastPressed = -1;
    // The trend's data (none on a plain chart); not owned.
    RealTrendRecord* trend = nullptr;
    const int64_t* windowStartMs = nullptr;  // history trend: ms since 1970
    const int64_t* windowEndMs = nullptr;
};

}  // namespace zel
