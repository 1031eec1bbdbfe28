#pragma once
// The demo's chart step.

namespace demo {

// A chart with two series and a cursor table on the board's display,
// pressed once through a scripted pointer; prints the cursor row as the
// table holds it. Runs the graphics layer itself until the press is done.
void showChart();

}  // namespace demo
