#include "widgets/internal/HistoryRefine.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>

#include "db/IDatabase.h"
#include "db/internal/DBSqlite.h"
#include "op/SampleMgr.h"
#include "op/SampleMgrHelper.h"
#include "op/internal/SampleLocks.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "widgets/Lttb.h"
#include "widgets/internal/LttbGrid.h"

namespace zel {
namespace widgets {
namespace internal {

using util::internal::WideInt;

HistoryRegrid::HistoryRegrid(int64_t start, int64_t step, int points, int64_t limit, int seriesCount,
                             int interpolation, std::map<uint8_t, std::vector<float>>& result)
    : start_(start),
      step_(step),
      limit_(limit),
      points_(points > 0 && seriesCount > 0 ? points : 0),
      interpolation_(interpolation) {
    if (points_ == 0) return;
    const size_t N = static_cast<size_t>(points_);
    for (int m = 0; m < seriesCount; ++m) {
        std::vector<float>& v = result[static_cast<uint8_t>(m)];
        if (v.size() < N) v.resize(N, 0.0f);
        // A point no pair of neighbours fills is a gap.
        std::fill(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(N), kHistoryGap);
        out_.push_back(&v);
    }
    prev_.assign(out_.size(), 0.0f);
}

WideInt HistoryRegrid::gridTime(long i) const { return WideInt(start_) + WideInt(i) * step_; }

WideInt HistoryRegrid::runLimit(long run) const { return run + 1 < points_ ? gridTime(run + 1) : WideInt(limit_); }

void HistoryRegrid::add(int64_t time, const float* values) {
    if (done_ || points_ == 0) return;
    // The runs this sample ends; each grid point whose run starts now has
    // the last sample taken before it and this one as its neighbours.
    const long firstStarted = run_ + 1;
    while (run_ < points_ && time > runLimit(run_)) ++run_;
    if (run_ >= points_) {
        // Beyond the limit: no later sample is taken, and the points whose
        // runs start here have no neighbour after them.
        done_ = true;
        return;
    }
    const WideInt apart = WideInt(time) - prevTime_;
    const bool found = any_ && apart <= WideInt(2) * step_ && (interpolation_ == 0 || interpolation_ == 1);
    for (long i = firstStarted; found && i <= run_; ++i) {
        const float span = apart.toFloating<float>();
        const float along = (gridTime(i) - prevTime_).toFloating<float>();
        for (size_t m = 0; m < out_.size(); ++m) {
            const float a = prev_[m];
            // Two samples at one time give the earlier value, not a division by zero.
            const float v = interpolation_ == 0 || span == 0.0f ? a : (values[m] - a) * along / span + a;
            (*out_[m])[static_cast<size_t>(i)] = v == kHistoryUnset ? kHistoryGap : v;
        }
    }
    any_ = true;
    prevTime_ = time;
    std::copy(values, values + prev_.size(), prev_.begin());
}

void regridHistory(int64_t start, int64_t step, int points, int64_t limit, int seriesCount, int interpolation,
                   const std::vector<int64_t>& times, const std::vector<std::vector<float>>& rows,
                   std::map<uint8_t, std::vector<float>>& result) {
    HistoryRegrid grid(start, step, points, limit, seriesCount, interpolation, result);
    const size_t R = std::min(times.size(), rows.size());
    std::vector<float> row(static_cast<size_t>(std::max(0, seriesCount)));
    for (size_t r = 0; r < R; ++r) {
        for (size_t m = 0; m < row.size(); ++m) row[m] = m < rows[r].size() ? rows[r][m] : 0.0f;
        grid.add(times[r], row.data());
    }
}

HistoryReadLimits& historyReadLimits() {
    static HistoryReadLimits* limits = new HistoryReadLimits();
    return *limits;
}

int64_t historyGridStep(uint64_t span, int points) {
    const uint64_t step = points > 0 ? span / static_cast<uint64_t>(points) : span;
    return step < 1 ? 1 : static_cast<int64_t>(std::min<uint64_t>(step, std::numeric_limits<int64_t>::max()));
}

std::function<void(const HistoryRefineJob&, const HistoryReadReport&)> historyRefineBeforePost;
std::function<void()> historyRefineFinished;

HistoryTrendResult readHistoryWindow(const HistoryRefineJob& job, HistoryReadReport* report) {
    HistoryReadReport local;
    HistoryReadReport& rep = report ? *report : local;
    rep = HistoryReadReport();
    HistoryTrendResult result;
    result.sequence = job.sequence;
    const int S = std::max(0, std::min(job.seriesCount, 256));
    const int N = std::max(0, job.points);
    for (int s = 0; s < S; ++s) result.values[static_cast<uint8_t>(s)].assign(static_cast<size_t>(N), 0.0f);
    auto allGaps = [&] {
        for (auto& kv : result.values) std::fill(kv.second.begin(), kv.second.end(), kHistoryGap);
    };
    const int64_t limit = (WideInt(job.end) + job.period).saturated<int64_t>();
    const int64_t from = std::max<int64_t>(0, (WideInt(job.start) - job.period).saturated<int64_t>());

    op::SampleMgr::lock(job.sampleId);
    // The result of an older read is dropped when it arrives; one that has
    // not begun to read is not worth the reading.
    if (job.newest && job.newest->load() > job.sequence) {
        op::SampleMgr::unlock(job.sampleId);
        rep.superseded = true;
        return result;
    }

    // The grid: from the window drawn, never from an earlier one, and no
    // larger than the bound, before anything is made.
    rep.step = historyGridStep(job.span, N);
    std::unique_ptr<LttbGrid> thinning;
    std::unique_ptr<HistoryRegrid> regrid;
    if (job.downSamplingType == 2) {
        const WideInt width = job.end < job.start ? WideInt(-1) : WideInt(job.end) - job.start;
        const uint64_t most = std::max<uint64_t>(2, historyReadLimits().gridPerPoint.load() * static_cast<uint64_t>(N));
        WideInt gridSize = width.isNegative() ? WideInt(0) : width / rep.step + 1;
        if (gridSize > most) {
            const int64_t fine = rep.step;
            rep.step = ((width + most - 2) / (WideInt(most) - 1)).saturated<int64_t>();
            gridSize = width / rep.step + 1;
            ZLOG(2, "history read of [%s]: a grid step of %lld ms gives more than %llu points a series; %lld ms taken",
                 job.sampleId.c_str(), static_cast<long long>(fine), static_cast<unsigned long long>(most),
                 static_cast<long long>(rep.step));
        }
        rep.gridValues = gridSize.truncated<size_t>() * static_cast<size_t>(S);
        thinning = std::make_unique<LttbGrid>(job.start, rep.step, gridSize.truncated<uint64_t>(), S);
    } else {
        regrid = std::make_unique<HistoryRegrid>(job.start, rep.step, N, limit, S, job.downSamplingType,
                                                 result.values);
    }
    // Each row goes onto the grid as it arrives; false once the window
    // holds more rows than a read takes.
    const size_t maxRows = historyReadLimits().maxRows.load();
    std::vector<float> row(static_cast<size_t>(S), 0.0f);
    auto take = [&](int64_t time) {
        if (rep.rows >= maxRows) {
            rep.refused = true;
            return false;
        }
        ++rep.rows;
        if (thinning)
            thinning->add(time, row.data());
        else
            regrid->add(time, row.data());
        return true;
    };
    // Newest first: read backwards so that the times ascend.
    auto readLive = [&](data::TTable& live) {
        for (int r = live.size() - 1; r >= 0; --r) {
            long long t = 0;
            live.getValue(r, 1, t);
            for (int j = 0; j < S; ++j) {
                float v = 0.0f;
                live.getValue(r, j + 4, v);
                row[static_cast<size_t>(j)] = v;
            }
            if (!take(t)) return;
        }
    };
    if (job.realTime) {
        // The table of the task just locked: a load may have replaced the
        // task by now, and only this one is kept from changing.
        data::TTable* live = op::internal::heldLiveTable(job.sampleId);
        if (live) readLive(*live);
        op::SampleMgr::unlock(job.sampleId);
        // The lock covers periodic tasks only: a triggered task's table is
        // read under its own lock.
        if (!live && !op::internal::readTriggeredLiveTable(job.sampleId, readLive)) {
            allGaps();
            return result;
        }
    } else {
        db::IDatabase* db = op::SampleMgrHelper::getSampleDB(job.sampleId, job.dateText, job.storePlace,
                                                             job.storeFolder, true, job.storeRule);
        if (!db) {
            op::SampleMgr::unlock(job.sampleId);
            allGaps();
            return result;
        }
        std::string columns;
        for (int j = 1; j <= S; ++j) columns += (j > 1 ? ",D" : "D") + std::to_string(j);
        // The grid takes samples oldest first, and a file's rows are not in
        // time order: the sampling task stores each batch newest first. One
        // row beyond the bound is enough to refuse the window, and keeps
        // the sort's memory bounded too.
        const unsigned long long rowsTaken =
            std::min<unsigned long long>(maxRows, std::numeric_limits<long long>::max() - 1) + 1;
        char where[160];
        std::snprintf(where, sizeof where, ") WHERE X1>=%lld AND X1<=%lld ORDER BY X1 LIMIT %llu",
                      static_cast<long long>(from), static_cast<long long>(limit), rowsTaken);
        const std::string sql = "SELECT * FROM (SELECT " + columns + ", STIME AS X1 FROM SAMPLE_" + job.sampleId + where;
        // Sample files are SQLite files; their rows are read as they come.
        auto* file = dynamic_cast<db::DBSqlite*>(db);
        const bool read = file && file->eachRow(sql, [&](const db::DBSqlite::RowCells& cells) {
            for (int j = 0; j < S; ++j) row[static_cast<size_t>(j)] = static_cast<float>(cells.real(j));
            return take(cells.integer(S));
        });
        op::SampleMgr::unlock(job.sampleId);
        if (!read) {
            // A missing column or table: the window has no data.
            ZLOG(2, "history read of [%s]: query failed", job.sampleId.c_str());
            allGaps();
            return result;
        }
    }
    if (rep.refused) {
        ZLOG(2, "history read of [%s]: the window holds more than %zu rows; not read", job.sampleId.c_str(), maxRows);
        allGaps();
        return result;
    }
    if (thinning) {
        const std::vector<std::vector<LvPoint>> thinned = thinning->finish(static_cast<uint64_t>(N));
        for (size_t s = 0; s < thinned.size() && s < static_cast<size_t>(S); ++s) {
            std::vector<float>& out = result.values[static_cast<uint8_t>(s)];
            for (size_t u = 0; u < thinned[s].size() && u < out.size(); ++u)
                out[u] = static_cast<float>(thinned[s][u].y);
        }
    }
    return result;
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
