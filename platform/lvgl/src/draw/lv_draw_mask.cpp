// The draw-mask list: parameter blocks filled from the caller's values and
// the 16 slots masks are installed in. Their effect on pixels is the
// renderer's.
#include "draw/lv_draw_ctx.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps the list of installed draw masks and fills the parameter blocks they are described by. A
// block is first set up by one of the init functions, then put in a slot by lv_draw_mask_add, and
// from then on the renderer reads it through drawMasksInstalled. Slots hold the caller's pointers
// and no copies, so a block must stay alive and in place until it is removed. A slot counts as
// free exactly when its param is null. The usual order is init, add, draw, remove, then
// lv_draw_mask_free_param, which matters for polygons because they own heap memory.
struct Slot {
    void* param = nullptr;
    void* custom_id = nullptr;
};
Slot g_masks[_LV_MASK_MAX_NUM];

template <typename P>
bool start(P* param, lv_draw_mask_type_t type, const char* func) {
    if (param == nullptr) {
        zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "mask parameter is NULL");
        return false;
    }
    // Zeroing first gives defined values to the fields an init function leaves out, such as a null
    // rect or a polygon without points. It also forgets a points array from an earlier polygon
    // init, so free that block before reusing it.
    std::memset(param, 0, sizeof *param);
    param->dsc.type = type;
    return true;
}

}  // namespace

namespace zel::lv {

// Empties the slots without freeing anything: polygon points still belong to their blocks.
void drawMasksClear() {
    for (Slot& s : g_masks) s = Slot{};
}

// Packs the occupied slots to the front of out in slot order. The array bound in the signature is
// not enforced by the language, so the caller must provide room for _LV_MASK_MAX_NUM pointers.
int drawMasksInstalled(void* out[_LV_MASK_MAX_NUM]) {
    int n = 0;
    for (const Slot& s : g_masks)
        if (s.param != nullptr) out[n++] = s.param;
    return n;
}

}  // namespace zel::lv

extern "C" {

void lv_draw_mask_line_points_init(lv_draw_mask_line_param_t* param, lv_coord_t p1x, lv_coord_t p1y, lv_coord_t p2x,
                                   lv_coord_t p2y, lv_draw_mask_line_side_t side) {
    if (!start(param, LV_DRAW_MASK_TYPE_LINE, __func__)) return;
    param->cfg.p1 = {p1x, p1y};
    param->cfg.p2 = {p2x, p2y};
    param->cfg.side = side;
}

void lv_draw_mask_line_angle_init(lv_draw_mask_line_param_t* param, lv_coord_t px, lv_coord_t py, int16_t angle,
                                  lv_draw_mask_line_side_t side) {
    if (!start(param, LV_DRAW_MASK_TYPE_LINE, __func__)) return;
    // The second point 10 000 pixels along the angle keeps the direction
    // exact enough for any screen.
    constexpr double kPi = 3.14159265358979323846;
    // Degrees run clockwise because y grows downwards: 90 gives (px, py + 10000), and 30 gives
    // offsets of 8660 and 5000. Rounding makes the x offset at 90 exactly 0, so lineMask
    // recognises the line as vertical.
    const double rad = angle * kPi / 180.0;
    param->cfg.p1 = {px, py};
    param->cfg.p2 = {px + static_cast<lv_coord_t>(std::lround(10000.0 * std::cos(rad))),
                     py + static_cast<lv_coord_t>(std::lround(10000.0 * std::sin(rad)))};
    param->cfg.side = side;
}

// The angles are stored as given; angleMask brings them into range, so negative values and values
// above 360 are accepted.
void lv_draw_mask_angle_init(lv_draw_mask_angle_param_t* param, lv_coord_t vertex_x, lv_coord_t vertex_y,
                             lv_coord_t start_angle, lv_coord_t end_angle) {
    if (!start(param, LV_DRAW_MASK_TYPE_ANGLE, __func__)) return;
    param->cfg.vertex_p = {vertex_x, vertex_y};
    param->cfg.start_angle = start_angle;
    param->cfg.end_angle = end_angle;
}

void lv_draw_mask_radius_init(lv_draw_mask_radius_param_t* param, const lv_area_t* rect, lv_coord_t radius, bool inv) {
    if (!start(param, LV_DRAW_MASK_TYPE_RADIUS, __func__)) return;
    if (rect != nullptr) param->cfg.rect = *rect;
    param->cfg.radius = radius;
    param->cfg.outer = inv ? 1 : 0;
}

void lv_draw_mask_fade_init(lv_draw_mask_fade_param_t* param, const lv_area_t* coords, lv_opa_t opa_top,
                            lv_coord_t y_top, lv_opa_t opa_bottom, lv_coord_t y_bottom) {
    if (!start(param, LV_DRAW_MASK_TYPE_FADE, __func__)) return;
    if (coords != nullptr) param->cfg.coords = *coords;
    param->cfg.opa_top = opa_top;
    param->cfg.y_top = y_top;
    param->cfg.opa_bottom = opa_bottom;
    param->cfg.y_bottom = y_bottom;
}

// Keeps the map pointer itself, so the opacity bytes must outlive the installed mask.
void lv_draw_mask_map_init(lv_draw_mask_map_param_t* param, const lv_area_t* coords, const lv_opa_t* map) {
    if (!start(param, LV_DRAW_MASK_TYPE_MAP, __func__)) return;
    if (coords != nullptr) param->cfg.coords = *coords;
    param->cfg.map = map;
}

void lv_draw_mask_polygon_init(lv_draw_mask_polygon_param_t* param, const lv_point_t* points, uint16_t point_cnt) {
    if (!start(param, LV_DRAW_MASK_TYPE_POLYGON, __func__)) return;
    // The block remains a polygon mask with no points, which polygonMask turns into zero coverage:
    // everything is hidden, not kept. The same holds when the allocation below fails.
    if (points == nullptr || point_cnt == 0) return;
    // Copied: the caller's array is usually a temporary.
    auto* copy = static_cast<lv_point_t*>(lv_mem_alloc(sizeof(lv_point_t) * point_cnt));
    if (copy == nullptr) {
        ZEL_LV_LOG_ERROR("%s", "out of memory: polygon mask without points");
        return;
    }
    std::memcpy(copy, points, sizeof(lv_point_t) * point_cnt);
    param->cfg.points = copy;
    param->cfg.point_cnt = point_cnt;
}

int16_t lv_draw_mask_add(void* param, void* custom_id) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (param == nullptr) {
        ZEL_LV_LOG_WARN("%s", "mask parameter is NULL: not added");
        return LV_MASK_ID_INV;
    }
    // The lowest free slot wins and its index is the id, so ids are reused: with slots 0 and 2
    // taken, the next mask gets 1.
    for (int16_t i = 0; i < _LV_MASK_MAX_NUM; ++i)
        if (g_masks[i].param == nullptr) {
            g_masks[i] = {param, custom_id};
            return i;
        }
    ZEL_LV_LOG_WARN("%s", "mask list full: mask not added");
    return LV_MASK_ID_INV;
}

// Hands the block back so the caller can release it; an empty slot or an id out of range gives
// null.
void* lv_draw_mask_remove_id(int16_t id) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (id < 0 || id >= _LV_MASK_MAX_NUM) return nullptr;
    void* p = g_masks[id].param;
    g_masks[id] = Slot{};
    return p;
}

// Removes every mask added with this custom_id but returns just the last one, so a caller that
// shares an id among several polygon masks must keep the other pointers to free them.
void* lv_draw_mask_remove_custom(void* custom_id) {
    ZEL_LV_ASSERT_UI_THREAD();
    void* last = nullptr;
    for (Slot& s : g_masks)
        if (s.param != nullptr && s.custom_id == custom_id) {
            last = s.param;
            s = Slot{};
        }
    return last;
}

// Releases what the block owns, not the block itself. The pointer and count are cleared so a
// second call does not free the same array again.
void lv_draw_mask_free_param(void* p) {
    if (p == nullptr) return;
    auto* common = static_cast<_lv_draw_mask_common_dsc_t*>(p);
    if (common->type == LV_DRAW_MASK_TYPE_POLYGON) {
        auto* poly = static_cast<lv_draw_mask_polygon_param_t*>(p);
        lv_mem_free(poly->cfg.points);
        poly->cfg.points = nullptr;
        poly->cfg.point_cnt = 0;
    }
}

uint8_t lv_draw_mask_get_cnt(void) {
    uint8_t n = 0;
    for (const Slot& s : g_masks) n += s.param != nullptr;
    return n;
}

// Without an area this asks whether a mask is installed at all; with one, whether a mask may
// change pixels there.
bool lv_draw_mask_is_any(const lv_area_t* a) {
    if (a == nullptr) return lv_draw_mask_get_cnt() > 0;
    return zel::lv::draw::masksMeet(*a);
}

}  // extern "C"
