// Snapshots of an object: the object and its subtree drawn by the refresh's
// own walk (its draw and draw-part events included) into a new buffer of its
// outer size, its top-left at (0, 0), on a transparent surface: no display
// background, no ancestors, and no display buffer read or written. Format 5
// comes out in straight alpha, format 4 with alpha 0xFF.
#include "draw/lv_draw_ctx.h"

#include <cstring>
#include <vector>

extern "C" {

lv_img_dsc_t* lv_snapshot_take(lv_obj_t* obj, lv_img_cf_t cf) {
    if (obj == nullptr || !zel::lv::isLive(obj)) {
        ZEL_LV_LOG_WARN("%s", "snapshot of an object that does not exist");
        return nullptr;
    }
    if (cf != LV_IMG_CF_TRUE_COLOR && cf != LV_IMG_CF_TRUE_COLOR_ALPHA) {
        ZEL_LV_LOG_WARN("snapshot colour format %u is not supported (4 and 5 are)", static_cast<unsigned>(cf));
        return nullptr;
    }
    // Where it is now, as the next refresh would see it.
    zel::lv::settleFor(obj);
    const lv_area_t a = obj->coords;
    const lv_coord_t w = zel::lv::areaWidth(a), h = zel::lv::areaHeight(a);
    if (w <= 0 || h <= 0 || w > 2047 || h > 2047) {
        ZEL_LV_LOG_WARN("no snapshot of a %d x %d object", static_cast<int>(w), static_cast<int>(h));
        return nullptr;
    }
    const size_t n = static_cast<size_t>(w) * h;
    const size_t bytes = n * 4;
    auto* dsc = static_cast<lv_img_dsc_t*>(lv_mem_alloc(sizeof(lv_img_dsc_t)));
    auto* data = static_cast<uint8_t*>(lv_mem_alloc(bytes));
    if (dsc == nullptr || data == nullptr) {
        lv_mem_free(dsc);
        lv_mem_free(data);
        ZEL_LV_LOG_ERROR("%s", "out of memory: no snapshot");
        return nullptr;
    }
    std::vector<uint32_t> px(n, 0);
    {
        // Screen coordinates: the buffer shows the object's box.
        zel::lv::draw::Canvas cv(px.data(), a);
        if (cv.ok()) zel::lv::drawSubtree(obj, cv.ctx(), a);
    }
    zel::lv::draw::unpremultiply(px.data(), px.data(), n);
    if (cf == LV_IMG_CF_TRUE_COLOR)
        for (uint32_t& p : px) p |= 0xFF000000u;
    std::memcpy(data, px.data(), bytes);
    std::memset(dsc, 0, sizeof *dsc);
    dsc->header.cf = cf;
    dsc->header.w = static_cast<uint32_t>(w);
    dsc->header.h = static_cast<uint32_t>(h);
    dsc->data_size = static_cast<uint32_t>(bytes);
    dsc->data = data;
    return dsc;
}

void lv_snapshot_free(lv_img_dsc_t* dsc) {
    if (dsc == nullptr) return;
    lv_mem_free(const_cast<uint8_t*>(dsc->data));
    lv_mem_free(dsc);
}

}  // extern "C"
