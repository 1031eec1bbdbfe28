#pragma once
// The history trend's background read, the parts that need no trend: the
// samples of a window put onto the chart's time grid.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/internal/WideInt.h"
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

// Puts samples onto the grid start + i x step, i < points, the last grid
// point taking the samples up to `limit`, one sample at a time in read
// order, keeping none of them. The samples fall into runs: the leading run
// (up to the first grid time), then after each grid point the run up to the
// next grid time (the limit after the last point), each run ending at the
// first later sample; a grid point's neighbours are the sample before its
// run and the first one after (when that one is taken at all). Between
// neighbours at most two steps apart a point takes the earlier sample's
// values (`interpolation` 0), the linear interpolation of the two (1), or
// stays a gap (any other type); farther apart it is a gap. result[s][i] is
// set for every series s and grid point i (the vectors are made `points`
// long when shorter).
class HistoryRegrid {
public:
    HistoryRegrid(int64_t start, int64_t step, int points, int64_t limit, int seriesCount, int interpolation,
                  std::map<uint8_t, std::vector<float>>& result);
    // The next sample: `values` holds one value per series.
    void add(int64_t time, const float* values);

private:
    // The time that ends the run of grid index `run` (-1: the leading run).
    util::internal::WideInt runLimit(long run) const;
    util::internal::WideInt gridTime(long i) const;

    int64_t start_, step_, limit_;
    long points_;
    int interpolation_;
    std::vector<std::vector<float>*> out_;
    long run_ = -1;    // the run samples join now
    bool done_ = false;  // a sample beyond the limit ended every run
    bool any_ = false;   // a sample has been taken
    int64_t prevTime_ = 0;
    std::vector<float> prev_;  // the last sample taken
};

// The same over samples in memory: rows shorter than the series count count
// as 0.
void regridHistory(int64_t start, int64_t step, int points, int64_t limit, int seriesCount, int interpolation,
                   const std::vector<int64_t>& times, const std::vector<std::vector<float>>& rows,
                   std::map<uint8_t, std::vector<float>>& result);

// Bounds of one background read; settable (the defaults suit a panel).
struct HistoryReadLimits {
    // Most rows one read takes: a window holding more is refused (one WARN,
    // the window shows gaps).
    std::atomic<std::size_t> maxRows{2000000};
    // The down-sampling grid holds at most this many times the chart's point
    // count per series; a finer one is coarsened to fit (one WARN).
    std::atomic<std::size_t> gridPerPoint{4};
};
HistoryReadLimits& historyReadLimits();

// The grid step of a window of `span` ms on `points` points: span / points,
// at least 1 ms.
int64_t historyGridStep(uint64_t span, int points);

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
    // The span the result is drawn over; the grid step comes from it.
    uint64_t span = 0;
    int32_t period = 0;
    int points = 0;
    int seriesCount = 0;
    IRuntime* runtime = nullptr;
    uint64_t sequence = 0;
    // The sequence of the trend's newest refine; null: never superseded.
    std::shared_ptr<const std::atomic<uint64_t>> newest;
};

// What a read did, for its caller.
struct HistoryReadReport {
    // A newer read of the trend had begun before this one read anything:
    // nothing was read and nothing is to be posted.
    bool superseded = false;
    // The window held more rows than a read takes: refused, all gaps.
    bool refused = false;
    std::size_t rows = 0;       // rows taken
    int64_t step = 0;           // grid step, ms
    std::size_t gridValues = 0;  // values of the down-sampling grid, all series
};

// Reads the job's window (the live table in real time, the day's file
// otherwise, under the sampling task's live-table lock) and puts it on the
// grid as the rows arrive. Every point is a gap when the source is missing,
// the query fails or the window holds too many rows.
HistoryTrendResult readHistoryWindow(const HistoryRefineJob& job, HistoryReadReport* report = nullptr);

// Runs on the worker before a job posts its result; tests hold jobs back
// with it. Empty by default.
extern std::function<void(const HistoryRefineJob&, const HistoryReadReport&)> historyRefineBeforePost;
// Runs on the trend's thread when a read's worker has finished, just before
// the application deletes it; tests wait for it before quitting. Empty by
// default.
extern std::function<void()> historyRefineFinished;

}  // namespace internal
}  // namespace widgets
}  // namespace zel
