// The history trend's regridding as a plain function: samples onto the
// chart's time grid with hold, linear or no interpolation, gaps where the
// samples are more than two steps apart and at open ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "widgets/internal/HistoryRefine.h"

using zel::widgets::internal::kHistoryGap;
using zel::widgets::internal::regridHistory;

namespace {

constexpr float G = kHistoryGap;

// One series; samples every `every` ms from `from` to `to` (ms, relative to
// 0) with value time / 1000, `holeFrom`..`holeTo` left out.
struct Samples {
    std::vector<int64_t> times;
    std::vector<std::vector<float>> rows;
};
Samples everySecond(int64_t from, int64_t to, int64_t holeFrom = -1, int64_t holeTo = -2) {
    Samples s;
    for (int64_t t = from; t <= to; t += 1000) {
        if (t >= holeFrom && t <= holeTo) continue;
        s.times.push_back(t);
        s.rows.push_back({static_cast<float>(t) / 1000.0f});
    }
    return s;
}

// Samples at the given times, in that order, with value time / 1000.
Samples samplesAt(const std::vector<int64_t>& times) {
    Samples s;
    for (int64_t t : times) {
        s.times.push_back(t);
        s.rows.push_back({static_cast<float>(t) / 1000.0f});
    }
    return s;
}

// Ten samples a second from `from` to `to`.
Samples tenPerSecond(int64_t from, int64_t to) {
    std::vector<int64_t> times;
    for (int64_t t = from; t <= to; t += 100) times.push_back(t);
    return samplesAt(times);
}

std::vector<float> grid1(const Samples& s, int64_t start, int32_t step, int points, int64_t limit, int type) {
    std::map<uint8_t, std::vector<float>> result;
    regridHistory(start, step, points, limit, 1, type, s.times, s.rows, result);
    return result[0];
}

}  // namespace

TEST(HistoryRegrid, GridPointsFromTheirNeighbours) {
    struct Case {
        const char* what;
        Samples samples;
        int64_t start;
        int32_t step;
        int points;
        int64_t limit;
        int type;
        std::vector<float> want;
    } cases[] = {
        // Samples at 0.5 s, 1.5 s ... with a grid on whole seconds.
        {"linear between samples every second", everySecond(500, 6500), 1000, 1000, 5, 6000, 1,
         {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}},
        {"a 5 s hole gives gaps inside it", everySecond(500, 12500, 3500, 7500), 1000, 1000, 10, 11000, 1,
         {1.0f, 2.0f, G, G, G, G, G, G, 9.0f, 10.0f}},
        {"hold within two steps", everySecond(500, 6500), 1000, 1000, 5, 6000, 0, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f}},
        {"a sample on a grid time shows its value", everySecond(0, 6000), 1000, 1000, 5, 6000, 0,
         {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}},
        {"type 3 draws gaps only", everySecond(500, 6500), 1000, 1000, 5, 6000, 3, {G, G, G, G, G}},
        {"type 7 draws gaps only", everySecond(500, 6500), 1000, 1000, 5, 6000, 7, {G, G, G, G, G}},
        {"no samples before the first or after the last point", everySecond(1500, 4500), 1000, 1000, 5, 5000, 1,
         {G, 2.0f, 3.0f, 4.0f, G}},
        {"no samples at all", Samples{}, 1000, 1000, 3, 4000, 1, {G, G, G}},
        // Thirty samples before the start and ten between grid points: only
        // the two around each point count.
        {"many samples around each point, linear", tenPerSecond(-1950, 6050), 1000, 1000, 5, 6000, 1,
         {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}},
        {"many samples around each point, hold", tenPerSecond(-1950, 6050), 1000, 1000, 5, 6000, 0,
         {0.95f, 1.95f, 2.95f, 3.95f, 4.95f}},
        {"a sample beyond the limit is no neighbour", everySecond(500, 8500), 1000, 1000, 5, 5200, 1,
         {1.0f, 2.0f, 3.0f, 4.0f, G}},
        // Times that do not ascend are taken in their order, each run ending
        // at the first sample later than the next grid time.
        {"a clock set ahead ends the samples taken", samplesAt({500, 1500, 1700, 9000, 1900, 2500, 3500, 4500, 5500}),
         1000, 1000, 5, 6000, 0, {0.5f, G, G, G, G}},
        {"a clock set back: later samples in their order",
         samplesAt({500, 1500, 2500, 3500, 1200, 2200, 3200, 4200, 5200, 6200}), 1000, 1000, 5, 6000, 0,
         {0.5f, 1.5f, 2.5f, 3.2f, 4.2f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> got = grid1(c.samples, c.start, c.step, c.points, c.limit, c.type);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << c.what << " point " << i;
    }
}

TEST(HistoryRegrid, EverySeriesAndNothingBeyondTheGrid) {
    Samples s = everySecond(0, 4000);
    for (auto& row : s.rows) row.push_back(row[0] * 10.0f);
    std::map<uint8_t, std::vector<float>> result;
    result[0].assign(3, 0.0f);
    result[1].assign(3, 0.0f);
    regridHistory(1000, 1000, 3, 4000, 2, 1, s.times, s.rows, result);
    EXPECT_EQ(result[0], (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(result[1], (std::vector<float>{10.0f, 20.0f, 30.0f}));
    // Rows shorter than the series count count as 0; nothing for no points.
    std::map<uint8_t, std::vector<float>> none;
    regridHistory(0, 1000, 0, 0, 2, 1, s.times, s.rows, none);
    EXPECT_TRUE(none.empty());
}
