// test-labels: widgets arm
// Trend down-sampling: worked examples, the gap rules, the time grid, and a
// point-for-point comparison with plain reference versions on seeded data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "widgets/Lttb.h"
#include "widgets/LttbReference.h"

using zel::LvPoint;
using zel::lttb;
using Pts = std::vector<LvPoint>;

namespace {

// Checks both forms of zel::lttb: one thins a series of points to a threshold, the other first
// puts timed rows on a grid of steps and then thins each series. Hand-worked cases fix the
// selection and gap rules, and seeded random series are compared with the plain versions in
// lttbref. invariantBroken tests the results without using a reference, so a mistake common to
// both versions can still show. The seeds are constant, so the run number and threshold in a
// failure message are enough to repeat it.
constexpr int32_t G = zel::kLttbGap;

// x is the index of the point, which lets expectKept look an output point up in the input by its
// x.
Pts fromY(const std::vector<int32_t>& ys) {
    Pts p;
    for (size_t i = 0; i < ys.size(); ++i) p.push_back(LvPoint{int32_t(i), ys[i]});
    return p;
}

// Compares fields without building text; the seeded tests call it for every threshold, and show()
// is only evaluated there when a comparison fails.
bool same(const Pts& a, const Pts& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

std::string show(const Pts& p) {
    std::string s;
    for (auto& q : p) s += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
    return s;
}

// Random series: mostly smooth noise, sometimes extreme values or runs of gaps.
Pts randomSeries(std::mt19937_64& rng, size_t n, bool gaps, bool extreme) {
    Pts p(n);
    std::uniform_int_distribution<int32_t> small(-1000, 1000);
    // Stops one short of INT32_MAX, the same top value the grid cases expect for numbers that are
    // too large.
    std::uniform_int_distribution<int32_t> any(INT32_MIN, 2147483646);
    std::uniform_int_distribution<int> pct(0, 99);
    int64_t x = extreme ? INT32_MIN / 2 : 0;
    bool inGapRun = false;
    for (size_t i = 0; i < n; ++i) {
        // Each step is at least 1, so x strictly ascends. In the extreme case the longest series
        // used, 5000 points, adds at most 5000 * 400000 = 2,000,000,000 to -1,073,741,824 and
        // still fits in 32 bits.
        x += 1 + int64_t(rng() % (extreme ? 400000 : 3));
        p[i].x = int32_t(x);
        p[i].y = extreme ? any(rng) : small(rng);
        if (gaps) {
            // Each point has an 8% chance to start or end a run of gaps; outside a run, single
            // points become gaps 10% of the time. Both long gaps and lone ones therefore occur.
            if (pct(rng) < 8) inGapRun = !inGapRun;
            if (inGapRun || pct(rng) < 10) p[i].y = G;
        }
    }
    // Only the ends move, outwards to the limits of the type, so the order of x holds while the
    // width of the series becomes as large as it can be.
    if (extreme && n > 1) {
        p[0].x = INT32_MIN;
        p[n - 1].x = INT32_MAX;
    }
    return p;
}

// The rules every result keeps; an empty text when they hold. Plain checks
// rather than one assertion per point: this runs on some 300,000 results.
std::string invariantBroken(const Pts& in, const Pts& out, uint64_t threshold) {
    const size_t n = in.size();
    if (out.size() != std::min<uint64_t>(threshold, n)) return "size " + std::to_string(out.size());
    // At or above n only the size is checked here; the points themselves are left to the
    // comparison with the reference.
    if (threshold >= n || out.empty()) return "";
    if (out.front().x != in.front().x || out.front().y != in.front().y) return "first point";
    if (threshold < 2) return "";
    if (out.back().x != in.back().x || out.back().y != in.back().y) return "last point";
    // Width of a bucket between the two fixed ends. With n = 6 and threshold 4 it is 2, giving
    // indexes 1-2 and 3-4. At threshold 2 the division yields infinity, which is not used because
    // there are no inner points.
    const double every = double(n - 2) / double(threshold - 2);
    for (size_t i = 1; i + 1 < out.size(); ++i) {
        size_t lo = size_t(std::floor(double(i - 1) * every)) + 1;
        size_t hi = std::min(size_t(std::floor(double(i) * every)) + 1, n);
        bool found = false;
        // Looks for the point by value inside its own bucket, which also proves that no point was
        // invented or averaged.
        for (size_t k = lo; k < hi && !found; ++k) found = in[k].x == out[i].x && in[k].y == out[i].y;
        if (!found) return "bucket " + std::to_string(i - 1) + " chose a point outside its range";
        if (out[i - 1].x >= out[i].x) return "x not increasing at " + std::to_string(i);
    }
    return "";
}

// A series given by its y values (x = index) and the x values it keeps.
struct KeptCase {
    const char* what;
    std::vector<int32_t> ys;
    uint64_t threshold;
    std::vector<int32_t> keptX;
};

// Each case keeps its points unchanged, and agrees with the reference.
void expectKept(const std::vector<KeptCase>& cases) {
    for (const KeptCase& c : cases) {
        const Pts in = fromY(c.ys);
        const Pts out = lttb(in, c.threshold);
        std::vector<int32_t> xs;
        for (auto& p : out) xs.push_back(p.x);
        EXPECT_EQ(xs, c.keptX) << c.what << ": " << show(out);
        // Works because x equals the index in every series made by fromY.
        for (auto& p : out) EXPECT_EQ(p.y, in[size_t(p.x)].y) << c.what;
        EXPECT_EQ(show(out), show(lttbref::nextPoint(in, c.threshold))) << c.what;
    }
}

}  // namespace

TEST(Lttb, WorkedExamples) {
    // "peaks win" has buckets 1-2 and 3-4. From (0,0) with (3,0) as third corner, (1,10) gives a
    // doubled area of 30 and (2,0) gives 0. From (1,10) to (5,0), point 3 gives 20 and point 4,
    // with y 9, gives 26 and wins. With y 5 it gives only 10, so the flat point 3 is kept in the
    // second case.
    expectKept({
        {"peaks win", {0, 10, 0, 0, 9, 0}, 4, {0, 1, 4, 5}},
        {"lower second peak loses to the flat point", {0, 10, 0, 0, 5, 0}, 4, {0, 1, 3, 5}},
        {"equal areas keep the earlier point", {0, 5, 5, 0}, 3, {0, 1, 3}},
        {"threshold 2: the ends", {3, 1, 4, 1, 5}, 2, {0, 4}},
        {"threshold 1: the first point", {3, 1, 4}, 1, {0}},
        {"threshold 0: nothing", {3, 1, 4}, 0, {}},
        {"threshold at n: unchanged", {3, 1, 4}, 3, {0, 1, 2}},
        {"threshold above n: unchanged", {3, 1, 4}, 9, {0, 1, 2}},
        {"empty input", {}, 5, {}},
    });
    // The worked example agrees with the published average-based variant too.
    for (auto ys : {std::vector<int32_t>{0, 10, 0, 0, 9, 0}, std::vector<int32_t>{0, 10, 0, 0, 5, 0}}) {
        // The average variant takes the mean of the next bucket as third corner, (3.5, 4.5) for
        // the first input. The doubled areas become 30.5 and 9, so the same point 1 is chosen.
        EXPECT_EQ(show(lttbref::average(fromY(ys), 4)), show(lttb(fromY(ys), 4)));
    }
}

TEST(Lttb, Gaps) {
    expectKept({
        // Bucket 0 holds a gap beside small data: the gap would win on area.
        {"a gap is passed over while its bucket holds data", {0, G, 1, 0, 0, 0}, 4, {0, 2, 3, 5}},
        {"a bucket of gaps outputs its first point", {0, G, G, 0, 7, 0}, 4, {0, 1, 4, 5}},
        // A is a gap (the first point): C alone measures, all areas 0, earliest non-gap.
        {"a gap first point", {G, 3, 9, 1, 9, 0}, 4, {0, 1, 4, 5}},
        // C's position is a gap: the next non-gap (4,2) stands in; measured
        // against the gap value the later point would win.
        {"a gap at C", {0, 10, 1, G, 2, 0}, 4, {0, 1, 4, 5}},
        // Neither A nor C exists: earliest non-gap of the bucket.
        {"gaps all around", {G, G, 5, G, G, G}, 3, {0, 2, 5}},
        {"a gap last point is kept as it is", {0, 4, 1, 2, G}, 3, {0, 1, 4}},
    });
}

TEST(Lttb, EqualsReferenceOnSeededSeries) {
    std::mt19937_64 rng(20261214);
    for (int run = 0; run < 2000; ++run) {
        const size_t n = 3 + rng() % 298;
        // The two periods differ, so the properties also meet: run 7 has both gaps and extreme
        // values.
        const bool gaps = run % 3 == 1;
        const bool extreme = run % 5 == 2;
        const Pts in = randomSeries(rng, n, gaps, extreme);
        // Runs from 0 to one past n, covering the empty result, the ends alone, every true
        // thinning and the unchanged copy.
        for (uint64_t thr = 0; thr <= n + 1; ++thr) {
            const Pts out = lttb(in, thr);
            const Pts ref = lttbref::nextPoint(in, thr);
            ASSERT_TRUE(same(out, ref)) << "run " << run << " n " << n << " threshold " << thr << "\n"
                                        << show(out) << "\n"
                                        << show(ref);
            ASSERT_EQ(invariantBroken(in, out, thr), "") << "threshold " << thr;
            // The variants must agree only where the third corner is the same. At threshold 3
            // there is one bucket, followed by the last point alone, whose mean is itself; at 2 or
            // from n up nothing is measured. Series with gaps are left out of this comparison.
            if (!gaps && (thr == 2 || thr == 3 || thr >= n)) {
                ASSERT_TRUE(same(lttbref::average(in, thr), out)) << "run " << run << " threshold " << thr;
            }
        }
    }
}

TEST(Lttb, EqualsReferenceOnLongSeries) {
    std::mt19937_64 rng(5000);
    for (int run = 0; run < 20; ++run) {
        const size_t n = 1000 + rng() % 4001;
        const Pts in = randomSeries(rng, n, run % 2 == 1, run % 4 == 3);
        for (int k = 0; k < 20; ++k) {
            // The first two rounds fix thresholds 2 and 3, which random draws would seldom hit;
            // the others range from 2 to n + 6, so some may exceed the length.
            const uint64_t thr = k < 2 ? uint64_t(k + 2) : 2 + rng() % (n + 5);
            const Pts out = lttb(in, thr);
            ASSERT_TRUE(same(out, lttbref::nextPoint(in, thr))) << "run " << run << " threshold " << thr;
            ASSERT_EQ(invariantBroken(in, out, thr), "") << "threshold " << thr;
        }
    }
}

TEST(Lttb, FlatDataAgreesWithThePublishedVariant) {
    std::mt19937_64 rng(7);
    for (int32_t y : {0, -5, INT32_MIN, 2147483646}) {
        Pts in(200);
        // The offset of 0 to 2 is less than the spacing of 3, so x is uneven but still ascends.
        // With equal y every area is 0 whichever third corner is used, so both variants fall back
        // to the earliest point of each bucket.
        for (size_t i = 0; i < in.size(); ++i) in[i] = LvPoint{int32_t(i * 3 + rng() % 3), y};
        for (uint64_t thr : {0, 1, 2, 3, 4, 17, 100, 199, 200}) {
            EXPECT_EQ(show(lttb(in, thr)), show(lttbref::average(in, thr))) << y << " " << thr;
        }
    }
}

TEST(Lttb, ExtremeCoordinatesDoNotOverflow) {
    // Differences of 2^32 on both axes: the products need more than 64 bits.
    const Pts in = {{INT32_MIN, INT32_MIN}, {0, 2147483646}, {1, INT32_MIN}, {2, -1}, {2147483647, 2147483646}};
    for (uint64_t thr = 0; thr <= 6; ++thr) {
        const Pts out = lttb(in, thr);
        EXPECT_EQ(show(out), show(lttbref::nextPoint(in, thr))) << thr;
        ASSERT_EQ(invariantBroken(in, out, thr), "") << "threshold " << thr;
    }
}

namespace {
// The number of series passed to the call is the size of ys, not the width of the rows, so a case
// can have series without any samples.
struct GridCase {
    const char* what;
    int step;
    int threshold;
    int64_t start, end;
    std::vector<int64_t> times;
    std::vector<std::vector<float>> rows;  // one column per series
    std::vector<std::vector<int32_t>> ys;  // expected y per series
};
}  // namespace

TEST(LttbGrid, ValuesOnTheGrid) {
    // In the first case 1.9, 2.5 and -3.7 are cut towards zero to 1, 2 and -3. Grid time 2000
    // still holds the sample of 1000, but at 3000 that sample is exactly two steps old and gives a
    // gap. 6000 is a gap too, though the last sample is only one step old, because nothing is held
    // past it. Values too large become 2147483646, those too small INT32_MIN, and NaN a gap.
    const std::vector<GridCase> cases = {
        {"held within two steps, gap after, exact last sample",
         1000, 100, 0, 6000, {0, 1000, 5000}, {{1.9f}, {2.5f}, {-3.7f}},
         {{1, 2, 2, G, G, -3, G}}},
        {"no samples: gaps everywhere", 1000, 100, 0, 3000, {}, {}, {{G, G, G, G}, {G, G, G, G}}},
        {"before the first sample", 10, 100, 0, 40, {25}, {{4.0f}}, {{G, G, G, G, G}}},
        {"two series, the last sample at a time wins",
         10, 100, 0, 30, {0, 10, 10, 30}, {{1, -1}, {2, -2}, {3, -3}, {4, -4}},
         {{1, 3, 3, 4}, {-1, -3, -3, -4}}},
        {"out-of-range and NaN values",
         1, 100, 0, 3, {0, 1, 2, 3},
         {{1e12f}, {-1e12f}, {std::numeric_limits<float>::quiet_NaN()}, {2147483647.0f}},
         {{2147483646, INT32_MIN, G, 2147483646}}},
        {"a short row is a gap for the missing series", 1, 100, 0, 1, {0, 1}, {{5, 6}, {7}}, {{5, 7}, {6, G}}},
        {"end before start: nothing", 1000, 100, 5000, 0, {0}, {{1}}, {{}}},
        {"step 0: threshold gaps", 0, 3, 0, 6000, {0}, {{1}}, {{G, G, G}}},
        {"negative step: threshold gaps", -1000, 2, 0, 6000, {0}, {{1}}, {{G, G}}},
        {"negative threshold: nothing", 1000, -4, 0, 2000, {0}, {{1}}, {{}}},
    };
    for (const GridCase& c : cases) {
        // Copies go into the call, so the comparison with the case afterwards shows whether it
        // changed its inputs.
        auto times = c.times;
        auto rows = c.rows;
        const int series = int(c.ys.size());
        // The span is unsigned: for the case running from 5000 to 0 the plain difference would
        // wrap to a huge number, so it is held at 0.
        auto out = lttb(c.step, c.threshold, uint64_t(c.end > c.start ? c.end - c.start : 0), c.start, c.end, series,
                        times, rows);
        ASSERT_EQ(out.size(), c.ys.size()) << c.what;
        for (size_t s = 0; s < out.size(); ++s) {
            std::vector<int32_t> ys;
            for (size_t k = 0; k < out[s].size(); ++k) {
                // Output x is the grid index, not a time. It equals k because no grid here has
                // more points than its threshold allows.
                EXPECT_EQ(out[s][k].x, int32_t(k)) << c.what;
                ys.push_back(out[s][k].y);
            }
            EXPECT_EQ(ys, c.ys[s]) << c.what << " series " << s;
        }
        EXPECT_EQ(times, c.times) << c.what;
        EXPECT_EQ(rows.size(), c.rows.size()) << c.what;
        EXPECT_EQ(show(out.empty() ? Pts{} : out[0]),
                  show(lttbref::gridded(c.step, c.threshold, c.start, c.end, series, c.times, c.rows).at(0)))
            << c.what;
    }
    std::vector<int64_t> t;
    std::vector<std::vector<float>> r;
    // With no series requested there is not even an empty series in the result.
    EXPECT_TRUE(lttb(1000, 10, 0, 0, 1000, 0, t, r).empty());
}

// Times that do not ascend (a clock set back) are taken in their order: a
// grid time takes the sample at hand until a later one is past it, and no
// grid time after the last sample in that order has data.
TEST(LttbGrid, TimesThatDoNotAscendAreTakenInTheirOrder) {
    std::vector<int64_t> times = {0, 5000, 1000};
    std::vector<std::vector<float>> rows = {{1}, {2}, {3}};
    auto out = lttb(1000, 100, 6000, 0, 6000, 1, times, rows);
    ASSERT_EQ(out.size(), 1u);
    std::vector<int32_t> ys;
    for (const LvPoint& p : out[0]) ys.push_back(p.y);
    // Grid time 5000 matches the second sample exactly and yet gets a gap: the last entry's time
    // is 1000, so the value 2 appears nowhere.
    EXPECT_EQ(ys, (std::vector<int32_t>{1, 1, G, G, G, G, G}));
}

TEST(LttbGrid, ThinsEachSeriesLikeTheReference) {
    std::mt19937_64 rng(86400);
    for (int run = 0; run < 30; ++run) {
        const int series = 1 + int(rng() % 4);
        const int step = 1 + int(rng() % 2000);
        std::vector<int64_t> times;
        std::vector<std::vector<float>> rows;
        int64_t t = int64_t(rng() % 5000) - 2500;
        // The count is drawn once, in the initialiser, and may be 0, so runs without any samples
        // are possible.
        for (size_t r = 0, n = rng() % 600; r < n; ++r) {
            t += int64_t(rng() % (3 * uint64_t(step)));  // sometimes stale, sometimes several per step
            times.push_back(t);
            std::vector<float> row;
            // Dividing by 7 gives mostly fractional values of both signs, which exercises the cut
            // towards zero.
            for (int s = 0; s < series; ++s) row.push_back(float(int64_t(rng() % 20001) - 10000) / 7.0f);
            rows.push_back(row);
        }
        const int64_t start = int64_t(rng() % 3000) - 5000;
        // A whole number of steps, up to 399, so a grid has at most 400 points; with thresholds of
        // 0 to 119 some grids are thinned and others pass unchanged.
        const int64_t end = start + int64_t(rng() % 400) * step;
        const int threshold = int(rng() % 120);
        auto out = lttb(step, threshold, uint64_t(end - start), start, end, series, times, rows);
        auto ref = lttbref::gridded(step, threshold, start, end, series, times, rows);
        ASSERT_EQ(out.size(), ref.size());
        for (size_t s = 0; s < out.size(); ++s) ASSERT_EQ(show(out[s]), show(ref[s])) << "run " << run << " series " << s;
    }
}
