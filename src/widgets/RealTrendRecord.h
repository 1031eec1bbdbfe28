#pragma once
// The state of a real-time trend (and of the history trend built on it).
// The trend owns it; the chart it derives from reads and writes a few
// fields through its trend link (marked "chart" below). Field order is that
// of the trend's exported record.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "type/POINTF.h"

namespace zel {

class IVariable;
class ZELTimer;
namespace data {
class TTable;
}  // namespace data

// Keys of RealTrendRecord::settingVars.
namespace TrendSettingVar {
enum : uint8_t {
    XSpan = 0,   // "xsv": the X span when the span is 0
    Y1Min = 1,   // "y1n"
    Y1Max = 2,   // "y1m"
    Y2Min = 3,   // "y2n"
    Y2Max = 4,   // "y2m"
    XValue = 5,  // "mv": each sample's X position in mode 1 (chart: heads the cursor's time column)
};
}  // namespace TrendSettingVar

struct RealTrendRecord {
    RealTrendRecord() : mode(0), state(3), spanUnit(0), labelParts(3) {}

    // 0 time-based line chart; 1 the X position comes from the X-value
    // variable (scatter). Chart: with the X-value variable set, mode 1 heads
    // the cursor's time column with that variable's name.
    uint32_t mode : 1;
    // 3 not configured; 1 running; 0 stopped or paused.
    uint32_t state : 2;
    // Unit of `span`: 0 seconds, 1 minutes, 2 hours, 3 days.
    uint32_t spanUnit : 2;
    // Parts of a sample's time text: bit 5 year ... bit 0 second.
    uint32_t labelParts : 6;
    // High 4 bits: the value decimals d (chart: cursor values and the Y
    // range scaling); low 4 bits: kept, read by nothing.
    uint8_t decimals = 0;
    uint16_t labelCounter = 0;
    uint8_t spare = 0;
    // X span in span units; 0: the span variable gives it.
    int span = 60;
    // By TrendSettingVar key; not owned.
    std::map<uint8_t, IVariable*> settingVars;
    // The sampled variables; series i shows variable i. Not owned.
    std::vector<IVariable*> variables;
    ZELTimer* timer = nullptr;
    // Milliseconds since 1970 of the last drawing (the trend stamps it).
    int64_t lastDrawMs = 0;
    // Samples not yet drawn.
    data::TTable* valueTable = nullptr;
    // X-axis label of each point position ("" none).
    std::vector<std::string> xLabels;
    // Time text of each point position (chart: the cursor's time column).
    std::vector<std::string> pointTimes;
    // The variable names in list order (chart: the cursor's column headers).
    std::vector<std::string> names;
    // The current Y1 range (chart: written by setYAxis on a trend).
    int y1Min = 0;
    int y1Max = 0;
    // Per variable: x the factor, y the offset.
    std::map<IVariable*, POINTF> factors;

    // The value decimals d.
    int valueDecimals() const { return decimals >> 4; }
};

}  // namespace zel
