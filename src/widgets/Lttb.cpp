#include "widgets/Lttb.h"

#include <cmath>

namespace zel {

namespace lttb_detail {

inline bool isGap(const LvPoint& p) { return p.y == kLttbGap; }

// Twice the triangle's area. Differences of 32-bit coordinates need 33 bits
// and their products 66, beyond 64-bit integers for extreme points.
inline __int128 doubleArea(const LvPoint& a, const LvPoint& p, const LvPoint& c) {
    const __int128 t1 = static_cast<__int128>(int64_t(p.y) - a.y) * (int64_t(a.x) - c.x);
    const __int128 t2 = static_cast<__int128>(int64_t(a.x) - p.x) * (int64_t(c.y) - a.y);
    const __int128 d = t1 - t2;
    return d < 0 ? -d : d;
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
        __int128 bestArea = -1;
        for (size_t k = lo; k < hi; ++k) {
            const LvPoint& p = points[k];
            if (lttb_detail::isGap(p)) continue;
            const __int128 ar = flat ? 0 : lttb_detail::doubleArea(pa, p, pc);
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
    if (seriesCount <= 0) return {};
    const uint64_t thr = threshold > 0 ? static_cast<uint64_t>(threshold) : 0;
    std::vector<std::vector<LvPoint>> series(static_cast<size_t>(seriesCount));

    if (step <= 0) {
        // No grid exists yet: the chart shows gaps until it has one.
        for (auto& s : series) {
            s.resize(thr);
            for (uint64_t k = 0; k < thr; ++k) s[k] = LvPoint{static_cast<int32_t>(k), kLttbGap};
        }
        return series;
    }

    const uint64_t gridSize =
        end < start ? 0 : static_cast<uint64_t>((static_cast<__int128>(end) - start) / step + 1);
    uint64_t room = span / static_cast<uint64_t>(step) + 1;
    if (room > gridSize) room = gridSize;
    for (auto& s : series) s.reserve(room);

    const size_t nt = times.size();
    const __int128 twoSteps = static_cast<__int128>(step) * 2;
    size_t r = 0;  // the last sample at or before t, once t reached times[0]
    for (uint64_t g = 0; g < gridSize; ++g) {
        const int64_t t = static_cast<int64_t>(start + static_cast<__int128>(g) * step);
        const bool outside = nt == 0 || t < times[0] || t > times[nt - 1];
        bool held = false;
        if (!outside) {
            while (r + 1 < nt && times[r + 1] <= t) ++r;
            held = t == times[r] || static_cast<__int128>(t) < times[r] + twoSteps;
        }
        for (int s = 0; s < seriesCount; ++s) {
            auto& pts = series[static_cast<size_t>(s)];
            int32_t y = kLttbGap;
            if (held && r < rows.size() && static_cast<size_t>(s) < rows[r].size()) y = lttb_detail::gridValue(rows[r][s]);
            pts.push_back(LvPoint{static_cast<int32_t>(pts.size()), y});
        }
    }
    for (auto& s : series) s = lttb(s, thr);
    return series;
}

}  // namespace zel
