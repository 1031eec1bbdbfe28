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

void regridHistory(int64_t start, int32_t step, int points, int64_t limit, int seriesCount, int interpolation,
                   const std::vector<int64_t>& times, const std::vector<std::vector<float>>& rows,
                   std::map<uint8_t, std::vector<float>>& result) {
    if (points <= 0 || seriesCount <= 0) return;
    const size_t S = static_cast<size_t>(seriesCount);
    const size_t R = std::min(times.size(), rows.size());
    auto sampleValues = [&](size_t r) {
        std::vector<float> v(S, 0.0f);
        for (size_t m = 0; m < S && m < rows[r].size(); ++m) v[m] = rows[r][m];
        return v;
    };
    auto grid = [&](int i) { return start + static_cast<int64_t>(i) * step; };

    std::vector<ZELHistoryTempInfo> list;
    list.reserve(R + static_cast<size_t>(points));
    size_t r = 0;
    // Samples at or before the first grid point come first.
    if (R >= 1 && times[0] <= grid(0))
        for (; r < R && times[r] <= grid(0); ++r) list.push_back({times[r], 1, sampleValues(r)});
    for (int i = 0; i < points; ++i) {
        const int64_t next = i + 1 < points ? grid(i + 1) : limit;
        list.push_back({grid(i), 0, std::vector<float>(S, kHistoryUnset)});
        for (; r < R && times[r] <= next; ++r) list.push_back({times[r], 1, sampleValues(r)});
    }

    // The nearest sample before and after each record, in two passes.
    const size_t K = list.size();
    const size_t none = K;
    std::vector<size_t> before(K, none), after(K, none);
    for (size_t k = 0, last = none; k < K; ++k) {
        before[k] = last;
        if (list[k].kind == 1) last = k;
    }
    for (size_t k = K, last = none; k-- > 0;) {
        after[k] = last;
        if (list[k].kind == 1) last = k;
    }
    const int64_t reach = 2 * static_cast<int64_t>(step);
    for (size_t k = 1; k + 1 < K; ++k) {
        ZELHistoryTempInfo& g = list[k];
        if (g.kind != 0 || before[k] == none || after[k] == none) continue;
        const ZELHistoryTempInfo& p = list[before[k]];
        const ZELHistoryTempInfo& n = list[after[k]];
        if (n.time - p.time > reach) continue;
        if (interpolation == 0) {
            g.values = p.values;
        } else if (interpolation == 1) {
            const float span = static_cast<float>(n.time - p.time);
            const float at = static_cast<float>(g.time - p.time);
            for (size_t m = 0; m < S; ++m)
                g.values[m] = span == 0.0f ? p.values[m] : (n.values[m] - p.values[m]) * at / span + p.values[m];
        }
    }

    for (size_t m = 0; m < S; ++m) {
        std::vector<float>& out = result[static_cast<uint8_t>(m)];
        if (out.size() < static_cast<size_t>(points)) out.resize(static_cast<size_t>(points), 0.0f);
    }
    int u = 0;
    for (const ZELHistoryTempInfo& rec : list) {
        if (rec.kind != 0) continue;
        if (u >= points) break;
        for (size_t m = 0; m < S; ++m)
            result[static_cast<uint8_t>(m)][static_cast<size_t>(u)] =
                rec.values[m] == kHistoryUnset ? kHistoryGap : rec.values[m];
        ++u;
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
