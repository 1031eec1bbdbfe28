// The chart's data, shared by its API and its drawing.
#pragma once

#include "lv_internal.h"

#include <cstring>
#include <memory>
#include <vector>

namespace zel::lv {

struct SeriesRec {
    std::unique_ptr<lv_chart_series_t> pub;
    std::vector<lv_coord_t> x;  // own arrays (unused while external ones are set)
    std::vector<lv_coord_t> y;
};

struct ChartExt : ObjExt {
    std::vector<SeriesRec> series;  // newest first
    std::vector<std::unique_ptr<lv_chart_cursor_t>> cursors;
    lv_chart_type_t type = LV_CHART_TYPE_LINE;
    lv_chart_update_mode_t mode = LV_CHART_UPDATE_MODE_SHIFT;
    uint16_t pointCnt = 10;
    lv_coord_t yMin[2] = {0, 0}, yMax[2] = {100, 100};
    lv_coord_t xMin[2] = {0, 0}, xMax[2] = {100, 100};
    uint8_t hdiv = 3, vdiv = 5;
    uint16_t zoomX = 256, zoomY = 256;
    lv_chart_tick_dsc_t tick[4]{};
    uint32_t pressed = LV_CHART_POINT_NONE;
    uint8_t trendFlag = 0;
    // The tick records are read as plain words: the unused top bit too
    // must be zero (value-initialisation may leave padding bits alone).
    ChartExt() { std::memset(tick, 0, sizeof(tick)); }
};

// The array index shown in display slot `slot`: the start point leads in
// SHIFT mode, unless the series keeps its first entry on the left
// (fix_first_line: an owner filling the array in window order).
inline uint16_t chartSlotIndex(const ChartExt* c, const lv_chart_series_t* s, uint16_t slot) {
    if (c->mode == LV_CHART_UPDATE_MODE_CIRCULAR || c->pointCnt == 0 || s->fix_first_line) return slot;
    return static_cast<uint16_t>((s->start_point + slot) % c->pointCnt);
}

// The plot: the content box scaled by the zoom.
inline lv_coord_t chartPlotW(const lv_obj_t* obj, const ChartExt* c) {
    return static_cast<lv_coord_t>(static_cast<int64_t>(areaWidth(contentBox(obj))) * c->zoomX / 256);
}
inline lv_coord_t chartPlotH(const lv_obj_t* obj, const ChartExt* c) {
    return static_cast<lv_coord_t>(static_cast<int64_t>(areaHeight(contentBox(obj))) * c->zoomY / 256);
}

// x of display slot `id` within the plot.
inline lv_coord_t chartSlotX(const ChartExt* c, lv_coord_t w, uint16_t id) {
    if (c->type == LV_CHART_TYPE_BAR) {
        if (c->pointCnt == 0) return 0;
        return static_cast<lv_coord_t>((static_cast<int64_t>(w) * (2 * id + 1)) / (2 * c->pointCnt));
    }
    if (c->pointCnt < 2) return 0;
    return static_cast<lv_coord_t>(static_cast<int64_t>(w) * id / (c->pointCnt - 1));
}

// The chart's drawing (its class handler passes DRAW_MAIN and the extra draw
// size on here).
void chartDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);
lv_coord_t chartExtDrawSize(lv_obj_t* obj);

}  // namespace zel::lv
