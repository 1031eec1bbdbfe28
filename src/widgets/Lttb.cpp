#include "widgets/Lttb.h"

#include <cmath>
#include <limits>

#include "util/internal/WideInt.h"
#include "widgets/internal/LttbGrid.h"

namespace zel {

using util::internal::WideInt;

namespace lttb_detail {

inline bool isGap(const LvPoint& p) { return p.y == kLttbGap; }

// Twice the triangle's area. Differences of 32-bit coordinates need 33 bits
// and their products 66, beyond 64-bit integers for extreme points.
inline WideInt doubleArea(const LvPoint& a, const LvPoint& p, const LvPoint& c) {
    const WideInt t1 = WideInt(int64_t(p.y) - a.y) * WideInt(int64_t(a.x) - c.x);
    const WideInt t2 = WideInt(int64_t(a.x) - p.x) * WideInt(int64_t(c.y) - a.y);
    const WideInt d = t1 - t2;
    return d.magnitude();
}

// A grid value: truncated toward zero, kept inside the 32-bit range and off
// the gap value; NaN has no value.
inline int32_t gridValue(float v) {
    if (std::isnan(v)) return kLttbGap;
    if (v >= 2147483646.0f) return 2147483646;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);  // truncation toward zero
}

}  // namespace lttb_detail

std::vector<LvPoint> lttb(const std::vector<LvPoint>& points, uint64_t threshold) {
    const size_t n = points.size();
    if (threshold >= n) return points;
    if (threshold == 0) return {};
    std::vector<LvPoint> out;
    out.reserve(threshold);
    out.push_back(points[0]);
    if (threshold == 1) return out;

    const uint64_t buckets = threshold - 2;
    const double every = static_cast<double>(n - 2) / static_cast<double>(buckets);

    // A: the last output point that is not a gap.
    bool haveA = !lttb_detail::isGap(points[0]);
    LvPoint a = points[0];
    // The first non-gap index at or after the last C position asked for; the
    // positions only grow, so the search is linear over the whole run.
    size_t cScan = 0;
    bool cScanValid = false;

    for (uint64_t i = 0; i < buckets; ++i) {
        size_t lo = static_cast<size_t>(std::floor(static_cast<double>(i) * every)) + 1;
        size_t hi = static_cast<size_t>(std::floor(static_cast<double>(i + 1) * every)) + 1;
        if (hi > n) hi = n;
        if (lo >= hi) {  // nothing in range: the point before stays in place
            out.push_back(out.back());
            continue;
        }
        size_t cIdx = (i + 1 == buckets) ? n - 1 : hi;
        if (cIdx > n - 1) cIdx = n - 1;

        bool haveC = false;
        LvPoint c{};
        if (i + 1 == buckets) {
            haveC = !lttb_detail::isGap(points[n - 1]);
            c = points[n - 1];
        } else {
            if (!cScanValid || cScan < cIdx) {
                cScan = cIdx;
                while (cScan < n && lttb_detail::isGap(points[cScan])) ++cScan;
                cScanValid = true;
            }
            if (cScan < n) {
                haveC = true;
                c = points[cScan];
            }
        }

        LvPoint pa = a, pc = c;
        if (!haveA) pa = pc;
        if (!haveC) pc = pa;
        const bool flat = !haveA && !haveC;  // nothing to measure against

        size_t best = n;
        WideInt bestArea = -1;
        for (size_t k = lo; k < hi; ++k) {
            const LvPoint& p = points[k];
            if (lttb_detail::isGap(p)) continue;
            const WideInt ar = flat ? WideInt(0) : lttb_detail::doubleArea(pa, p, pc);
            if (ar > bestArea) {
                bestArea = ar;
                best = k;
            }
        }
        if (best == n) {  // only gaps: keep the hole visible
            out.push_back(points[lo]);
        } else {
            out.push_back(points[best]);
            a = points[best];
            haveA = true;
        }
    }
    out.push_back(points[n - 1]);
    return out;
}

std::vector<std::vector<LvPoint>> lttb(int step, int threshold, uint64_t span, int64_t start, int64_t end,
                                       int seriesCount, std::vector<int64_t>& times,
                                       std::vector<std::vector<float>>& rows) {
    (void)span;  // the grid is counted from start and end
    if (seriesCount <= 0) return {};
    const uint64_t thr = threshold > 0 ? static_cast<uint64_t>(threshold) : 0;
    if (step <= 0) {
        // No grid exists yet: the chart shows gaps until it has one.
        std::vector<std::vector<LvPoint>> series(static_cast<size_t>(seriesCount));
        for (auto& s : series) {
            s.resize(thr);
            for (uint64_t k = 0; k < thr; ++k) s[k] = LvPoint{static_cast<int32_t>(k), kLttbGap};
        }
        return series;
    }
    const uint64_t gridSize =
        end < start ? 0 : ((WideInt(end) - start) / step + 1).truncated<uint64_t>();
    widgets::internal::LttbGrid grid(start, step, gridSize, seriesCount);
    // A value a row lacks has no value: NaN is a gap.
    std::vector<float> row(static_cast<size_t>(seriesCount));
    for (size_t r = 0; r < times.size(); ++r) {
        for (size_t s = 0; s < row.size(); ++s)
            row[s] = r < rows.size() && s < rows[r].size() ? rows[r][s] : std::numeric_limits<float>::quiet_NaN();
        grid.add(times[r], row.data());
    }
    return grid.finish(thr);
}

namespace widgets {
namespace internal {

LttbGrid::LttbGrid(int64_t start, int64_t step, uint64_t gridSize, int seriesCount)
    : start_(start),
      step_(step > 0 ? step : 1),
      gridSize_(gridSize),
      seriesCount_(seriesCount > 0 ? seriesCount : 0),
      value_(static_cast<size_t>(seriesCount_), kLttbGap),
      series_(static_cast<size_t>(seriesCount_)) {
    for (auto& s : series_) {
        s.resize(gridSize_);
        for (uint64_t g = 0; g < gridSize_; ++g) s[g] = LvPoint{static_cast<int32_t>(g), kLttbGap};
    }
}

void LttbGrid::resolveBefore(const WideInt& time, bool toTheEnd) {
    const WideInt held = WideInt(time_) + WideInt(2) * step_;
    for (; next_ < gridSize_; ++next_) {
        const WideInt t = WideInt(start_) + WideInt(next_) * step_;
        if (!toTheEnd && t >= time) break;
        // Before the first sample every point stays a gap; afterwards a
        // point takes the sample at hand while it is younger than two steps
        // (or exactly on it).
        if (!any_ || !(t == time_ || t < held)) continue;
        for (size_t s = 0; s < series_.size(); ++s) series_[s][next_].y = value_[s];
    }
}

void LttbGrid::add(int64_t time, const float* values) {
    resolveBefore(time, false);
    any_ = true;
    time_ = time;
    for (size_t s = 0; s < value_.size(); ++s) value_[s] = lttb_detail::gridValue(values[s]);
}

std::vector<std::vector<LvPoint>> LttbGrid::finish(uint64_t threshold) {
    if (any_) {
        resolveBefore(0, true);
        // Beyond the last sample in read order there is no data.
        for (uint64_t g = 0; g < gridSize_; ++g) {
            const WideInt t = WideInt(start_) + WideInt(g) * step_;
            if (t <= time_) continue;
            for (auto& s : series_) s[g].y = kLttbGap;
        }
    }
    std::vector<std::vector<LvPoint>> out;
    out.reserve(series_.size());
    for (auto& s : series_) {
        out.push_back(lttb(s, threshold));
        std::vector<LvPoint>().swap(s);
    }
    return out;
}

}  // namespace internal
}  // namespace widgets

}  // namespace zel
