#pragma once
// The demo's step with the real-time trend.

namespace zel {
class IVarManager;
}

// A real-time trend over one variable: set up, started, sampled twice and
// stopped; prints the period and the values drawn. True when both samples
// were drawn.
bool showRealTrend(zel::IVarManager* vars);
