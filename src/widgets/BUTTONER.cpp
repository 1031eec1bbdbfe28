/*
 * Turns a hardware key code into a press on the matching widget. sendCode rebuilds the point table
 * from the focus group, finds the registered widget with that code and posts its index, so table
 * and index come from the same group order. Apart from the switch itself, nothing here acts while
 * `enabled` is false.
 */
#include "widgets/BUTTONER.h"

#include <vector>

#include "base/internal/Wiring.h"
#include "lvgl.h"
#include "widgets/ENCODER.h"
#include "widgets/INDEV.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELWidget.h"
#include "zel_assets.h"

namespace zel {
namespace util {

static_assert(sizeof(LvPoint) == sizeof(lv_point_t), "the button table is handed to the layer as is");

LvPoint* btn_points = nullptr;
bool BUTTONER::enabled = false;

void BUTTONER::enableButtoner(bool on) {
    enabled = on;
    INDEV::enableIndev(LV_INDEV_TYPE_BUTTON, on);
    if (on) ENCODER::enableEncoder(true);
}

void BUTTONER::sendId(int id) {
    if (enabled) send_buttoner_id(id);
}

void BUTTONER::resetPoints() {
    if (!enabled) return;
    lv_group_t* g = get_global_group();
    if (!g) return;
    std::vector<LvPoint> pts;
    const uint32_t n = lv_group_get_obj_count(g);
    // The layer numbers a group's objects from 1: index 0 gives null.
    for (uint32_t i = 0; i <= n; ++i) {
        lv_obj_t* o = lv_group_get_obj(g, i);
        if (!o) continue;
        lv_area_t a;
        lv_obj_get_coords(o, &a);
        // Midpoint in whole pixels: x1 = 10 and x2 = 49 give 29.
        pts.push_back(LvPoint{(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2});
    }
    // An empty group leaves the old table in place, so btn_points and the device still agree.
    if (pts.empty()) return;
    auto* table = new LvPoint[pts.size()];
    for (size_t k = 0; k < pts.size(); ++k) table[k] = pts[k];
    lv_indev_t* dev = nullptr;
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i && !dev; i = lv_indev_get_next(i))
        if (lv_indev_get_type(i) == LV_INDEV_TYPE_BUTTON) dev = i;
    // The device keeps the pointer: hand the new table over before the old
    // one goes.
    if (dev) lv_indev_set_button_points(dev, reinterpret_cast<const lv_point_t*>(table));
    // Null before the first table, which delete[] accepts.
    delete[] btn_points;
    btn_points = table;
}

void BUTTONER::sendCode(uint8_t code) {
    if (!enabled) return;
    resetPoints();
    lv_group_t* g = get_global_group();
    if (g) {
        const uint32_t n = lv_group_get_obj_count(g);
        for (const auto& entry : InternalUtil::mapLvZel) {
            ZELWidget* w = entry.second;
            if (!w || w->getButtonerCode() != code || !w->getObj()) continue;
            for (uint32_t i = 0; i <= n; ++i) {
                if (lv_group_get_obj(g, i) == w->getObj()) {
                    // i counts from 1; the table from 0.
                    send_buttoner_id(static_cast<int>(i) - 1);
                    return;
                }
            }
        }
    }
    // Reached without a group, for an unknown code, or when no widget with the code has its object
    // in the group.
    base::internal::Wiring::notifyEvdevInput(false);
}

}  // namespace util
}  // namespace zel
