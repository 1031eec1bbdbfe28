#pragma once
// The demo's chart step.
#include <string>

#include "widgets/ZELChart.h"

namespace demo {

// A line chart of six hours with two series, flow (0-100) and level
// (0-10), filled; `flow` receives the flow series when given.
zel::ZELChart* makeFlowChart(const std::string& id, int x, int y, int w, int h, zel::LvChartSeries** flow = nullptr);

// A chart with two series and a cursor table on the board's display,
// pressed once through a scripted pointer; prints the cursor row as the
// table holds it. Runs the graphics layer itself until the press is done.
void showChart();

}  // namespace demo
