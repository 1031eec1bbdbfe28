#include "widgets/internal/HistoryRefine.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "db/IDatabase.h"
#include "op/SampleMgr.h"
#include "op/SampleMgrHelper.h"
#include "op/internal/SampleLocks.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "widgets/Lttb.h"

namespace zel {
namespace widgets {
namespace internal {

// The samples fall into runs: the leading run (times up to the first grid
// point), then after each grid point the run of samples up to the next grid
// time (the limit after the last point), each run ending at the first later
// sample. A grid point's nearest samples are thus the last one before its run
// and the first one of its run or any later run, so only the run boundaries
// are needed, not a record per sample and grid point.
void regridHistory(int64_t start, int32_t step, int points, int64_t limit, int seriesCount, int interpolation,
                   const std::vector<int64_t>& times, const std::vector<std::vector<float>>& rows,
                   std::map<uint8_t, std::vector<float>>& result) {
    if (points <= 0 || seriesCount <= 0) return;
    const size_t S = static_cast<size_t>(seriesCount);
    const size_t N = static_cast<size_t>(points);
    const size_t R = std::min(times.size(), rows.size());
    auto grid = [&](size_t i) { return start + static_cast<int64_t>(i) * step; };
    // The end of the run starting at `from`: the first sample later than
    // `next`. Every sample is looked at, eight at a time while all are taken:
    // a search that skips samples would take others when the times do not
    // ascend (a clock set back or ahead).
    auto runEnd = [&](size_t from, int64_t next) {
        while (from + 8 <= R) {
            const int64_t* b = times.data() + from;
            const int64_t hi = std::max(std::max(std::max(b[0], b[1]), std::max(b[2], b[3])),
                                        std::max(std::max(b[4], b[5]), std::max(b[6], b[7])));
            if (hi > next) break;
            from += 8;
        }
        while (from < R && times[from] <= next) ++from;
        return from;
    };

    // before[i]: how many samples precede grid point i; before[N]: how many
    // are taken at all (later ones lie beyond the limit).
    std::vector<size_t> before(N + 1);
    size_t r = runEnd(0, grid(0));
    for (size_t i = 0; i < N; ++i) {
        before[i] = r;
        r = runEnd(r, i + 1 < N ? grid(i + 1) : limit);
    }
    before[N] = r;

    std::vector<std::vector<float>*> out(S);
    for (size_t m = 0; m < S; ++m) {
        std::vector<float>& v = result[static_cast<uint8_t>(m)];
        if (v.size() < N) v.resize(N, 0.0f);
        out[m] = &v;
    }
    const int64_t reach = 2 * static_cast<int64_t>(step);
    for (size_t i = 0; i < N; ++i) {
        const size_t n = before[i];
        const bool found = n > 0 && n < before[N] && times[n] - times[n - 1] <= reach &&
                           (interpolation == 0 || interpolation == 1);
        if (!found) {
            for (size_t m = 0; m < S; ++m) (*out[m])[i] = kHistoryGap;
            continue;
        }
        const std::vector<float>& pv = rows[n - 1];
        const std::vector<float>& nv = rows[n];
        // Rows shorter than the series count count as 0.
        auto at = [](const std::vector<float>& row, size_t m) { return m < row.size() ? row[m] : 0.0f; };
        const float span = static_cast<float>(times[n] - times[n - 1]);
        const float along = static_cast<float>(grid(i) - times[n - 1]);
        for (size_t m = 0; m < S; ++m) {
            const float a = at(pv, m);
            // Two samples at one time give the earlier value, not a division by zero.
            const float v = interpolation == 0 || span == 0.0f ? a : (at(nv, m) - a) * along / span + a;
            (*out[m])[i] = v == kHistoryUnset ? kHistoryGap : v;
        }
    }
}

std::function<void(const HistoryRefineJob&)> historyRefineBeforePost;
std::function<void()> historyRefineFinished;

HistoryTrendResult readHistoryWindow(const HistoryRefineJob& job) {
    HistoryTrendResult result;
    result.sequence = job.sequence;
    const int S = std::max(0, std::min(job.seriesCount, 256));
    const size_t N = static_cast<size_t>(std::max(0, job.points));
    for (int s = 0; s < S; ++s) result.values[static_cast<uint8_t>(s)].assign(N, 0.0f);
    auto allGaps = [&] {
        for (auto& kv : result.values) std::fill(kv.second.begin(), kv.second.end(), kHistoryGap);
    };
    const int64_t limit = job.end + job.period;

    std::vector<int64_t> times;
    std::vector<std::vector<float>> rows;
    // Newest first: read backwards so that the times ascend.
    auto readLive = [&](data::TTable& live) {
        for (int r = live.size() - 1; r >= 0; --r) {
            long long t = 0;
            live.getValue(r, 1, t);
            std::vector<float> v(static_cast<size_t>(S), 0.0f);
            for (int j = 0; j < S; ++j) live.getValue(r, j + 4, v[static_cast<size_t>(j)]);
            times.push_back(t);
            rows.push_back(std::move(v));
        }
    };
    op::SampleMgr::lock(job.sampleId);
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
        char where[96];
        std::snprintf(where, sizeof where, ") WHERE X1>=%lld AND X1<=%lld",
                      static_cast<long long>(std::max<int64_t>(0, job.start - job.period)),
                      static_cast<long long>(limit));
        const std::string sql = "SELECT * FROM (SELECT " + columns + ", STIME AS X1 FROM SAMPLE_" + job.sampleId + where;
        auto table = std::make_unique<data::TTable>("", "", "");
        db->query(sql, table.get());
        if (table->getColumnCount() < S + 1) {
            // A missing column or table: the window has no data.
            op::SampleMgr::unlock(job.sampleId);
            ZLOG(2, "history read of [%s]: query failed", job.sampleId.c_str());
            allGaps();
            return result;
        }
        for (int r = 0; r < table->size(); ++r) {
            long long t = 0;
            table->getValue(r, S, t);
            std::vector<float> v(static_cast<size_t>(S), 0.0f);
            for (int j = 0; j < S; ++j) table->getValue(r, j, v[static_cast<size_t>(j)]);
            times.push_back(t);
            rows.push_back(std::move(v));
        }
        op::SampleMgr::unlock(job.sampleId);
    }

    if (job.downSamplingType == 2) {
        std::vector<std::vector<LvPoint>> thinned =
            lttb(job.step, job.points, job.span, job.start, job.end, S, times, rows);
        for (size_t s = 0; s < thinned.size() && s < static_cast<size_t>(S); ++s) {
            std::vector<float>& out = result.values[static_cast<uint8_t>(s)];
            for (size_t u = 0; u < thinned[s].size() && u < out.size(); ++u)
                out[u] = static_cast<float>(thinned[s][u].y);
        }
    } else {
        regridHistory(job.start, job.step, job.points, limit, S, job.downSamplingType, times, rows, result.values);
    }
    return result;
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
