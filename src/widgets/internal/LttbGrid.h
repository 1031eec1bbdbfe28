#pragma once
// The time grid of the down-sampling, filled one sample at a time, so that a
// reader hands its rows over as they arrive and keeps none of them. Gives the
// same points as the time-gridded lttb() over the same samples in the same
// order.
#include <cstdint>
#include <vector>

#include "util/internal/WideInt.h"
#include "widgets/LvTypes.h"

namespace zel {
namespace widgets {
namespace internal {

class LttbGrid {
public:
    // The grid start, start + step, ... (`gridSize` times, step above 0) of
    // `seriesCount` series; its points are made here, so the caller bounds
    // gridSize x seriesCount.
    LttbGrid(int64_t start, int64_t step, uint64_t gridSize, int seriesCount);

    // The next sample in read order: `values` holds one value per series.
    void add(int64_t time, const float* values);
    // Every series on the grid, thinned to `threshold` points.
    std::vector<std::vector<LvPoint>> finish(uint64_t threshold);

private:
    int64_t gridTime(uint64_t g) const;
    // The grid points before `time` take the sample at hand (or are gaps
    // while there is none).
    void resolveBefore(const util::internal::WideInt& time, bool toTheEnd);

    int64_t start_;
    int64_t step_;
    uint64_t gridSize_;
    int seriesCount_;
    uint64_t next_ = 0;  // the first grid point not yet given a value
    bool any_ = false;
    int64_t time_ = 0;            // the sample at hand
    std::vector<int32_t> value_;  // its values as grid values
    std::vector<std::vector<LvPoint>> series_;
};

}  // namespace internal
}  // namespace widgets
}  // namespace zel
