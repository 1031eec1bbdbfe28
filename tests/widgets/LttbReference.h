#pragma once
// Plain reference versions of the trend down-sampling, for the tests and the
// benchmark. Written straight from the rules, slow on purpose where that keeps
// them obvious; nothing here is shared with the library but the wide integer
// (its own table checks it against hand-computed values).
#include <cmath>
#include <cstdint>
#include <vector>

#include "util/internal/WideInt.h"
#include "widgets/LvTypes.h"

namespace lttbref {

using Pt = zel::LvPoint;
constexpr int32_t kGap = 2147483647;

inline bool gap(const Pt& p) { return p.y == kGap; }

inline size_t bucketStart(uint64_t i, double every) { return size_t(std::floor(double(i) * every)) + 1; }

using Wide = zel::util::internal::WideInt;

// Twice the area, exactly: long long differences widened to 128 bits.
inline Wide area2(const Pt& a, const Pt& p, const Pt& c) {
    Wide v = Wide((long long)p.y - a.y) * Wide((long long)a.x - c.x) -
             Wide((long long)a.x - p.x) * Wide((long long)c.y - a.y);
    return v < 0 ? -v : v;
}

// The frame both variants share: a copy at or above n points, nothing for
// 0, the first point for 1; else the first point, one point per bucket from
// pick(i, lo, hi, buckets, every, out) and the last point.
template <class Pick>
std::vector<Pt> thin(const std::vector<Pt>& pts, uint64_t threshold, Pick pick) {
    const size_t n = pts.size();
    if (threshold >= n) return pts;
    std::vector<Pt> out;
    if (threshold == 0) return out;
    out.push_back(pts[0]);
    if (threshold == 1) return out;
    const uint64_t buckets = threshold - 2;
    const double every = double(n - 2) / double(buckets);
    for (uint64_t i = 0; i < buckets; ++i) {
        size_t lo = bucketStart(i, every);
        size_t hi = bucketStart(i + 1, every);
        if (hi > n) hi = n;
        out.push_back(lo >= hi ? out.back() : pick(i, lo, hi, buckets, every, out));
    }
    out.push_back(pts[n - 1]);
    return out;
}

// The variant the runtime uses: C is the first point after the bucket.
// Gaps: a bucket's choice skips them unless it holds only gaps (then its first
// point); A is the last non-gap output, C the first non-gap at or after C's
// index (the last point for the last bucket); a missing one is replaced by the
// other, and when both are missing every area is 0.
inline std::vector<Pt> nextPoint(const std::vector<Pt>& pts, uint64_t threshold) {
    const size_t n = pts.size();
    return thin(pts, threshold, [&](uint64_t i, size_t lo, size_t hi, uint64_t buckets, double every,
                                    const std::vector<Pt>& out) {
        // A: scan the output backwards.
        const Pt* a = nullptr;
        for (size_t k = out.size(); k-- > 0;)
            if (!gap(out[k])) {
                a = &out[k];
                break;
            }
        // C: the last bucket looks at the last point only.
        const Pt* c = nullptr;
        if (i + 1 == buckets) {
            if (!gap(pts[n - 1])) c = &pts[n - 1];
        } else {
            for (size_t k = bucketStart(i + 1, every); k < n; ++k)
                if (!gap(pts[k])) {
                    c = &pts[k];
                    break;
                }
        }
        if (!a) a = c;
        if (!c) c = a;
        long best = -1;
        Wide bestArea = 0;
        for (size_t k = lo; k < hi; ++k) {
            if (gap(pts[k])) continue;
            Wide ar = a ? area2(*a, pts[k], *c) : Wide(0);
            if (best < 0 || ar > bestArea) {
                best = long(k);
                bestArea = ar;
            }
        }
        return best < 0 ? pts[lo] : pts[size_t(best)];
    });
}

// The published algorithm: C is the average of the next bucket's points (the
// last point for the last bucket). Gap-free input only.
inline std::vector<Pt> average(const std::vector<Pt>& pts, uint64_t threshold) {
    const size_t n = pts.size();
    return thin(pts, threshold, [&](uint64_t i, size_t lo, size_t hi, uint64_t buckets, double every,
                                    const std::vector<Pt>& out) {
        long double cx = pts[n - 1].x, cy = pts[n - 1].y;
        if (i + 1 < buckets) {
            size_t nlo = hi, nhi = bucketStart(i + 2, every);
            if (nhi > n) nhi = n;
            if (nhi > nlo) {
                long double sx = 0, sy = 0;
                for (size_t k = nlo; k < nhi; ++k) {
                    sx += pts[k].x;
                    sy += pts[k].y;
                }
                cx = sx / (nhi - nlo);
                cy = sy / (nhi - nlo);
            }
        }
        const Pt a = out.back();
        long best = -1;
        long double bestArea = 0;
        for (size_t k = lo; k < hi; ++k) {
            long double ar = std::fabs((long double)(pts[k].y - (long double)a.y) * (a.x - cx) -
                                       (long double)(a.x - (long double)pts[k].x) * (cy - a.y)) / 2;
            if (best < 0 || ar > bestArea) {
                best = long(k);
                bestArea = ar;
            }
        }
        return best < 0 ? a : pts[size_t(best)];
    });
}

// Puts series on the time grid: for each grid time a binary search for the
// last sample at or before it.
inline std::vector<std::vector<Pt>> grid(int step, int64_t start, int64_t end, int seriesCount,
                                         const std::vector<int64_t>& times,
                                         const std::vector<std::vector<float>>& rows) {
    std::vector<std::vector<Pt>> out(seriesCount > 0 ? size_t(seriesCount) : 0);
    if (step <= 0) return out;
    for (int64_t t = start; t <= end; t += step) {
        long r = -1;
        size_t lo = 0, hi = times.size();
        while (lo < hi) {  // first time > t
            size_t mid = (lo + hi) / 2;
            if (times[mid] <= t) lo = mid + 1;
            else hi = mid;
        }
        r = long(lo) - 1;
        bool ok = !times.empty() && t >= times.front() && t <= times.back() && r >= 0 &&
                  (times[size_t(r)] == t || (long double)t < (long double)times[size_t(r)] + 2.0L * step);
        for (int s = 0; s < seriesCount; ++s) {
            int32_t y = kGap;
            if (ok && size_t(r) < rows.size() && size_t(s) < rows[size_t(r)].size()) {
                double v = rows[size_t(r)][size_t(s)];
                if (std::isnan(v)) y = kGap;
                else if (v >= 2147483646.0) y = 2147483646;
                else if (v <= -2147483648.0) y = INT32_MIN;
                else y = int32_t(std::trunc(v));
            }
            out[size_t(s)].push_back(Pt{int32_t(out[size_t(s)].size()), y});
        }
        if (end - t < step) break;
    }
    return out;
}

inline std::vector<std::vector<Pt>> gridded(int step, int threshold, int64_t start, int64_t end, int seriesCount,
                                            const std::vector<int64_t>& times,
                                            const std::vector<std::vector<float>>& rows) {
    const uint64_t thr = threshold > 0 ? uint64_t(threshold) : 0;
    auto g = grid(step, start, end, seriesCount, times, rows);
    if (step <= 0) {
        for (auto& s : g)
            for (uint64_t k = 0; k < thr; ++k) s.push_back(Pt{int32_t(k), kGap});
        return g;
    }
    for (auto& s : g) s = nextPoint(s, thr);
    return g;
}

}  // namespace lttbref
