#pragma once
// The history trend's background read, the parts that need no trend: the
// samples of a window put onto the chart's time grid.
#include <cstdint>
#include <map>
#include <vector>

namespace zel {

// One record of the regridding: a grid point (kind 0) or a sample (kind 1).
struct ZELHistoryTempInfo {
    int64_t time = 0;  // ms
    uint8_t kind = 0;
    std::vector<float> values;
};

namespace widgets {
namespace internal {

// A grid value not yet filled.
constexpr float kHistoryUnset = 2139095040.0f;
// A point without data (2147483647 as a float).
constexpr float kHistoryGap = 2147483648.0f;

// Puts the samples (`times` ascending, `rows` of `seriesCount` values each)
// onto the grid start + i x step, i < points, the last grid point taking the
// samples up to `limit`. A grid point between its nearest samples at most two
// steps apart takes the earlier sample's values (`interpolation` 0), the
// linear interpolation of the two (1), or stays a gap (any other type);
// farther apart it is a gap. result[s][i] is set for every series s and grid
// point i (the vectors are made `points` long when shorter).
void regridHistory(int64_t start, int32_t step, int points, int64_t limit, int seriesCount, int interpolation,
                   const std::vector<int64_t>& times, const std::vector<std::vector<float>>& rows,
                   std::map<uint8_t, std::vector<float>>& result);

}  // namespace internal
}  // namespace widgets
}  // namespace zel
