#include "widgets/internal/HistoryRefine.h"

#include <algorithm>
#include <cstddef>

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

}  // namespace internal
}  // namespace widgets
}  // namespace zel
