#pragma once
// The history trend's background read, the parts that need no trend: the
// samples of a window put onto the chart's time grid.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "widgets/HistoryTrendAlive.h"

namespace zel {

class IRuntime;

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

// What a background read needs of its trend, copied when it starts.
struct HistoryRefineJob {
    std::string aliveName;
    bool realTime = false;
    std::string sampleId;
    std::string dateText;  // yyyymmdd
    uint8_t storePlace = 0;
    uint8_t storeRule = 0;
    std::string storeFolder;
    uint8_t downSamplingType = 0;
    int64_t start = 0;
    int64_t end = 0;
    int32_t step = 0;
    uint64_t span = 0;
    int32_t period = 0;
    int points = 0;
    int seriesCount = 0;
    IRuntime* runtime = nullptr;
    uint64_t sequence = 0;
};

// Reads the job's window (the live table in real time, the day's file
// otherwise, under the sampling task's live-table lock) and puts it on the
// grid. Every point is a gap when the source is missing or the query fails.
HistoryTrendResult readHistoryWindow(const HistoryRefineJob& job);

// Runs on the worker before a job posts its result; tests hold jobs back
// with it. Empty by default.
extern std::function<void(const HistoryRefineJob&)> historyRefineBeforePost;
// Runs on the trend's thread when a read's worker has finished, just before
// the application deletes it; tests wait for it before quitting. Empty by
// default.
extern std::function<void()> historyRefineFinished;

}  // namespace internal
}  // namespace widgets
}  // namespace zel
