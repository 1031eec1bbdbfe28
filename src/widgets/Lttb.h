#pragma once
// Down-sampling of trend series to the number of points a chart can show
// (largest triangle in three buckets). Pure functions: the history job calls
// them on its worker thread.
#include <cstdint>
#include <vector>

#include "widgets/LvTypes.h"

namespace zel {

// The y value of a point without data; a chart draws nothing there.
constexpr int32_t kLttbGap = 2147483647;

// Thins `points` to `threshold` points: the first and the last point, and one
// point per bucket in between, the one spanning the largest triangle with the
// point chosen before it and the first point after its bucket. Gap points are
// chosen only from buckets holding nothing else. A threshold at or above the
// number of points returns a copy; 0 returns nothing and 1 the first point.
std::vector<LvPoint> lttb(const std::vector<LvPoint>& points, uint64_t threshold);

// Puts every series on the time grid start, start + step, ... <= end (one
// point per grid time, x counting from 0) and thins each to `threshold`
// points. `times` are ascending milliseconds and rows[r][s] is series s at
// times[r]. A grid time takes the last sample at or before it while that
// sample is younger than two steps (or exactly on it); before the first, after
// the last and between stale samples it is a gap. Values are truncated toward
// zero and kept out of the gap value; NaN is a gap. A step of 0 or below gives
// `threshold` gaps per series. Neither vector is changed.
std::vector<std::vector<LvPoint>> lttb(int step, int threshold, uint64_t span, int64_t start, int64_t end,
                                       int seriesCount, std::vector<int64_t>& times,
                                       std::vector<std::vector<float>>& rows);

}  // namespace zel
