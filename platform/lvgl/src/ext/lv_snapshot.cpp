// Snapshots of an object. Until the renderer draws, the image has the
// object's size and transparent black pixels.
#include "lv_internal.h"

#include <cstring>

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
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    const lv_coord_t w = zel::lv::areaWidth(a), h = zel::lv::areaHeight(a);
    if (w <= 0 || h <= 0 || w > 2047 || h > 2047) {
        ZEL_LV_LOG_WARN("no snapshot of a %d x %d object", static_cast<int>(w), static_cast<int>(h));
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    auto* dsc = static_cast<lv_img_dsc_t*>(lv_mem_alloc(sizeof(lv_img_dsc_t)));
    auto* data = static_cast<uint8_t*>(lv_mem_alloc(bytes));
    if (dsc == nullptr || data == nullptr) {
        lv_mem_free(dsc);
        lv_mem_free(data);
        ZEL_LV_LOG_ERROR("%s", "out of memory: no snapshot");
        return nullptr;
    }
    std::memset(dsc, 0, sizeof *dsc);
    std::memset(data, 0, bytes);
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
